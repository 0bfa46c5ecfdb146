// Code pages on Windows: the system's own conversions, by code page number.
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/code_page.h"

namespace quelvo {

// The number is all the state the system's conversions need: no handle to open or release.
struct CodePage::Converter {
  UINT codePage = 0;
};

namespace {

// Measures first, then fills a string of just that size. With flags 0 malformed UTF-8 becomes
// U+FFFD; with MB_ERR_INVALID_CHARS the measuring call fails and the result is empty.
std::u16string ToUtf16(UINT codePage, DWORD flags, std::string_view bytes) {
  if (bytes.empty()) return std::u16string();
  const int length = ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (length <= 0) return std::u16string();
  std::u16string text(static_cast<std::size_t>(length), u'\0');
  ::MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(text.data()), length);
  return text;
}

}  // namespace

// Every supported code page is one of the system's own, and a system
// without its table (a stripped-down Windows) knows it no more than a name
// nobody uses.
CodePage::CodePage(Number number)
    : number_(number.value), name_(std::to_string(number.value)), converter_(std::make_unique<Converter>()) {
  converter_->codePage = static_cast<UINT>(number_);
  CPINFO info{};
  // Throwing here means that a finished CodePage has a number the system accepts, so the
  // conversions do not check it again.
  if (!::IsValidCodePage(converter_->codePage) || !::GetCPInfo(converter_->codePage, &info))
    throw CodePageRefused(CodePageFault::Unknown, name_);
}

CodePage::~CodePage() = default;

// A character the code page lacks is reported, never replaced by a look-alike
// (no best fit) or a question mark.
EncodedText CodePage::ConvertToBytes(std::u16string_view text) const {
  // Windows takes a length of 0 as an error, so empty text is answered here, as complete.
  if (text.empty()) return {std::string(), true};
  const UINT codePage = converter_->codePage;
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  // For UTF-8 the system refuses a pointer to usedDefault; there a lone surrogate makes the call
  // fail instead.
  int length = ::WideCharToMultiByte(codePage, flags, wide, size, nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
  bool complete = length > 0;
  // The strict call was refused: measure again without flags, to give bytes all the same, marked
  // incomplete. In UTF-8, "a" and a lone surrogate become 61 EF BF BD, with false.
  if (length <= 0) length = ::WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {std::string(), false};
  std::string bytes(static_cast<std::size_t>(length), '\0');
  usedDefault = FALSE;
  ::WideCharToMultiByte(codePage, complete ? flags : 0, wide, size, bytes.data(), length, nullptr,
                        utf8 || !complete ? nullptr : &usedDefault);
  // In code page 1252 a Chinese character gives "?" and sets usedDefault, so the result is false
  // although complete is true.
  return {std::move(bytes), complete && !usedDefault};
}

std::optional<std::u16string> CodePage::ConvertToText(std::string_view bytes) const {
  const UINT codePage = converter_->codePage;
  // One malformed sequence refuses the whole text: in UTF-8, 41 C3 ends in a lead byte with
  // nothing after it and gives nullopt.
  const int exact = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                          nullptr, 0);
  if (exact <= 0) return std::nullopt;
  return ToUtf16(codePage, MB_ERR_INVALID_CHARS, bytes);
}

bool IsUtf8(std::string_view text) {
  return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

// Unlike in ConvertToBytes, a lone surrogate is not reported: it becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view text) {
  if (text.empty()) return std::string();
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(text.size()), bytes.data(), length, nullptr, nullptr);
  return bytes;
}

std::u16string Utf16FromUtf8(std::string_view text) { return ToUtf16(CP_UTF8, 0, text); }

}  // namespace quelvo
