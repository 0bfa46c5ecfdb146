#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace append_map_test {

// What the engine must write for a new map, built independently of it.
FixtureRecord NewRecord(std::uint32_t id, std::string name, int position, std::int32_t music, bool shown) {
  FixtureRecord record;
  record.recordId = id;
  record.name = Stored(std::move(name));
  record.marker = Stored("SN" + std::to_string(position));
  record.extra = Stored("");
  record.values = {3, shown ? 11 : 10, 31, 0, 12, music, 0, 1, 0, 0, 0};
  return record;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(AppendMap, WritesTheRecordAfterTheTableAndRaisesTheCountWord) {
  FixtureArchive archive{{Map(900, "Highest"), Map(41, "LastOne")}};
  archive.countWord = 17;  // disagrees with the table: it rises from its own value
  ArchiveOnDisk disk(archive);
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);

  const EditOutcome outcome = AppendMap(*table, disk.path, u"新地图", u"007", true);

  ChangeMade added{.line = 3, .added = true, .name = u"新地图"};
  added.musicId = std::pair(0, 7);
  added.visibility = std::pair(0, ShownVisibility);
  EXPECT_EQ(outcome, EditOutcome(EditWritten{added, 3, {}}));
  FixtureArchive expected = archive;
  expected.countWord = 18;
  // "新地图" in GBK; the id follows the last map, not the largest.
  expected.records.push_back(NewRecord(42, "\xD0\xC2\xB5\xD8\xCD\xBC", 3, 7, true));
  EXPECT_TRUE(SameBytes(disk.Read(), expected.Encode())) << "a table ending at the end of the file grows by the record";
  EXPECT_EQ(table->count, 3);
}

