#pragma once

#include <string>
#include <string_view>

namespace quelvo {

// How a text lost characters on its way through a file saved in a code page
// that lacks them.
enum class CharacterLoss {
  None,
  QuestionMarks,  // each such character written as '?' ("青龙山谷" as "????")
  OtherCodePage,  // the bytes of one code page read in another ("Crème" as "Cr鑝e")
};

struct LostCharacters {
  CharacterLoss loss = CharacterLoss::None;
  std::u32string characters;  // the characters of base that cell lost, each once, in order
};

// Whether cell is base after such a loss: a '?' in place of each of some
// characters beyond ASCII (which every code page has, so that a '?' in place
// of one was typed), or base written in one of UTF-8, Windows-1252 and the
// archive's code page and read in another. U+FFFD in base, a byte that is no
// text in the archive's code page, counts as a character no code page has.
LostCharacters CharactersLost(std::u16string_view cell, std::u16string_view base);

}  // namespace quelvo
