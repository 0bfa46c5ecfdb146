#pragma once

#include <string>
#include <string_view>

namespace quelvo {

// Stored bytes as a person or a script reads them back: two lower-case hex
// digits a byte, the separator between bytes.
std::string HexBytes(std::string_view bytes, std::string_view separator = "");

}  // namespace quelvo
