#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace modify_map_test {

struct Loaded : LoadedArchive {
  using LoadedArchive::LoadedArchive;
  EditOutcome Modify(int slot, std::u16string name, std::u16string music, bool shown) {
    return ModifyMap(*table, disk.path, slot, name, music, shown);
  }
};

FixtureArchive Three() {
  return FixtureArchive{{Map(1, "Alpha", 3, 11), Map(2, "Bravo", 0, 10), Map(3, "Charlie", 9, 11)}};
}

// The three marks: the change is refused only when music, visibility and name
// all count as unchanged; a name counts as unchanged when it is any map's.
TEST(ModifyMap, RefusesOnlyAChangeThatChangesNothing) {
  struct Case {
    const char* what;
    int slot;
    std::u16string name, music;
    bool shown;
    bool written;
  };
  const Case cases[] = {
      {"nothing edited", 1, u"Bravo", u"0", false, false},
      {"empty music number is 0", 1, u"Bravo", u"", false, false},
      {"another map's name", 1, u"Charlie", u"0", false, false},
      {"music changed, another map's name", 1, u"Charlie", u"4", false, true},
      {"visibility changed", 1, u"Bravo", u"0", true, true},
      {"new name only", 1, u"Delta", u"0", false, true},
      {"leading zeros", 2, u"Charlie", u"009", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded(Three());
    const EditOutcome outcome = loaded.Modify(c.slot, c.name, c.music, c.shown);
    EXPECT_EQ(Written(outcome), c.written);
    if (!c.written) {
      EXPECT_EQ(RefusalOf(outcome), MapRefusal{NothingToChange{}});
    }
    EXPECT_EQ(loaded.disk.Read() != loaded.before, c.written);
  }
}

TEST(ModifyMap, ANewNameMovesTheMapsAfterIt) {
  for (std::u16string name : {u"Bravissimo", u"Brav"}) {
    SCOPED_TRACE(std::string(name.begin(), name.end()));
    FixtureArchive archive = Three();
    // Zeros after the table as far as the longer name reaches, then data.
    archive.after = Bytes(5, std::byte{0});
    archive.after.resize(40, std::byte{0xAB});
    Loaded loaded(archive);

    ASSERT_TRUE(Written(loaded.Modify(1, name, u"6", true)));

    std::vector<FixtureRecord> records = archive.records;
    records[1].name = Stored(std::string(name.begin(), name.end()));
    records[1].values[5] = 6;
    records[1].values[1] = 11;
    // The table is rewritten in place: a longer one covers the first bytes
    // after it; a shorter one leaves zeros where it no longer reaches, and
    // the bytes after it where they were.
    Bytes table = fixture::TableBytes(records);
    table.resize(std::max(table.size(), fixture::TableBytes(archive.records).size()), std::byte{0});
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), fixture::Overlay(loaded.before, fixture::TableStart, table)));
    EXPECT_EQ(loaded.table->records[1].byteSize, static_cast<std::int32_t>(records[1].ByteSize()));
    EXPECT_EQ(loaded.table->imageLengths[1], loaded.table->records[1].byteSize);
  }
}

// A name that makes the table longer than the zeros after it reach would
// write over the data that follows: refused, nothing written, whatever
// backups there are left as they were.
TEST(ModifyMap, ALongerTableNeverWritesOverDataAfterIt) {
  FixtureArchive archive = Three();
  archive.after = Bytes(5, std::byte{0});
  archive.after.resize(40, std::byte{0xAB});
  Loaded loaded(archive);
  ASSERT_TRUE(Written(loaded.Modify(0, u"Alpha", u"4", true))) << "the first edit, which makes both backups";
  const Bytes archiveBefore = loaded.disk.Read();
  const Bytes bak = fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Previous));
  const Bytes orig = fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original));

  const std::size_t tableEnd = fixture::TableStart + fixture::TableBytes(archive.records).size();
  EXPECT_EQ(RefusalOf(loaded.Modify(1, u"Bravissimo!", u"0", false)), (MapRefusal{DataAfterTable{1, tableEnd + 5}}));
  EXPECT_EQ(RefusalOf(loaded.Modify(1, u"Bravissimo!!!", u"0", false)), (MapRefusal{DataAfterTable{3, tableEnd + 5}}));
  EXPECT_TRUE(SameBytes(loaded.disk.Read(), archiveBefore));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Previous)), bak));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original)), orig));
  EXPECT_EQ(loaded.table->records[1].nameLength, 6) << "the table as the window shows it";
}

