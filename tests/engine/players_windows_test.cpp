// Windows as players have it: the game under Program Files, drives without
// second names for a file, a virus scanner that opens every new file for a
// moment, write-protected media, a full disk, a game folder deeper than
// MAX_PATH. Each ends in a done edit or a message that says what to do, and
// the archive and both backups are judged together after each.
#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "engine/file_error.h"
#include "words/file_error_words.h"
#include "engine/map_edits.h"
#include "engine/win32/long_paths.h"
#include "engine/win32/win32_calls.h"
#include "tests/engine/edits_under_test.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/deep_folder_win32.h"
#include "tests/fixture/generations.h"

namespace quelvo::test {
namespace players_windows_test {

namespace fs = std::filesystem;

bool EndsWith(const std::wstring& path, const std::wstring& end) {
  return path.size() >= end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
}

// The calls as a player's Windows answers them. One step fails with the
// error a real system gives, for a moment (times calls) or for good; or a
// scanner really opens the new file, sharing it with nobody, once it was
// written.
class PlayersWindows : public Win32Calls {
 public:
  enum class Step { None, CreateNewFile, Write, Link, MoveOntoArchive };
  Step step = Step::None;
  DWORD error = 0;
  int times = -1;  // -1: every call
  bool scanNewFile = false;

  ~PlayersWindows() override {
    if (scanner_ != INVALID_HANDLE_VALUE) ::CloseHandle(scanner_);
  }
  HANDLE Open(const std::wstring& p, DWORD a, DWORD s, DWORD d, DWORD f) override {
    if (step == Step::CreateNewFile && d == CREATE_NEW && Fail()) return INVALID_HANDLE_VALUE;
    return Win32Calls::Open(p, a, s, d, f);
  }
  BOOL Write(HANDLE h, const void* b, DWORD n, DWORD* w) override {
    if (step == Step::Write && Fail()) return FALSE;
    return Win32Calls::Write(h, b, n, w);
  }
  BOOL Link(const std::wstring& link, const std::wstring& existing) override {
    if (step == Step::Link && Fail()) return FALSE;
    return Win32Calls::Link(link, existing);
  }
  BOOL Move(const std::wstring& from, const std::wstring& to, DWORD flags) override {
    if (step == Step::MoveOntoArchive && EndsWith(to, L"\\Korvel.res") && Fail()) return FALSE;
    return Win32Calls::Move(from, to, flags);
  }
  // The new file is flushed, then closed: the scanner opens it the moment
  // the tool lets go of it.
  BOOL Flush(HANDLE h) override {
    if (scanNewFile && newFile_.empty()) {
      newFile_ = Win32Calls::FinalPath(h);
      newHandle_ = h;
    }
    return Win32Calls::Flush(h);
  }
  BOOL Close(HANDLE h) override {
    const BOOL closed = Win32Calls::Close(h);
    if (h == newHandle_ && scanner_ == INVALID_HANDLE_VALUE)
      scanner_ = ::CreateFileW(newFile_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return closed;
  }
  bool scanned() const { return scanner_ != INVALID_HANDLE_VALUE; }

 private:
  bool Fail() {
    if (times == 0) return false;
    if (times > 0) --times;
    ::SetLastError(error);
    return true;
  }
  std::wstring newFile_;
  HANDLE newHandle_ = nullptr;
  HANDLE scanner_ = INVALID_HANDLE_VALUE;
};

// Another program that holds a file open (the game, a viewer): it writes,
// and lets others only read.
class HeldOpen {
 public:
  explicit HeldOpen(const fs::path& path)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr)) {}
  ~HeldOpen() { ::CloseHandle(handle_); }
  HeldOpen(const HeldOpen&) = delete;
  bool holds() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

Reported RunCommand(const std::string& command, FaultRun& run) {
  for (const NamedCommand& named : Commands)
    if (named.withBackups && command == named.what) return named.run(*run.loaded.table, run.path);
  ADD_FAILURE() << "no command " << command;
  return {};
}

struct PlayerCase {
  const char* what;
  const char* command;  // of Commands
  PlayersWindows::Step step = PlayersWindows::Step::None;
  DWORD error = 0;
  int times = -1;
  bool scanNewFile = false;
  const char* heldBackup = nullptr;      // a backup another program holds open throughout
  const char* readOnlyBackup = nullptr;  // a backup made read-only
  bool done = false;
  // For a refusal: why, the file it names (its name, or how the name
  // begins), and what the message says in each language.
  FileCause cause = FileCause::System;
  const char* names = nullptr;
  const char* chinese = nullptr;
  const char* english = nullptr;
};

using Step = PlayersWindows::Step;

// The file a refusal names as the one to act on: the one another program
// holds, else the second file the action concerned, else the archive.
fs::path NamedFile(const FileError& error) {
  if (!error.problem().file.empty()) return error.problem().file;
  if (!error.detail().empty()) return error.detail();
  return error.path();
}

TEST(PlayersWindows, EachCaseEndsInADoneEditOrAMessageThatSaysWhatToDo) {
  const PlayerCase cases[] = {
      // The game under Program Files, the tool not run as administrator.
      {"the folder refuses the new file", "modify", Step::CreateNewFile, ERROR_ACCESS_DENIED, -1, false, nullptr,
       nullptr, false, FileCause::FolderProtected, nullptr, "以管理员身份运行", "Run as administrator"},
      {"the folder refuses the new file, undo", "undo", Step::CreateNewFile, ERROR_ACCESS_DENIED, -1, false, nullptr,
       nullptr, false, FileCause::FolderProtected, nullptr, "以管理员身份运行", "Run as administrator"},
      // FAT32, exFAT, network shares: the backups are copies.
      {"no second names (FAT)", "modify", Step::Link, ERROR_INVALID_FUNCTION, -1, false, nullptr, nullptr, true},
      {"no second names (exFAT)", "modify", Step::Link, ERROR_NOT_SUPPORTED, -1, false, nullptr, nullptr, true},
      {"no second names (network share)", "modify", Step::Link, ERROR_ACCESS_DENIED, -1, false, nullptr, nullptr, true},
      {"no second names, undo", "undo", Step::Link, ERROR_INVALID_FUNCTION, -1, false, nullptr, nullptr, true},
      {"no second names, undo --original", "undo --original", Step::Link, ERROR_ACCESS_DENIED, -1, false, nullptr,
       nullptr, true},
      // A scanner or an indexer for a moment: waited out.
      {"the archive's place held for a moment", "modify", Step::MoveOntoArchive, ERROR_SHARING_VIOLATION, 3, false,
       nullptr, nullptr, true},
      {"the backup's second name locked for a moment", "modify", Step::Link, ERROR_LOCK_VIOLATION, 3, false, nullptr,
       nullptr, true},
      {"the new file held for a moment", "modify", Step::CreateNewFile, ERROR_SHARING_VIOLATION, 2, false, nullptr,
       nullptr, true},
      // ... and for good: the file held is named.
      {"the archive's place held for good", "modify", Step::MoveOntoArchive, ERROR_SHARING_VIOLATION, -1, false,
       nullptr, nullptr, false, FileCause::InUse, "Korvel.res", "正被其他程序打开", "is open in another program"},
      {"the backup's second name locked for good", "modify", Step::Link, ERROR_LOCK_VIOLATION, -1, false, nullptr,
       nullptr, false, FileCause::InUse, "Korvel.res", "正被其他程序打开", "is open in another program"},
      {"a scanner holds the new file", "modify", Step::None, 0, -1, true, nullptr, nullptr, false, FileCause::InUse,
       ".Korvel.res.quelvo-", "正被其他程序打开", "is open in another program"},
      {"another program holds Korvel.res.bak", "modify", Step::None, 0, -1, false, ".bak", nullptr, false,
       FileCause::InUse, "Korvel.res.bak", "正被其他程序打开", "is open in another program"},
      {"another program holds Korvel.res.orig, undo --original", "undo --original", Step::None, 0, -1, false, ".orig",
       nullptr, false, FileCause::InUse, "Korvel.res.orig", "正被其他程序打开", "is open in another program"},
      {"Korvel.res.bak is read-only", "modify", Step::None, 0, -1, false, nullptr, ".bak", false, FileCause::ReadOnly,
       "Korvel.res.bak", "只读", "read-only"},
      // Read-only media, a full disk.
      {"write-protected medium", "modify", Step::CreateNewFile, ERROR_WRITE_PROTECT, -1, false, nullptr, nullptr,
       false, FileCause::WriteProtected, nullptr, "写保护", "write-protected"},
      {"disk full", "modify", Step::Write, ERROR_DISK_FULL, -1, false, nullptr, nullptr, false, FileCause::DiskFull,
       nullptr, "磁盘空间不足", "the disk is full"},
      {"disk full (handle)", "apply", Step::Write, ERROR_HANDLE_DISK_FULL, -1, false, nullptr, nullptr, false,
       FileCause::DiskFull, nullptr, "磁盘空间不足", "the disk is full"},
      {"disk full, undo", "undo", Step::Write, ERROR_DISK_FULL, -1, false, nullptr, nullptr, false,
       FileCause::DiskFull, nullptr, "磁盘空间不足", "the disk is full"},
  };
  for (const PlayerCase& c : cases) {
    SCOPED_TRACE(c.what);
    FaultRun run(Maps(3), true);
    if (c.readOnlyBackup) fixture::MakeReadOnly(run.path.string() + c.readOnlyBackup);
    std::optional<HeldOpen> held;
    if (c.heldBackup) {
      ASSERT_TRUE(held.emplace(run.path.string() + c.heldBackup).holds());
    }
    const fixture::Generations before = run.Now();
    std::optional<FileError> refusal;
    Reported reported;
    {
      PlayersWindows windows;
      windows.step = c.step;
      windows.error = c.error;
      windows.times = c.times;
      windows.scanNewFile = c.scanNewFile;
      ScopedWin32Calls scope(windows);
      try {
        reported = RunCommand(c.command, run);
      } catch (const FileError& error) {
        refusal = error;
      }
      EXPECT_EQ(windows.scanned(), c.scanNewFile) << "the scanner never held the new file";
    }
    if (c.done) {
      EXPECT_FALSE(refusal) << refusal->what();
      EXPECT_TRUE(reported.done);
      const std::string command = c.command;
      const Bytes expected = command == "undo"              ? before.previous.bytes
                             : command == "undo --original" ? before.original.bytes
                                                            : run.loaded.disk.Read();
      EXPECT_TRUE(fixture::MovedOn(before, run.Now(), expected));
      EXPECT_EQ(run.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
      continue;
    }
    ASSERT_TRUE(refusal) << "reported " << (reported.done ? "done" : "not done") << " without a message";
    EXPECT_EQ(refusal->problem().cause, c.cause) << refusal->what();
    EXPECT_TRUE(fixture::AsBefore(before, run.Now()));
    const std::string chinese = CauseWords(refusal->problem(), Language::Chinese);
    const std::string english = CauseWords(refusal->problem(), Language::English);
    EXPECT_NE(chinese.find(c.chinese), std::string::npos) << chinese;
    EXPECT_NE(english.find(c.english), std::string::npos) << english;
    if (c.names) {
      const std::string named = PathText(NamedFile(*refusal).filename());
      EXPECT_TRUE(named == c.names || (c.names[0] == '.' && named.starts_with(c.names))) << named;
      if (c.cause == FileCause::InUse) {
        EXPECT_NE(chinese.find(named), std::string::npos) << chinese;
      }
    }
    // Once the other program has let go, the next edit goes through and
    // clears up what the refused one could not remove.
    held.reset();
    if (c.readOnlyBackup)
      fs::permissions(run.path.string() + c.readOnlyBackup, fs::perms::owner_write, fs::perm_options::add);
    LoadMapTable(*run.loaded.table, run.path);
    EXPECT_TRUE(Written(ModifyMap(*run.loaded.table, run.path, 1, u"Later", u"5", true)));
    EXPECT_EQ(run.loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
  }
}

// Wine takes long paths in their plain form too, so what a player's Windows
// needs is checked on the paths themselves: past MAX_PATH, absolute, in the
// "\\?\" form, with one backslash between names and "." and ".." gone.
TEST(PlayersWindows, APathPastMaxPathGoesToTheSystemInItsLongForm) {
  const std::wstring deep = std::wstring(150, L'深') + L"\\" + std::wstring(150, L'd') + L"\\Korvel.res";
  EXPECT_EQ(SystemPath(L"C:\\games\\Korvel.res"), L"C:\\games\\Korvel.res");
  EXPECT_EQ(SystemPath(L"C:\\games//Korvel.res"), L"C:\\games//Korvel.res") << "short paths go as they are";
  EXPECT_EQ(SystemPath(L"C:\\games\\" + deep), L"\\\\?\\C:\\games\\" + deep);
  EXPECT_EQ(SystemPath(L"C:/games//x/../" + deep), L"\\\\?\\C:\\games\\" + deep);
  EXPECT_EQ(SystemPath(L"\\\\server\\share\\" + deep), L"\\\\?\\UNC\\server\\share\\" + deep);
  EXPECT_EQ(SystemPath(L"\\\\?\\C:\\games\\" + deep), L"\\\\?\\C:\\games\\" + deep);
  std::wstring current(MAX_PATH, L'\0');
  current.resize(::GetCurrentDirectoryW(MAX_PATH, current.data()));
  if (current.back() != L'\\') current += L'\\';
  EXPECT_EQ(SystemPath(L".\\" + deep), L"\\\\?\\" + current + deep) << "a relative path is resolved first";
  EXPECT_EQ(PlainPath(L"\\\\?\\C:\\games\\Korvel.res"), L"C:\\games\\Korvel.res");
  EXPECT_EQ(PlainPath(L"\\\\?\\UNC\\server\\share\\Korvel.res"), L"\\\\server\\share\\Korvel.res");
  EXPECT_EQ(PlainPath(L"C:\\games\\Korvel.res"), L"C:\\games\\Korvel.res");
}

// A game folder whose path, with Korvel.res and the names an edit gives its
// files, is far past MAX_PATH: the edits, their backups and the undos work
// there as anywhere, from the plain path a person would give.
TEST(PlayersWindows, AGameFolderDeeperThanMaxPathIsEditedAndUndone) {
  fixture::DeepFolder deep(320);
  const fs::path archive = deep / "Korvel.res";
  ASSERT_GT(archive.wstring().size(), 330u);
  const Bytes shipped = FixtureArchive{{Map(80, "As shipped")}}.Encode();
  const Bytes earlier = FixtureArchive{{Map(90, "Before the edit")}}.Encode();
  const Bytes before = Maps(3).Encode();
  deep.Write("Korvel.res", before);

  auto table = FreshTable();
  ASSERT_NO_THROW(LoadMapTable(*table, archive));
  EXPECT_EQ(table->count, 3);
  // The first edit makes both backups; the archive as it was is each.
  ASSERT_TRUE(Written(ModifyMap(*table, archive, 1, u"深处的地图", u"5", true)));
  const Bytes modified = deep.Read("Korvel.res");
  EXPECT_NE(modified, before);
  EXPECT_EQ(deep.Read("Korvel.res.bak"), before);
  EXPECT_EQ(deep.Read("Korvel.res.orig"), before);
  // Backups of their own, then an append and both undos.
  deep.Write("Korvel.res.bak", earlier);
  deep.Write("Korvel.res.orig", shipped);
  ASSERT_NO_THROW(LoadMapTable(*table, archive));
  ASSERT_TRUE(Written(AppendMap(*table, archive, u"新的地图", u"4", true)));
  const Bytes appended = deep.Read("Korvel.res");
  EXPECT_EQ(deep.Read("Korvel.res.bak"), modified);
  EXPECT_EQ(deep.Read("Korvel.res.orig"), shipped);
  ASSERT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(archive, Backup::Previous)));
  EXPECT_EQ(deep.Read("Korvel.res"), modified);
  EXPECT_EQ(deep.Read("Korvel.res.bak"), appended);
  ASSERT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(archive, Backup::Original)));
  EXPECT_EQ(deep.Read("Korvel.res"), shipped);
  EXPECT_EQ(deep.Read("Korvel.res.bak"), modified);
  EXPECT_EQ(deep.Read("Korvel.res.orig"), shipped);
  EXPECT_EQ(deep.Names(), fixture::ArchiveAndBackups()) << "nothing left beside the archive";
}

}  // namespace players_windows_test
}  // namespace quelvo::test
