#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/map_edits.h"
#include "engine/result_texts.h"

namespace quelvo {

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

std::optional<std::u16string_view> NameRefusal(std::u16string_view text, const EncodedText& name) {
  // First whether the name can be stored at all: the length of bytes that
  // would not be it says nothing.
  // C0 and C1 controls, and DEL between them.
  const bool control =
      std::any_of(text.begin(), text.end(), [](char16_t c) { return c < u' ' || (c >= 0x7F && c <= 0x9F); });
  if (!name.complete || control || name.bytes.find('\0') != std::string::npos) return texts::NameNotStorable;
  if (name.bytes.size() > NameSlotSize - 1) return texts::NameTooLong;
  if (name.bytes.size() < 4) return texts::NameTooShort;
  return std::nullopt;
}

}  // namespace quelvo
