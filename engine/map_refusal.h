#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>

#include "engine/map_table.h"

namespace quelvo {

// Why an edit of the map table was refused, nothing written: the rule, with
// the values that made it apply. Each speaker words it in its own language;
// the engine only says which rule and why.

// The fewest and the most bytes a name may have in the archive's code page,
// its zero not counted: fewer ends the table on the next load, more
// overflows its slot.
inline constexpr std::size_t MinNameBytes = 4;
inline constexpr std::size_t MaxNameBytes = NameSlotSize - 1;

// No map at index (from 0), which the table's maps do not reach.
struct NoMapSelected {
  int index = -1;
  int maps = 0;
  bool operator==(const NoMapSelected&) const = default;
};

// The name holds a character the archive's code page cannot store as itself
// (it has no form for it, drops it or stores a look-alike): the first such,
// as a code point (a lone surrogate as itself).
struct CharacterNotInCodePage {
  char32_t character = 0;
  bool operator==(const CharacterNotInCodePage&) const = default;
};

// The name holds a control character: a zero would cut it short, a tab or a
// line break would break every listing of the table.
struct ControlCharacterInName {
  char32_t character = 0;
  bool operator==(const ControlCharacterInName&) const = default;
};

// The name in the archive's code page has bytes, more than the most.
struct NameTooLong {
  std::size_t bytes = 0;
  std::size_t most = MaxNameBytes;
  bool operator==(const NameTooLong&) const = default;
};

// The name in the archive's code page has bytes, fewer than the least.
struct NameTooShort {
  std::size_t bytes = 0;
  std::size_t least = MinNameBytes;
  bool operator==(const NameTooShort&) const = default;
};

// The map has every value the edit gives it already.
struct NothingToChange {
  bool operator==(const NothingToChange&) const = default;
};

// The changed record would have bytes, more than its image slot holds.
struct RecordTooLarge {
  std::size_t bytes = 0;
  std::size_t most = ImageSlotSize;
  bool operator==(const RecordTooLarge&) const = default;
};

// The last load stopped before the table's end (at the 200-map limit, or at
// a record it could not hold): an edit that moves what follows would move
// bytes it never read.
struct TableNotWhole {
  bool operator==(const TableNotWhole&) const = default;
};

// The table holds maps, the most the tool reads: a new one would not be read.
struct TableFull {
  int maps = MaxLoadedMaps;
  bool operator==(const TableFull&) const = default;
};

// Another program changed the archive's map table since it was read: writing
// the table as it was read would undo that change.
struct TableChangedSinceRead {
  bool operator==(const TableChangedSinceRead&) const = default;
};

// The archive has bytes, fewer than its leading block: it is no archive, and
// an edit would grow it into one.
struct ArchiveTooShort {
  std::uint64_t bytes = 0;
  std::uint64_t least = LeadingBlock;
  bool operator==(const ArchiveTooShort&) const = default;
};

// A longer table would write over bytes that follow it and are not zero
// (the game's own data, or another tool's): count of them, the first at
// offset. A check of the archive says more.
struct DataAfterTable {
  std::uint64_t count = 0;
  std::uint64_t offset = 0;
  bool operator==(const DataAfterTable&) const = default;
};

using MapRefusal = std::variant<NoMapSelected, CharacterNotInCodePage, ControlCharacterInName, NameTooLong,
                                NameTooShort, NothingToChange, RecordTooLarge, TableNotWhole, TableFull,
                                TableChangedSinceRead, ArchiveTooShort, DataAfterTable>;

}  // namespace quelvo
