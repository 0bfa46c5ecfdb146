/*
 * Builds small archives on disk, loads them with LoadMapTable and checks what the table then
 * holds. A load ends in one of two ways: at a proper end of the table, which leaves
 * wholeTableLoaded true, or before a record it cannot take (too large, malformed, cut off, or past
 * the 200th), which leaves it false while the maps already read stay. Some tests go on to edit the
 * archive, or load again into the same table, because the stored bytes and the entries a load does
 * not touch are part of what it promises.
 */
#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace load_map_table_test {

struct TableEndCase {
  const char* what;
  FixtureArchive archive;
  int expectedCount;
};

// Works on its own copy of the archive and returns it, so a case can chain from Maps(3). The order
// of the arguments is the order in the file: extra comes first, then more.
FixtureArchive With(FixtureArchive archive, FixtureRecord extra, std::vector<FixtureRecord> more = {}) {
  archive.records.push_back(std::move(extra));
  for (auto& record : more) archive.records.push_back(std::move(record));
  return archive;
}

// Everything but the kind word is that of a valid map, so if the table ends here, the kind alone
// ended it.
FixtureRecord Kind(std::int32_t kind) {
  FixtureRecord record = Map(9, "Other");
  record.kind = kind;
  return record;
}

TEST(LoadMapTable, EndsTheTableWhereTheArchiveSaysItEnds) {
  FixtureRecord nameOfFour = Map(9, "abc");  // "abc" and its zero: nameLength 4
  FixtureRecord nameOfFive = Map(9, "abcd");
  // The map "Later" behind an ending record is valid. A load that skipped the odd record instead
  // of stopping would find it and count one too many.
  const TableEndCase cases[] = {
      {"no record at all", FixtureArchive{}, 0},
      {"end of file after three maps", Maps(3), 3},
      {"kind 6 after three maps", With(Maps(3), Kind(6), {Map(7, "Later")}), 3},
      {"first word not 5", With(FixtureArchive{}, Kind(0), {Map(7, "Later")}), 0},
      {"nameLength 4 after three maps", With(Maps(3), nameOfFour, {Map(7, "Later")}), 3},
      {"nameLength 4 first", With(FixtureArchive{}, nameOfFour, {Map(7, "Later")}), 0},
      {"nameLength 5 is a map", With(FixtureArchive{}, nameOfFive), 1},
      {"a few stray bytes after the table", [] { auto a = Maps(2); a.after = {std::byte{5}, std::byte{0}}; return a; }(), 2},
  };
  for (const TableEndCase& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveOnDisk disk(c.archive);
    auto table = FreshTable();
    ASSERT_NO_THROW(LoadMapTable(*table, disk.path));
    EXPECT_EQ(table->count, c.expectedCount);
    // Even a table ended by a foreign record counts as whole. So do two stray bytes, whereas four
    // bytes of a begun record do not, as the test of truncated records shows.
    EXPECT_TRUE(table->wholeTableLoaded);
  }
}

TEST(LoadMapTable, AnArchiveShorterThanItsLeadingBlockHasNoMaps) {
  ArchiveOnDisk disk(Bytes(1000, std::byte{5}));
  auto table = FreshTable();
  ASSERT_NO_THROW(LoadMapTable(*table, disk.path));
  EXPECT_EQ(table->count, 0);
  // This is the id a default MapRecord carries, so no record was copied into lastRecord. Bytes of
  // 5 read as a record would have given another id.
  EXPECT_EQ(table->lastRecord.recordId, 0xF0000000u);
}

// Records that promise more than a slot holds (or than the file has) end the
// load before them; the maps before them stay, and the table is marked as
// not wholly read so that no edit moves what follows.
TEST(LoadMapTable, StopsBeforeARecordItCannotHold) {
  // Each case starts from a valid map and spoils one thing, so a failure points to that one limit.
  auto broken = [](auto change) {
    FixtureRecord record = Map(50, "Broken");
    change(record);
    return record;
  };
  // The 257 comes from 64 fixed bytes, 7 for "Broken" and its zero, 4 for the marker and 182 for
  // the third text (181 letters and a zero). That is one byte more than a record slot holds.
  const std::pair<const char*, FixtureRecord> cases[] = {
      {"name of 30 bytes", broken([](auto& r) { r.name = Stored(std::string(30, 'n')); })},
      {"name of 30 bytes without its zero", broken([](auto& r) { r.name = std::string(30, 'n'); })},
      {"marker of 20 bytes", broken([](auto& r) { r.marker = Stored(std::string(20, 'm')); })},
      {"marker of 20 bytes without its zero", broken([](auto& r) { r.marker = std::string(20, 'm'); })},
      {"negative marker length", broken([](auto& r) { r.markerLength = -1; })},
      {"negative third-text length", broken([](auto& r) { r.extraLength = -4; })},
      {"record of 257 bytes", broken([](auto& r) { r.extra = Stored(std::string(257 - 64 - 7 - 4 - 1, 'x')); })},
      {"huge length words", broken([](auto& r) { r.extraLength = 0x7FFFFFF0; })},
  };
  for (const auto& [what, record] : cases) {
    SCOPED_TRACE(what);
    ArchiveOnDisk disk(With(Maps(2), record, {Map(60, "After")}));
    auto table = FreshTable();
    // Slot 2 is where the refused record would go. Text put there beforehand shows whether the
    // load copied part of the record before it turned it down.
    table->nameTable[2] = {'o', 'l', 'd'};
    ASSERT_NO_THROW(LoadMapTable(*table, disk.path));
    EXPECT_EQ(table->count, 2);
    EXPECT_FALSE(table->wholeTableLoaded);
    EXPECT_EQ(Name(*table, 2), "old");
    // Maps numbers its records from 101, so 102 is the second map, the last one accepted.
    EXPECT_EQ(table->lastRecord.recordId, 102u);
  }
}

