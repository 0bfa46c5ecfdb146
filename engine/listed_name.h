#pragma once

#include <optional>
#include <string>

#include "engine/apply_listing.h"
#include "engine/map_table.h"

namespace quelvo {

// The name a listing's row showed of its map when the listing was taken, as
// far as that can be known: the map's name in table when its record is
// still the one the row's recordHash names. Nullopt when the row carries no
// hash or the map changed since (its old name is then not known here).
std::optional<std::u16string> ListedName(const MapTable& table, const MapWish& wish);

}  // namespace quelvo
