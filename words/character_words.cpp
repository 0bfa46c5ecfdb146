/*
 * Turns one code point into its U+ label or its UTF-16 units by arithmetic alone; the two
 * functions share no state.
 */
#include "words/character_words.h"

#include <cstdio>

namespace quelvo {

std::string CodePointText(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

std::u16string ShownCharacter(char32_t character) {
  const bool control = character < 0x20 || (character >= 0x7F && character <= 0x9F);
  const bool surrogate = character >= 0xD800 && character <= 0xDFFF;
  if (control || surrogate || character > 0x10FFFF) return {};
  if (character < 0x10000) return std::u16string(1, static_cast<char16_t>(character));
  // U+1F600 gives offset 0xF600: its upper bits, 0x3D, make 0xD83D and its low ten, 0x200, make
  // 0xDE00.
  const char32_t offset = character - 0x10000;
  return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
}

}  // namespace quelvo
