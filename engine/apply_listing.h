#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/edit_outcome.h"
#include "engine/file_layer.h"
#include "engine/listing_refusal.h"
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
  // RecordHash of the map when the listing was taken; a listing written by
  // hand may leave it out.
  std::optional<std::string> recordHash{};
  // What the listing shows of the map but no listing changes (a spreadsheet
  // offers them as cells like any other): a value other than the map's
  // refuses the entry, so that an edit of it is not lost unseen. Given by the
  // formats that show them. The visibility and the music number are the
  // wishes above: their words here (JSON's "values") need only be the map's
  // or the wish's value.
  std::optional<std::u16string> marker{};
  std::optional<std::u16string> extra{};  // the third text
  std::optional<std::int32_t> byteSize{};
  std::array<std::optional<std::int32_t>, ValueCount> fixedValues{};
  // The listing passed through a spreadsheet, which rewrites a text that
  // reads as a number ("0012" as 12, "1E10" as 10000000000): a name or marker
  // that reads as the same number as the map's is then the map's own.
  bool textsAsNumbers = false;
  // The row came from a spreadsheet's file (CSV or workbook), which may have
  // shown the name as a value and saved it so, or saved it in a code page
  // without some of its characters.
  bool savedBySpreadsheet = false;
};

// A map the listing adds at the end.
struct NewMapWish {
  std::u16string name;
  std::int32_t musicId = 0;
  bool shown = true;
};

// The table a listing was taken from: how many maps it had, and its
// TableHash. The maps after that count were added since.
struct ListedTable {
  int maps = 0;
  std::string tableHash;
  bool operator==(const ListedTable&) const = default;
};

struct MapListing {
  std::vector<MapWish> maps;
  std::vector<NewMapWish> added;
  std::optional<ListedTable> origin{};  // a listing written by hand may not say
};

// The name the row gives, or nothing when it gives none or gives what the
// map has (stored), as a spreadsheet may have rewritten it.
std::optional<std::u16string> GivenListedName(const MapWish& row, std::u16string_view stored);

// What applying one wish to its slot came to: the change made (none when
// the wish asks for what the map has), or the refusal by one of the rules
// of every edit.
struct WishOutcome {
  std::optional<ChangeMade> change;
  std::optional<MapRefusal> refusal;
};

// Applies the wish's fields to its slot of next (the line checked already),
// under the rules of every edit of a map: the name must be storable, the
// record must still fit its slot and the table must have been read whole.
WishOutcome ApplyMapWish(MapTable& next, const MapWish& wish);

enum class ListingOutcome {
  Written,     // every change is in the archive, in one write
  Unchanged,   // the listing changes nothing: nothing written
  Planned,     // a dry run: nothing written
  Refused,     // some entry cannot be applied: nothing written
};

// A map the listing adds that the archive holds already, added since the
// listing was taken: number is the added-th map of the listing, line where
// the archive holds it.
struct AddedBefore {
  int number = 0;
  int line = 0;
  bool operator==(const AddedBefore&) const = default;
};

// A row's name cell that held the name the listing showed, as a spreadsheet
// rewrote it ("3-4" as "2003-04-05"): the map keeps its name.
struct NameKept {
  int line = 0;
  std::u16string name;  // kept
  std::u16string cell;  // as the file has it
  bool operator==(const NameKept&) const = default;
};

struct ListingResult {
  ListingOutcome status = ListingOutcome::Unchanged;
  std::vector<ChangeMade> changes;
  // What the archive holds already of what the listing asks: maps not added
  // again, and whether any field the user changed is in it.
  std::vector<AddedBefore> addedBefore;
  bool alreadyApplied = false;
  std::vector<NameKept> kept;
  std::vector<ListingRefusal> refusals;
  EditNotes notes{};
};

// What to do with a field that both the user and the archive changed since
// the listing was taken (or whose base cannot be found): refuse the listing,
// lest it put the user's values over another program's edit, or write the
// user's values all the same. A field the user did not change is never
// written either way.
enum class StaleEntries { Refuse, Apply };

// Applies a whole listing to the archive under the edit's lock, against the
// table as it stands under that lock (read from edit.file() into a copy of
// table, which becomes table once the listing is written; table is left as
// it was otherwise). Every change is checked first, with the rules of the
// window's commands (a music number it changes or adds within 0 to 999, the
// window's range; a visibility word it changes shown (11) or hidden (10), as
// the window's check box gives it); one refused entry refuses the whole
// listing. The changes are written in one all-or-nothing write; a name left
// as the listing shows it keeps its stored bytes, and every byte a change
// does not concern stays as it was. Raises FileError when the archive cannot
// be written, unchanged then.
// Each row is planned by PlanRow: a field already as wanted or left as the
// user saw it is not written, a field the archive still holds as the user
// saw it is; any other is a FieldConflict unless stale says Apply. An entry
// whose fixed fields differ from the map's is refused as FixedFieldDiffers,
// unless its map changed since (the difference may then be the other
// program's). A map to add that the archive holds already among the maps
// added since the listing's table (AddsAlreadyMade) is not added again.
// A longer table that would write over data after it is refused
// (DataAfterTable, line 0).
ListingResult ApplyMapListing(MapTable& table, FileEdit& edit, const MapListing& listing, bool dryRun,
                              StaleEntries stale = StaleEntries::Refuse);

}  // namespace quelvo
