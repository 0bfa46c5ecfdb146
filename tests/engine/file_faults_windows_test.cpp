// The Windows file layer under faults: every call of an edit made to fail in
// turn, an archive held open by another program, two editors at once, a link
// re-pointed while an edit runs, and the archive's attributes.
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>
#include <iostream>
#include <utility>

#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "engine/win32/win32_calls.h"
#include "tests/engine/edits_under_test.h"
#include "tests/engine/two_editors.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace file_faults_windows_test {

// Counts the calls of the file layer and makes calls fail on demand: call
// number failAt (1-based) and, when persistent, every call after it.
class FaultyCalls : public Win32Calls {
 public:
  int calls = 0;
  int failAt = 0;
  bool persistent = false;
  DWORD error = ERROR_DISK_FULL;

  HANDLE Open(const std::wstring& p, DWORD a, DWORD s, DWORD d, DWORD f) override {
    return Fail() ? INVALID_HANDLE_VALUE : Win32Calls::Open(p, a, s, d, f);
  }
  BOOL ReadAt(HANDLE h, void* b, DWORD n, std::uint64_t o, DWORD* g) override {
    return Fail() ? FALSE : Win32Calls::ReadAt(h, b, n, o, g);
  }
  BOOL Write(HANDLE h, const void* b, DWORD n, DWORD* w) override {
    if (Fail()) return FALSE;
    // Short writes must be resumed, so hand the system a piece at a time.
    return Win32Calls::Write(h, b, n > 4096 ? 4096 : n, w);
  }
  // What is judged is the state the calls leave, never whether the disk
  // keeps it through a power failure: a flush that does not fail is skipped,
  // which keeps hundreds of runs quick.
  BOOL Flush(HANDLE) override { return Fail() ? FALSE : TRUE; }
  BOOL Close(HANDLE h) override {
    const BOOL closed = Win32Calls::Close(h);
    return Fail() ? FALSE : closed;
  }
  BOOL Move(const std::wstring& a, const std::wstring& b, DWORD f) override {
    return Fail() ? FALSE : Win32Calls::Move(a, b, f);
  }
  BOOL Delete(const std::wstring& p) override { return Fail() ? FALSE : Win32Calls::Delete(p); }
  BOOL Link(const std::wstring& a, const std::wstring& b) override { return Fail() ? FALSE : Win32Calls::Link(a, b); }
  DWORD Attributes(const std::wstring& p) override { return Fail() ? INVALID_FILE_ATTRIBUTES : Win32Calls::Attributes(p); }
  BOOL SetAttributes(const std::wstring& p, DWORD a) override { return Fail() ? FALSE : Win32Calls::SetAttributes(p, a); }
  BOOL Information(HANDLE h, BY_HANDLE_FILE_INFORMATION* i) override {
    return Fail() ? FALSE : Win32Calls::Information(h, i);
  }
  DWORD Type(HANDLE h) override { return Fail() ? FILE_TYPE_UNKNOWN : Win32Calls::Type(h); }
  std::wstring FinalPath(HANDLE h) override { return Fail() ? std::wstring() : Win32Calls::FinalPath(h); }
  std::optional<std::vector<std::wstring>> List(const std::wstring& p) override {
    if (Fail()) return std::nullopt;
    return Win32Calls::List(p);
  }

 private:
  bool Fail() {
    ++calls;
    if (failAt == 0 || calls < failAt || (calls > failAt && !persistent)) return false;
    ::SetLastError(error);
    return true;
  }
};

class EveryCommandIsAllOrNothing : public ::testing::TestWithParam<FailingCommand> {};

TEST_P(EveryCommandIsAllOrNothing, WhicheverCallFails) {
  const auto [command, persistent] = GetParam();
  const int injections = FailEveryCallInTurn<FaultyCalls, ScopedWin32Calls>(Commands[command], persistent, DWORD{ERROR_DISK_FULL}, DWORD{ERROR_WRITE_FAULT});
  std::cout << "faults injected: " << injections << '\n';
  // Every command opens, reads, writes, flushes, links and renames several
  // files (54 calls at the least today): a fault table that counts fewer
  // has stopped seeing the calls it should fail.
  EXPECT_GE(injections, 40);
}

