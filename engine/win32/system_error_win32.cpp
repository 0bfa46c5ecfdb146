#include <windows.h>

#include <string>

#include "engine/code_page.h"
#include "engine/file_error.h"

namespace quelvo {

// The system's own words for an error, in the user's language.
std::string SystemErrorText(int systemError) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(systemError), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || !text) return "Windows error " + std::to_string(systemError);
  std::u16string message(reinterpret_cast<const char16_t*>(text), length);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ' ||
                              message.back() == u'.'))
    message.pop_back();
  return Utf8FromUtf16(message);
}

}  // namespace quelvo
