#include <gtest/gtest.h>

#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "tests/fixture/platform.h"

namespace quelvo {
namespace edit_inputs_test {

TEST(ReadMusicNumber, ReadsTheNumberAsTheDigitsBoxGivesIt) {
  const std::pair<std::u16string, std::int32_t> cases[] = {
      {u"", 0},          {u"7", 7},           {u"007", 7},          {u"  42", 42},
      {u"\t-5", -5},     {u"+12", 12},        {u"12ab", 12},        {u"ab12", 0},
      {u"-", 0},         {u"99999999999", 2147483647}, {u"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ReadMusicNumber(text), expected) << std::string(text.begin(), text.end());
}

// The name is measured in the code page, and a character it cannot store is
// named: the first one, as a code point, whichever code page the archive
// uses; a control character first, which no code page makes storable.
TEST(NameRefusal, MeasuresTheNameInTheCodePageAndNamesTheCharacterItCannotStore) {
  CodePage gbk(fixture::CodePageName(936));
  CodePage western(fixture::CodePageName(1252));
  struct Case {
    const CodePage& page;
    std::u16string name;
    std::optional<MapRefusal> refusal;
  };
  const Case cases[] = {
      {gbk, u"abcd", std::nullopt},
      {gbk, u"地图", std::nullopt},                                   // 4 bytes
      {gbk, std::u16string(29, u'x'), std::nullopt},
      {gbk, u"一二三四五六七八九十一二三四x", std::nullopt},             // 29 bytes
      {gbk, u"一二三四五六七八九十一二三四五", NameTooLong{30}},         // 30 bytes
      {gbk, u"地", NameTooShort{2}},
      {gbk, u"abc", NameTooShort{3}},
      {gbk, u"ab cd", std::nullopt},
      {gbk, u"ab\u0E01c", CharacterNotInCodePage{0x0E01}},
      {gbk, u"Zo\u00EB\u301C", CharacterNotInCodePage{0xEB}},          // the first of two
      {gbk, u"\u5730\u301C\u5730", CharacterNotInCodePage{0x301C}},
      {gbk, u"ab\U0001F600cd", CharacterNotInCodePage{0x1F600}},       // a pair of units, one character
      {gbk, std::u16string(u"ab") + char16_t(0xDC00) + u"cd", CharacterNotInCodePage{0xDC00}},
      {western, u"Zo\u00EB\u301C", CharacterNotInCodePage{0x301C}},   // ë is Latin-1's own
      {western, u"Zo\u00EB\u00EB", std::nullopt},
      // Control characters would break every listing of the table, and one
      // is named before a character the code page lacks.
      {gbk, u"ab\tcd", ControlCharacterInName{0x09}},
      {gbk, u"abcd\n", ControlCharacterInName{0x0A}},
      {gbk, u"\u001Fabcd", ControlCharacterInName{0x1F}},
      {gbk, u"ab\u007Fcd", ControlCharacterInName{0x7F}},
      {gbk, std::u16string(u"ab\0cd", 5), ControlCharacterInName{0}},
      {gbk, u"\u0E01ab\tcd", ControlCharacterInName{0x09}},
      // Unstorable comes before too long: the length of bytes that would not
      // be the name says nothing.
      {gbk, std::u16string(40, u'\u0E01'), CharacterNotInCodePage{0x0E01}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromUtf16(c.name));
    EXPECT_EQ(NameRefusal(c.name, c.page.Encode(c.name), c.page), c.refusal);
  }
}

// C1 controls are as invisible as C0 ones, even in a code page that can
// store them (UTF-8 stores every one of them).
TEST(NameRefusal, RefusesControlCharactersInEveryCodePage) {
  const std::pair<std::u16string, std::optional<MapRefusal>> cases[] = {
      {u"ab\u0001cd", ControlCharacterInName{0x01}}, {u"ab\u001Fcd", ControlCharacterInName{0x1F}},
      {u"ab\u007Fcd", ControlCharacterInName{0x7F}}, {u"ab\u0080cd", ControlCharacterInName{0x80}},
      {u"ab\u0081cd", ControlCharacterInName{0x81}}, {u"ab\u0085cd", ControlCharacterInName{0x85}},
      {u"ab\u009Fcd", ControlCharacterInName{0x9F}}, {u"ab\u00A0cd", std::nullopt},
      {u"ab\u00A9cd", std::nullopt},                {u"ab~cd", std::nullopt},
  };
  CodePage utf8("65001");
  for (const auto& [name, refusal] : cases) {
    SCOPED_TRACE(Utf8FromUtf16(name));
    const EncodedText encoded = utf8.Encode(name);
    EXPECT_TRUE(encoded.complete) << "UTF-8 has a form for each";
    EXPECT_EQ(NameRefusal(name, encoded, utf8), refusal);
  }
}

}  // namespace edit_inputs_test
}  // namespace quelvo
