#pragma once

#include <string>
#include <string_view>

#include "cli/listing_fields.h"
#include "cli/listing_rows.h"
#include "engine/map_table.h"

namespace quelvo {

// The loaded maps as quelvo-cli prints them: one tab-separated line per map
// (line, name, marker, story mode, story order, byte size, music number,
// shown/hidden), or one JSON object (its version, the table's count of maps
// and TableHash, and the maps with every stored field), or CSV for a
// spreadsheet. All in UTF-8; the JSON and the CSV give each map's
// recordHash, so that apply can tell the maps changed since.
std::string MapListingText(const MapTable& table);
std::string MapListingJson(const MapTable& table);

// The listing for a spreadsheet: a header row and one row a map, with the
// window's fields, the record id, every value word and the record hash; each
// cell a text (the name, the marker, the visibility word, the hash) or a
// whole number.
std::vector<SheetRow> MapListingRows(const MapTable& table);

// Those rows as CSV, with a byte-order mark and CRLF line ends, as
// spreadsheets open UTF-8 by a double-click.
std::string MapListingCsv(const MapTable& table);

// The value words the CSV gives in columns of their own, beside the
// visibility and the music number: storyMode, storyOrder, value0...
inline constexpr int CsvValueWords[] = {2, 8, 0, 3, 4, 6, 7, 9, 10};

}  // namespace quelvo
