#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <iostream>
#include <utility>

#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "engine/posix/system_calls.h"
#include "tests/engine/edits_under_test.h"
#include "tests/engine/two_editors.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {
namespace file_faults_posix_test {

// Counts the calls of the file layer and makes calls fail on demand: call
// number failAt (1-based) and, when persistent, every call after it.
class FaultyCalls : public SystemCalls {
 public:
  int calls = 0;
  int failAt = 0;
  bool persistent = false;
  int error = EIO;

  int Open(const char* p, int f, mode_t m) override { return Fail() ? -1 : SystemCalls::Open(p, f, m); }
  int OpenAt(int d, const char* p, int f, mode_t m) override {
    return Fail() ? -1 : SystemCalls::OpenAt(d, p, f, m);
  }
  ssize_t PRead(int fd, void* b, size_t n, off_t o) override { return Fail() ? -1 : SystemCalls::PRead(fd, b, n, o); }
  ssize_t Write(int fd, const void* b, size_t n) override {
    if (Fail()) return -1;
    // Short writes must be resumed, so hand the system a piece at a time.
    return SystemCalls::Write(fd, b, n > 4096 ? 4096 : n);
  }
  // What is judged is the state the calls leave, never whether the disk
  // keeps it through a power failure: a sync that does not fail is skipped,
  // which keeps hundreds of runs quick.
  int Fsync(int) override { return Fail() ? -1 : 0; }
  int Close(int fd) override {
    int result = SystemCalls::Close(fd);
    return Fail() ? -1 : result;
  }
  int RenameAt(int d, const char* a, int e, const char* b) override {
    return Fail() ? -1 : SystemCalls::RenameAt(d, a, e, b);
  }
  int RenameNoReplaceAt(int d, const char* a, int e, const char* b) override {
    return Fail() ? -1 : SystemCalls::RenameNoReplaceAt(d, a, e, b);
  }
  int LinkAt(int d, const char* a, int e, const char* b) override {
    return Fail() ? -1 : SystemCalls::LinkAt(d, a, e, b);
  }
  int UnlinkAt(int d, const char* p) override { return Fail() ? -1 : SystemCalls::UnlinkAt(d, p); }
  int Fstat(int fd, struct stat* s) override { return Fail() ? -1 : SystemCalls::Fstat(fd, s); }
  int FstatAt(int d, const char* p, struct stat* s) override { return Fail() ? -1 : SystemCalls::FstatAt(d, p, s); }
  int AccessAt(int d, const char* p, int m) override { return Fail() ? -1 : SystemCalls::AccessAt(d, p, m); }
  int Flock(int fd, int op) override { return Fail() ? -1 : SystemCalls::Flock(fd, op); }
  int Fchmod(int fd, mode_t m) override { return Fail() ? -1 : SystemCalls::Fchmod(fd, m); }
  int Fchown(int fd, uid_t u, gid_t g) override { return Fail() ? -1 : SystemCalls::Fchown(fd, u, g); }
  std::optional<std::vector<std::string>> ListAttributes(int fd) override {
    if (Fail()) return std::nullopt;
    return SystemCalls::ListAttributes(fd);
  }
  std::optional<std::string> GetAttribute(int fd, const char* n) override {
    if (Fail()) return std::nullopt;
    return SystemCalls::GetAttribute(fd, n);
  }
  int SetAttribute(int fd, const char* n, const std::string& v) override {
    return Fail() ? -1 : SystemCalls::SetAttribute(fd, n, v);
  }
  std::optional<std::vector<std::string>> ListDirectory(int d) override {
    if (Fail()) return std::nullopt;
    return SystemCalls::ListDirectory(d);
  }
  std::optional<std::string> RealPath(const char* p) override {
    if (Fail()) return std::nullopt;
    return SystemCalls::RealPath(p);
  }

