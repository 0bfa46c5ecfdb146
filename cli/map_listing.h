#pragma once

#include <string>

#include "engine/map_table.h"

namespace quelvo {

// The loaded maps as quelvo-cli prints them: one tab-separated line per map
// (line, name, marker, story mode, story order, byte size, music number,
// shown/hidden), or one JSON array with every stored field. Both in UTF-8.
std::string MapListingText(const MapTable& table);
std::string MapListingJson(const MapTable& table);

}  // namespace quelvo