// Markers and third texts that the text slots cannot reproduce (bytes after
// the zero, 25 bytes, no zero at all) come back exactly as they were.
TEST(ModifyMap, KeepsEveryByteItDoesNotChange) {
  FixtureRecord odd = Map(1, "Oddity");
  odd.marker = std::string("SN1\0junk", 8);
  odd.extra = Stored("abcdefghijklmnopqrstuvwxy");
  odd.values = {-7, 11, 0x1F, 44, 45, 3, 46, 47, 48, 49, 50};
  FixtureRecord noZeroMarker = Map(2, "Plain");
  noZeroMarker.marker = "XYZ";
  noZeroMarker.extra = "";
  FixtureRecord tailedName = Map(3, "Tail");
  tailedName.name = std::string("Tail\0zz", 7);
  FixtureArchive archive{{odd, noZeroMarker, tailedName}};

  for (int slot = 0; slot < 3; ++slot) {
    SCOPED_TRACE(slot);
    Loaded loaded(archive);
    const std::u16string shownName = slot == 0 ? u"Oddity" : slot == 1 ? u"Plain" : u"Tail";
    ASSERT_TRUE(Written(loaded.Modify(slot, shownName, u"5", true)));
    FixtureArchive expected = archive;
    expected.records[slot].values[5] = 5;
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), expected.Encode()));
  }
}

TEST(ModifyMap, ChangingAndRestoringGivesBackTheSameBytes) {
  FixtureArchive archive = Three();
  archive.records[0].extra = Stored(std::string(25, 'e'));
  archive.after = Bytes(10, std::byte{0x55});
  Loaded loaded(archive);
  const Bytes before = loaded.disk.Read();
  ASSERT_TRUE(Written(loaded.Modify(0, u"Alpha", u"8", false)));
  LoadMapTable(*loaded.table, loaded.disk.path);
  ASSERT_TRUE(Written(loaded.Modify(0, u"Alpha", u"3", true)));
  EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
}

