#include "engine/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ustring.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace quelvo {

const char* const DefaultArchiveCodePage = "windows-936";

struct CodePage::Converter {
  std::unique_ptr<UConverter, void (*)(UConverter*)> icu{nullptr, ucnv_close};
};

namespace {

// Runs one whole conversion with ICU's pre-flight-then-convert pattern;
// nullopt when ICU reports an error (with a STOP callback: a character that
// has no form on the other side).
template <typename Out, typename Convert>
std::optional<Out> ConvertAll(Convert convert) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = convert(nullptr, 0, status);
  if (status != U_BUFFER_OVERFLOW_ERROR && status != U_STRING_NOT_TERMINATED_WARNING &&
      U_FAILURE(status))
    return std::nullopt;
  Out out(static_cast<std::size_t>(needed), typename Out::value_type{});
  if (needed == 0) return out;
  status = U_ZERO_ERROR;
  convert(out.data(), needed, status);
  if (U_FAILURE(status)) return std::nullopt;
  return out;
}

}  // namespace

CodePage::CodePage(const std::string& name) : name_(name), converter_(std::make_unique<Converter>()) {
  UErrorCode status = U_ZERO_ERROR;
  converter_->icu.reset(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status) || !converter_->icu)
    throw std::runtime_error("no code page called \"" + name + "\" is known");
  if (ucnv_getMinCharSize(converter_->icu.get()) != 1)
    throw std::runtime_error("\"" + name + "\" is not a byte code page");
}

CodePage::~CodePage() = default;

EncodedText CodePage::ConvertToBytes(std::u16string_view text) const {
  UConverter* converter = converter_->icu.get();
  auto run = [&](UConverterFromUCallback callback) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setFromUCallBack(converter, callback, nullptr, nullptr, nullptr, &status);
    return ConvertAll<std::string>([&](char* out, int32_t capacity, UErrorCode& error) {
      ucnv_resetFromUnicode(converter);
      return ucnv_fromUChars(converter, out, capacity, text.data(),
                             static_cast<int32_t>(text.size()), &error);
    });
  };
  if (auto exact = run(UCNV_FROM_U_CALLBACK_STOP)) return {std::move(*exact), true};
  // Still give the substituted form, so that a caller can judge its length.
  return {run(UCNV_FROM_U_CALLBACK_SUBSTITUTE).value_or(std::string()), false};
}

namespace {

// A decoded text, and for each of its units the offset of the bytes it was
// read from.
struct DecodedUnits {
  std::u16string text;
  std::vector<int32_t> from;
};

// nullopt when ICU reports an error (with a STOP callback: bytes that are no
// text).
std::optional<DecodedUnits> ToUnits(UConverter* converter, std::string_view bytes, UConverterToUCallback callback) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter, callback, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // One byte gives one unit, or two for a character beyond the first plane;
  // a callback's substitute may give more, and then the buffer grows.
  for (std::size_t capacity = 2 * bytes.size() + 2;; capacity *= 2) {
    DecodedUnits units{std::u16string(capacity, u'\0'), std::vector<int32_t>(capacity)};
    char16_t* target = units.text.data();
    const char* source = bytes.data();
    status = U_ZERO_ERROR;
    ucnv_resetToUnicode(converter);
    ucnv_toUnicode(converter, &target, target + capacity, &source, source + bytes.size(), units.from.data(),
                   true, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) return std::nullopt;
    const auto length = static_cast<std::size_t>(target - units.text.data());
    units.text.resize(length);
    units.from.resize(length);
    return units;
  }
}

bool IsPrivateUse(char16_t unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

}  // namespace

DecodedText CodePage::Decode(std::string_view bytes) const {
  if (bytes.empty()) return {std::u16string(), true};
  UConverter* converter = converter_->icu.get();
  bool clean = true;
  std::optional<DecodedUnits> units = ToUnits(converter, bytes, UCNV_TO_U_CALLBACK_STOP);
  if (!units) {
    clean = false;
    units = ToUnits(converter, bytes, UCNV_TO_U_CALLBACK_SUBSTITUTE);
  }
  if (!units) return {std::u16string(), false};
  // ICU's tables give some single bytes that Windows holds for no text a
  // private-use character (0xFF in code page 936 reads as U+F8F5). Such a
  // byte is no text here either, so that both systems show it, and refuse
  // the character, alike.
  std::u16string& text = units->text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int32_t end = i + 1 < text.size() ? units->from[i + 1] : static_cast<int32_t>(bytes.size());
    if (IsPrivateUse(text[i]) && units->from[i] >= 0 && end - units->from[i] == 1) {
      text[i] = u'\uFFFD';
      clean = false;
    }
  }
  return {std::move(text), clean};
}

bool IsUtf8(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  return status != U_INVALID_CHAR_FOUND && status != U_ILLEGAL_CHAR_FOUND &&
         status != U_TRUNCATED_CHAR_FOUND;
}

std::string Utf8FromUtf16(std::u16string_view text) {
  return ConvertAll<std::string>([&](char* out, int32_t capacity, UErrorCode& status) {
    int32_t length = 0;
    u_strToUTF8WithSub(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()),
                       0xFFFD, nullptr, &status);
    return length;
  }).value_or(std::string());
}

std::u16string Utf16FromUtf8(std::string_view text) {
  return ConvertAll<std::u16string>([&](char16_t* out, int32_t capacity, UErrorCode& status) {
    int32_t length = 0;
    u_strFromUTF8WithSub(out, capacity, &length, text.data(), static_cast<int32_t>(text.size()),
                         0xFFFD, nullptr, &status);
    return length;
  }).value_or(std::u16string());
}

}  // namespace quelvo
