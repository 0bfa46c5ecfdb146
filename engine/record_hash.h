#pragma once

#include <string>

#include "engine/map_table.h"

namespace quelvo {

// What identifies the stored bytes of the map in slot: a listing carries it
// for each map, so that applying the listing later can tell the maps that
// another program changed in between. The same bytes give the same text on
// every system and in every run; it is no protection against a forger.
std::string RecordHash(const MapTable& table, int slot);

}  // namespace quelvo
