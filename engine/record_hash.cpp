#include "engine/record_hash.h"

#include <algorithm>
#include <cstdint>

#include "engine/table_bytes.h"

namespace quelvo {

// FNV-1a over the record's bytes, written with the name of the hash first:
// a text no spreadsheet takes for a number, and one a later form can be told
// apart from.
std::string RecordHash(std::span<const std::byte> record) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::byte byte : record) {
    hash ^= static_cast<std::uint8_t>(byte);
    hash *= 0x100000001b3ULL;
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string text = "fnv1a64:";
  for (int shift = 60; shift >= 0; shift -= 4) text += digits[(hash >> shift) & 15];
  return text;
}

std::string RecordHash(const MapTable& table, int slot) {
  const int length = std::clamp(table.imageLengths[slot], 0, ImageSlotSize);
  return RecordHash(std::span(table.images[slot]).first(static_cast<std::size_t>(length)));
}

std::string TableHash(const MapTable& table) { return RecordHash(TableImages(table)); }

}  // namespace quelvo
