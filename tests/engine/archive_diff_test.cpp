// Comparing two archives: map by map, each known by its record id and
// marker, and every byte
// outside the two tables, so that nothing a mod changed is left out.
#include <functional>

#include "engine/archive_diff.h"
#include "engine/file_layer.h"
#include "engine/file_error.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace archive_diff_test {

using Kind = MapDifferenceKind;
using Where = ByteDifferenceKind;

ArchiveDiff Compare(const Bytes& older, const Bytes& newer) {
  fixture::TempDir dir;
  fixture::WriteFile(dir / "old.res", older);
  fixture::WriteFile(dir / "new.res", newer);
  FileProblem problem;
  auto a = ReadableFile::Open(dir / "old.res", problem);
  auto b = ReadableFile::Open(dir / "new.res", problem);
  return CompareArchives(*a, *b);
}


TEST(CompareArchives, AnArchiveIsTheSameAsItself) {
  FixtureArchive archive = Maps(3);
  archive.after = Bytes(40, std::byte{0x33});
  const ArchiveDiff diff = Compare(archive.Encode(), archive.Encode());
  EXPECT_TRUE(diff.Same());
  EXPECT_EQ(diff.oldTableEnd, fixture::TableStart + 3 * 79);
  EXPECT_EQ(diff.newSize, archive.Encode().size());
}