 private:
  bool Fail() {
    ++calls;
    if (failAt == 0 || calls < failAt || (calls > failAt && !persistent)) return false;
    errno = error;
    return true;
  }
};

class EveryCommandIsAllOrNothing : public ::testing::TestWithParam<FailingCommand> {};

TEST_P(EveryCommandIsAllOrNothing, WhicheverCallFails) {
  const auto [command, persistent] = GetParam();
  const int injections = FailEveryCallInTurn<FaultyCalls, ScopedSystemCalls>(Commands[command], persistent, ENOSPC, EIO);
  std::cout << "faults injected: " << injections << '\n';
  // Every command opens, reads, writes, flushes, links and renames several
  // files (54 calls at the least today): a fault table that counts fewer
  // has stopped seeing the calls it should fail.
  EXPECT_GE(injections, 40);
}

INSTANTIATE_TEST_SUITE_P(FileFaults, EveryCommandIsAllOrNothing, ::testing::ValuesIn(EveryFailingCommand()),
                         FailingCommandName);

TEST(FileFaults, AReadOnlyArchiveIsRefusedEvenForRoot) {
  for (const NamedEdit& edit : Edits) {
    SCOPED_TRACE(edit.what);
    LoadedArchive loaded(Maps(3));
    auto& [disk, table, before] = loaded;
    ::chmod(disk.path.c_str(), 0444);
    try {
      edit.run(*table, disk.path);
      ADD_FAILURE() << "a read-only archive was written";
    } catch (const FileError& error) {
      EXPECT_EQ(error.problem().cause, FileCause::ReadOnly);
    }
    EXPECT_TRUE(SameBytes(disk.Read(), before));
  }
}

// The lock is a file of its own beside the archive: a second editor waits
// for it a moment, then is refused, nothing written; once the first is done
// the edit goes through, and no lock is left behind.
TEST(FileFaults, ASecondEditorIsRefusedWhileTheFirstHoldsTheLock) {
  for (const NamedEdit& edit : Edits) {
    SCOPED_TRACE(edit.what);
    LoadedArchive loaded(Maps(3));
    auto& [disk, table, before] = loaded;
    {
      FileProblem problem;
      auto first = FileEdit::Begin(disk.path, problem);
      ASSERT_TRUE(first.has_value());
      try {
        edit.run(*table, disk.path);
        ADD_FAILURE() << "a second editor began";
      } catch (const FileError& error) {
        EXPECT_EQ(error.problem().cause, FileCause::BeingEdited) << error.what();
      }
      EXPECT_TRUE(SameBytes(disk.Read(), before));
    }
    LoadMapTable(*table, disk.path);
    EXPECT_TRUE(Written(edit.run(*table, disk.path)));
    EXPECT_EQ(disk.dir.Names(), fixture::ArchiveAndBackups());
  }
}

// A lock whose holder was killed dies with it; its file stays until the
// next edit takes it over and removes it.
TEST(FileFaults, TheLockOfAKilledEditorIsTakenOverAndRemoved) {
  LoadedArchive loaded(Maps(3));
  fixture::WriteFile(loaded.disk.dir / ".Korvel.res.quelvo.lock", {});
  ASSERT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
  EXPECT_EQ(loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

TEST(FileFaults, TheArchiveKeepsItsLinkAndItsPermissions) {
  ArchiveOnDisk disk(Maps(3));
  const auto target = disk.dir / "real.res";
  std::filesystem::rename(disk.path, target);
  std::filesystem::create_symlink("real.res", disk.path);
  ::chmod(target.c_str(), 0640);
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);

  ASSERT_TRUE(Written(AppendMap(*table, disk.path, u"Linked", u"1", true)));

  EXPECT_TRUE(std::filesystem::is_symlink(disk.path));
  EXPECT_EQ(std::filesystem::read_symlink(disk.path), "real.res");
  struct stat info {};
  ::stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  auto reloaded = FreshTable();
  LoadMapTable(*reloaded, target);
  EXPECT_EQ(reloaded->count, 4);
}

TEST(FileFaults, ALeftoverTemporaryFileIsRemovedByTheNextEditUnlessInUse) {
  ArchiveOnDisk disk(Maps(3));
  const auto stale = disk.dir / ".Korvel.res.quelvo-99999-1";
  const auto busy = disk.dir / ".Korvel.res.quelvo-99999-2";
  fixture::WriteFile(stale, Maps(1).Encode());
  fixture::WriteFile(busy, Maps(1).Encode());
  int busyFd = ::open(busy.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  EXPECT_EQ(table->count, 3) << "a temporary file is never taken for the archive";

  ASSERT_TRUE(Written(ModifyMap(*table, disk.path, 0, u"First", u"1", true)));

  EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{".Korvel.res.quelvo-99999-2", "Korvel.res", "Korvel.res.bak",
                                                        "Korvel.res.orig"}));
  ::close(busyFd);
}

}  // namespace file_faults_posix_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace file_faults_posix_test {

