#pragma once

#include <string>

namespace quelvo {

// A character a refusal names, as a person is told of it: its code point,
// "U+00EB", and the character itself (UTF-16) where it shows as one; empty
// for a control character or half a surrogate pair, which show as nothing or
// as something else.
std::string CodePointText(char32_t character);
std::u16string ShownCharacter(char32_t character);

}  // namespace quelvo