TEST(ModifyMap, RefusesWhatWouldDamageTheArchive) {
  FixtureArchive brokenTail = Three();
  FixtureRecord broken = Map(77, "Broken");
  broken.extraLength = 300;
  brokenTail.records.push_back(broken);
  struct Case {
    const char* what;
    FixtureArchive archive;
    int slot;
    std::u16string name;
    MapRefusal expected;
  };
  const Case cases[] = {
      {"name too long", Three(), 1, std::u16string(30, u'x'), NameTooLong{30}},
      // Without a map there is nothing to check a name against.
      {"name too long with no selection", Three(), -1, std::u16string(30, u'x'), NoMapSelected{-1, 3}},
      {"empty name in an empty table", FixtureArchive{}, -1, u"", NoMapSelected{-1, 0}},
      {"name too short", Three(), 1, u"Bra", NameTooShort{3}},
      {"name GBK cannot hold", Three(), 1, u"Bra\u0E01vo", CharacterNotInCodePage{0x0E01}},
      {"no line selected", Three(), -1, u"Bravo", NoMapSelected{-1, 3}},
      {"line beyond the table", Three(), 3, u"Bravo", NoMapSelected{3, 3}},
      {"longer name, table not wholly read", brokenTail, 1, u"Bravo2", TableNotWhole{}},
      {"longer name, 200 of 201 maps read", Maps(201), 5, u"LongerName", TableNotWhole{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded loaded(c.archive);
    const MapRecord record = loaded.table->records[1];
    EXPECT_EQ(RefusalOf(loaded.Modify(c.slot, c.name, u"4", true)), c.expected);
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
    EXPECT_EQ(loaded.table->records[1], record);
  }
}

// Three maps, the middle one of size bytes: its third text fills it up.
FixtureArchive MiddleOfSize(std::size_t size) {
  FixtureArchive archive = Three();
  FixtureRecord& middle = archive.records[1];
  middle.extra = Stored(std::string(size - middle.ByteSize(), 'e'));
  return archive;
}

// A record lives in a slot of 256 bytes: a longer name that would make it
// larger is refused before anything is written, and the map after it stays
// whole. Up to 256 bytes it is written.
TEST(ModifyMap, RefusesANameThatWouldMakeTheRecordOutgrowItsSlot) {
  struct Case {
    std::size_t size;
    std::u16string name;  // "Bravo" has 6 bytes with its zero
    bool written;
  };
  const Case cases[] = {
      {256, u"Bravo!", false},          {256, std::u16string(29, u'n'), false},
      {250, u"Bravo123456", true},      {250, u"Bravo1234567", false},
      {232, std::u16string(29, u'n'), true}, {233, std::u16string(29, u'n'), false},
      {256, u"Brav", true},             {256, u"Bravx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, renamed to " + std::to_string(c.name.size()) + " bytes");
    const FixtureArchive archive = MiddleOfSize(c.size);
    Loaded loaded(archive);
    const auto before = std::make_unique<MapTable>(*loaded.table);

    const EditOutcome outcome = loaded.Modify(1, c.name, u"0", false);

    if (!c.written) {
      // The record's size had it been written: the name's bytes for Bravo's 6.
      EXPECT_EQ(RefusalOf(outcome), MapRefusal{RecordTooLarge{c.size - 6 + c.name.size() + 1}});
      EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
      EXPECT_EQ(loaded.disk.dir.Names(), std::vector<std::string>{"Korvel.res"}) << "no backup either";
      EXPECT_EQ(loaded.table->records[1], before->records[1]);
      EXPECT_EQ(ImageOf(*loaded.table, 1), ImageOf(*before, 1));
      EXPECT_EQ(Name(*loaded.table, 1), "Bravo");
      continue;
    }
    ASSERT_TRUE(Written(outcome));
    FixtureArchive expected = archive;
    expected.records[1].name = Stored(std::string(c.name.begin(), c.name.end()));
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), expected.Encode()));
    auto reloaded = FreshTable();
    LoadMapTable(*reloaded, loaded.disk.path);
    EXPECT_EQ(reloaded->count, 3);
    EXPECT_EQ(Name(*reloaded, 2), "Charlie");
  }
}

TEST(ModifyMap, AChangeOfTheSameLengthIsAllowedInATableNotWhollyRead) {
  Loaded loaded(Maps(230));
  ASSERT_FALSE(loaded.table->wholeTableLoaded);
  const Bytes before = loaded.disk.Read();
  ASSERT_TRUE(Written(loaded.Modify(4, u"Mapxabc", u"77", false)));
  FixtureArchive expected = Maps(230);
  expected.records[4].name = Stored("Mapxabc");
  expected.records[4].values[5] = 77;
  expected.records[4].values[1] = 10;
  EXPECT_TRUE(SameBytes(loaded.disk.Read(), expected.Encode()));
  EXPECT_EQ(loaded.disk.Read().size(), loaded.before.size());
}

