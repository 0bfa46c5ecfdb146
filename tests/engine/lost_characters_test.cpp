// Names that came back from a file saved in a code page without some of
// their characters.
#include <gtest/gtest.h>

#include "engine/code_page.h"
#include "engine/lost_characters.h"

namespace quelvo::test {
namespace lost_characters_test {

struct Loss {
  std::u16string base;
  std::u16string cell;
  CharacterLoss loss;
  std::u32string lost;
};

class CharactersLostTest : public testing::TestWithParam<Loss> {};

TEST_P(CharactersLostTest, SaysWhatWasLost) {
  const Loss& l = GetParam();
  const LostCharacters found = CharactersLost(l.cell, l.base);
  EXPECT_EQ(found.loss, l.loss);
  EXPECT_EQ(found.characters, l.lost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharactersLostTest,
    testing::Values(
        // Bytes no text in the code page, shown as U+FFFD, saved as '?'.
        Loss{u"\uFFFD\uFFFD龙山谷", u"??龙山谷", CharacterLoss::QuestionMarks, U"\uFFFD"},
        // Chinese through Windows-1252.
        Loss{u"青龙山谷", u"????", CharacterLoss::QuestionMarks, U"青龙山谷"},
        Loss{u"龙龙2", u"??2", CharacterLoss::QuestionMarks, U"龙"},
        Loss{u"Cr\u00E8me", u"Cr?me", CharacterLoss::QuestionMarks, U"\u00E8"},
        Loss{u"𠀀谷", u"?谷", CharacterLoss::QuestionMarks, U"𠀀"},
        // Windows-1252 bytes read as GBK, UTF-8 bytes read as GBK.
        Loss{u"Cr\u00E8me", u"Cr鑝e", CharacterLoss::OtherCodePage, U"\u00E8"},
        Loss{u"Cr\u00E8me", u"Cr猫me", CharacterLoss::OtherCodePage, U"\u00E8"},
        // Typed: a '?' where ASCII stood, a rename, another length.
        Loss{u"Boss", u"Bos?", CharacterLoss::None, U""}, Loss{u"青龙山谷", u"???", CharacterLoss::None, U""},
        Loss{u"青龙山谷", u"青龙?", CharacterLoss::None, U""}, Loss{u"青龙山谷", u"白虎山谷", CharacterLoss::None, U""},
        Loss{u"青龙山谷", u"青龙山谷", CharacterLoss::None, U""}, Loss{u"Crème", u"Creme", CharacterLoss::None, U""}));

}  // namespace lost_characters_test
}  // namespace quelvo::test