// The new record takes the place of zeros after the table, and grows the
// file past its end; data after the table (the game's, or another tool's)
// is never written over: the append is refused, the count of such bytes and
// where the first is given, nothing written and no backup made.
TEST(AppendMap, WritesOverZerosAfterTheTableButNeverOverData) {
  const std::size_t record = NewRecord(103, "Hidden", 3, 0, false).Encode().size();
  const std::size_t tableEnd = fixture::TableStart + fixture::TableBytes(Maps(2).records).size();
  struct Case {
    const char* what;
    Bytes after;
    std::optional<DataAfterTable> refusal;
  };
  Bytes zerosThenData(5, std::byte{0});
  zerosThenData.resize(300, std::byte{0xEE});
  Bytes dataFarAfter(record, std::byte{0});
  dataFarAfter.resize(300, std::byte{0xEE});
  const Case cases[] = {
      {"data right after the table", Bytes(300, std::byte{0xEE}), DataAfterTable{record, tableEnd}},
      {"zeros, then data", zerosThenData, DataAfterTable{record - 5, tableEnd + 5}},
      {"zeros as far as the record reaches", dataFarAfter, std::nullopt},
      {"a few zeros, then the end of the file", Bytes(10, std::byte{0}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixtureArchive archive = Maps(2);
    archive.after = c.after;
    ArchiveOnDisk disk(archive);
    auto table = FreshTable();
    LoadMapTable(*table, disk.path);

    const EditOutcome outcome = AppendMap(*table, disk.path, u"Hidden", u"", false);
    if (c.refusal) {
      EXPECT_EQ(RefusalOf(outcome), MapRefusal{*c.refusal});
      EXPECT_TRUE(SameBytes(disk.Read(), archive.Encode()));
      EXPECT_EQ(disk.dir.Names(), std::vector<std::string>{"Korvel.res"}) << "nothing written, no backup";
      EXPECT_EQ(table->count, 2);
      continue;
    }
    ASSERT_TRUE(Written(outcome));
    Bytes expected = Maps(2).Encode();
    expected[fixture::CountWordAt] = std::byte{3};
    expected = Concat(expected, NewRecord(103, "Hidden", 3, 0, false).Encode());
    if (expected.size() < archive.Encode().size()) expected.resize(archive.Encode().size(), std::byte{0xEE});
    EXPECT_TRUE(SameBytes(disk.Read(), expected));
  }
}

TEST(AppendMap, BeforeAnyMapWasReadTheIdFollowsTheDefault) {
  ArchiveOnDisk disk(FixtureArchive{});
  auto table = FreshTable();
  AppendMap(*table, disk.path, u"First", u"1", true);
  Bytes bytes = disk.Read();
  EXPECT_EQ(fixture::WordAt(bytes, fixture::TableStart + 4), 0xF0000001u);
  EXPECT_EQ(fixture::WordAt(bytes, fixture::CountWordAt), 1u);
}

// The reload inside the append finds another table than the one the record
// was built for: the record is built for the slot the reload found.
TEST(AppendMap, BuildsForTheSlotTheReloadFinds) {
  ArchiveOnDisk disk(Maps(2));
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  fixture::WriteFile(disk.path, Maps(4).Encode());

  const EditOutcome outcome = AppendMap(*table, disk.path, u"Late", u"5", true);

  ASSERT_TRUE(Written(outcome));
  EXPECT_EQ(std::get<EditWritten>(outcome).change.line, 5);
  EXPECT_EQ(std::get<EditWritten>(outcome).maps, 5);
  Bytes expected = Concat(Maps(4).Encode(), NewRecord(105, "Late", 5, 5, true).Encode());
  expected[fixture::CountWordAt] = std::byte{5};
  EXPECT_TRUE(SameBytes(disk.Read(), expected));
}

TEST(AppendMap, RefusesWhatWouldDamageTheArchive) {
  FixtureArchive brokenTail = Maps(3);
  FixtureRecord broken = Map(77, "Broken");
  broken.markerLength = -1;
  brokenTail.records.push_back(broken);
  struct Case {
    const char* what;
    FixtureArchive archive;
    std::u16string name;
    MapRefusal expected;
  };
  const Case cases[] = {
      {"GBK name of 30 bytes", Maps(1), u"一二三四五六七八九十一二三四五", NameTooLong{30}},
      {"name of 3 bytes", Maps(1), u"abc", NameTooShort{3}},
      {"empty name", Maps(1), u"", NameTooShort{0}},
      {"too long wins over a full table", Maps(200), std::u16string(30, u'x'), NameTooLong{30}},
      {"character GBK lacks", Maps(1), u"Map\u0E01", CharacterNotInCodePage{0x0E01}},
      {"zero character", Maps(1), std::u16string(u"Ma\0p1", 5), ControlCharacterInName{0}},
      {"two hundred maps", Maps(200), u"Another", TableFull{200}},
      {"two hundred maps and more", Maps(230), u"Another", TableFull{200}},
      {"unreadable record in the table", brokenTail, u"Another", TableNotWhole{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveOnDisk disk(c.archive);
    const Bytes before = disk.Read();
    auto table = FreshTable();
    LoadMapTable(*table, disk.path);
    const int count = table->count;

    const EditOutcome outcome = AppendMap(*table, disk.path, c.name, u"1", true);

    EXPECT_EQ(RefusalOf(outcome), c.expected);
    EXPECT_TRUE(SameBytes(disk.Read(), before));
    EXPECT_EQ(table->count, count);
    if (count < MaxLoadedMaps) {
      EXPECT_EQ(table->records[count].recordId, 0xF0000000u) << "no slot touched";
    }
  }
}

// An add that is not written leaves the table as the window showed it, even
// when another program changed the archive meanwhile: the next modify's check
// then still sees that change and refuses to write over it.
TEST(AppendMap, AnAddThatIsNotWrittenLeavesTheTableAsItWas) {
  struct Case {
    const char* what;
    FixtureArchive archive;
    bool writeFails;
    std::optional<MapRefusal> refusal;  // none: a file error
  };
  const Case cases[] = {
      {"two hundred maps", Maps(200), false, TableFull{}},
      {"a table not wholly read", WithUnreadableLastRecord(Maps(3)), false, TableNotWhole{}},
      {"a write that failed", Maps(3), true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LoadedArchive loaded(c.archive);
    MapTable& table = *loaded.table;
    const int last = table.count - 1;
    const auto shown = std::make_unique<MapTable>(table);
    // Another program renames the last map (keeping its length).
    auto theirs = FreshTable();
    LoadMapTable(*theirs, loaded.disk.path);
    ASSERT_TRUE(Written(ModifyMap(*theirs, loaded.disk.path, last,
                                  u"Theirs" + std::u16string(Name(table, last).size() - 6, u'x'), u"3", true)));
    const Bytes renamed = loaded.disk.Read();
    if (c.writeFails) BlockTheBackup(loaded.disk.path);

    if (!c.refusal) {
      EXPECT_THROW(AppendMap(table, loaded.disk.path, u"Added", u"1", true), FileError);
      UnblockTheBackup(loaded.disk.path);
    } else {
      EXPECT_EQ(RefusalOf(AppendMap(table, loaded.disk.path, u"Added", u"1", true)), c.refusal);
    }

    EXPECT_TRUE(SameTable(table, *shown));
    const std::string name = Name(table, last);
    const std::u16string shownName(name.begin(), name.end());
    EXPECT_EQ(RefusalOf(ModifyMap(table, loaded.disk.path, last, shownName, u"99", true)),
              MapRefusal{TableChangedSinceRead{}});
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), renamed));
  }
}

// A missing archive is a failure of the file, as for every other command: a
// FileError that says it could not be opened, and why.
TEST(AppendMap, ReportsAMissingArchiveAndWritesNothing) {
  fixture::TempDir dir;
  auto table = FreshTable();
  try {
    AppendMap(*table, dir / "Korvel.res", u"Nowhere", u"1", true);
    ADD_FAILURE() << "no file error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), dir / "Korvel.res");
    EXPECT_EQ(error.action(), FileAction::Open);
    EXPECT_TRUE(IsNoSuchFile(error.problem()));
  }
  EXPECT_TRUE(dir.Names().empty());
}

TEST(AppendMap, AppendedMapsLoadBackInOrder) {
  ArchiveOnDisk disk(Maps(1));
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  for (std::u16string name : {u"Second", u"第三张图", u"Fourth"})
    ASSERT_TRUE(Written(AppendMap(*table, disk.path, name, u"12", true)));
  auto reloaded = FreshTable();
  LoadMapTable(*reloaded, disk.path);
  ASSERT_EQ(reloaded->count, 4);
  EXPECT_TRUE(reloaded->wholeTableLoaded);
  EXPECT_EQ(std::string(SlotText(reloaded->markerTable[3])), "SN4");
  EXPECT_EQ(reloaded->records[3].recordId, 104u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ImageOf(*reloaded, i), ImageOf(*table, i)) << "slot " << i;
}

}  // namespace append_map_test
}  // namespace quelvo::test