// Another program (a second window, quelvo-cli, a mod installer) may change
// the archive between the load and the modify. Writing the table as loaded
// would undo its change; the modify is refused instead and changes nothing,
// not even the table in memory.
TEST(ModifyMap, RefusesWhenTheArchiveChangedSinceTheLoad) {
  const auto changed = [](auto change) {
    FixtureArchive archive = Three();
    change(archive);
    return archive;
  };
  const std::pair<const char*, FixtureArchive> cases[] = {
      {"a map appended", changed([](auto& a) { a.records.push_back(Map(4, "Delta")); })},
      {"a map renamed", changed([](auto& a) { a.records[2].name = Stored("Charly"); })},
      {"a value word changed", changed([](auto& a) { a.records[0].values[9] = 1; })},
      {"the last map removed", changed([](auto& a) { a.records.pop_back(); })},
      {"only the count word", changed([](auto& a) { a.countWord = 7; })},
      {"the table cut short", changed([](auto& a) {
         FixtureRecord broken = Map(4, "Broken");
         broken.extraLength = 300;
         a.records.push_back(broken);
       })},
  };
  for (const auto& [what, other] : cases) {
    SCOPED_TRACE(what);
    Loaded loaded(Three());
    const Bytes theirs = other.Encode();
    fixture::WriteFile(loaded.disk.path, theirs);
    const MapRecord record = loaded.table->records[1];

    EXPECT_EQ(RefusalOf(loaded.Modify(1, u"Bravo", u"42", true)), MapRefusal{TableChangedSinceRead{}});
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), theirs));
    EXPECT_EQ(loaded.table->records[1], record);
  }
  // Bytes after the table are not part of it: they may change freely.
  Loaded loaded(Three());
  FixtureArchive tail = Three();
  tail.after = Bytes(10, std::byte{0x55});
  fixture::WriteFile(loaded.disk.path, tail.Encode());
  EXPECT_TRUE(Written(loaded.Modify(1, u"Bravo", u"42", true)));
}

// An archive too short for its leading block lists as empty, and no edit
// makes an archive out of it.
TEST(ModifyMap, AndAppendMapRefuseAFileTooShortToBeAnArchive) {
  const Bytes text(16, std::byte{'t'});
  ArchiveOnDisk disk(text);
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  EXPECT_EQ(table->count, 0);
  EXPECT_EQ(RefusalOf(AppendMap(*table, disk.path, u"Added", u"1", true)), MapRefusal{ArchiveTooShort{16}});
  EXPECT_TRUE(SameBytes(disk.Read(), text));
  // A modify needs a map; one loaded before the archive was cut is refused.
  Loaded loaded(Three());
  fixture::WriteFile(loaded.disk.path, Bytes(59933, std::byte{0}));
  EXPECT_EQ(RefusalOf(loaded.Modify(0, u"Alpha", u"9", true)), MapRefusal{ArchiveTooShort{59933}});
  EXPECT_EQ(loaded.disk.Read().size(), 59933u);
}

// A write that fails leaves the table as the window showed it, so that the
// same change, made again once the cause is gone, is written and not taken
// for a change that changes nothing.
TEST(ModifyMap, AfterAFailedWriteTheSameChangeIsWritten) {
  Loaded loaded(Three());
  BlockTheBackup(loaded.disk.path);
  const Bytes original = fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original));
  const auto shown = std::make_unique<MapTable>(*loaded.table);

  EXPECT_THROW(loaded.Modify(1, u"Bravissimo", u"42", false), FileError);

  EXPECT_TRUE(SameTable(*loaded.table, *shown));
  EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original)), original));
  UnblockTheBackup(loaded.disk.path);

  const EditOutcome again = loaded.Modify(1, u"Bravissimo", u"42", false);
  ChangeMade changed{.line = 2, .name = u"Bravissimo", .oldName = u"Bravo"};
  changed.musicId = std::pair(0, 42);
  EXPECT_EQ(again, EditOutcome(EditWritten{changed, 3, {}}));
  FixtureArchive expected = Three();
  expected.records[1].name = Stored("Bravissimo");
  expected.records[1].values[5] = 42;
  EXPECT_TRUE(SameBytes(loaded.disk.Read(), expected.Encode()));
}

TEST(ModifyMap, RaisesAFileErrorForAMissingArchive) {
  Loaded loaded(Three());
  std::filesystem::remove(loaded.disk.path);
  try {
    loaded.Modify(0, u"Alpha", u"1", true);
    FAIL() << "expected a FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), loaded.disk.path);
    EXPECT_EQ(error.problem(), FileProblem::OfSystem(ENOENT));
  }
  EXPECT_FALSE(std::filesystem::exists(loaded.disk.path));
}

}  // namespace modify_map_test
}  // namespace quelvo::test
