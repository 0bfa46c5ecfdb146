// quelvo-cli check: what it finds in an archive, where, and how it says so in
// each language.
#include <algorithm>
#include <limits>

#include "cli/archive_report.h"
#include "engine/archive_check.h"
#include "engine/file_layer.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace archive_report_test {

// Runs one check on bytes built in memory: they go to disk, are opened through the file layer, and
// only then reach CheckArchive. The disk object is declared before the opened archive, so it is
// destroyed after it, and its path outlasts the open file. Callers get the report by value and can
// use it after both are gone.
ArchiveReport Check(const Bytes& bytes) {
  ArchiveOnDisk disk(bytes);
  FileProblem problem;
  auto archive = ReadableFile::Open(disk.path, problem);
  EXPECT_TRUE(archive.has_value());
  return CheckArchive(*archive);
}

// Keeps the order and any repeats of the findings, so comparing the result with a list also checks
// how many there are and in which order they are reported.
std::vector<FindingKind> KindsOf(const ArchiveReport& report) {
  std::vector<FindingKind> kinds;
  for (const Finding& finding : report.findings) kinds.push_back(finding.kind);
  return kinds;
}

const Words English(Language::English);
const Words Chinese(Language::Chinese);

// The line check prints first, without the archive's name.
std::string Summary(const ArchiveReport& report, const Words& words) {
  // The fixed name "A" stays at the front of the result, which is why the expected summaries begin
  // with it. The newline itself is left out; a text without one would come back whole.
  const std::string text = ArchiveReportText("A", report, words);
  return text.substr(0, text.find('\n'));
}

TEST(CheckArchive, ASoundArchiveHasNothingToReport) {
  const ArchiveReport report = Check(Maps(3).Encode());
  EXPECT_TRUE(report.findings.empty());
  EXPECT_EQ(report.maps, 3);
  EXPECT_EQ(report.countWord, 3);
  EXPECT_EQ(report.tableEnd, Maps(3).Encode().size());
  EXPECT_EQ(report.endedBy, ScanStop::EndOfData);
  EXPECT_EQ(Summary(report, English),
            "A: 3 maps; the table runs from byte 59934 to byte " + std::to_string(report.tableEnd) +
                " and ends at the end of the file");
  // What follows the summary starts with the newline that Summary stopped at, so this proves that
  // a single line comes after it and nothing else.
  EXPECT_EQ(ArchiveReportText("A", report, English).substr(Summary(report, English).size()), "\nnothing to report\n");
}

