// The safety net: every edit keeps the archive as it was as Korvel.res.bak,
// the first one also as Korvel.res.orig, and either can be put back.
#include "engine/file_layer.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace {

struct EditedArchive {
  LoadedArchive loaded{Maps(3)};
  const std::filesystem::path& path = loaded.disk.path;
  Bytes Read(Backup which) const { return fixture::ReadFile(BackupPath(path, which)); }
  bool Has(Backup which) const { return std::filesystem::exists(BackupPath(path, which)); }
  Bytes Append(std::u16string name) {
    EXPECT_EQ(AppendMap(*loaded.table, path, name, u"1", true).status, EditStatus::Written);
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

  ASSERT_EQ(ModifyMap(*archive.loaded.table, archive.path, 0, u"Renamed", u"1", true).status, EditStatus::Written);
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

  EXPECT_EQ(RestoreArchive(archive.path, Backup::Previous).status, RestoreOutcome::Restored);
  EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), second));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), third));

  EXPECT_EQ(RestoreArchive(archive.path, Backup::Previous).status, RestoreOutcome::Restored);
  EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), third));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), second));

  EXPECT_EQ(RestoreArchive(archive.path, Backup::Original).status, RestoreOutcome::Restored);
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
    EXPECT_EQ(RestoreArchive(archive.path, which).status, RestoreOutcome::NothingToRestore);
    EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), archive.loaded.before));
  }
  EXPECT_EQ(archive.loaded.disk.dir.Names(), std::vector<std::string>{"Korvel.res"});
  fixture::TempDir empty;
  EXPECT_EQ(RestoreArchive(empty / "Korvel.res", Backup::Previous).status, RestoreOutcome::ArchiveNotOpened);
}

// A refused edit keeps no backup: the archive it would keep is still the
// archive, and Korvel.res.bak still holds the one before.
TEST(Backups, ARefusedEditTouchesNoBackup) {
  EditedArchive archive;
  const Bytes second = archive.Append(u"Second");
  fixture::WriteFile(BackupPath(archive.path, Backup::Original), Bytes(7, std::byte{1}));
  const Bytes previous = archive.Read(Backup::Previous);
  EXPECT_EQ(AppendMap(*archive.loaded.table, archive.path, u"abc", u"1", true).status, EditStatus::Refused);
  EXPECT_EQ(ModifyMap(*archive.loaded.table, archive.path, 0, u"Map1abc", u"3", true).status, EditStatus::Refused);
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Previous), previous));
  EXPECT_TRUE(SameBytes(archive.Read(Backup::Original), Bytes(7, std::byte{1})));
  EXPECT_TRUE(SameBytes(archive.loaded.disk.Read(), second));
}

}  // namespace
}  // namespace quelvo::test
