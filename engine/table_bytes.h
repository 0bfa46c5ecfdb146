#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/map_table.h"

namespace quelvo {

// The stored bytes of the loaded maps 0 to count - 1, back to back, except the
// map at skipped (none when skipped is outside the table). An image length is
// never taken beyond its slot.
std::vector<std::byte> TableImages(const MapTable& table, int skipped = -1);

}  // namespace quelvo