// Acts once, the moment the edit locks a file: whatever happens to the path
// then must not change which file the edit replaces.
class ActOnLock : public SystemCalls {
 public:
  explicit ActOnLock(std::function<void()> act) : act_(std::move(act)) {}
  int Flock(int fd, int op) override {
    const int result = SystemCalls::Flock(fd, op);
    if (act_ && (op & LOCK_EX)) std::exchange(act_, nullptr)();
    return result;
  }

 private:
  std::function<void()> act_;
};

// Korvel.res is a link to a.res; while the edit holds its lock, someone
// points the link at b.res. The edit must replace the file it read and
// locked (a.res), never write a.res's table over b.res.
TEST(FileFaults, TheFileReplacedIsTheFileThatWasLocked) {
  for (const NamedEdit& edit : Edits) {
    SCOPED_TRACE(edit.what);
    fixture::TempDir dir;
    const auto link = dir / "Korvel.res";
    const FixtureArchive a = Maps(3);
    FixtureArchive b = Maps(3);
    b.records[2].name = Stored("Bs own change");
    fixture::WriteFile(dir / "a.res", a.Encode());
    fixture::WriteFile(dir / "b.res", b.Encode());
    std::filesystem::create_symlink("a.res", link);
    auto table = FreshTable();
    LoadMapTable(*table, link);

    ActOnLock repoint([&] {
      std::filesystem::remove(link);
      std::filesystem::create_symlink("b.res", link);
    });
    EditOutcome result;
    {
      ScopedSystemCalls scope(repoint);
      result = edit.run(*table, link);
    }
    EXPECT_TRUE(Written(result));
    EXPECT_TRUE(SameBytes(fixture::ReadFile(dir / "b.res"), b.Encode())) << "b.res must keep its own change";
    auto reloaded = FreshTable();
    LoadMapTable(*reloaded, dir / "a.res");
    EXPECT_NE(fixture::ReadFile(dir / "a.res"), a.Encode()) << "the edit lands in the file it locked";
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// Another program moves its own archive to Korvel.res (a mod installer's
// rename) the moment the edit locks the file it opened: the edit must start
// again on the file now at the name, never replace it with an edit of the
// file it held.
TEST(FileFaults, AnArchiveMovedIntoPlaceAsTheEditLocksIsNeverWrittenOver) {
  for (const NamedEdit& edit : Edits) {
    SCOPED_TRACE(edit.what);
    LoadedArchive loaded(Maps(3));
    FixtureArchive theirs = Maps(3);
    theirs.records[2].name = Stored("Their change");
    fixture::WriteFile(loaded.disk.dir / "theirs.res", theirs.Encode());
    ActOnLock moveIn([&] { std::filesystem::rename(loaded.disk.dir / "theirs.res", loaded.disk.path); });
    EditOutcome result;
    {
      ScopedSystemCalls scope(moveIn);
      EXPECT_NO_THROW(result = edit.run(*loaded.table, loaded.disk.path)) << "the edit starts again on the new file";
    }
    auto now = FreshTable();
    LoadMapTable(*now, loaded.disk.path);
    EXPECT_EQ(Name(*now, 2), "Their change") << "the other program's archive must keep its change";
    if (Written(result))
      EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Previous)), theirs.Encode()))
          << "the backup is the archive the edit replaced";
    else
      EXPECT_TRUE(SameBytes(loaded.disk.Read(), theirs.Encode()));
  }
}

