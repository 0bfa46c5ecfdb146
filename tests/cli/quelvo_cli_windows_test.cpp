// quelvo-cli.exe end to end, on what only Windows has: folders with Chinese
// names found through GetModuleFileNameW, editors killed with
// TerminateProcess, and the edit lock between processes.
#include <windows.h>

#include <algorithm>
#include <future>

#include "engine/code_page.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_table.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/deep_folder_win32.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {
namespace quelvo_cli_windows_test {

using fixture::ProcessResult;

const std::string Cli = fixture::CliUnderTest();

std::wstring Wide(const std::string& utf8) { return PathFromUtf8(utf8).wstring(); }

// A folder with a Chinese name holds the archive: quelvo-cli finds it both
// when told where it is and beside its own executable.
TEST(QuelvoCliOnWindows, WorksInAFolderWithAChineseName) {
  fixture::TempDir dir;
  const auto folder = dir / std::filesystem::path(u8"游戏 地图");
  std::filesystem::create_directory(folder);
  ArchiveOnDisk disk(Maps(2));
  const auto archive = folder / "Korvel.res";
  std::filesystem::copy_file(disk.path, archive);

  ProcessResult added = fixture::RunProcess(Cli, {"--archive", PathText(archive), "add", "新的地图", "--music", "4"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added map 3: 新的地图\n");

  const auto beside = folder / "quelvo-cli.exe";
  std::filesystem::copy_file(PathFromUtf8(Cli), beside);
  ProcessResult listed = fixture::RunProcess(PathText(beside), {"list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("3\t新的地图\tSN3\t31\t0\t78\t4\tshown\n"), std::string::npos) << listed.out;
}

// An archive in a folder deeper than MAX_PATH, named as a person would, with
// no "\\?\": quelvo-cli edits it and undoes the edit.
TEST(QuelvoCliOnWindows, WorksOnAnArchiveDeeperThanMaxPath) {
  fixture::DeepFolder deep(300);
  const Bytes before = Maps(2).Encode();
  deep.Write("Korvel.res", before);
  const std::string archive = PathText(deep / "Korvel.res");
  ASSERT_GT(archive.size(), 300u);

  ProcessResult added = fixture::RunProcess(Cli, {"--archive", archive, "add", "深处的地图", "--music", "4"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added map 3: 深处的地图\n");
  EXPECT_EQ(deep.Read("Korvel.res.bak"), before);
  EXPECT_EQ(deep.Read("Korvel.res.orig"), before);
  ProcessResult undone = fixture::RunProcess(Cli, {"--archive", archive, "undo"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_EQ(deep.Read("Korvel.res"), before);
  EXPECT_EQ(deep.Names(), fixture::ArchiveAndBackups());
}

// The game holds the archive open and shares it with nobody: quelvo-cli
// says so, and not that the archive is missing.
TEST(QuelvoCliOnWindows, AnArchiveHeldByTheGameIsNamedAsHeld) {
  ArchiveOnDisk disk(Maps(2));
  HANDLE game = ::CreateFileW(disk.path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(game, INVALID_HANDLE_VALUE);
  ProcessResult listed = fixture::RunProcess(Cli, {"--archive", PathText(disk.path), "list"});
  ::CloseHandle(game);
  EXPECT_EQ(listed.status, 2);
  EXPECT_EQ(listed.err, PathText(disk.path) + ": cannot open: the file is open in another program\n");
}

// copy /y over Korvel.res.bak, as a player makes a backup of their own,
// writes into that file only: Korvel.res.orig keeps the archive as it was.
// A copy over Korvel.res.orig itself is refused by its read-only attribute.
TEST(QuelvoCliOnWindows, ACopyOverABackupLeavesTheOriginal) {
  ArchiveOnDisk disk(Maps(3));
  const Bytes shipped = disk.Read();
  const std::string archive = PathText(disk.path);
  ASSERT_EQ(fixture::RunProcess(Cli, {"--archive", archive, "add", "Added"}).status, 0);
  const auto copyOver = [&](const std::string& backup) {
    return fixture::RunProcess("C:\\windows\\system32\\cmd.exe",
                               {"/c", "copy", "/y", "Korvel.res", "Korvel.res" + backup}, {},
                               PathText(disk.dir.path()));
  };
  ProcessResult overPrevious = copyOver(".bak");
  EXPECT_EQ(overPrevious.status, 0) << overPrevious.out << overPrevious.err;
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(disk.path, Backup::Previous)), disk.Read()));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(disk.path, Backup::Original)), shipped));
  ProcessResult undone = fixture::RunProcess(Cli, {"--archive", archive, "undo", "--original"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_TRUE(SameBytes(disk.Read(), shipped));
  EXPECT_TRUE(::GetFileAttributesW(BackupPath(disk.path, Backup::Original).c_str()) & FILE_ATTRIBUTE_READONLY);
  if (!fixture::ReadOnlyFilesRefuseWrites(disk.dir.path()))
    GTEST_SKIP() << "this system lets this process write read-only files (Wine run as root does)";
  ProcessResult overOriginal = copyOver(".orig");
  EXPECT_NE(overOriginal.status, 0) << overOriginal.out;
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(disk.path, Backup::Original)), shipped));
}

bool TemporaryFileBeside(const fixture::TempDir& dir) {
  for (const std::string& name : dir.Names())
    if (name.starts_with(".Korvel.res.quelvo-")) return true;
  return false;
}

// An editor killed at any moment leaves the archive and both backups as
// they were or moved on, whole, once the next command has cleared up after
// it; the edit after that removes what it left behind. Some kills come at
// once, the others a while after the editor began to write its new file
// (found by watching the folder), so that they land mid-write whatever the
// machine's speed.
TEST(QuelvoCliOnWindows, AKilledEditLeavesTheArchiveWhole) {
  FixtureArchive big = Maps(3);
  // Room for the added maps first: an add never writes over data after the
  // table.
  big.after = fixture::RoomThenData(8192, 16u << 20, std::byte{0x42});
  ArchiveOnDisk disk(big);
  const Bytes oldBytes = disk.Read();
  const auto startWithBackups = [&] {
    fixture::WriteFile(disk.path, oldBytes);
    fixture::WriteFile(BackupPath(disk.path, Backup::Previous), Maps(1).Encode());
    fixture::WriteFile(BackupPath(disk.path, Backup::Original), Maps(2).Encode());
  };
  startWithBackups();
  ASSERT_EQ(fixture::RunProcess(Cli, {"--archive", PathText(disk.path), "add", "Probe"}).status, 0);
  const Bytes newBytes = disk.Read();
  // A dry run takes the edit lock, and so clears up, and changes nothing.
  const auto listing = disk.dir / "maps.json";
  const std::string json = R"([{"line": 1, "recordId": 101, "musicId": 44}])";
  fixture::WriteFile(listing, Bytes(reinterpret_cast<const std::byte*>(json.data()),
                                    reinterpret_cast<const std::byte*>(json.data()) + json.size()));
  struct Kill {
    bool afterWritingBegan;
    DWORD delay;
  };
  const Kill kills[] = {{false, 0}, {false, 30}, {true, 0}, {true, 5},  {true, 10}, {true, 20},
                        {true, 40}, {true, 60},  {true, 90}, {true, 130}, {true, 200}, {true, 400}};
  int killedMidway = 0;
  for (const Kill& kill : kills) {
    SCOPED_TRACE(std::to_string(kill.delay) + (kill.afterWritingBegan ? " ms after writing began" : " ms"));
    startWithBackups();
    const fixture::Generations before = fixture::Generations::Of(disk.path);
    std::wstring command = L"\"" + Wide(Cli) + L"\" --archive \"" + disk.path.wstring() + L"\" add Probe";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Detached: a console host would outlive the killed process.
    ASSERT_TRUE(::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                                 nullptr, &startup, &process));
    if (kill.afterWritingBegan)
      while (!TemporaryFileBeside(disk.dir) && ::WaitForSingleObject(process.hProcess, 1) == WAIT_TIMEOUT) {
      }
    ::Sleep(kill.delay);
    ::TerminateProcess(process.hProcess, 137);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const Bytes now = disk.Read();
    EXPECT_TRUE(now == oldBytes || now == newBytes);
    if (status == 137 && TemporaryFileBeside(disk.dir)) ++killedMidway;
    fixture::RunProcess(Cli, {"--archive", PathText(disk.path), "apply", PathText(listing), "--dry-run"});
    EXPECT_TRUE(fixture::AsBeforeOrMovedOn(before, fixture::Generations::Of(disk.path), newBytes));
    // The next edit goes through and tidies up.
    ProcessResult next = fixture::RunProcess(Cli, {"--archive", PathText(disk.path), "modify", "1", "--music", "77"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{"Korvel.res", "Korvel.res.bak", "Korvel.res.orig", "maps.json"}));
  }
  EXPECT_GT(killedMidway, 0) << "no kill landed while the new file was being written";
  std::cout << "kills that left a temporary file behind: " << killedMidway << " of " << std::size(kills) << '\n';
}

// Two editors at once, round after round: each edit lands whole or is
// refused as being edited elsewhere; no edit is lost, the count word keeps
// up with the records.
TEST(QuelvoCliOnWindows, TwoEditorsAtOnceNeverLoseAnEdit) {
  ArchiveOnDisk disk(Maps(3));
  const std::string archive = PathText(disk.path);
  int landed = 0, refused = 0;
  for (int round = 0; round < 25; ++round) {
    const std::string added = "Added" + std::to_string(round);
    const std::string renamed = "Second" + std::to_string(round);
    auto add = std::async(std::launch::async, [&] { return fixture::RunProcess(Cli, {"--archive", archive, "add", added}); });
    auto modify = std::async(std::launch::async, [&] {
      return fixture::RunProcess(Cli, {"--archive", archive, "modify", "2", "--name", renamed});
    });
    const ProcessResult results[] = {add.get(), modify.get()};
    auto table = FreshTable();
    LoadMapTable(*table, disk.path);
    std::vector<std::string> names;
    for (int i = 0; i < table->count; ++i) names.emplace_back(SlotText(table->nameTable[i]));
    const std::string shows[] = {added, renamed};
    for (int i = 0; i < 2; ++i) {
      const bool succeeded = results[i].status == 0;
      succeeded ? ++landed : ++refused;
      EXPECT_EQ(succeeded, std::find(names.begin(), names.end(), shows[i]) != names.end())
          << "round " << round << ": " << shows[i] << " " << results[i].err;
      if (!succeeded) {
        EXPECT_NE(results[i].err.find("being edited by another program"), std::string::npos) << results[i].err;
      }
    }
    EXPECT_EQ(fixture::WordAt(disk.Read(), fixture::CountWordAt), names.size());
  }
  EXPECT_GE(landed, 25);
  std::cout << "two editors at once: " << landed << " edits landed, " << refused << " refused\n";
}

}  // namespace quelvo_cli_windows_test
}  // namespace quelvo::test

