// quelvo-cli check's engine side: what it finds in an archive, and where.
#include <algorithm>
#include <limits>

#include "engine/archive_check.h"
#include "engine/file_layer.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace {

// Each test builds an archive in memory, bends it in one known way and compares the report that
// CheckArchive makes of it with the exact findings, offsets and texts expected. The bytes go
// through a file on disk, since the checker reads from an opened file. Expected offsets are not
// written as numbers where they depend on the records: the encoded size of an archive with n maps
// and nothing after them is also where record n + 1 begins. The tests share no state, so their
// order does not matter.
ArchiveReport Check(const Bytes& bytes) {
  ArchiveOnDisk disk(bytes);
  FileProblem problem;
  auto archive = ReadableFile::Open(disk.path, problem);
  EXPECT_TRUE(archive.has_value());
  return CheckArchive(*archive);
}

// Order and repeats are kept, so comparing the result with a list also fails when a finding comes
// twice or in another place.
std::vector<FindingKind> KindsOf(const ArchiveReport& report) {
  std::vector<FindingKind> kinds;
  for (const Finding& finding : report.findings) kinds.push_back(finding.kind);
  return kinds;
}

TEST(CheckArchive, ASoundArchiveHasNothingToReport) {
  const ArchiveReport report = Check(Maps(3).Encode());
  EXPECT_TRUE(report.findings.empty());
  EXPECT_EQ(report.maps, 3);
  EXPECT_EQ(report.countWord, 3);
  // Nothing follows the last record here, so the end of the table and the end of the file are the
  // same byte, and the scan stops for want of data.
  EXPECT_EQ(report.tableEnd, Maps(3).Encode().size());
  EXPECT_EQ(report.endedBy, ScanStop::EndOfData);
  EXPECT_EQ(TableEndText(report), "at the end of the file");
}

// Each oddity found on its own, with where it is.
TEST(CheckArchive, FindsWhatIsOdd) {
  const std::size_t threeMaps = Maps(3).Encode().size();
  // Every case changes its own fresh copy of the three maps. A count word that is not set follows
  // the number of records, so a case that pushes a record raises it to 4 as well.
  const auto with = [](auto change) {
    FixtureArchive archive = Maps(3);
    change(archive);
    return archive;
  };
  // Findings about two maps have no single place, so their offset is nullopt and both lines are
  // listed. An empty message leaves the text unchecked.
  struct Case {
    const char* what;
    FixtureArchive archive;
    std::vector<FindingKind> kinds;
    std::optional<std::uint64_t> offset;  // of the first finding
    std::vector<int> lines;               // of the first finding
    std::string message;                  // of the first finding
  };
  // The stated length of 300 is past the 256 bytes a record may have, so the scan stops here:
  // three maps are read against a count word of 4, and this record's bytes count as following the
  // table.
  FixtureRecord broken = Map(9, "Broken");
  broken.extraLength = 300;
  // In code page 936 the byte 81 opens a two-byte character, and 7F cannot be its second byte, so
  // the name does not decode.
  FixtureRecord notClean = Map(9, "Bad\x81\x7Fnam");
  // A finding about one map points at the start of its record, not at the odd word inside it: for
  // map 2 that is the size of a one-map archive. The music cases take both sides of the range,
  // with -1 and 1000 reported and 999 accepted.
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
    // With no findings there is no first one to look at; a case that expected some has already
    // failed on the kinds.
    if (report.findings.empty()) continue;
    EXPECT_EQ(report.findings[0].offset, c.offset);
    EXPECT_EQ(report.findings[0].lines, c.lines);
    if (!c.message.empty()) {
      EXPECT_EQ(report.findings[0].message, c.message);
    }
  }
}

TEST(CheckArchive, SaysWhereTheTableStopsAndWhy) {
  FixtureArchive archive = Maps(2);
  FixtureRecord broken = Map(9, "Broken");
  broken.extraLength = 300;
  archive.records.push_back(broken);
  // Set to the two maps that can be read. Left at 3, it would add a count word finding ahead of
  // the one whose offset and text are checked below.
  archive.countWord = 2;
  const ArchiveReport report = Check(archive.Encode());
  ASSERT_EQ(KindsOf(report), (std::vector{FindingKind::RecordBeyondLimits, FindingKind::BytesAfterTable}));
  // The broken record starts right where the second map ends.
  const std::uint64_t stop = Maps(2).Encode().size();
  EXPECT_EQ(report.findings[0].offset, stop);
  EXPECT_EQ(report.findings[0].message,
            "the table stops at byte " + std::to_string(stop) +
                " at a record beyond the tool's limits (more than the 256 bytes a record may have): the maps before "
                "it are read, and no edit may move it");
  EXPECT_EQ(report.endedBy, ScanStop::RecordTooLarge);

  FixtureArchive ended = Maps(2);
  ended.records.push_back(Map(9, "abc"));  // a name of 3 bytes ends the table
  // A good record behind the end marker shows that the scan does not resume: the count stays at 2
  // maps.
  ended.records.push_back(Map(10, "After"));
  const ArchiveReport endMarker = Check(ended.Encode());
  EXPECT_EQ(endMarker.endedBy, ScanStop::NameTooShort);
  EXPECT_EQ(TableEndText(endMarker), "at a record whose name has 4 bytes or fewer");
  EXPECT_EQ(endMarker.maps, 2);
}

TEST(CheckArchive, CountsTheRecordsPastTheTwoHundredTheToolReads) {
  const ArchiveReport report = Check(Maps(203).Encode());
  EXPECT_EQ(report.maps, 200);
  // The count word of 203 is held against all records found, not against the 200 read, so no count
  // word finding appears beside the limit.
  EXPECT_EQ(report.records, 203);
  EXPECT_EQ(KindsOf(report), std::vector{FindingKind::MoreThanTwoHundred});
  // The offset is that of record 201, the first one left unread.
  EXPECT_EQ(report.findings[0].offset, Maps(200).Encode().size());
}

TEST(CheckArchive, AFileShorterThanTheLeadingBlockIsNoArchive) {
  const ArchiveReport report = Check(Bytes(100, std::byte{0}));
  EXPECT_EQ(KindsOf(report), std::vector{FindingKind::ArchiveTooShort});
  EXPECT_EQ(report.maps, 0);
  // The file is no archive, yet 100 bytes reach past the count word at bytes 52 to 55, so its zero
  // is still reported; 40 bytes end before it.
  EXPECT_EQ(report.countWord, 0);
  EXPECT_EQ(Check(Bytes(40, std::byte{0})).countWord, std::nullopt) << "too short for a count word";
  // The word is read from the archive: -1 there is a value like any other.
  Bytes minusOne(100, std::byte{0});
  // Four FF bytes are -1 as a signed 32-bit number in either byte order.
  for (std::size_t i = 52; i < 56; ++i) minusOne[i] = std::byte{0xFF};
  EXPECT_EQ(Check(minusOne).countWord, std::optional<std::int32_t>(-1));
}

}  // namespace
}  // namespace quelvo::test
