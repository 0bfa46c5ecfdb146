/*
 * Resolves a code page's name to a supported number and converts texts both ways over the system's
 * own converter. The public constructor refuses a value CodePageNumber cannot place, then hands
 * the number to the private one. Encode verifies its bytes by decoding them again, and Decode goes
 * character by character when the whole text does not convert. ArchiveCodePage keeps the one
 * shared instance, chosen from the environment.
 */
#include "engine/code_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

namespace quelvo {
namespace {

constexpr std::array<int, 15> Supported{874, 932, 936, 949, 950, 1250, 1251, 1252,
                                        1253, 1254, 1255, 1256, 1257, 1258, 65001};

// The names people give these code pages besides their numbers.
struct UsualName {
  std::string_view name;
  int number;
};
constexpr UsualName UsualNames[] = {
    {"gbk", 936},          {"big5", 950},  {"shift_jis", 932}, {"shift-jis", 932},
    {"sjis", 932},         {"windows-31j", 932}, {"ks_c_5601-1987", 949}, {"uhc", 949},
    {"utf-8", 65001},      {"utf8", 65001},
};

// Prefixes that may stand before a number: "cp936", "windows-936", "ms936".
constexpr std::string_view NumberPrefixes[] = {"", "cp", "windows-", "ms"};

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view Trimmed(std::string_view value) {
  while (!value.empty() && IsBlank(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  return value;
}

// Changes ASCII letters only and asks no locale, so names match alike everywhere.
std::string AsciiLower(std::string_view value) {
  std::string lower(value);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The limit of five digits keeps the number within int, so from_chars needs no check. "0936" gives
// 936, while "000936" is too long.
std::optional<int> SupportedNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  int number = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (std::find(Supported.begin(), Supported.end(), number) == Supported.end()) return std::nullopt;
  return number;
}

}  // namespace

std::span<const int> SupportedCodePages() { return Supported; }

std::optional<int> CodePageNumber(std::string_view value) {
  const std::string name = AsciiLower(Trimmed(value));
  for (const UsualName& usual : UsualNames)
    if (usual.name == name) return usual.number;
  // The empty prefix matches every name, so a failed number must not end the loop: "cp936" fails
  // whole, then gives 936 once "cp" is taken off.
  for (std::string_view prefix : NumberPrefixes)
    if (std::string_view(name).starts_with(prefix))
      if (auto number = SupportedNumber(std::string_view(name).substr(prefix.size()))) return number;
  return std::nullopt;
}

namespace {

int NumberOrRefusal(std::string_view value) {
  if (Trimmed(value).empty()) throw CodePageRefused(CodePageFault::Empty, std::string(value));
  const std::optional<int> number = CodePageNumber(value);
  if (!number) throw CodePageRefused(CodePageFault::Unknown, std::string(value));
  return *number;
}

}  // namespace

// The value is resolved while the argument is built, so a refused one throws before a converter is
// opened.
CodePage::CodePage(std::string_view value) : CodePage(Number{NumberOrRefusal(value)}) {}

// The bytes are returned even when complete is false, so a caller must test it before storing
// them.
EncodedText CodePage::Encode(std::u16string_view text) const {
  EncodedText encoded = ConvertToBytes(text);
  if (encoded.complete) {
    const DecodedText back = Decode(encoded.bytes);
    encoded.complete = back.clean && back.text == text;
  }
  return encoded;
}

DecodedText CodePage::Decode(std::string_view bytes) const {
  if (bytes.empty()) return {std::u16string(), true};
  if (std::optional<std::u16string> whole = ConvertToText(bytes)) return {std::move(*whole), true};
  const std::size_t longest = number_ == 65001 ? 4 : 2;  // bytes of one character at most
  DecodedText decoded;
  for (std::size_t at = 0; at < bytes.size();) {
    std::optional<std::u16string> character;
    std::size_t length = 1;
    for (; !character && length <= longest && at + length <= bytes.size(); ++length)
      character = ConvertToText(bytes.substr(at, length));
    if (character) {
      decoded.text += *character;
      // The loop's step runs once more after the try that succeeded: a two-byte character leaves
      // length at 3, and at moves on by 2.
      at += length - 1;
    } else {
      decoded.text += u'\uFFFD';
      decoded.clean = false;
      ++at;
    }
  }
  return decoded;
}

const CodePage& ArchiveCodePage() {
  // Initialized once, even with several threads. If the constructor throws, the static stays
  // uninitialized, so the next call reads the variable and tries again.
  static const CodePage page([] {
    const char* chosen = std::getenv("QUELVO_CODEPAGE");
    return chosen ? std::string(chosen) : std::to_string(DefaultArchiveCodePage);
  }());
  return page;
}

bool HoldsControlCharacter(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return IsControlCharacter(c); });
}

std::u16string WithoutControlCharacters(std::u16string text) {
  for (char16_t& c : text)
    if (IsControlCharacter(c)) c = u'\uFFFD';
  return text;
}

std::u32string CodePointsOf(std::u16string_view text) {
  std::u32string points;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      points += 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      ++i;
    } else {
      points += unit;
    }
  }
  return points;
}

}  // namespace quelvo