// A text padded with zero bytes past its slot's width is a valid record as
// long as what stands before its zero fits the slot: the load keeps going,
// and an edit of another map writes the padded record back byte for byte.
TEST(LoadMapTable, TextsPaddedWithZerosPastTheirSlotAreValid) {
  FixtureRecord paddedName = Map(50, "abcd");
  paddedName.name = "abcd" + std::string(36, '\0');  // nameLength 40
  FixtureRecord paddedMarker = Map(51, "Efgh");
  paddedMarker.marker = "SN2" + std::string(21, '\0');  // markerLength 24
  // 29 letters are the longest name a slot takes. With the zero and ten more the stored name is 40
  // bytes, so its stored length alone must not decide.
  FixtureRecord longest = Map(52, std::string(29, 'n'));
  longest.name += std::string(10, '\0');
  const FixtureArchive archive = With(Maps(1), paddedName, {paddedMarker, longest, Map(60, "After")});
  ArchiveOnDisk disk(archive);
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  ASSERT_EQ(table->count, 5);
  EXPECT_TRUE(table->wholeTableLoaded);
  EXPECT_EQ(Name(*table, 1), "abcd");
  EXPECT_EQ(table->records[1].nameLength, 40);
  EXPECT_EQ(std::string(SlotText(table->markerTable[2])), "SN2");
  EXPECT_EQ(table->records[2].markerLength, 24);
  EXPECT_EQ(Name(*table, 3), std::string(29, 'n'));
  EXPECT_TRUE(SameBytes(ImageOf(*table, 1), paddedName.Encode()));

  // Music 3 and shown are what Map gives by default, so only the name differs. The longer name
  // moves the end of the table, and the padded records before it must be written back unshortened.
  ASSERT_TRUE(Written(ModifyMap(*table, disk.path, 4, u"Afterwards", u"3", true)));
  FixtureArchive expected = archive;
  expected.records[4].name = Stored("Afterwards");
  EXPECT_TRUE(SameBytes(disk.Read(), expected.Encode()));
  ASSERT_TRUE(Written(AppendMap(*table, disk.path, u"Appended", u"1", true)))
      << "a table with padded texts is read whole, so it may grow";
}

