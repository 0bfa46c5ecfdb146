// The safety net: every edit keeps the archive as it was as Korvel.res.bak,
// the first one also as Korvel.res.orig, and either can be put back.
#include <fstream>
#include <functional>

#include "engine/file_layer.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace backups_test {

struct EditedArchive {
  LoadedArchive loaded{Maps(3)};
  const std::filesystem::path& path = loaded.disk.path;
  Bytes Read(Backup which) const { return fixture::ReadFile(BackupPath(path, which)); }
  bool Has(Backup which) const { return std::filesystem::exists(BackupPath(path, which)); }
  Bytes Append(std::u16string name) {
    EXPECT_TRUE(Written(AppendMap(*loaded.table, path, name, u"1", true)));
    return loaded.disk.Read();
  }
};

TEST(Backups, TheFirstEditKeepsTheOriginalAndEveryEditThePreviousArchive) {
  EditedArchive archive;
  const Bytes first = archive.loaded.before;
  EXPECT_FALSE(archive.Has(Backup::Original));
  EXPECT_FALSE(archive.Has(Backup::Previous));

  const Bytes second = archive.Append(u"Second");
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Original), first));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), first));

  const Bytes third = archive.Append(u"Third");
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Original), first)) << "never touched again";
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), second));

  ASSERT_TRUE(Written(ModifyMap(*archive.loaded.table, archive.path, 0, u"Renamed", u"1", true)));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), third));
  EXPECT_EQ(archive.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

// Undo swaps the archive and Korvel.res.bak, so a second undo redoes; the
// original comes back without being used up.
TEST(Backups, RestoringThePreviousArchiveTwiceRedoesAndTheOriginalStays) {
  EditedArchive archive;
  const Bytes first = archive.loaded.before;
  const Bytes second = archive.Append(u"Second");
  const Bytes third = archive.Append(u"Third");

  EXPECT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(archive.path, Backup::Previous)));
  EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), second));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), third));

  EXPECT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(archive.path, Backup::Previous)));
  EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), third));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), second));

  EXPECT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(archive.path, Backup::Original)));
  EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), first));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), third));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Original), first));
  EXPECT_EQ(archive.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());

  // The restored archive is edited like any other, and its edit keeps it.
  LoadMapTable(*archive.loaded.table, archive.path);
  const Bytes again = archive.Append(u"Again");
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), first));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Original), first));
  EXPECT_NE(again, first);
}

TEST(Backups, ThereIsNothingToRestoreBeforeTheFirstEdit) {
  EditedArchive archive;
  for (Backup which : {Backup::Previous, Backup::Original}) {
    EXPECT_TRUE(std::holds_alternative<NoBackupToRestore>(RestoreArchive(archive.path, which)));
    EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), archive.loaded.before));
  }
  EXPECT_EQ(archive.loaded.disk.dir.Names(), std::vector<std::string>{"Korvel.res"});
  fixture::TempDir empty;
  EXPECT_TRUE(IsNoSuchFile(NotOpened([&] { RestoreArchive(empty / "Korvel.res", Backup::Previous); })));
}

// A refused edit keeps no backup: the archive it would keep is still the
// archive, and Korvel.res.bak still holds the one before.
TEST(Backups, ARefusedEditTouchesNoBackup) {
  EditedArchive archive;
  const Bytes second = archive.Append(u"Second");
  fixture::WriteFile(BackupPath(archive.path, Backup::Original), Bytes(7, std::byte{1}));
  const Bytes previous = archive.Read(Backup::Previous);
  EXPECT_FALSE(Written(AppendMap(*archive.loaded.table, archive.path, u"abc", u"1", true)));
  EXPECT_FALSE(Written(ModifyMap(*archive.loaded.table, archive.path, 0, u"Map1abc", u"3", true)));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), previous));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Original), Bytes(7, std::byte{1})));
  EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), second));
}

// An archive with a Korvel.res.bak and a Korvel.res.orig of their own, each
// holding other bytes than the archive and than each other.
struct WithBackups {
  LoadedArchive loaded{Maps(3)};
  const std::filesystem::path& path = loaded.disk.path;
  Bytes previous = FixtureArchive{{Map(90, "Before the edit"), Map(91, "Backup")}}.Encode();
  Bytes original = FixtureArchive{{Map(80, "As shipped")}}.Encode();
  WithBackups() {
    fixture::WriteFile(BackupPath(path, Backup::Previous), previous);
    fixture::WriteFile(BackupPath(path, Backup::Original), original);
  }
  fixture::Generations Now() const { return fixture::Generations::Of(path); }
};

// Writes the file's first bytes where they are, as the game, an installer or
// a copy over the file does: every name of the file sees the change.
void WriteInPlace(const std::filesystem::path& path) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(0);
  file.write("written in place", 16);
  ASSERT_TRUE(file.good()) << path;
}

struct Command {
  const char* what;
  std::function<void(WithBackups&)> run;
};

const Command Commands[] = {
    {"an edit", [](WithBackups& a) { EXPECT_TRUE(Written(AppendMap(*a.loaded.table, a.path, u"Added", u"1", true))); }},
    {"undo", [](WithBackups& a) { EXPECT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(a.path, Backup::Previous))); }},
    {"undo --original", [](WithBackups& a) { EXPECT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(a.path, Backup::Original))); }},
};