// Only a regular file is an archive. A pipe would hang every read, a device
// would be replaced by a regular file, a folder is no archive at all: each is
// refused like a missing archive, at once.
TEST(FileFaults, AnythingButARegularFileIsRefusedWithoutWaiting) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
  };
  const Case cases[] = {
      {"a pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempDir dir;
    const auto path = dir / "Korvel.res";
    c.make(path);
    auto table = FreshTable();
    EXPECT_EQ(NotOpened([&] { LoadMapTable(*table, path); }).cause, FileCause::NotRegularFile);
    EXPECT_EQ(NotOpened([&] { AppendMap(*table, path, u"Added", u"1", true); }).cause, FileCause::NotRegularFile);
    LoadedArchive other(Maps(2));  // a table with a map to modify
    try {
      ModifyMap(*other.table, path, 0, u"Renamed", u"1", true);
      ADD_FAILURE() << "not refused";
    } catch (const FileError& error) {
      EXPECT_EQ(error.problem().cause, FileCause::NotRegularFile);
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_FALSE(S_ISREG(info.st_mode)) << "replaced by a regular file";
  }
}

// A device of the test's own: a tool that replaced it must not take the
// machine's /dev/null with it.
TEST(FileFaults, ADeviceBehindTheArchivesNameIsNeverReplaced) {
  fixture::TempDir dir;
  const auto device = dir / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  std::filesystem::create_symlink("null", dir / "Korvel.res");
  auto table = FreshTable();
  NotOpened([&] { AppendMap(*table, dir / "Korvel.res", u"Added", u"1", true); });
  struct stat info {};
  ASSERT_EQ(::stat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Anyone who may write the folder can plant a pipe under the temporary-file
// pattern; the clean-up must pass it by instead of hanging on it.
TEST(FileFaults, APipeUnderTheTemporaryNameDoesNotStopAnEdit) {
  LoadedArchive loaded(Maps(3));
  ASSERT_EQ(::mkfifo((loaded.disk.dir / ".Korvel.res.quelvo-x").c_str(), 0666), 0);
  EXPECT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
  EXPECT_EQ(loaded.disk.dir.Names(),
            (std::vector<std::string>{".Korvel.res.quelvo-x", "Korvel.res", "Korvel.res.bak", "Korvel.res.orig"}));
}

class RefuseAttribute : public SystemCalls {
 public:
  int SetAttribute(int, const char*, const std::string&) override {
    errno = ENOTSUP;
    return -1;
  }
};

// Extended attributes (an access control list lives in one) move to the new
// file; where the file system refuses one, the edit is refused whole.
TEST(FileFaults, TheArchiveKeepsItsAttributesOrTheEditIsRefused) {
  LoadedArchive loaded(Maps(3));
  ASSERT_EQ(::setxattr(loaded.disk.path.c_str(), "user.quelvo.test", "kept", 4, 0), 0)
      << "the test folder's file system takes no extended attributes";
  {
    RefuseAttribute refusing;
    ScopedSystemCalls scope(refusing);
    try {
      AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true);
      ADD_FAILURE() << "written without its attribute";
    } catch (const FileError& error) {
      EXPECT_EQ(error.action(), FileAction::CopyAttributes);
      EXPECT_EQ(error.problem(), FileProblem::OfSystem(ENOTSUP));
    }
  }
  EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
  EXPECT_EQ(loaded.disk.dir.Names(), std::vector<std::string>{"Korvel.res"});

  ASSERT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
  char value[16] = {};
  EXPECT_EQ(::getxattr(loaded.disk.path.c_str(), "user.quelvo.test", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "kept");
}

// The owner is set before the permission bits: a change of owner clears the
// set-user and set-group bits.
TEST(FileFaults, TheArchiveKeepsItsSpecialPermissionBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may keep another user's set-user bit";
  LoadedArchive loaded(Maps(3));
  ASSERT_EQ(::chown(loaded.disk.path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(loaded.disk.path.c_str(), 06755), 0);
  ASSERT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
  struct stat info {};
  ASSERT_EQ(::stat(loaded.disk.path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 06755u);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

// A second name of the archive keeps the old bytes (the edit replaces this
// name's file whole); the edit says so.
TEST(FileFaults, AnEditOfAHardLinkedArchiveSaysTheOtherNameKeepsTheOldBytes) {
  LoadedArchive loaded(Maps(3));
  std::filesystem::create_hard_link(loaded.disk.path, loaded.disk.dir / "other.res");
  const EditOutcome result = AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true);
  ASSERT_TRUE(Written(result));
  EXPECT_TRUE(std::get<EditWritten>(result).notes.otherNamesKeepOldBytes);
  EXPECT_TRUE(SameBytes(fixture::ReadFile(loaded.disk.dir / "other.res"), loaded.before));
  const EditOutcome again = AppendMap(*loaded.table, loaded.disk.path, u"Again", u"1", true);
  ASSERT_TRUE(Written(again));
  EXPECT_FALSE(std::get<EditWritten>(again).notes.otherNamesKeepOldBytes) << "now it has one name";
}

}  // namespace file_faults_posix_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace file_faults_posix_test {

// The backups cost no copy: Korvel.res.bak is the old archive itself.
// Korvel.res.bak is the old file itself, which costs no copy; Korvel.res.orig
// is a copy of its own without any write permission, so that nothing
// written to either backup (a copy over Korvel.res.bak) reaches the other.
TEST(FileFaults, TheLatestBackupIsTheOldFileItselfAndTheOriginalAReadOnlyCopy) {
  LoadedArchive loaded(Maps(3));
  ::chmod(loaded.disk.path.c_str(), 0664);
  struct stat before {};
  ASSERT_EQ(::stat(loaded.disk.path.c_str(), &before), 0);
  ASSERT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
  struct stat previous {}, original {};
  ASSERT_EQ(::stat(BackupPath(loaded.disk.path, Backup::Previous).c_str(), &previous), 0);
  ASSERT_EQ(::stat(BackupPath(loaded.disk.path, Backup::Original).c_str(), &original), 0);
  EXPECT_EQ(previous.st_ino, before.st_ino);
  EXPECT_NE(original.st_ino, before.st_ino);
  EXPECT_EQ(original.st_nlink, 1u);
  EXPECT_EQ(original.st_mode & 07777, 0444u) << "the archive's permissions less every write bit";
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original)), loaded.before));
}

