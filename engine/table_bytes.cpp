/*
 * Turns a loaded table into the bytes an edit writes: the images back to back, the length the file
 * then has, and the count word. Sizes and copies share one clamped image length, so
 * TableImagesSize agrees with what TableImages yields when nothing is skipped.
 */
#include "engine/table_bytes.h"

#include <algorithm>

#include "engine/byte_order.h"

namespace quelvo {
namespace {

std::size_t ImageLength(const MapTable& table, int i) {
  // A negative length counts as an empty image.
  return static_cast<std::size_t>(std::clamp(table.imageLengths[i], 0, ImageSlotSize));
}

}  // namespace

std::vector<std::byte> TableImages(const MapTable& table, int skipped) {
  std::vector<std::byte> bytes;
  for (int i = 0; i < table.count; ++i) {
    if (i == skipped) continue;
    const auto length = static_cast<std::ptrdiff_t>(ImageLength(table, i));
    bytes.insert(bytes.end(), table.images[i].begin(), table.images[i].begin() + length);
  }
  return bytes;
}

std::size_t TableImagesSize(const MapTable& table) {
  std::size_t size = 0;
  for (int i = 0; i < table.count; ++i) size += ImageLength(table, i);
  return size;
}

TableWrite TableRewrite(const MapTable& table, std::size_t oldTableSize, std::uint64_t fileSize) {
  TableWrite write{TableImages(table), std::nullopt};
  // With 1000 old bytes ending the file and 600 new ones, the file ends 600 past TableOffset; with
  // bytes after the table, 400 zeros fill the gap instead.
  if (TableOffset + oldTableSize >= fileSize) {
    write.newLength = TableOffset + write.bytes.size();
  } else if (write.bytes.size() < oldTableSize) {
    write.bytes.resize(oldTableSize, std::byte{0});
  }
  return write;
}

std::array<std::byte, 4> RaisedCountWord(MapTable& next, int added) {
  std::array<std::byte, 4> word{};
  const auto counted = static_cast<std::uint32_t>(next.countWord.value());
  // A word that counts fewer maps than are removed counts none after them,
  // as a copy without a map lowers it.
  const bool belowZero = added < 0 && counted < static_cast<std::uint32_t>(-static_cast<std::int64_t>(added));
  // The unsigned sum wraps to the right result for a removal: 5 with -2 gives 3, while 1 with -2
  // is caught above and gives 0.
  write_u4le(word, 0, belowZero ? 0u : counted + static_cast<std::uint32_t>(added));
  next.countWord = read_s4le(word, 0);
  return word;
}

}  // namespace quelvo
