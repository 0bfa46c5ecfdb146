/*
 * Writes each byte as its upper, then its lower four bits: 0x2F becomes "2f".
 */
#include "cli/hex_text.h"

namespace quelvo {

std::string HexBytes(std::string_view bytes, std::string_view separator) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  // Unsigned, or bytes from 0x80 could index below digits.
  for (unsigned char byte : bytes) {
    if (!hex.empty()) hex += separator;
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

}  // namespace quelvo