TEST(LoadMapTable, StopsBeforeARecordCutShortByTheEndOfTheFile) {
  Bytes whole = With(Maps(2), Map(50, "Truncated")).Encode();
  const std::size_t thirdStart = Maps(2).Encode().size();
  // The cuts run from just after the record's first four bytes to one byte short of its end, so
  // both its leading words and its texts get cut.
  for (std::size_t cut : {thirdStart + 4, thirdStart + 11, thirdStart + 12, thirdStart + 30, whole.size() - 1}) {
    SCOPED_TRACE(cut - thirdStart);
    ArchiveOnDisk disk(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    auto table = FreshTable();
    LoadMapTable(*table, disk.path);
    EXPECT_EQ(table->count, 2);
    EXPECT_FALSE(table->wholeTableLoaded);
  }
}

TEST(LoadMapTable, ReadsAtMostTwoHundredMaps) {
  // With exactly 200 maps the load must still see that the table ends there; with 250 the count is
  // the same but the flag is false.
  for (int total : {200, 250}) {
    SCOPED_TRACE(total);
    ArchiveOnDisk disk(Maps(total));
    auto table = FreshTable();
    LoadMapTable(*table, disk.path);
    EXPECT_EQ(table->count, 200);
    EXPECT_EQ(table->records[199].recordId, 300u);
    EXPECT_EQ(table->records[200].recordId, 0xF0000000u) << "slot 200 is never loaded";
    EXPECT_EQ(table->wholeTableLoaded, total == 200);
  }
}

TEST(LoadMapTable, KeepsEveryStoredByteOfARecord) {
  // name "Mapname1" + zero (9), marker "MK01" + zero (5), empty third text (1):
  // 9 + 5 + 1 + 64 = 79 bytes, values 0..10 in stored order.
  FixtureRecord plain = Map(0x01020304, "Mapname1");
  plain.marker = Stored("MK01");
  for (int i = 0; i < 11; ++i) plain.values[i] = i;
  FixtureRecord noMarker = Map(7, "NoMarker");
  noMarker.marker = "";
  FixtureRecord longExtra = Map(8, "LongThird");
  longExtra.extra = Stored("abcdefghijklmnopqrstuvwxy");  // 25 bytes and its zero
  // Apart from the music id at index 5 and the story order at index 8, the values differ from
  // those two, so an accessor that reads a neighbouring word fails.
  longExtra.values = {-1, 10, -3, 99, 98, 42, 97, 96, 5, 95, 94};
  ArchiveOnDisk disk(FixtureArchive{{plain, noMarker, longExtra, Map(9, "Fourth")}});

  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  ASSERT_EQ(table->count, 4);

  EXPECT_EQ(table->records[0].byteSize, 79);
  EXPECT_EQ(ImageOf(*table, 0), plain.Encode());
  EXPECT_EQ(Name(*table, 0), "Mapname1");
  EXPECT_EQ(std::string(SlotText(table->markerTable[0])), "MK01");
  const Bytes& image = ImageOf(*table, 0);
  // The eleven values are the last 44 bytes of the record, so values[3] stands at 79 - 44 + 12 =
  // 47.
  EXPECT_EQ(fixture::WordAt(image, 79 - 44 + 4 * 3), 3u) << "values[3] where it is stored";

  EXPECT_EQ(table->records[1].markerLength, 0);
  EXPECT_EQ(std::string(SlotText(table->markerTable[1])), "");
  EXPECT_EQ(ImageOf(*table, 1), noMarker.Encode());

  EXPECT_EQ(table->records[2].extraLength, 26);
  // The slot shows only the first 20 of the 25 letters. The full text survives in the record's
  // image, which is what has to match the file.
  EXPECT_EQ(std::string(SlotText(table->extraTable[2])), "abcdefghijklmnopqrst");
  EXPECT_EQ(ImageOf(*table, 2), longExtra.Encode());
  const std::array<std::int32_t, 11> stored = {-1, 10, -3, 99, 98, 42, 97, 96, 5, 95, 94};
  EXPECT_EQ(table->records[2].values, stored);
  EXPECT_EQ(table->records[2].musicId(), 42);
  EXPECT_EQ(table->records[2].storyOrder(), 5);

  EXPECT_EQ(Name(*table, 3), "Fourth") << "the record after a marker-less one is still found";
  EXPECT_EQ(table->records[0].name, nullptr) << "a load leaves the text references unbound";
}

TEST(LoadMapTable, AReloadOverwritesOnlyWhatItReads) {
  ArchiveOnDisk disk(Maps(5));
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);

  FixtureArchive three{{Map(900, "Topmost"), Map(3, "Lowest"), Map(500, "Middle")}};
  fixture::WriteFile(disk.path, three.Encode());
  LoadMapTable(*table, disk.path);
  EXPECT_EQ(table->count, 3);
  // Three maps fill slots 0 to 2, so slot 3 still has the fourth map of the first load. Only count
  // says which entries are current.
  EXPECT_EQ(Name(*table, 3), "Map4abc") << "entries beyond count keep the earlier load";
  EXPECT_EQ(table->records[4].recordId, 105u);
  EXPECT_EQ(table->lastRecord.recordId, 500u) << "the last record read, not the largest id";
  EXPECT_EQ(table->lastRecord, table->records[2]);

  fixture::WriteFile(disk.path, FixtureArchive{}.Encode());
  LoadMapTable(*table, disk.path);
  EXPECT_EQ(table->count, 0);
  EXPECT_EQ(table->lastRecord.recordId, 500u) << "a load that reads nothing keeps lastRecord";
}

TEST(LoadMapTable, AMissingArchiveLeavesTheTableAsItWas) {
  ArchiveOnDisk disk(Maps(2));
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  std::filesystem::remove(disk.path);
  EXPECT_TRUE(IsNoSuchFile(NotOpened([&] { LoadMapTable(*table, disk.path); })));
  // The failure to open must come before count or any slot is changed, so the caller can go on
  // showing the earlier load.
  EXPECT_EQ(table->count, 2);
  EXPECT_EQ(Name(*table, 1), "Map2abc");
}

// Other tests take the default recordId as the sign that a slot or lastRecord was never filled, so
// changing it here would affect them too.
TEST(LoadMapTable, ADefaultRecordIsTheOneTheDataModelDescribes) {
  const MapRecord record;
  EXPECT_EQ(record.kind, 5);
  EXPECT_EQ(record.recordId, 0xF0000000u);
  EXPECT_EQ(record.extraLength, 1);
  EXPECT_EQ(record.byteSize, 0);
  EXPECT_EQ(record.storyMode(), 1118481);
  EXPECT_EQ(record.musicId(), 3);
  EXPECT_EQ(record.visibility(), 11);
}

}  // namespace load_map_table_test
}  // namespace quelvo::test
