#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/map_table.h"

namespace quelvo {

// Where one record's fields lie, counted from its first byte.
struct RecordLayout {
  std::int32_t nameLength = 0;
  std::int32_t markerLength = 0;
  std::int32_t extraLength = 0;

  static constexpr std::size_t KindOffset = 0;
  static constexpr std::size_t IdOffset = 4;
  static constexpr std::size_t NameLengthOffset = 8;
  static constexpr std::size_t NameOffset = 12;
  std::size_t MarkerLengthOffset() const { return NameOffset + Bytes(nameLength); }
  std::size_t MarkerOffset() const { return MarkerLengthOffset() + 4; }
  std::size_t ExtraLengthOffset() const { return MarkerOffset() + Bytes(markerLength); }
  std::size_t ExtraOffset() const { return ExtraLengthOffset() + 4; }
  std::size_t ValuesOffset() const { return ExtraOffset() + Bytes(extraLength); }
  std::size_t Size() const { return ValuesOffset() + 4 * ValueCount; }

  // A length word of 0 or less takes no room.
  static std::size_t Bytes(std::int32_t length) {
    return length > 0 ? static_cast<std::size_t>(length) : 0;
  }
};

// Writes record's words around the given text bytes into out; returns the
// number of bytes written. The length words written are the record's. Raises
// std::length_error, having written nothing, when a text span is not as long
// as its length word says or the record does not fit out (an image slot):
// a record is never cut, and never written past its slot.
std::size_t EncodeRecord(const MapRecord& record, std::span<const std::byte> name,
                         std::span<const std::byte> marker, std::span<const std::byte> extra,
                         std::span<std::byte> out);

}  // namespace quelvo
