#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "engine/map_table.h"

namespace quelvo {

// What identifies the stored bytes of the map in slot: a listing carries it
// for each map, so that applying the listing later can tell the maps that
// another program changed in between. The same bytes give the same text on
// every system and in every run; it is no protection against a forger.
std::string RecordHash(const MapTable& table, int slot);

// The same of a record's bytes given whole, so that a record the archive
// does not hold (a listing's row put back into bytes) can be compared.
std::string RecordHash(std::span<const std::byte> record);

// What identifies the whole table, every loaded map's bytes in order: a
// listing records it beside the count of maps it was taken from.
std::string TableHash(const MapTable& table);

}  // namespace quelvo
