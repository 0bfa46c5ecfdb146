// Code pages on Windows: the system's own conversions, by code page number.
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/code_page.h"

namespace quelvo {

const char* const DefaultArchiveCodePage = "936";

struct CodePage::Converter {
  UINT codePage = 0;
};

namespace {

UINT ParseCodePage(const std::string& name) {
  if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos || name.size() > 5)
    throw std::runtime_error("\"" + name + "\" is no code page number (for example 936)");
  return static_cast<UINT>(std::stoul(name));
}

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

CodePage::CodePage(const std::string& name) : name_(name), converter_(std::make_unique<Converter>()) {
  converter_->codePage = ParseCodePage(name);
  CPINFO info{};
  if (!::IsValidCodePage(converter_->codePage) || !::GetCPInfo(converter_->codePage, &info))
    throw std::runtime_error("no code page called \"" + name + "\" is known");
  // UTF-16 and UTF-32 are no byte code pages, and Windows cannot convert to
  // them this way anyway; UTF-7 has no zero-free form either.
  if (converter_->codePage == 1200 || converter_->codePage == 1201 || converter_->codePage == 12000 ||
      converter_->codePage == 12001 || converter_->codePage == CP_UTF7)
    throw std::runtime_error("\"" + name + "\" is not a byte code page");
}

CodePage::~CodePage() = default;

// A character the code page lacks is reported, never replaced by a look-alike
// (no best fit) or a question mark.
EncodedText CodePage::ConvertToBytes(std::u16string_view text) const {
  if (text.empty()) return {std::string(), true};
  const UINT codePage = converter_->codePage;
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  int length = ::WideCharToMultiByte(codePage, flags, wide, size, nullptr, 0, nullptr, utf8 ? nullptr : &usedDefault);
  bool complete = length > 0;
  if (length <= 0) length = ::WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {std::string(), false};
  std::string bytes(static_cast<std::size_t>(length), '\0');
  usedDefault = FALSE;
  ::WideCharToMultiByte(codePage, complete ? flags : 0, wide, size, bytes.data(), length, nullptr,
                        utf8 || !complete ? nullptr : &usedDefault);
  return {std::move(bytes), complete && !usedDefault};
}

// Bytes that are no text in the code page are each shown as U+FFFD, and a
// lead byte without a valid second byte stands alone: the next byte is read
// afresh (as ICU reads it on Linux, so that both systems show the same).
DecodedText CodePage::Decode(std::string_view bytes) const {
  if (bytes.empty()) return {std::u16string(), true};
  const UINT codePage = converter_->codePage;
  const int exact = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                          nullptr, 0);
  if (exact > 0) return {ToUtf16(codePage, MB_ERR_INVALID_CHARS, bytes), true};
  std::u16string text;
  for (std::size_t at = 0; at < bytes.size();) {
    const bool lead = ::IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[at])) && at + 1 < bytes.size();
    const std::u16string pair = lead ? ToUtf16(codePage, MB_ERR_INVALID_CHARS, bytes.substr(at, 2)) : std::u16string();
    if (!pair.empty()) {
      text += pair;
      at += 2;
      continue;
    }
    const std::u16string single = ToUtf16(codePage, MB_ERR_INVALID_CHARS, bytes.substr(at, 1));
    text += single.empty() ? std::u16string(1, u'\uFFFD') : single;
    ++at;
  }
  return {std::move(text), false};
}

bool IsUtf8(std::string_view text) {
  return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                               static_cast<int>(text.size()), nullptr, 0) > 0;
}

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