// Links fail as a file system without them fails (or with another error);
// writes fail once so many files were synced, as a full disk does.
class NoLinks : public SystemCalls {
 public:
  int linkError = EPERM;
  int fullAfterFlushes = 0;
  int LinkAt(int, const char*, int, const char*) override {
    errno = linkError;
    return -1;
  }
  ssize_t Write(int fd, const void* b, size_t n) override {
    if (fullAfterFlushes > 0 && flushes >= fullAfterFlushes) {
      errno = ENOSPC;
      return -1;
    }
    return SystemCalls::Write(fd, b, n);
  }
  int Fsync(int fd) override {
    ++flushes;
    return SystemCalls::Fsync(fd);
  }

 private:
  int flushes = 0;
};

TEST(FileFaults, ABackupThatCannotBeKeptRefusesTheEdit) {
  ExpectABackupThatCannotBeKeptToRefuseTheEdit<ScopedSystemCalls, NoLinks, int>({
      {"the disk full for the copy that is to become Korvel.res.orig", EPERM, 1, Backup::Original},
      {"no links and a full disk", EPERM, 2, Backup::Previous},
      {"the link fails", EIO, 0, Backup::Previous},
  });
}
}  // namespace file_faults_posix_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace file_faults_posix_test {

// Fails every rename whose target is the archive itself.
class ReplaceFails : public SystemCalls {
 public:
  int RenameAt(int d, const char* a, int e, const char* b) override {
    if (std::string_view(b) == "Korvel.res") {
      errno = EIO;
      return -1;
    }
    return SystemCalls::RenameAt(d, a, e, b);
  }
};

// Every command whose new file cannot be put in the archive's place fails,
// and neither backup has moved.
TEST(FileFaults, ACommandWhoseArchiveCannotBeReplacedLeavesBothBackups) {
  ReplaceFails failing;
  ExpectEveryCommandToFailLeavingAllAsItWas<ScopedSystemCalls>(failing);
}

// Fails the move of the archive as it was to Korvel.res.bak, and its move
// back over the archive.
class BackupAndRollBackFail : public SystemCalls {
 public:
  int RenameAt(int d, const char* a, int e, const char* b) override {
    const std::string_view to(b);
    if (to == "Korvel.res.bak" || (to == "Korvel.res" && std::string_view(a).ends_with(".previous"))) {
      errno = EIO;
      return -1;
    }
    return SystemCalls::RenameAt(d, a, e, b);
  }
};

TEST(FileFaults, AnArchiveKeptByAnEditThatCouldNotFinishIsReportedAndCompleted) {
  BackupAndRollBackFail failing;
  ExpectAKeptPreviousArchiveToBeReportedAndCompleted<ScopedSystemCalls>(failing, [] {});
}

// Fails every fsync of a folder.
class FolderSyncFails : public SystemCalls {
 public:
  int Fsync(int fd) override {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
      errno = EIO;
      return -1;
    }
    return SystemCalls::Fsync(fd);
  }
};

// Once the archive is replaced the command has happened: a folder that then
// cannot be synced makes no failure of it (a script would repeat the edit).
TEST(FileFaults, AFolderThatCannotBeSyncedAfterTheArchiveWasReplacedIsNoFailure) {
  FolderSyncFails failing;
  ExpectEveryCommandDoneWithANote<ScopedSystemCalls>(failing);
}


