#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "engine/lost_characters.h"
#include "engine/map_edits.h"
#include "engine/map_refusal.h"
#include "engine/planner/field_plan.h"

namespace quelvo {

// Why one entry of an edited listing cannot be applied, beside the rules of
// every edit of a map (MapRefusal): each with the values a person needs.

// The entry names a line the archive's maps do not reach.
struct NoSuchLine {
  int maps = 0;  // how many maps the archive lists
  bool operator==(const NoSuchLine&) const = default;
};

// Another entry names the same line.
struct ListedTwice {
  bool operator==(const ListedTwice&) const = default;
};

// The entry's record id is not the id of the map at its line: the listing
// was taken from another archive.
struct FromAnotherArchive {
  std::uint32_t listed = 0;
  std::uint32_t found = 0;
  bool operator==(const FromAnotherArchive&) const = default;
};

// A music number the window's three-digit box cannot give.
struct MusicOutOfRange {
  std::int64_t given = 0;
  std::int32_t most = MaxMusicNumber;
  bool operator==(const MusicOutOfRange&) const = default;
};

// A visibility word other than shown (11) or hidden (10), the two the
// window's check box gives.
struct VisibilityNotShownOrHidden {
  std::int64_t given = 0;
  bool operator==(const VisibilityNotShownOrHidden&) const = default;
};

// The fields a listing shows of a map but no listing changes.
enum class FixedField { Marker, ByteSize, Value, Extra };

// The entry gives a fixed field another value than the map has.
struct FixedFieldDiffers {
  FixedField field = FixedField::Marker;
  int word = 0;         // with Value: which of the record's value words
  std::string listed;   // the two values, UTF-8
  std::string stored;
  bool operator==(const FixedFieldDiffers&) const = default;
};

// A spreadsheet saved the entry's name without some of its characters: the
// file was saved in a code page that lacks them, and every other name of
// theirs in it may be as damaged.
struct CharactersLostInFile {
  CharacterLoss loss = CharacterLoss::QuestionMarks;
  std::string listed;      // the name as the file has it, UTF-8
  std::string stored;      // the name as the listing showed it
  std::u32string characters;  // those it lost, each once
  bool operator==(const CharactersLostInFile&) const = default;
};

using EntryRefusal = std::variant<MapRefusal, NoSuchLine, ListedTwice, FromAnotherArchive, MusicOutOfRange,
                                  VisibilityNotShownOrHidden, FixedFieldDiffers, FieldConflict,
                                  CharactersLostInFile>;

// An entry of the listing that cannot be applied: the map at line, or the
// added-th map to add (from 1), and why. A refusal of the whole listing
// (an archive too short to be one) has line 0.
struct ListingRefusal {
  int line = 0;
  bool added = false;
  EntryRefusal why;

  bool operator==(const ListingRefusal&) const = default;
};

}  // namespace quelvo