// Each change of a map's stored words and texts, one difference each, in
// the order of the fields.
TEST(CompareArchives, SaysWhichFieldOfWhichMapChanged) {
  struct Case {
    const char* what;
    std::function<void(FixtureArchive&)> change;
    MapDifference expected;
  };
  const Case cases[] = {
      {"count word", [](FixtureArchive& a) { a.countWord = 9; },
       {.kind = Kind::CountWord, .oldNumber = 3, .newNumber = 9}},
      {"name", [](FixtureArchive& a) { a.records[1].name = Stored("Renamed"); },
       {.kind = Kind::Name, .line = 2, .oldText = Stored("Map2abc"), .newText = Stored("Renamed")}},
      {"name after its zero", [](FixtureArchive& a) { a.records[0].name = std::string("Map1abc\0x", 9); },
       {.kind = Kind::Name, .line = 1, .oldText = Stored("Map1abc"), .newText = std::string("Map1abc\0x", 9)}},
      {"third text", [](FixtureArchive& a) { a.records[2].extra = Stored("abc"); },
       {.kind = Kind::Extra, .line = 3, .oldText = Stored(""), .newText = Stored("abc")}},
      {"music", [](FixtureArchive& a) { a.records[0].values[5] = 15; },
       {.kind = Kind::Value, .line = 1, .word = 5, .oldNumber = 3, .newNumber = 15}},
      {"visibility", [](FixtureArchive& a) { a.records[0].values[1] = 10; },
       {.kind = Kind::Value, .line = 1, .word = 1, .oldNumber = 11, .newNumber = 10}},
      {"a word nobody names", [](FixtureArchive& a) { a.records[2].values[10] = -7; },
       {.kind = Kind::Value, .line = 3, .word = 10, .oldNumber = 0, .newNumber = -7}},
      {"a map added", [](FixtureArchive& a) { a.records.push_back(Map(104, "Added map")); a.countWord = 3; },
       {.kind = Kind::Added, .line = 4, .newText = Stored("Added map")}},
      {"a map missing", [](FixtureArchive& a) { a.records.pop_back(); a.countWord = 3; },
       {.kind = Kind::Missing, .line = 3, .oldText = Stored("Map3abc")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureArchive newer = Maps(3);
    c.change(newer);
    const ArchiveDiff diff = Compare(Maps(3).Encode(), newer.Encode());
    ASSERT_EQ(diff.maps.size(), 1u);
    const MapDifference& d = diff.maps[0];
    EXPECT_EQ(d.kind, c.expected.kind);
    EXPECT_EQ(d.line, c.expected.line);
    EXPECT_EQ(d.word, c.expected.word);
    EXPECT_EQ(d.oldNumber, c.expected.oldNumber);
    EXPECT_EQ(d.newNumber, c.expected.newNumber);
    EXPECT_EQ(d.oldText, c.expected.oldText);
    EXPECT_EQ(d.newText, c.expected.newText);
    // Each change of a map both files hold names the map as it was.
    const bool ofAHeldMap = d.kind != Kind::CountWord && d.kind != Kind::Added && d.kind != Kind::Missing;
    EXPECT_EQ(d.mapName, ofAHeldMap ? Stored("Map" + std::to_string(d.line) + "abc") : "");
    EXPECT_FALSE(diff.Same());
  }
}

// A map is known by its record id and marker, not by its line: a map left
// out moves every later map up a line and is one map removed; a map whose id
// or marker changed is another map; appended maps that share an id are
// paired in the order of their lines.
TEST(CompareArchives, KnowsMapsByIdentityNotByLine) {
  struct Case {
    const char* what;
    FixtureArchive older;
    std::function<void(FixtureArchive&)> change;
    std::vector<std::pair<Kind, int>> expected;  // kind, line
  };
  FixtureArchive twins = Maps(3);
  twins.records.push_back(Map(103, "Twin one"));
  twins.records.back().marker = Stored("SN4");
  twins.records.push_back(Map(103, "Twin two"));
  twins.records.back().marker = Stored("SN4");
  const Case cases[] = {
      {"a copy without map 2", Maps(5), [](FixtureArchive& a) { a.records.erase(a.records.begin() + 1); a.countWord = 4; },
       {{Kind::CountWord, 0}, {Kind::Missing, 2}}},
      {"a marker changed", Maps(3), [](FixtureArchive& a) { a.records[2].marker = Stored("SN9"); },
       {{Kind::Missing, 3}, {Kind::Added, 3}}},
      {"a record id changed", Maps(3), [](FixtureArchive& a) { a.records[1].recordId = 999; },
       {{Kind::Missing, 2}, {Kind::Added, 2}}},
      {"the second of two twins renamed", twins, [](FixtureArchive& a) { a.records[4].name = Stored("Twin 2"); },
       {{Kind::Name, 5}}},
      {"the first of two twins left out", twins,
       [](FixtureArchive& a) { a.records.erase(a.records.begin() + 3); a.countWord = 4; },
       {{Kind::CountWord, 0}, {Kind::Name, 4}, {Kind::Missing, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureArchive newer = c.older;
    c.change(newer);
    const ArchiveDiff diff = Compare(c.older.Encode(), newer.Encode());
    std::vector<std::pair<Kind, int>> found;
    for (const MapDifference& d : diff.maps) found.emplace_back(d.kind, d.line);
    EXPECT_EQ(found, c.expected);
  }
  // After the copy without map 2, map 3 is map 3 still, on line 2 now.
  FixtureArchive copy = Maps(5);
  copy.records.erase(copy.records.begin() + 1);
  copy.records[1].values[5] = 44;
  copy.countWord = 4;
  const ArchiveDiff diff = Compare(Maps(5).Encode(), copy.Encode());
  ASSERT_EQ(diff.maps.size(), 3u);
  EXPECT_EQ(diff.maps[1].kind, Kind::Missing);
  EXPECT_EQ(diff.maps[2].kind, Kind::Value);
  EXPECT_EQ(diff.maps[2].line, 3);
  EXPECT_EQ(diff.maps[2].newLine, 2);
  EXPECT_EQ(diff.maps[2].mapName, Stored("Map3abc"));
}

// Every byte outside the tables that is not the same in both, as ranges
// that say what the bytes are in each file.
TEST(CompareArchives, ReportsEveryByteOutsideTheTablesThatDiffers) {
  const std::size_t end3 = fixture::TableStart + 3 * 79;
  struct Case {
    const char* what;
    FixtureArchive older, newer;
    std::function<void(Bytes&)> poke;  // of the newer file's bytes
    std::vector<ByteDifference> expected;
  };
  FixtureArchive withAfter = Maps(3);
  withAfter.after = Bytes(30, std::byte{0x44});
  FixtureArchive withMore = withAfter;
  withMore.after.resize(40, std::byte{0x44});
  FixtureArchive grown = withAfter;  // a map appended over the data after the table
  grown.records.push_back(Map(104, "Map4abc"));
  grown.after.clear();
  FixtureArchive shorter = withAfter;  // a name 3 bytes shorter, the freed bytes zeros
  shorter.records[0].name = Stored("Mab1");
  shorter.after.insert(shorter.after.begin(), 3, std::byte{0});
  const Case cases[] = {
      {"the leading block", Maps(3), Maps(3), [](Bytes& b) { b[100] = std::byte{1}; b[101] = std::byte{1}; b[59933] = std::byte{1}; },
       {{Where::LeadingBlock, 100, 2}, {Where::LeadingBlock, 59933, 1}}},
      {"the bytes around the count word", Maps(3), Maps(3),
       [](Bytes& b) { b[0] = std::byte{1}; b[51] = std::byte{1}; for (std::size_t i = 56; i < 60; ++i) b[i] = std::byte{1}; },
       {{Where::LeadingBlock, 0, 1}, {Where::LeadingBlock, 51, 1}, {Where::LeadingBlock, 56, 4}}},
      {"data after the tables", withAfter, withAfter, [&](Bytes& b) { b[end3 + 5] = std::byte{0}; },
       {{Where::AfterTables, end3 + 5, 1}}},
      {"the newer file longer", withAfter, withMore, {}, {{Where::PastOldEnd, end3 + 30, 10}}},
      {"the newer file shorter", withMore, withAfter, {}, {{Where::PastNewEnd, end3 + 30, 10}}},
      {"a table grown over the data after it", withAfter, grown, {}, {{Where::UnderNewTable, end3, 30}}},
      {"a table that gave back bytes", withAfter, shorter, {}, {{Where::FreedByNewTable, end3 - 3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes newer = c.newer.Encode();
    if (c.poke) c.poke(newer);
    const ArchiveDiff diff = Compare(c.older.Encode(), newer);
    ASSERT_EQ(diff.bytes.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(diff.bytes[i].kind, c.expected[i].kind) << i;
      EXPECT_EQ(diff.bytes[i].offset, c.expected[i].offset) << i;
      EXPECT_EQ(diff.bytes[i].length, c.expected[i].length) << i;
    }
  }
}

// Bytes that differ everywhere are listed up to a bound and counted past
// it, never dropped.
TEST(CompareArchives, CountsWhatItDoesNotList) {
  FixtureArchive older = Maps(1), newer = Maps(1);
  older.after = Bytes(4000, std::byte{0});
  newer.after = Bytes(4000, std::byte{0});
  for (std::size_t i = 0; i < newer.after.size(); i += 2) newer.after[i] = std::byte{1};
  const ArchiveDiff diff = Compare(older.Encode(), newer.Encode());
  EXPECT_EQ(diff.bytes.size(), ListedByteRanges);
  EXPECT_EQ(diff.unlistedRanges, 2000 - ListedByteRanges);
  EXPECT_EQ(diff.unlistedBytes, 2000 - ListedByteRanges);
  EXPECT_FALSE(diff.Same());
}

}  // namespace archive_diff_test
}  // namespace quelvo::test
