/*
 * Makes text fit to print by replacing control characters one UTF-16 unit at a time; the UTF-8
 * form converts and uses the other.
 */
#include "cli/shown_text.h"

#include "engine/code_page.h"
#include "words/character_words.h"

namespace quelvo {
namespace {

// The second range takes DEL and C1 together.
bool IsControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

}  // namespace

std::string ShownText(std::u16string_view text) {
  std::u16string shown;
  for (char16_t unit : text) {
    if (IsControl(unit)) shown += Utf16FromUtf8("<" + CodePointText(unit) + ">");
    else shown += unit;
  }
  return Utf8FromUtf16(shown);
}

std::string ShownText(std::string_view utf8) { return ShownText(Utf16FromUtf8(utf8)); }

}  // namespace quelvo