INSTANTIATE_TEST_SUITE_P(FileFaults, EveryCommandIsAllOrNothing, ::testing::ValuesIn(EveryFailingCommand()),
                         FailingCommandName);

// A program (the game, an archive viewer) that holds the archive open
// without letting others write or delete it: the edit fails saying so, and
// the archive is unchanged.
TEST(FileFaults, AnArchiveHeldOpenByAnotherProgramIsLeftAsItWas) {
  for (DWORD share : {DWORD{0}, DWORD{FILE_SHARE_READ}}) {
    for (const NamedEdit& edit : Edits) {
      SCOPED_TRACE(std::string(edit.what) + (share ? ", held for reading" : ", held without sharing"));
      LoadedArchive loaded(Maps(3));
      HANDLE held = ::CreateFileW(loaded.disk.path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
      try {
        const EditOutcome result = edit.run(*loaded.table, loaded.disk.path);
        ADD_FAILURE() << "not refused while held open: " << (Written(result) ? "written" : "refused");
      } catch (const FileError& error) {
        EXPECT_EQ(error.problem().cause, FileCause::InUse) << error.what();
      }
      ::CloseHandle(held);
      EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
      EXPECT_FALSE(std::filesystem::exists(BackupPath(loaded.disk.path, Backup::Original)))
          << "a failed edit keeps no backup";
      // What the failed edit could not remove while the file was held, the
      // next edit does.
      LoadMapTable(*loaded.table, loaded.disk.path);
      EXPECT_TRUE(Written(edit.run(*loaded.table, loaded.disk.path)));
      EXPECT_EQ(loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
    }
  }
}

// The lock is a file of its own beside the archive, opened sharing nothing:
// a second editor waits for it a moment, then is refused; the system
// removes the lock's file with its last handle.
TEST(FileFaults, ASecondEditorFailsWhileTheFirstHoldsTheArchive) {
  LoadedArchive loaded(Maps(3));
  FileProblem problem;
  auto first = FileEdit::Begin(loaded.disk.path, problem);
  ASSERT_TRUE(first.has_value());
  for (const NamedEdit& edit : Edits) {
    try {
      edit.run(*loaded.table, loaded.disk.path);
      ADD_FAILURE() << edit.what << " went ahead beside another edit";
    } catch (const FileError& error) {
      EXPECT_EQ(error.problem().cause, FileCause::BeingEdited) << error.what();
    }
  }
  first.reset();
  EXPECT_EQ(loaded.disk.dir.Names(), std::vector<std::string>{"Korvel.res"});
  EXPECT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Later", u"1", true)));
  EXPECT_EQ(loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

TEST(FileFaults, AReadOnlyArchiveIsRefusedAndAttributesAreKept) {
  for (const NamedEdit& edit : Edits) {
    SCOPED_TRACE(edit.what);
    LoadedArchive loaded(Maps(3));
    fixture::MakeReadOnly(loaded.disk.path);
    try {
      edit.run(*loaded.table, loaded.disk.path);
      ADD_FAILURE() << "a read-only archive was written";
    } catch (const FileError& error) {
      EXPECT_EQ(error.problem().cause, FileCause::ReadOnly);
    }
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
  }
  LoadedArchive hidden(Maps(3));
  ASSERT_TRUE(::SetFileAttributesW(hidden.disk.path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_TRUE(Written(AppendMap(*hidden.table, hidden.disk.path, u"Hidden", u"1", true)));
  EXPECT_TRUE(::GetFileAttributesW(hidden.disk.path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

// Acts once, the moment the edit takes its lock (opens the lock's file).
class ActOnLock : public Win32Calls {
 public:
  explicit ActOnLock(std::function<void()> act) : act_(std::move(act)) {}
  HANDLE Open(const std::wstring& p, DWORD a, DWORD s, DWORD d, DWORD f) override {
    const HANDLE result = Win32Calls::Open(p, a, s, d, f);
    if (act_ && (f & FILE_FLAG_DELETE_ON_CLOSE)) std::exchange(act_, nullptr)();
    return result;
  }

 private:
  std::function<void()> act_;
};

// A virus scanner holds Korvel.res.bak, and the game opens the new archive
// the moment it is in place: the edit can neither keep its backup nor put
// the old archive back, so it stands with a note. Once the files are let
// go, check reports what it left, and the next edit completes it.
class HoldingTheNewArchive : public Win32Calls {
 public:
  HANDLE scanner = INVALID_HANDLE_VALUE;
  HANDLE game = INVALID_HANDLE_VALUE;
  // The scanner's hold begins with the edit's second name of the archive,
  // once Korvel.res.bak was found replaceable.
  BOOL Link(const std::wstring& a, const std::wstring& b) override {
    if (scanner == INVALID_HANDLE_VALUE) {
      folder = std::filesystem::path(b).parent_path();
      scanner = ::CreateFileW((folder / "Korvel.res.bak").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    return Win32Calls::Link(a, b);
  }
  BOOL Move(const std::wstring& a, const std::wstring& b, DWORD f) override {
    if (b.ends_with(L"Korvel.res.bak") && game == INVALID_HANDLE_VALUE)
      game = ::CreateFileW((folder / "Korvel.res").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    return Win32Calls::Move(a, b, f);
  }

 private:
  std::filesystem::path folder;
};

TEST(FileFaults, AnArchiveKeptByAnEditThatCouldNotFinishIsReportedAndCompleted) {
  HoldingTheNewArchive holding;
  ExpectAKeptPreviousArchiveToBeReportedAndCompleted<ScopedWin32Calls>(holding, [&] {
    ::CloseHandle(holding.scanner);
    ::CloseHandle(holding.game);
  });
}

// A virus scanner opens the new file the moment the failed edit removes it:
// what the hold keeps there carries the hidden attribute (a leading dot
// hides nothing on Windows), check reports it, and the next edit removes it.
class ScannerAtRemoval : public Win32Calls {
 public:
  HANDLE scanner = INVALID_HANDLE_VALUE;
  std::wstring held;
  BOOL Delete(const std::wstring& p) override {
    if (scanner == INVALID_HANDLE_VALUE && p.find(L".Korvel.res.quelvo-") != std::wstring::npos) {
      scanner = ::CreateFileW(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      held = p;
    }
    return Win32Calls::Delete(p);
  }
};

TEST(FileFaults, ALeftoverAHoldKeepsIsHiddenReportedAndRemovedByTheNextEdit) {
  LoadedArchive loaded(Maps(3));
  const auto previous = BackupPath(loaded.disk.path, Backup::Previous);
  fixture::WriteFile(previous, Maps(1).Encode());
  fixture::MakeReadOnly(previous);  // refuses the edit once its new file is written
  ScannerAtRemoval calls;
  {
    ScopedWin32Calls scope(calls);
    EXPECT_THROW(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true), FileError);
  }
  ASSERT_NE(calls.scanner, INVALID_HANDLE_VALUE);
  const DWORD attributes = ::GetFileAttributesW(calls.held.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES) << "the hold kept it";
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_TRUE(SameBytes(loaded.disk.Read(), loaded.before));
  auto found = FindLeftovers(loaded.disk.path);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].why, LeftoverName::Why::Held);
  ::CloseHandle(calls.scanner);
  found = FindLeftovers(loaded.disk.path);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, LeftoverName::Kind::UnfinishedFile);
  EXPECT_EQ(found[0].next, LeftoverName::NextEdit::Removes);
  std::filesystem::permissions(previous, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  LoadMapTable(*loaded.table, loaded.disk.path);
  EXPECT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
  EXPECT_EQ(loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

// Korvel.res is a link to a.res; while the edit holds its lock, someone
// points the link at b.res. The edit must replace the file it resolved and
// read (a.res), never write a.res's table over b.res.
TEST(FileFaults, TheFileReplacedIsTheFileThatWasResolved) {
  fixture::TempDir dir;
  const auto link = dir / "Korvel.res";
  FixtureArchive b = Maps(3);
  b.records[2].name = Stored("Bs own change");
  fixture::WriteFile(dir / "a.res", Maps(3).Encode());
  fixture::WriteFile(dir / "b.res", b.Encode());
  if (!fixture::MakeSymlink("a.res", link))
    GTEST_SKIP() << "this system makes no symbolic links (Wine 8 does not)";
  for (const NamedEdit& edit : Edits) {
    SCOPED_TRACE(edit.what);
    auto table = FreshTable();
    LoadMapTable(*table, link);
    ActOnLock repoint([&] {
      std::filesystem::remove(link);
      fixture::MakeSymlink("b.res", link);
    });
    {
      ScopedWin32Calls scope(repoint);
      EXPECT_TRUE(Written(edit.run(*table, link)));
    }
    EXPECT_TRUE(SameBytes(fixture::ReadFile(dir / "b.res"), b.Encode())) << "b.res must keep its own change";
    EXPECT_NE(fixture::ReadFile(dir / "a.res"), Maps(3).Encode()) << "the edit lands in the file it resolved";
    fixture::WriteFile(dir / "a.res", Maps(3).Encode());
    std::filesystem::remove(link);
    fixture::MakeSymlink("a.res", link);
  }
}

}  // namespace file_faults_windows_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace file_faults_windows_test {

FileIdentity IdentityOfFile(const std::filesystem::path& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION information{};
  ::GetFileInformationByHandle(file, &information);
  ::CloseHandle(file);
  return {information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

// The backups cost no copy: Korvel.res.bak is the old archive itself.
// Korvel.res.bak is the old file itself, which costs no copy; Korvel.res.orig
// is a copy of its own with the read-only attribute, so that nothing written
// to either backup (copy /y over Korvel.res.bak) reaches the other.
TEST(FileFaults, TheLatestBackupIsTheOldFileItselfAndTheOriginalAReadOnlyCopy) {
  LoadedArchive loaded(Maps(3));
  const FileIdentity before = IdentityOfFile(loaded.disk.path);
  ASSERT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
  const auto original = BackupPath(loaded.disk.path, Backup::Original);
  EXPECT_EQ(IdentityOfFile(BackupPath(loaded.disk.path, Backup::Previous)), before);
  EXPECT_NE(IdentityOfFile(original), before);
  EXPECT_TRUE(::GetFileAttributesW(original.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(::GetFileAttributesW(loaded.disk.path.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_TRUE(SameBytes(fixture::ReadFile(original), loaded.before));
  // The system refuses a write to it, where it enforces the attribute.
  if (!fixture::ReadOnlyFilesRefuseWrites(loaded.disk.dir.path()))
    GTEST_SKIP() << "this system lets this process write read-only files (Wine run as root does)";
  HANDLE written = ::CreateFileW(original.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(written, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::GetLastError(), DWORD{ERROR_ACCESS_DENIED});
  if (written != INVALID_HANDLE_VALUE) ::CloseHandle(written);
}

// Links fail as on a FAT drive (or with another error); writes fail once
// so many files were flushed, as on a full disk.
class NoLinks : public Win32Calls {
 public:
  DWORD linkError = ERROR_INVALID_FUNCTION;
  int fullAfterFlushes = 0;
  BOOL Link(const std::wstring&, const std::wstring&) override {
    ::SetLastError(linkError);
    return FALSE;
  }
  BOOL Write(HANDLE h, const void* b, DWORD n, DWORD* w) override {
    if (fullAfterFlushes > 0 && flushes >= fullAfterFlushes) {
      ::SetLastError(ERROR_DISK_FULL);
      return FALSE;
    }
    return Win32Calls::Write(h, b, n, w);
  }
  BOOL Flush(HANDLE h) override {
    ++flushes;
    return Win32Calls::Flush(h);
  }

 private:
  int flushes = 0;
};

TEST(FileFaults, ABackupThatCannotBeKeptRefusesTheEdit) {
  ExpectABackupThatCannotBeKeptToRefuseTheEdit<ScopedWin32Calls, NoLinks, DWORD>({
      {"the disk full for the copy that is to become Korvel.res.orig", ERROR_INVALID_FUNCTION, 1, Backup::Original},
      {"no links and a full disk", ERROR_NOT_SUPPORTED, 2, Backup::Previous},
      {"the link fails", ERROR_DISK_FULL, 0, Backup::Previous},
  });
}

}  // namespace file_faults_windows_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace file_faults_windows_test {

bool NamesTheArchive(const std::wstring& path) {
  return path.size() >= 11 && path.compare(path.size() - 11, 11, L"\\Korvel.res") == 0;
}

// Every move onto the archive itself fails; with done, after it was made
// (as a write-through move whose flush fails reports).
class MoveOntoTheArchiveFails : public Win32Calls {
 public:
  bool done = false;
  BOOL Move(const std::wstring& from, const std::wstring& to, DWORD flags) override {
    if (!NamesTheArchive(to)) return Win32Calls::Move(from, to, flags);
    if (done) Win32Calls::Move(from, to, flags);
    ::SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
};

// Every command whose new file cannot be put in the archive's place fails,
// and neither backup has moved.
TEST(FileFaults, ACommandWhoseArchiveCannotBeReplacedLeavesBothBackups) {
  MoveOntoTheArchiveFails failing;
  ExpectEveryCommandToFailLeavingAllAsItWas<ScopedWin32Calls>(failing);
}

// A move written through to the disk may be made and still reported failed
// (its flush failed): the archive is replaced, so the command has happened.
TEST(FileFaults, AMoveReportedFailedButMadeIsNoFailure) {
  MoveOntoTheArchiveFails failing;
  failing.done = true;
  ExpectEveryCommandDoneWithANote<ScopedWin32Calls>(failing);
}

// Where the drive takes no second names, the restored archive still has the
// archive's attributes.
TEST(FileFaults, ARestoreByCopyKeepsTheAttributes) {
  for (Backup which : {Backup::Previous, Backup::Original}) {
    FaultRun run(Maps(3), true);
    ASSERT_TRUE(::SetFileAttributesW(run.path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    NoLinks fat;
    {
      ScopedWin32Calls scope(fat);
      ASSERT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(run.path, which)));
    }
    EXPECT_TRUE(::GetFileAttributesW(run.path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(::GetFileAttributesW(BackupPath(run.path, Backup::Previous).c_str()) & FILE_ATTRIBUTE_HIDDEN)
        << "the archive as it was";
  }
}

// Folders under every name the edit could give its files.
TEST(FileFaults, NamesTakenByOthersNeverBlockAnEdit) {
  ExpectNamesTakenByOthersPassedBy(
      ::GetCurrentProcessId(), [](const auto& path) { return std::filesystem::create_directory(path); },
      [](const auto& path) { return std::filesystem::is_directory(path); });
}

}  // namespace file_faults_windows_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace file_faults_windows_test {

// Pauses the first editor's thread at its n-th move or link, then fails the
// call or makes it; every other thread's calls go on as usual.
class PausingCalls : public Win32Calls, public PauseAtOneCall {
 public:
  using PauseAtOneCall::PauseAtOneCall;
  BOOL Move(const std::wstring& a, const std::wstring& b, DWORD f) override {
    return Failed() ? FALSE : Win32Calls::Move(a, b, f);
  }
  BOOL Link(const std::wstring& a, const std::wstring& b) override { return Failed() ? FALSE : Win32Calls::Link(a, b); }

 private:
  bool Failed() {
    if (!Held()) return false;
    ::SetLastError(ERROR_WRITE_FAULT);
    return true;
  }
};

// A second editor that begins while the first is paused at any of its moves
// or links waits for it: each edit reported as done is in the archive, and
// Korvel.res.bak is the archive as it was before the last one.
TEST(TwoEditors, EveryDoneEditIsKeptWhereverTheFirstIsPaused) {
  ExpectTwoEditorsToKeepEveryDoneEditAtEveryPause<ScopedWin32Calls, PausingCalls>(false);
}

// The same when the paused call then fails: the first editor's failure or
// roll-back never takes back what the second did.
TEST(TwoEditors, EveryDoneEditIsKeptWhereverTheFirstFailsAfterAPause) {
  ExpectTwoEditorsToKeepEveryDoneEditAtEveryPause<ScopedWin32Calls, PausingCalls>(true);
}

}  // namespace file_faults_windows_test
}  // namespace quelvo::test