// Each oddity found on its own, with where it is.
TEST(CheckArchive, FindsWhatIsOdd) {
  // The length of a sound archive of three maps is also the offset of the first byte behind its
  // table, where appended bytes are expected to be found.
  const std::size_t threeMaps = Maps(3).Encode().size();
  // Each call builds a new three-map archive and changes only that one, so no case can affect
  // another.
  const auto with = [](auto change) {
    FixtureArchive archive = Maps(3);
    change(archive);
    return archive;
  };
  // One altered archive and what the check must say of it. An empty kinds list means a sound
  // archive, and the other expectations are then not looked at. An offset of nullopt means the
  // finding names no single place, as with duplicates, which lie in two records. An empty message
  // leaves the wording untested.
  struct Case {
    const char* what;
    FixtureArchive archive;
    std::vector<FindingKind> kinds;
    std::optional<std::uint64_t> offset;  // of the first finding
    std::vector<int> lines;               // of the first finding
    std::string message;                  // of the first finding
  };
  FixtureRecord broken = Map(9, "Broken");
  broken.extraLength = 300;
  // In code page 936 the byte 81 opens a two-byte character, but 7F cannot be its second byte, so
  // the name does not decode. The n after \x7F is no hex digit and therefore ends the escape.
  FixtureRecord notClean = Map(9, "Bad\x81\x7Fnam");
  // Record offsets come from encoding fewer maps: Maps(1) ends where record 2 begins, and Maps(2)
  // where record 3 begins. Record 1 begins at the table start itself. In a record's values, index
  // 1 is the visibility word and index 5 the music number.
  const Case cases[] = {
      {"a count word that differs", with([](auto& a) { a.countWord = 7; }), {FindingKind::CountWordDiffers}, 52, {},
       "the count word (at byte 52) says 7, the table holds 3 records"},
      // A count word below zero disagrees with any table.
      {"a count word of -1", with([](auto& a) { a.countWord = -1; }), {FindingKind::CountWordDiffers}, 52, {},
       "the count word (at byte 52) says -1, the table holds 3 records"},
      {"a count word of -2", with([](auto& a) { a.countWord = -2; }), {FindingKind::CountWordDiffers}, 52, {},
       "the count word (at byte 52) says -2, the table holds 3 records"},
      {"the smallest count word", with([](auto& a) { a.countWord = std::numeric_limits<std::int32_t>::min(); }),
       {FindingKind::CountWordDiffers}, 52, {}, "the count word (at byte 52) says -2147483648, the table holds 3 records"},
      {"a record beyond the limits", with([&](auto& a) { a.records.push_back(broken); }),
       {FindingKind::CountWordDiffers, FindingKind::RecordBeyondLimits, FindingKind::BytesAfterTable}, 52, {}, ""},
      {"shared ids", with([](auto& a) { a.records[2].recordId = 101; }), {FindingKind::DuplicateId}, std::nullopt,
       {1, 3}, "maps 1 and 3 share the record id 101"},
      {"shared markers", with([](auto& a) { a.records[1].marker = a.records[0].marker; }),
       {FindingKind::DuplicateMarker}, std::nullopt, {1, 2}, "maps 1 and 2 share the marker \"SN101\""},
      {"shared names", with([](auto& a) { a.records[0].name = Stored("Map3abc"); }), {FindingKind::DuplicateName},
       std::nullopt, {1, 3}, "maps 1 and 3 share the name \"Map3abc\""},
      {"an odd visibility", with([](auto& a) { a.records[1].values[1] = 12; }), {FindingKind::UnusualVisibility},
       Maps(1).Encode().size(), {2},
       "map 2 has the visibility word 12: neither shown (11) nor hidden (10)"},
      {"a music number the window cannot give", with([](auto& a) { a.records[2].values[5] = 1000; }),
       {FindingKind::MusicOutOfRange}, Maps(2).Encode().size(), {3},
       "map 3 has the music number 1000: the window allows 0 to 999"},
      {"a negative music number", with([](auto& a) { a.records[0].values[5] = -1; }),
       {FindingKind::MusicOutOfRange}, fixture::TableStart, {1}, "map 1 has the music number -1: the window allows 0 to 999"},
      {"the highest music number the window gives", with([](auto& a) { a.records[0].values[5] = 999; }), {},
       std::nullopt, {}, ""},
      {"a name that is no clean text", with([&](auto& a) { a.records[2] = notClean; }), {FindingKind::NameNotClean},
       Maps(2).Encode().size(), {3},
       "the name of map 3 is no clean text in code page " + fixture::CodePageName(936) +
           " (bytes 42 61 64 81 7f 6e 61 6d)"},
      {"bytes after the table", with([](auto& a) { a.after = Bytes(10, std::byte{1}); }),
       {FindingKind::BytesAfterTable}, threeMaps, {}, "10 bytes follow the table, from byte " + std::to_string(threeMaps)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ArchiveReport report = Check(c.archive.Encode());
    EXPECT_EQ(KindsOf(report), c.kinds);
    // Without a finding there is no findings[0] to look at, so the case ends here. The comparison
    // of kinds above has already failed if one was expected.
    if (report.findings.empty()) continue;
    EXPECT_EQ(report.findings[0].offset, c.offset);
    EXPECT_EQ(report.findings[0].lines, c.lines);
    if (!c.message.empty()) {
      EXPECT_EQ(FindingText(report.findings[0], report, English), c.message);
    }
  }
}

// Two maps, then a record larger than a record may be; the count word says 2.
FixtureArchive TwoMapsThenARecordTooLarge() {
  FixtureArchive archive = Maps(2);
  FixtureRecord broken = Map(9, "Broken");
  broken.extraLength = 300;
  archive.records.push_back(broken);
  // The count word is set to the two readable maps so that it agrees with the table. Otherwise a
  // count word finding would come first, and the tests that look at findings[0] would see that one
  // instead of the stop.
  archive.countWord = 2;
  return archive;
}

TEST(CheckArchive, SaysWhereTheTableStopsAndWhy) {
  const ArchiveReport report = Check(TwoMapsThenARecordTooLarge().Encode());
  // An ASSERT, because the lines below index findings[0] and must not run on an empty list.
  ASSERT_EQ(KindsOf(report), (std::vector{FindingKind::RecordBeyondLimits, FindingKind::BytesAfterTable}));
  const std::uint64_t stop = Maps(2).Encode().size();
  EXPECT_EQ(report.findings[0].offset, stop);
  EXPECT_EQ(FindingText(report.findings[0], report, English),
            "the table stops at byte " + std::to_string(stop) +
                " at a record beyond the tool's limits (more than the 256 bytes a record may have): the maps before "
                "it are read, and no edit may move it");
  EXPECT_EQ(report.endedBy, ScanStop::RecordTooLarge);

  FixtureArchive ended = Maps(2);
  ended.records.push_back(Map(9, "abc"));  // a name of 3 bytes ends the table
  // A sound record behind the end marker: it must not be counted, so the report still gives 2
  // maps.
  ended.records.push_back(Map(10, "After"));
  const ArchiveReport endMarker = Check(ended.Encode());
  EXPECT_EQ(endMarker.endedBy, ScanStop::NameTooShort);
  EXPECT_EQ(Summary(endMarker, English),
            "A: 2 maps; the table runs from byte 59934 to byte " + std::to_string(endMarker.tableEnd) +
                " and ends at a record whose name has 4 bytes or fewer");
  EXPECT_EQ(endMarker.maps, 2);
}

TEST(CheckArchive, CountsTheRecordsPastTheTwoHundredTheToolReads) {
  // Both sides of the limit. With 203 records, for example, maps stays at 200 while records says
  // 203, and the one finding points to the byte where record 201 begins.
  for (const int records : {199, 200, 201, 203}) {
    SCOPED_TRACE(records);
    const ArchiveReport report = Check(Maps(records).Encode());
    EXPECT_EQ(report.maps, std::min(records, 200));
    EXPECT_EQ(report.records, records);
    if (records <= 200) {
      EXPECT_TRUE(report.findings.empty()) << "the tool reads 200 maps whole";
      continue;
    }
    ASSERT_EQ(KindsOf(report), std::vector{FindingKind::MoreThanTwoHundred});
    EXPECT_EQ(report.findings[0].offset, Maps(200).Encode().size());
  }
}

TEST(CheckArchive, AFileShorterThanTheLeadingBlockIsNoArchive) {
  // 100 bytes reach past the count word at bytes 52 to 55, so it is read as 0, although the
  // leading block is incomplete. With 40 bytes there is no word to read, and the result is
  // nullopt, not 0.
  const ArchiveReport report = Check(Bytes(100, std::byte{0}));
  EXPECT_EQ(KindsOf(report), std::vector{FindingKind::ArchiveTooShort});
  EXPECT_EQ(report.maps, 0);
  EXPECT_EQ(report.countWord, 0);
  EXPECT_EQ(Check(Bytes(40, std::byte{0})).countWord, std::nullopt) << "too short for a count word";
  // The word is read from the archive: -1 there is a value like any other.
  Bytes minusOne(100, std::byte{0});
  // Four FF bytes are -1 in a signed 32-bit word, which must stay distinct from the nullopt for a
  // missing word.
  for (std::size_t i = 52; i < 56; ++i) minusOne[i] = std::byte{0xFF};
  EXPECT_EQ(Check(minusOne).countWord, std::optional<std::int32_t>(-1));
}

// A Chinese user reads the whole report in Chinese: the summary, every kind of
// finding, and the numbers and lines it names; --json stays English for
// scripts.
TEST(CheckArchive, SaysItInChinese) {
  FixtureArchive odd = Maps(3);
  odd.countWord = 7;
  odd.records[2].recordId = 101;
  odd.records[1].values[1] = 12;
  odd.records[0].values[5] = 1000;
  // These bytes stand where a fourth record would begin. The type word read from them is not 5, so
  // the table ends at a record that is no map instead of at the end of the file.
  odd.after = Bytes(10, std::byte{1});
  const std::size_t threeMaps = Maps(3).Encode().size();
  const ArchiveReport report = Check(odd.Encode());
  const std::string end = std::to_string(threeMaps);
  // Comparing the whole text also fixes the order: the count word, then the shared id, then the
  // oddities map by map (the music of map 1 before the visibility of map 2), and the trailing
  // bytes last.
  EXPECT_EQ(ArchiveReportText("A", report, Chinese),
            "A：3 个地图；地图表从第 59934 字节到第 " + end + " 字节，止于一个非地图记录（其类型字不是 5）\n"
            "计数字（第 52 字节处）为 7，地图表中有 3 条记录\n"
            "地图 1 和 3 的记录号相同：101\n"
            "地图 1 的音乐编号为 1000：窗口只允许 0 到 999\n"
            "地图 2 的可见性字为 12：既非显示（11）也非隐藏（10）\n"
            "地图表之后还有 10 字节，从第 " + end + " 字节起\n");
  // The JSON call takes no Words, and the same report that was just printed in Chinese must give
  // the English message here.
  EXPECT_NE(ArchiveReportJson("A", report).find("\"message\": \"maps 1 and 3 share the record id 101\""),
            std::string::npos);

  const ArchiveReport stopped = Check(TwoMapsThenARecordTooLarge().Encode());
  const std::string stop = std::to_string(Maps(2).Encode().size());
  EXPECT_EQ(Summary(stopped, Chinese), "A：2 个地图；地图表从第 59934 字节到第 " + stop +
                                           " 字节，止于一个超出工具限度的记录（超过一个记录最多可有的 256 字节）");
  // at(0) throws when there is no finding, so the test fails there instead of reading past the
  // list.
  EXPECT_EQ(FindingText(stopped.findings.at(0), stopped, Chinese),
            "地图表在第 " + stop + " 字节处停在一个超出工具限度的记录（超过一个记录最多可有的 256 字节）：其前的地图均已读取，任何修改都不得移动它");
  // Both lengths count bytes, not characters, so cutting the summary off works for Chinese text
  // too.
  EXPECT_EQ(ArchiveReportText("A", Check(Maps(1).Encode()), Chinese).substr(Summary(Check(Maps(1).Encode()), Chinese).size()),
            "\n没有需要报告的问题\n");
}

}  // namespace archive_report_test
}  // namespace quelvo::test
