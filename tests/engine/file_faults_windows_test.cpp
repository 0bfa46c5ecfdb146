// The Windows file layer under faults: every call of an edit made to fail in
// turn, an archive held open by another program, two editors at once, a link
// re-pointed while an edit runs, and the archive's attributes.
#include <windows.h>

#include <functional>
#include <iostream>
#include <utility>

#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "engine/win32/win32_calls.h"
#include "tests/engine/edits_under_test.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace {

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
  HANDLE NamedMutex(const std::wstring& n) override { return Fail() ? nullptr : Win32Calls::NamedMutex(n); }
  DWORD Wait(HANDLE h, DWORD m) override { return Fail() ? WAIT_FAILED : Win32Calls::Wait(h, m); }
  BOOL ReleaseLock(HANDLE h) override { return Win32Calls::ReleaseLock(h); }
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

TEST(FileFaults, EveryCommandIsAllOrNothingWhicheverCallFails) {
  const int injections = FailEveryCallInTurn<FaultyCalls, ScopedWin32Calls>(DWORD{ERROR_DISK_FULL}, DWORD{ERROR_WRITE_FAULT});
  std::cout << "faults injected: " << injections << '\n';
  EXPECT_GT(injections, 400);
}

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
  EXPECT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Later", u"1", true)));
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

// Acts once, the moment the edit takes its lock.
class ActOnLock : public Win32Calls {
 public:
  explicit ActOnLock(std::function<void()> act) : act_(std::move(act)) {}
  DWORD Wait(HANDLE h, DWORD m) override {
    const DWORD result = Win32Calls::Wait(h, m);
    if (act_) std::exchange(act_, nullptr)();
    return result;
  }

 private:
  std::function<void()> act_;
};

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

}  // namespace
}  // namespace quelvo::test

namespace quelvo::test {
namespace {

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
TEST(FileFaults, TheBackupIsTheOldFileItself) {
  LoadedArchive loaded(Maps(3));
  const FileIdentity before = IdentityOfFile(loaded.disk.path);
  ASSERT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
  EXPECT_EQ(IdentityOfFile(BackupPath(loaded.disk.path, Backup::Previous)), before);
  EXPECT_EQ(IdentityOfFile(BackupPath(loaded.disk.path, Backup::Original)), before);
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
      {"no links and a full disk", ERROR_INVALID_FUNCTION, 1, Backup::Previous},
      {"the link fails", ERROR_DISK_FULL, 0, Backup::Previous},
      {"no links and a full disk once the archive was replaced", ERROR_NOT_SUPPORTED, 2, Backup::Original},
  });
}

}  // namespace
}  // namespace quelvo::test

namespace quelvo::test {
namespace {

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

}  // namespace
}  // namespace quelvo::test
