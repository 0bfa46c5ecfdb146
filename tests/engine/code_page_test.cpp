#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/result_texts.h"
#include "tests/fixture/platform.h"

namespace quelvo {
namespace {

TEST(CodePage, ConvertsBetweenUtf16AndGbk) {
  CodePage gbk(fixture::CodePageName(936));
  EncodedText encoded = gbk.Encode(u"地图A");
  EXPECT_TRUE(encoded.complete);
  EXPECT_EQ(encoded.bytes, "\xB5\xD8\xCD\xBC" "A");
  DecodedText decoded = gbk.Decode(encoded.bytes);
  EXPECT_TRUE(decoded.clean);
  EXPECT_EQ(decoded.text, u"地图A");
}

TEST(CodePage, ReportsWhatItCannotConvert) {
  CodePage gbk(fixture::CodePageName(936));
  EncodedText thai = gbk.Encode(u"ab\u0E01cd");
  EXPECT_FALSE(thai.complete);
  EXPECT_EQ(thai.bytes.size(), 5u) << "the substituted form still has a length";
  DecodedText broken = gbk.Decode("ab\x81");
  EXPECT_FALSE(broken.clean);
  EXPECT_EQ(broken.text.substr(0, 2), u"ab");
}

TEST(CodePage, AnotherCodePageCanBeNamed) {
  CodePage western(fixture::CodePageName(1252));
  EXPECT_EQ(western.Encode(u"Café").bytes, "Caf\xE9");
  EXPECT_EQ(western.Decode("Caf\xE9").text, u"Café");
  EXPECT_FALSE(western.Encode(u"地图").complete);
  EXPECT_THROW(CodePage("no-such-code-page"), std::runtime_error);
  EXPECT_THROW(CodePage(fixture::CodePageName(1200)), std::runtime_error) << "UTF-16: its zero bytes would cut every name";
}

TEST(NameRefusal, MeasuresTheNameInTheCodePage) {
  CodePage gbk(fixture::CodePageName(936));
  const std::pair<std::u16string, std::u16string_view> cases[] = {
      {u"abcd", u""},
      {u"地图", u""},                                     // 4 bytes
      {std::u16string(29, u'x'), u""},
      {u"一二三四五六七八九十一二三四x", u""},             // 29 bytes
      {u"一二三四五六七八九十一二三四五", texts::NameTooLong},  // 30 bytes
      {u"地", texts::NameTooShort},
      {u"abc", texts::NameTooShort},
      {u"ab\u0E01c", texts::NameNotStorable},
      // Control characters would break every listing of the table.
      {u"ab\tcd", texts::NameNotStorable},
      {u"abcd\n", texts::NameNotStorable},
      {u"\u001Fabcd", texts::NameNotStorable},
      {u"ab\u007Fcd", texts::NameNotStorable},
      {u"ab cd", u""},
  };
  for (const auto& [name, expected] : cases) {
    auto refusal = NameRefusal(name, gbk.Encode(name));
    EXPECT_EQ(refusal.value_or(u""), expected) << name.size();
  }
}

TEST(CodePage, Utf8RoundTrip) {
  EXPECT_EQ(Utf16FromUtf8("地图 map"), u"地图 map");
  EXPECT_EQ(Utf8FromUtf16(u"地图 map"), "地图 map");
}

TEST(CodePage, TellsUtf8FromOtherBytes) {
  EXPECT_TRUE(IsUtf8(""));
  EXPECT_TRUE(IsUtf8("地图 map"));
  EXPECT_FALSE(IsUtf8("\xB5\xD8\xCD\xBC"));  // 地图 in GBK
  EXPECT_FALSE(IsUtf8("ab\xE5\x9C"));          // cut in the middle of a character
  EXPECT_FALSE(IsUtf8("\xC0\xAF"));            // an overlong form
}

}  // namespace
}  // namespace quelvo
