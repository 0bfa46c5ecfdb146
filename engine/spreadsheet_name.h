#pragma once

#include <optional>

#include "engine/apply_listing.h"
#include "engine/listing_refusal.h"
#include "engine/map_table.h"

namespace quelvo {

// What the name cell of a row that a spreadsheet saved asks of its map:
// a rename, or the listed name in a spreadsheet's rendering (kept then), or
// the listed name with characters lost (the row refused then).
struct SpreadsheetName {
  std::optional<NameKept> kept;
  std::optional<CharactersLostInFile> lost;
};

// Nothing for a row no spreadsheet saved, a row that gives no name or its
// map's name, and a row whose listed name is not known (see ListedName).
SpreadsheetName ReadSpreadsheetName(const MapTable& table, const MapWish& wish);

}  // namespace quelvo
