#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quelvo {

// Every integer in the archive is a 32-bit little-endian word. Callers check
// the bounds; these only assemble and split the bytes.
inline std::uint32_t read_u4le(std::span<const std::byte> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

inline std::int32_t read_s4le(std::span<const std::byte> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(read_u4le(bytes, offset));
}

inline void write_u4le(std::span<std::byte> bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::byte>(value >> (8 * i));
}

inline void write_s4le(std::span<std::byte> bytes, std::size_t offset, std::int32_t value) {
  write_u4le(bytes, offset, static_cast<std::uint32_t>(value));
}

}  // namespace quelvo
