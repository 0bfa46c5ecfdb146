#include "engine/table_bytes.h"

#include <algorithm>

namespace quelvo {

std::vector<std::byte> TableImages(const MapTable& table, int skipped) {
  std::vector<std::byte> bytes;
  for (int i = 0; i < table.count; ++i) {
    if (i == skipped) continue;
    const int length = std::clamp(table.imageLengths[i], 0, ImageSlotSize);
    bytes.insert(bytes.end(), table.images[i].begin(), table.images[i].begin() + length);
  }
  return bytes;
}

}  // namespace quelvo