struct Metadata {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::string acl;
  bool operator==(const Metadata&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Metadata& m) {
    return out << "owner " << m.owner << ", group " << m.group << ", mode " << std::oct << m.mode << std::dec
               << ", " << m.acl;
  }
  static Metadata Of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return {info.st_uid, info.st_gid, info.st_mode & 07777,
            fixture::RunProcess("/usr/bin/getfacl", {"-cn", path.string()}).out};
  }
};

// Where the backups are copies, the restored archive is still another
// user's, with its permission bits and its access control list.
TEST(FileFaults, ARestoreByCopyKeepsTheOwnerTheModeAndTheAccessControlList) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make a file another user's";
  for (Backup which : {Backup::Previous, Backup::Original}) {
    FaultRun run(Maps(3), true);
    ASSERT_EQ(::chown(run.path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(run.path.c_str(), 0640), 0);
    const auto set = fixture::RunProcess("/usr/bin/setfacl", {"-m", "u:4321:rw", run.path.string()});
    if (set.status != 0) GTEST_SKIP() << "no access control lists here: " << set.err;
    const Metadata before = Metadata::Of(run.path);
    ASSERT_NE(before.acl.find("user:4321:rw-"), std::string::npos) << before.acl;
    NoLinks fat;
    {
      ScopedSystemCalls scope(fat);
      ASSERT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(run.path, which)));
    }
    EXPECT_EQ(Metadata::Of(run.path), before) << (which == Backup::Original ? "undo --original" : "undo");
    EXPECT_EQ(Metadata::Of(BackupPath(run.path, Backup::Previous)), before) << "the archive as it was";
  }
}

// Pipes under every name the edit could give its files.
TEST(FileFaults, NamesTakenByOthersNeverBlockAnEdit) {
  ExpectNamesTakenByOthersPassedBy(
      static_cast<std::uint64_t>(::getpid()), [](const auto& path) { return ::mkfifo(path.c_str(), 0666) == 0; },
      [](const auto& path) {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
      });
}

}  // namespace file_faults_posix_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace file_faults_posix_test {

// Pauses the first editor's thread at its n-th move or link, then fails the
// call or makes it; every other thread's calls go on as usual.
class PausingCalls : public SystemCalls, public PauseAtOneCall {
 public:
  using PauseAtOneCall::PauseAtOneCall;
  int RenameAt(int d, const char* a, int e, const char* b) override {
    return Failed() ? -1 : SystemCalls::RenameAt(d, a, e, b);
  }
  int RenameNoReplaceAt(int d, const char* a, int e, const char* b) override {
    return Failed() ? -1 : SystemCalls::RenameNoReplaceAt(d, a, e, b);
  }
  int LinkAt(int d, const char* a, int e, const char* b) override {
    return Failed() ? -1 : SystemCalls::LinkAt(d, a, e, b);
  }

 private:
  bool Failed() {
    if (!Held()) return false;
    errno = EIO;
    return true;
  }
};

// A second editor that begins while the first is paused at any of its moves
// or links waits for it: each edit reported as done is in the archive, and
// Korvel.res.bak is the archive as it was before the last one.
TEST(TwoEditors, EveryDoneEditIsKeptWhereverTheFirstIsPaused) {
  ExpectTwoEditorsToKeepEveryDoneEditAtEveryPause<ScopedSystemCalls, PausingCalls>(false);
}

// The same when the paused call then fails: the first editor's failure or
// roll-back never takes back what the second did.
TEST(TwoEditors, EveryDoneEditIsKeptWhereverTheFirstFailsAfterAPause) {
  ExpectTwoEditorsToKeepEveryDoneEditAtEveryPause<ScopedSystemCalls, PausingCalls>(true);
}

