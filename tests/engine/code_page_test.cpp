#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "tests/fixture/platform.h"

namespace quelvo {
namespace code_page_test {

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
}

// One vocabulary on every system: Windows code page numbers and the names
// people give them, trimmed and in any case, alike on Linux and Windows;
// everything else refused as unknown, the empty value as empty.
TEST(CodePage, EverySystemKnowsTheSameNames) {
  const std::pair<const char*, int> known[] = {
      {"936", 936},         {"gbk", 936},          {"GBK", 936},          {"cp936", 936},
      {"windows-936", 936}, {" 936", 936},         {"936 ", 936},         {"\t950\n", 950},
      {"big5", 950},        {"Big5 ", 950},        {"950", 950},          {"shift_jis", 932},
      {"Shift-JIS", 932},   {"sjis", 932},         {"932", 932},          {"windows-31j", 932},
      {"949", 949},         {"ks_c_5601-1987", 949}, {"874", 874},        {"windows-874", 874},
      {"1250", 1250},       {"Windows-1252", 1252}, {"cp1253", 1253},     {"1254", 1254},
      {"1255", 1255},       {"1256", 1256},        {"1257", 1257},        {"1258", 1258},
      {"65001", 65001},     {"utf-8", 65001},      {"UTF8", 65001},
  };
  for (const auto& [value, number] : known) {
    SCOPED_TRACE(value);
    EXPECT_EQ(CodePageNumber(value), number);
    EXPECT_EQ(CodePage(value).number(), number);
    EXPECT_EQ(CodePage(value).name(), std::to_string(number));
  }
  // Escape-based, stateful, EBCDIC, wide, or no Windows ANSI code page at
  // all: their bytes would put escape sequences, zeros or non-ASCII letters
  // into names.
  const char* const unknown[] = {"no-such-code-page", "hz", "iso-2022-jp", "50220", "utf-7", "65000",
                                 "ibm-037", "37", "1200", "utf-16", "12000", "gb18030", "54936",
                                 "20936", "euc-jp", "437", "9 36", "936x", "cp", "windows-", "-936"};
  for (const char* value : unknown) {
    SCOPED_TRACE(value);
    EXPECT_EQ(CodePageNumber(value), std::nullopt);
    try {
      CodePage page(value);
      ADD_FAILURE() << "opened as " << page.number();
    } catch (const CodePageRefused& refused) {
      EXPECT_EQ(refused.fault(), CodePageFault::Unknown);
      EXPECT_EQ(refused.value(), value);
    }
  }
  for (const char* value : {"", " ", "\t"}) {
    SCOPED_TRACE(testing::PrintToString(value));
    try {
      CodePage page(value);
      ADD_FAILURE() << "opened as " << page.number();
    } catch (const CodePageRefused& refused) {
      EXPECT_EQ(refused.fault(), CodePageFault::Empty);
    }
  }
}

// Undecodable bytes are U+FFFD on every system and in every code page, never
// ICU's U+001A.
TEST(CodePage, BytesThatAreNoTextShowAsTheReplacementCharacter) {
  struct Case {
    int codePage;
    std::string bytes;
    std::u16string shown;
  };
  const Case cases[] = {
      {932, "ab\xA0", u"ab\uFFFD"},           {932, "\x81\x20", u"\uFFFD "},
      {936, "\xFF", u"\uFFFD"},              {936, "ab\x81", u"ab\uFFFD"},
      {949, "\xC9", u"\uFFFD"},              {950, "\xA1", u"\uFFFD"},
      {1253, "\xD2", u"\uFFFD"},             {1255, "\xFF", u"\uFFFD"},
      {874, "\xDB", u"\uFFFD"},              {65001, "ab\xFF", u"ab\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const DecodedText decoded = CodePage(std::to_string(c.codePage)).Decode(c.bytes);
    EXPECT_EQ(decoded.text, c.shown);
    EXPECT_FALSE(decoded.clean);
  }
}

// One table for both systems: each name is refused or stored as the same
// bytes on Linux (ICU) and on Windows (the system's own tables), and stored
// bytes show as the same text. A character is stored only when the bytes
// read back as that very character: nothing is dropped (default-ignorable
// characters), nothing turned into a look-alike, nothing into a byte that is
// no text. That reason comes before the length reasons.
TEST(CodePage, BothSystemsStoreAndShowTheSameCharacters) {
  struct Name {
    const char* what;
    std::u16string text;
    std::string stored;                 // the bytes when accepted
    std::optional<MapRefusal> refusal;  // none when accepted
  };
  const Name names[] = {
      {"zero width space", u"\u5C71\u200B\u5C71", "", CharacterNotInCodePage{0x200B}},
      {"byte order mark", u"\uFEFFabcd", "", CharacterNotInCodePage{0xFEFF}},
      {"soft hyphen", u"ab\u00ADcd", "", CharacterNotInCodePage{0xAD}},
      {"word joiner", u"ab\u2060cd", "", CharacterNotInCodePage{0x2060}},
      {"combining grapheme joiner", u"ab\u034Fcd", "", CharacterNotInCodePage{0x34F}},
      {"no-break space", u"\u00A0abc", "", CharacterNotInCodePage{0xA0}},
      {"euro sign", u"\u20AC100", "\x80" "100", std::nullopt},
      {"middle dot", u"\u4E2D\u00B7\u6587", "\xD6\xD0\xA1\xA4\xCE\xC4", std::nullopt},
      {"katakana middle dot, which looks like it", u"\u4E2D\u30FB\u6587", "", CharacterNotInCodePage{0x30FB}},
      {"private use, in GBK's own area", u"\uE000\uE000", "\xAA\xA1\xAA\xA1", std::nullopt},
      {"private use, byte 0xFF in one table only", u"ab\uF8F5c", "", CharacterNotInCodePage{0xF8F5}},
      {"private use, in no table", u"ab\uF8F4c", "", CharacterNotInCodePage{0xF8F4}},
      {"Hangul", u"\uD55C\uAD6D\uB9F5", "", CharacterNotInCodePage{0xD55C}},
      {"Chinese and Hangul", u"\u5C71\uD55C", "", CharacterNotInCodePage{0xD55C}},
      {"Hangul, 30 of them", std::u16string(30, u'\uD55C'), "", CharacterNotInCodePage{0xD55C}},
      {"an emoji", u"ab\U0001F600cd", "", CharacterNotInCodePage{0x1F600}},
      {"half a surrogate pair", std::u16string(u"ab") + char16_t(0xD800) + u"cd", "", CharacterNotInCodePage{0xD800}},
      {"the replacement character", u"ab\uFFFDcd", "", CharacterNotInCodePage{0xFFFD}},
      {"Latin in GBK", u"caf\u00E9", "caf\xA8\xA6", std::nullopt},
  };
  const CodePage& page = ArchiveCodePage();
  for (const Name& name : names) {
    SCOPED_TRACE(name.what);
    const EncodedText encoded = page.Encode(name.text);
    EXPECT_EQ(NameRefusal(name.text, encoded, page), name.refusal);
    if (!name.refusal) {
      EXPECT_TRUE(encoded.complete);
      EXPECT_EQ(encoded.bytes, name.stored);
    } else {
      EXPECT_FALSE(encoded.complete);
    }
  }

  struct StoredBytes {
    const char* what;
    std::string bytes;
    std::u16string shown;
    bool clean;
  };
  const StoredBytes stored[] = {
      {"byte 0xFF", "\xFF", u"\uFFFD", false},
      {"byte 0xFF inside a name", "ab\xFF" "cd", u"ab\uFFFDcd", false},
      {"the euro sign", "\x80", u"\u20AC", true},
      {"GBK's private-use area", "\xAA\xA1", u"\uE000", true},
      {"a lead byte without its second byte", "ab\x81", u"ab\uFFFD", false},
      {"a lead byte before a byte that cannot follow it", "\x81\x7F", u"\uFFFD\x7F", false},
  };
  for (const StoredBytes& s : stored) {
    SCOPED_TRACE(s.what);
    const DecodedText decoded = page.Decode(s.bytes);
    EXPECT_EQ(decoded.text, s.shown);
    EXPECT_EQ(decoded.clean, s.clean);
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

}  // namespace code_page_test
}  // namespace quelvo
