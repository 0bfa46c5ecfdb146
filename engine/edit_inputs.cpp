#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/map_edits.h"

namespace quelvo {
namespace {

// One character of a UTF-16 text: its code point (a lone surrogate as
// itself) and the units it takes.
struct Character {
  char32_t codePoint = 0;
  std::size_t units = 1;
};

Character CharacterAt(std::u16string_view text, std::size_t at) {
  const char16_t unit = text[at];
  if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF)
    return {0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[at + 1]} - 0xDC00), 2};
  return {unit, 1};
}

// Whether the code page stores text as itself, in bytes a name may hold.
bool Stores(const CodePage& page, std::u16string_view text) {
  const EncodedText encoded = page.Encode(text);
  return encoded.complete && encoded.bytes.find('\0') == std::string::npos;
}

// The first character the code page does not store as itself: alone, or
// else (should a character fail only beside others) the last of the
// shortest beginning of text that fails.
char32_t FirstNotStored(const CodePage& page, std::u16string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const Character c = CharacterAt(text, at);
    if (!Stores(page, text.substr(at, c.units))) return c.codePoint;
    at += c.units;
  }
  char32_t last = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Character c = CharacterAt(text, at);
    last = c.codePoint;
    at += c.units;
    if (!Stores(page, text.substr(0, at))) break;
  }
  return last;
}

}  // namespace

std::int32_t ReadMusicNumber(std::u16string_view musicText) {
  std::size_t at = 0;
  auto isBlank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
  while (at < musicText.size() && isBlank(musicText[at])) ++at;
  bool negative = false;
  if (at < musicText.size() && (musicText[at] == u'+' || musicText[at] == u'-'))
    negative = musicText[at++] == u'-';
  std::int64_t value = 0;
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  for (; at < musicText.size() && musicText[at] >= u'0' && musicText[at] <= u'9'; ++at)
    value = std::min(limit, value * 10 + (musicText[at] - u'0'));
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min(value, limit - 1));
}

std::optional<MapRefusal> NameRefusal(std::u16string_view text, const EncodedText& name, const CodePage& page) {
  // First whether the name can be stored at all: the length of bytes that
  // would not be it says nothing.
  for (std::size_t at = 0; at < text.size();) {
    const Character c = CharacterAt(text, at);
    if (IsControlCharacter(c.codePoint)) return ControlCharacterInName{c.codePoint};
    at += c.units;
  }
  if (!name.complete || name.bytes.find('\0') != std::string::npos)
    return CharacterNotInCodePage{FirstNotStored(page, text)};
  if (name.bytes.size() > MaxNameBytes) return NameTooLong{name.bytes.size()};
  if (name.bytes.size() < MinNameBytes) return NameTooShort{name.bytes.size()};
  return std::nullopt;
}

}  // namespace quelvo
