#include "engine/code_page.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>
#include <unicode/ustring.h>

#include <optional>
#include <stdexcept>
#include <vector>

namespace quelvo {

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

namespace {

// ICU's converter with Microsoft's own table for each Windows code page (its
// plain aliases, such as "windows-950" or "shift_jis", open other tables).
const char* IcuConverterName(int number) {
  switch (number) {
    case 874: return "windows-874-2000";
    case 932: return "ibm-943_P15A-2003";
    case 936: return "windows-936-2000";
    case 949: return "windows-949-2000";
    case 950: return "windows-950-2000";
    case 1250: return "ibm-5346_P100-1998";
    case 1251: return "ibm-5347_P100-1998";
    case 1252: return "ibm-5348_P100-1997";
    case 1253: return "ibm-5349_P100-1998";
    case 1254: return "ibm-5350_P100-1998";
    case 1255: return "ibm-9447_P100-2002";
    case 1256: return "ibm-9448_X100-2005";
    case 1257: return "ibm-9449_P100-2002";
    case 1258: return "ibm-5354_P100-1998";
    case 65001: return "UTF-8";
  }
  return nullptr;
}

}  // namespace

CodePage::CodePage(Number number)
    : number_(number.value), name_(std::to_string(number.value)), converter_(std::make_unique<Converter>()) {
  UErrorCode status = U_ZERO_ERROR;
  const char* name = IcuConverterName(number_);
  if (name) converter_->icu.reset(ucnv_open(name, &status));
  // ICU's data comes with the system's ICU package; without a table the
  // code page is as unknown here as a name nobody uses.
  if (!name || U_FAILURE(status) || !converter_->icu) throw CodePageRefused(CodePageFault::Unknown, name_);
}

CodePage::~CodePage() = default;

namespace {

// Where ICU's copy of a Microsoft table differs from the table Windows uses:
// one byte and the character it stands for, or none.
struct TableDifference {
  int codePage;
  unsigned char byte;
  char16_t character;  // 0: the byte is no text, and no byte stands for the character
  char16_t icuCharacter;
};
constexpr TableDifference Differences[] = {
    {932, 0x80, u'\u0080', 0},         // Windows keeps 0x80 as U+0080
    {1253, 0xAA, 0, u'\u00AA'},        // no text in Windows 1253
    {1255, 0xCA, u'\u05BA', 0},        // HEBREW POINT HOLAM HASER FOR VAV, added by Windows
};

// ASCII is itself in every Windows code page; ICU's Shift-JIS swaps some
// control codes, as IBM's tables do.
bool IsAscii(char16_t c) { return c < 0x80; }

// The text of one character alone in ICU's table, nullopt when it has none.
std::optional<std::string> CharacterBytes(UConverter* converter, std::u16string_view character) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  return ConvertAll<std::string>([&](char* out, int32_t capacity, UErrorCode& error) {
    ucnv_resetFromUnicode(converter);
    return ucnv_fromUChars(converter, out, capacity, character.data(), static_cast<int32_t>(character.size()),
                           &error);
  });
}

}  // namespace

// Character by character, so that ASCII and the table's differences are
// Windows' own; a character without a form is written as a question mark,
// as Windows writes it, so that a caller can still judge the length.
EncodedText CodePage::ConvertToBytes(std::u16string_view text) const {
  EncodedText encoded;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length =
        at + 1 < text.size() && U16_IS_LEAD(text[at]) && U16_IS_TRAIL(text[at + 1]) ? 2 : 1;
    const std::u16string_view character = text.substr(at, length);
    at += length;
    if (IsAscii(character[0])) {
      encoded.bytes += static_cast<char>(character[0]);
      continue;
    }
    std::optional<std::string> bytes;
    bool differs = false;
    for (const TableDifference& difference : Differences) {
      if (difference.codePage != number_ || length != 1) continue;
      if (difference.character == character[0]) bytes = std::string(1, static_cast<char>(difference.byte));
      differs |= difference.character == character[0] || difference.icuCharacter == character[0];
    }
    if (!differs) bytes = CharacterBytes(converter_->icu.get(), character);
    encoded.bytes += bytes.value_or("?");
    encoded.complete &= bytes.has_value();
  }
  return encoded;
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
std::optional<DecodedUnits> ToUnits(UConverter* converter, std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) return std::nullopt;
  // One byte gives one unit, or two for a character beyond the first plane.
  const std::size_t capacity = 2 * bytes.size() + 2;
  DecodedUnits units{std::u16string(capacity, u'\0'), std::vector<int32_t>(capacity)};
  char16_t* target = units.text.data();
  const char* source = bytes.data();
  ucnv_resetToUnicode(converter);
  ucnv_toUnicode(converter, &target, target + capacity, &source, source + bytes.size(), units.from.data(), true,
                 &status);
  if (U_FAILURE(status)) return std::nullopt;
  const auto length = static_cast<std::size_t>(target - units.text.data());
  units.text.resize(length);
  units.from.resize(length);
  return units;
}

bool IsPrivateUse(char16_t unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

}  // namespace

std::optional<std::u16string> CodePage::ConvertToText(std::string_view bytes) const {
  // A byte that ICU's table lacks but Windows' has is read alone.
  if (bytes.size() == 1)
    for (const TableDifference& difference : Differences)
      if (difference.codePage == number_ && difference.byte == static_cast<unsigned char>(bytes[0]) &&
          difference.character)
        return std::u16string(1, difference.character);
  std::optional<DecodedUnits> units = ToUnits(converter_->icu.get(), bytes);
  if (!units) return std::nullopt;
  std::u16string& text = units->text;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int32_t from = units->from[i];
    const int32_t end = i + 1 < text.size() ? units->from[i + 1] : static_cast<int32_t>(bytes.size());
    if (from < 0 || end - from != 1) continue;
    const auto byte = static_cast<unsigned char>(bytes[static_cast<std::size_t>(from)]);
    if (byte < 0x80) text[i] = byte;
    for (const TableDifference& difference : Differences)
      if (difference.codePage == number_ && difference.byte == byte) {
        if (!difference.character) return std::nullopt;
        text[i] = difference.character;
      }
    // ICU's tables give some single bytes that Windows holds for no text a
    // private-use character (0xFF in code page 936 reads as U+F8F5).
    if (IsPrivateUse(text[i])) return std::nullopt;
  }
  return std::move(text);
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
