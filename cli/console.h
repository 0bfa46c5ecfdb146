#pragma once

#include <string_view>

namespace quelvo {

// Writes UTF-8 text to standard output or standard error, readable wherever
// it goes: a Windows console gets it as UTF-16, a file or a pipe as UTF-8.
void PrintOut(std::string_view text);
void PrintErr(std::string_view text);

}  // namespace quelvo
