#include <cstdio>

#include "cli/console.h"

namespace quelvo {

void PrintOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PrintErr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

void PrintData(std::string_view bytes) { PrintOut(bytes); }

}  // namespace quelvo
