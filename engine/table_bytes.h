#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/map_table.h"

namespace quelvo {

// The stored bytes of the loaded maps 0 to count - 1, back to back, except the
// map at skipped (none when skipped is outside the table). An image length is
// never taken beyond its slot.
std::vector<std::byte> TableImages(const MapTable& table, int skipped = -1);

// How many bytes those images take.
std::size_t TableImagesSize(const MapTable& table);

// What an edit writes from TableOffset to put table in the place of the
// archive's table, which took oldTableSize bytes there, and where the file
// then ends (nullopt: no earlier than it ended). A table that ran to the end
// of the file ends the file, however much shorter it became: old bytes left
// behind it would be read as a record. Bytes that follow the table keep their
// offset, and a shorter table leaves zeros where it no longer reaches.
struct TableWrite {
  std::vector<std::byte> bytes;
  std::optional<std::uint64_t> newLength;
};
TableWrite TableRewrite(const MapTable& table, std::size_t oldTableSize, std::uint64_t fileSize);

// The count word an edit that adds (or, added below zero, removes) maps
// writes: the archive's own word, as the reload under the edit's lock read
// it, risen by the maps added (lowered no further than 0), whatever
// the table holds (records past the 200 the tool reads stay counted). The
// table takes the new value. The archive is at least as long as its leading
// block, so the word was read.
std::array<std::byte, 4> RaisedCountWord(MapTable& next, int added);

}  // namespace quelvo
