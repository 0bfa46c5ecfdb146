#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_layer.h"
#include "engine/map_table.h"

namespace quelvo {

// What a whole edited listing asks of one map already in the archive: the
// map at line (from 1), which must carry recordId, with the name, music
// number and visibility word given (what is not given stays).
struct MapWish {
  int line = 0;
  std::uint32_t recordId = 0;
  std::optional<std::u16string> name;
  std::optional<std::int32_t> musicId;
  std::optional<std::int32_t> visibility;
};

// A map the listing adds at the end.
struct NewMapWish {
  std::u16string name;
  std::int32_t musicId = 0;
  bool shown = true;
};

struct MapListing {
  std::vector<MapWish> maps;
  std::vector<NewMapWish> added;
};

// One change the listing makes, for a person to read.
struct ListingChange {
  int line = 0;         // the map's line, the new one's for an added map
  bool added = false;
  std::u16string name;  // the name after the change
  std::optional<std::u16string> oldName;              // when the name changes
  std::optional<std::pair<std::int32_t, std::int32_t>> musicId;     // old, new
  std::optional<std::pair<std::int32_t, std::int32_t>> visibility;  // old, new
};

// Why an entry of the listing cannot be applied. The window's own rules come
// with the window's text; the others with the numbers a person needs, for
// whoever words them.
enum class ListingProblem {
  WindowRule,       // rule: the window's text
  NoSuchLine,       // found: how many maps the archive lists
  ListedTwice,
  OtherArchive,     // given: the listing's record id; found: the archive's
  MusicOutOfRange,  // given: the music number
  ArchiveTooShort,  // of the whole listing (line 0): the file is too short to be an archive
};

// An entry of the listing that cannot be applied: the map at line, or the
// added-th map to add (from 1), and why.
struct ListingRefusal {
  int line = 0;
  bool added = false;
  ListingProblem problem = ListingProblem::WindowRule;
  std::u16string rule;
  std::int64_t given = 0;
  std::int64_t found = 0;

  bool operator==(const ListingRefusal&) const = default;
};

enum class ListingOutcome {
  Written,     // every change is in the archive, in one write
  Unchanged,   // the listing changes nothing: nothing written
  Planned,     // a dry run: nothing written
  Refused,     // some entry cannot be applied: nothing written
};

struct ListingResult {
  ListingOutcome status = ListingOutcome::Unchanged;
  std::vector<ListingChange> changes;
  std::vector<ListingRefusal> refusals;
  EditNotes notes{};
};

// Applies a whole listing to the archive under the edit's lock, against the
// table as it stands under that lock (read from edit.file() into a copy of
// table, which becomes table once the listing is written; table is left as
// it was otherwise). Every change is checked first, with the rules of the
// window's commands (a music number it changes or adds within 0 to 999, the
// window's range); one refused entry refuses the whole listing. The changes
// are written in
// one all-or-nothing write; a name left as the listing shows it keeps its
// stored bytes, and every byte a change does not concern stays as it was.
// Raises FileError when the archive cannot be written, unchanged then.
ListingResult ApplyMapListing(MapTable& table, FileEdit& edit, const MapListing& listing, bool dryRun);

}  // namespace quelvo