namespace quelvo::test {
namespace quelvo_cli_windows_test {

// Bytes in a Windows code page, read back as the system reads them.
std::u16string AsRead(UINT codePage, const std::string& bytes) {
  const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
  return std::u16string(text.begin(), text.end());
}

// Text as a code page can hold it: a character it lacks becomes its default
// character.
std::u16string AsHeldBy(UINT codePage, const std::u16string& text) {
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(codePage, 0, wide, size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(codePage, 0, wide, size, bytes.data(), length, nullptr, nullptr);
  return AsRead(codePage, bytes);
}

// Text that quelvo-cli writes to a file or a pipe is read in the code page of
// the console it runs in (936 on Chinese Windows, UTF-8 after chcp 65001),
// or, with no console at all, in the system's ANSI code page: `list > f.txt`
// opens in Notepad and `type`, and `| more` shows it. A listing in JSON or
// CSV stays UTF-8 (the CSV with its byte-order mark), as programs read it.
// Run once more in Chinese, where both code pages are 936: the text is GBK.
TEST(QuelvoCliRedirected, TextIsInTheReadersCodePageAndListingsStayUtf8) {
  const CodePage gbk("936");
  ArchiveOnDisk disk(FixtureArchive{{Map(1, gbk.Encode(u"青龙山谷").bytes, 3, 11), Map(2, gbk.Encode(u"Café").bytes, 4, 10)}});
  const std::string archive = PathText(disk.path);
  const bool chinese = fixture::LanguagesToSpeak().front().chinese;
  if (chinese) {
    ASSERT_EQ(::GetACP(), 936u);
    ASSERT_EQ(::GetOEMCP(), 936u);
  }
  const ProcessResult utf8 = fixture::RunProcessIn(fixture::ConsoleOfChild::Utf8, Cli, {"--archive", archive, "list"});
  ASSERT_EQ(utf8.status, 0) << utf8.err;
  ASSERT_NE(utf8.out.find("1\t青龙山谷\t"), std::string::npos) << "after chcp 65001: UTF-8";
  const std::u16string text = Utf16FromUtf8(utf8.out);
  const ProcessResult json = fixture::RunProcessIn(fixture::ConsoleOfChild::Utf8, Cli, {"--archive", archive, "list", "--json"});
  const ProcessResult csv = fixture::RunProcessIn(fixture::ConsoleOfChild::Utf8, Cli, {"--archive", archive, "list", "--csv"});
  ASSERT_TRUE(IsUtf8(json.out) && json.out.find("青龙山谷") != std::string::npos) << json.out;
  ASSERT_EQ(csv.out.substr(0, 3), "\xEF\xBB\xBF");

  struct Reader {
    const char* what;
    fixture::ConsoleOfChild console;
    UINT codePage;
  };
  const Reader readers[] = {
      {"a console of its own, in the code page a new console has", fixture::ConsoleOfChild::SystemDefault, ::GetOEMCP()},
      {"no console", fixture::ConsoleOfChild::None, ::GetACP()},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.what);
    const ProcessResult listed = fixture::RunProcessIn(reader.console, Cli, {"--archive", archive, "list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(AsRead(reader.codePage, listed.out), AsHeldBy(reader.codePage, text)) << listed.out;
    if (reader.codePage == 936) {
      const DecodedText read = gbk.Decode(listed.out);
      EXPECT_TRUE(read.clean) << listed.out;
      EXPECT_EQ(read.text, text) << "every name whole in GBK";
    }
    EXPECT_EQ(fixture::RunProcessIn(reader.console, Cli, {"--archive", archive, "list", "--json"}).out, json.out);
    EXPECT_EQ(fixture::RunProcessIn(reader.console, Cli, {"--archive", archive, "list", "--csv"}).out, csv.out);
  }
}

}  // namespace quelvo_cli_windows_test
}  // namespace quelvo::test
