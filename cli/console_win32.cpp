#include <windows.h>

#include <string>

#include "cli/console.h"
#include "engine/code_page.h"

namespace quelvo {
namespace {

// A console shows UTF-16 whatever its code page; anything else (a file, a
// pipe) gets the UTF-8 bytes, as a script reading them expects.
void Print(DWORD stream, std::string_view text) {
  HANDLE handle = ::GetStdHandle(stream);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr || text.empty()) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (::GetConsoleMode(handle, &mode)) {
    const std::u16string wide = Utf16FromUtf8(text);
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  while (!text.empty()) {
    if (!::WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

void PrintOut(std::string_view text) { Print(STD_OUTPUT_HANDLE, text); }

void PrintErr(std::string_view text) { Print(STD_ERROR_HANDLE, text); }

}  // namespace quelvo