// A `check`, or a writer clearing half-made files, may open and lock an
// edit's new file between its making and the edit's own lock, taking it for
// a leftover: it lets go at once, so the edit waits for it instead of
// failing. A looker that removed the name besides makes the edit start its
// file again under another name.
class LookerAtNewFiles : public SystemCalls {
 public:
  LookerAtNewFiles(std::filesystem::path folder, bool removes) : folder_(std::move(folder)), removes_(removes) {}
  ~LookerAtNewFiles() override {
    if (looker_ >= 0) ::close(looker_);
  }
  int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
    const int fd = SystemCalls::OpenAt(folder, name, flags, mode);
    if (fd >= 0 && (flags & O_EXCL) && !looked_) {
      looked_ = true;
      looker_ = ::open((folder_ / name).c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(::flock(looker_, LOCK_EX | LOCK_NB), 0);
      if (removes_) ::unlink((folder_ / name).c_str());
    }
    return fd;
  }
  int Flock(int fd, int op) override {
    // The edit waits for the lock: the looker is done by then.
    if (op == LOCK_EX && looker_ >= 0) {
      ::close(looker_);
      looker_ = -1;
      waited_ = true;
    }
    return SystemCalls::Flock(fd, op);
  }
  bool waited() const { return waited_; }

 private:
  std::filesystem::path folder_;
  bool removes_;
  bool looked_ = false;
  int looker_ = -1;
  bool waited_ = false;
};

TEST(FileFaults, ANewFileThatAnotherLooksAtIsWaitedFor) {
  for (const bool removes : {false, true}) {
    for (const NamedEdit& edit : Edits) {
      SCOPED_TRACE(std::string(edit.what) + (removes ? ", its name removed" : ""));
      LoadedArchive loaded(Maps(3));
      LookerAtNewFiles looker(loaded.disk.dir.path(), removes);
      EditOutcome result;
      {
        ScopedSystemCalls scope(looker);
        EXPECT_NO_THROW(result = edit.run(*loaded.table, loaded.disk.path));
      }
      EXPECT_TRUE(looker.waited());
      EXPECT_TRUE(Written(result));
      EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Previous)), loaded.before));
      EXPECT_EQ(loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
    }
  }
}

// Another program appends to the archive while the edit runs, just before
// the swap: the edit must be refused and the append kept, whether or not
// the program set the file's time back (some copy tools keep it), since the
// size alone then tells.
class AppendBeforeTheSwap : public SystemCalls {
 public:
  AppendBeforeTheSwap(std::filesystem::path archive, bool keepTime) : archive_(std::move(archive)), keepTime_(keepTime) {}
  int LinkAt(int fromFolder, const char* from, int toFolder, const char* to) override {
    if (!done_ && std::string_view(to).ends_with(".previous")) {
      done_ = true;
      const int fd = ::open(archive_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      struct stat before {};
      EXPECT_EQ(::fstat(fd, &before), 0);
      EXPECT_EQ(::write(fd, "THEIRS", 6), 6);
      if (keepTime_) {
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        EXPECT_EQ(::futimens(fd, times), 0);
      }
      ::close(fd);
    }
    return SystemCalls::LinkAt(fromFolder, from, toFolder, to);
  }
  bool done() const { return done_; }

 private:
  std::filesystem::path archive_;
  bool keepTime_;
  bool done_ = false;
};

TEST(FileFaults, AnAppendJustBeforeTheSwapRefusesTheEditAndIsKept) {
  for (const bool keepTime : {false, true}) {
    for (const NamedEdit& edit : Edits) {
      SCOPED_TRACE(std::string(edit.what) + (keepTime ? ", the time set back" : ""));
      LoadedArchive loaded(Maps(3));
      const fixture::Generations before = fixture::Generations::Of(loaded.disk.path);
      AppendBeforeTheSwap appender(loaded.disk.path, keepTime);
      std::optional<FileError> failure;
      {
        ScopedSystemCalls scope(appender);
        try {
          edit.run(*loaded.table, loaded.disk.path);
        } catch (const FileError& error) {
          failure = error;
        }
      }
      ASSERT_TRUE(appender.done()) << "the edit kept the archive under a second name";
      ASSERT_TRUE(failure.has_value()) << "the edit went on over the other program's append";
      EXPECT_EQ(failure->problem().cause, FileCause::ChangedByAnother);
      Bytes appended = loaded.before;
      for (char c : std::string("THEIRS")) appended.push_back(static_cast<std::byte>(c));
      EXPECT_TRUE(SameBytes(loaded.disk.Read(), appended));
      const fixture::Generations now = fixture::Generations::Of(loaded.disk.path);
      EXPECT_TRUE(now.previous == before.previous);
      EXPECT_TRUE(now.original == before.original);
      EXPECT_EQ(loaded.disk.dir.Names(), std::vector<std::string>{"Korvel.res"});
    }
  }
}

}  // namespace file_faults_posix_test
}  // namespace quelvo::test
