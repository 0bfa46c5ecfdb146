#include <windows.h>

#include <string>

#include "cli/console.h"
#include "engine/code_page.h"

namespace quelvo {
namespace {

std::optional<int> outputFailure;

// Remembers the first failure on standard output, for the exit status.
void WriteBytes(HANDLE handle, std::string_view bytes) {
  DWORD written = 0;
  while (!bytes.empty()) {
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) || written == 0) {
      const DWORD error = ::GetLastError();
      if (handle == ::GetStdHandle(STD_OUTPUT_HANDLE) && !outputFailure)
        outputFailure = static_cast<int>(error != 0 ? error : ERROR_WRITE_FAULT);
      return;
    }
    bytes.remove_prefix(written);
  }
}

// The code page a person reads redirected output in: what the console shows
// (what `type` and `more` then show it in), or, without a console, the
// system's ANSI code page (what Notepad and most programs take a file in).
UINT ReadersCodePage() {
  const UINT console = ::GetConsoleOutputCP();
  return console != 0 ? console : ::GetACP();
}

// A character the code page lacks becomes its default character (a question
// mark): the rest of the line stays readable.
std::string InCodePage(UINT codePage, std::string_view utf8) {
  if (codePage == CP_UTF8) return std::string(utf8);
  const std::u16string wide = Utf16FromUtf8(utf8);
  const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
  const int size = static_cast<int>(wide.size());
  const int length = ::WideCharToMultiByte(codePage, 0, units, size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string(utf8);
  std::string bytes(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, units, size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

// A console shows UTF-16 whatever its code page.
bool WroteToConsole(HANDLE handle, std::string_view text) {
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return false;
  const std::u16string wide = Utf16FromUtf8(text);
  DWORD written = 0;
  ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  return true;
}

HANDLE Stream(DWORD stream) {
  HANDLE handle = ::GetStdHandle(stream);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void Print(DWORD stream, std::string_view text) {
  HANDLE handle = Stream(stream);
  if (!handle || text.empty() || WroteToConsole(handle, text)) return;
  WriteBytes(handle, InCodePage(ReadersCodePage(), text));
}

}  // namespace

void PrintOut(std::string_view text) { Print(STD_OUTPUT_HANDLE, text); }

void PrintErr(std::string_view text) { Print(STD_ERROR_HANDLE, text); }

void PrintData(std::string_view bytes) {
  HANDLE handle = Stream(STD_OUTPUT_HANDLE);
  if (!handle || bytes.empty() || WroteToConsole(handle, bytes)) return;
  WriteBytes(handle, bytes);
}

std::optional<int> StandardOutputFailure() { return outputFailure; }

}  // namespace quelvo
