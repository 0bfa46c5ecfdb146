#pragma once

#include <string>
#include <string_view>

namespace quelvo {

// A text from a file (a stranger's patch, a listing) as the terminal may be
// given it: each control character (C0, DEL, C1: a zero, a line break, an
// escape, a CSI) as its code point in angle brackets, "<U+001B>", never as
// itself, so that no file can move the cursor, retitle the window or clear
// the screen. The UTF-8 form takes any bytes: what is not UTF-8 shows as
// the replacement character.
std::string ShownText(std::u16string_view text);
std::string ShownText(std::string_view utf8);

}  // namespace quelvo