// The archive is a file of its own after every command: whatever writes it
// in place afterwards can never change a backup.
TEST(Backups, WritingTheArchiveInPlaceNeverChangesABackup) {
  for (const Command& command : Commands) {
    for (const Command& second : Commands) {
      SCOPED_TRACE(std::string(command.what) + ", then " + second.what);
      WithBackups archive;
      command.run(archive);
      LoadMapTable(*archive.loaded.table, archive.path);
      second.run(archive);
      const fixture::Generations before = archive.Now();
      EXPECT_NE(before.archive.file, before.previous.file);
      EXPECT_NE(before.archive.file, before.original.file);
      WriteInPlace(archive.path);
      const fixture::Generations after = archive.Now();
      EXPECT_TRUE(SameBytes(after.previous.bytes, before.previous.bytes)) << "Korvel.res.bak";
      EXPECT_TRUE(SameBytes(after.original.bytes, before.original.bytes)) << "Korvel.res.orig";
    }
  }
}

// Whatever stands at Korvel.res.bak that cannot simply be replaced by the
// archive as it was (a folder, a pipe, a file made read-only) refuses every
// command that would replace it, before anything changed, naming it.
TEST(Backups, ABackupNameThatCannotBeReplacedRefusesTheCommandAndChangesNothing) {
  struct Case {
    const char* what;
    std::function<bool(const std::filesystem::path&)> make;  // false: not on this system
  };
  const Case cases[] = {
      {"a folder", [](const auto& p) { std::filesystem::remove(p); return std::filesystem::create_directory(p); }},
      {"a pipe", [](const auto& p) { std::filesystem::remove(p); return fixture::MakePipe(p); }},
      {"a read-only file", [](const auto& p) { fixture::MakeReadOnly(p); return true; }},
  };
  for (const Case& c : cases) {
    for (const Command& command : Commands) {
      SCOPED_TRACE(std::string(c.what) + " at Korvel.res.bak, " + command.what);
      WithBackups archive;
      const auto previous = BackupPath(archive.path, Backup::Previous);
      if (!c.make(previous)) continue;
      const fixture::Generations before = archive.Now();
      try {
        command.run(archive);
        ADD_FAILURE() << "not refused";
      } catch (const FileError& error) {
        EXPECT_EQ(error.detail().filename(), previous.filename()) << error.what();
      }
      EXPECT_TRUE(fixture::AsBefore(before, archive.Now()));
      EXPECT_EQ(archive.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
    }
  }
}

// A second name of the archive left under a temporary name by a killed
// command is no other name of the archive that a person made.
TEST(Backups, ALeftoverOfAKilledCommandIsNotTakenForAnotherNameOfTheArchive) {
  WithBackups archive;
  std::filesystem::create_hard_link(archive.path, archive.loaded.disk.dir / ".Korvel.res.quelvo-99999-1");
  const EditOutcome result = AppendMap(*archive.loaded.table, archive.path, u"Added", u"1", true);
  ASSERT_TRUE(Written(result));
  EXPECT_FALSE(std::get<EditWritten>(result).notes.otherNamesKeepOldBytes);
  EXPECT_EQ(archive.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

}  // namespace backups_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace backups_test {

// Korvel.res.orig is a file of its own: a copy over Korvel.res.bak (a player's
// own backup, a mod installer's) writes into that file only.
TEST(Backups, WritingTheLatestBackupInPlaceNeverChangesTheOriginal) {
  EditedArchive archive;
  const Bytes first = archive.loaded.before;
  const auto previous = BackupPath(archive.path, Backup::Previous);
  archive.Append(u"Second");
  WriteInPlace(previous);
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Original), first));
  archive.Append(u"Third");
  WriteInPlace(previous);
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Original), first));
  EXPECT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(archive.path, Backup::Original)));
  EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), first));
}

// What an older version left: Korvel.res.bak and Korvel.res.orig one file
// with two names, or the archive sharing its file with Korvel.res.orig. The
// next command leaves each a file of its own, and neither generation is lost.
TEST(Backups, BackupsThatShareTheirFileBecomeFilesOfTheirOwn) {
  struct Sharing {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Sharing sharings[] = {
      {"Korvel.res.bak and Korvel.res.orig one file",
       [](const auto& p) {
         std::filesystem::remove(BackupPath(p, Backup::Original));
         std::filesystem::create_hard_link(BackupPath(p, Backup::Previous), BackupPath(p, Backup::Original));
       }},
      {"Korvel.res and Korvel.res.orig one file",
       [](const auto& p) {
         std::filesystem::remove(BackupPath(p, Backup::Original));
         std::filesystem::create_hard_link(p, BackupPath(p, Backup::Original));
       }},
  };
  for (const Sharing& sharing : sharings) {
    for (const Command& command : Commands) {
      SCOPED_TRACE(std::string(sharing.what) + ", then " + command.what);
      WithBackups archive;
      sharing.make(archive.path);
      const fixture::Generations before = archive.Now();
      command.run(archive);
      const fixture::Generations after = archive.Now();
      EXPECT_NE(after.archive.file, after.previous.file);
      EXPECT_NE(after.archive.file, after.original.file);
      EXPECT_NE(after.previous.file, after.original.file);
      EXPECT_TRUE(SameBytes(after.original.bytes, before.original.bytes)) << "Korvel.res.orig keeps its bytes";
      EXPECT_TRUE(SameBytes(after.previous.bytes, before.archive.bytes)) << "Korvel.res.bak is the archive as it was";
      WriteInPlace(BackupPath(archive.path, Backup::Previous));
      EXPECT_TRUE(SameBytes(archive.Now().original.bytes, before.original.bytes));
      EXPECT_EQ(archive.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
    }
  }
}

}  // namespace backups_test
}  // namespace quelvo::test
