// Kills quelvo-cli at, or makes fail, every file system call that its edits
// and undos make, one call at a time, through strace's fault injection.
// After each run the archive and both backups are judged together: a
// command that failed left each as it was, bytes and file; one that
// succeeded moved each on; after a kill, the next command that takes the
// edit lock leaves one or the other, whole. One test per command and call,
// so that ctest spreads the sweep over the cores.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>

#include "engine/file_error.h"
#include "engine/map_table.h"
#include "words/file_error_words.h"
#include "tests/fixture/archive_builder.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/run_process.h"
#include "tests/fixture/same_bytes.h"
#include "tests/fixture/temp_dir.h"

namespace quelvo::test {
namespace injection_test {

using namespace fixture;

const std::string Cli = fixture::CliUnderTest();

struct Edit {
  const char* id;  // in the test's name
  const char* what;
  std::vector<std::string> arguments;
  FixtureArchive archive;
  bool withBackups = true;  // start with a Korvel.res.bak and a Korvel.res.orig of their own
};

struct Mode {
  const char* what;
  bool kill;        // else an error
  bool persistent;  // from the k-th call on, not only at it
};

// A disk full, an I/O error and a permission refused take one path through
// the tool; only their words differ. Each call gets one of them in turn (and
// InjectedCause checks the words of every cause).
struct Cause {
  const char* name;  // as strace names it
  const char* words;
};
const Cause Causes[] = {{"ENOSPC", "No space left on device"},
                        {"EIO", "Input/output error"},
                        {"EACCES", "Permission denied"}};

// What Korvel.res.bak and Korvel.res.orig hold before each run: archives of
// their own, so that every name shows whether it changed.
Bytes PreviousBackup() { return FixtureArchive{{Map(90, "Before the edit"), Map(91, "Backup")}}.Encode(); }
Bytes OriginalBackup() { return FixtureArchive{{Map(80, "As shipped")}}.Encode(); }

FixtureArchive Five(std::size_t tail) {
  FixtureArchive archive;
  for (int i = 1; i <= 5; ++i) archive.records.push_back(Map(10 + i, "Map" + std::to_string(i) + "abc"));
  archive.after = fixture::RoomThenData(128, tail, std::byte{0x6D});
  return archive;
}

int CountOf(const std::filesystem::path& archive) {
  auto table = std::make_unique<MapTable>();
  try {
    LoadMapTable(*table, archive);
  } catch (const FileError&) {
    return -1;
  }
  return table->count;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The line of strace's log for the call it tampered with, if it did.
std::string InjectedCall(const std::string& log) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find("(INJECTED)") != std::string::npos || line.find("+++ killed by SIGKILL") != std::string::npos)
      return line;
  return std::string();
}

// How many calls of syscall strace's log shows (each begins a line after
// the process number; a call interrupted by another is resumed on a line
// of its own, which does not count).
int CallsIn(const std::string& log, const std::string& syscall) {
  const std::regex call("^\\d+ +" + syscall + "\\(");
  std::istringstream lines(log);
  int calls = 0;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, call)) ++calls;
  return calls;
}

// A whole listing for Five(): a map renamed, one renumbered, one added.
std::string ListingFile() {
  static TempDir folder;
  const std::string listing = R"([
    {"line": 2, "recordId": 12, "name": "A much longer name"},
    {"line": 4, "recordId": 14, "musicId": 44},
    {"name": "Added by apply", "musicId": 3}
  ])";
  WriteFile(folder / "maps.json", Bytes(reinterpret_cast<const std::byte*>(listing.data()),
                                        reinterpret_cast<const std::byte*>(listing.data()) + listing.size()));
  return (folder / "maps.json").string();
}

const Edit Edits[] = {
    {"append", "append", {"add", "注入测试", "--music", "5"}, Five(0)},
    {"modify", "modify", {"modify", "2", "--name", "Much longer name", "--music", "9", "--hidden"}, Five(300)},
    {"undo", "undo", {"undo"}, Five(100)},
    {"undoToOriginal", "undo to the original", {"undo", "--original"}, Five(100)},
    {"apply", "apply", {"apply", ListingFile()}, Five(200)},
    {"firstEdit", "the first edit (no backups yet)", {"add", "FirstEdit"}, Five(0), false},
    {"appendToA3MiBArchive", "append to a 3 MiB archive", {"add", "BigOne"}, Five(3 << 20)},
};

const char* const Syscalls[] = {"openat",   "write",      "fsync",      "renameat",   "renameat2",
                                "pread64",  "flock",      "close",      "unlinkat",   "linkat",
                                "fchmod",   "fchown",     "newfstatat", "getdents64", "faccessat2",
                                "flistxattr", "readlink"};

// The archive and its backups as each run starts.
void SetUpFiles(const TempDir& dir, const Edit& edit, const Bytes& oldBytes) {
  WriteFile(dir / "Korvel.res", oldBytes);
  std::filesystem::remove(dir / "Korvel.res.bak");
  std::filesystem::remove(dir / "Korvel.res.orig");
  if (!edit.withBackups) return;
  WriteFile(dir / "Korvel.res.bak", PreviousBackup());
  WriteFile(dir / "Korvel.res.orig", OriginalBackup());
}

// Where a note says the archive as it was waits for the next edit.
std::optional<std::filesystem::path> KeptAs(const std::string& err) {
  static const std::regex kept(R"(the archive as it was is kept as (.*) until the next edit)");
  std::smatch match;
  if (!std::regex_search(err, match, kept)) return std::nullopt;
  return std::filesystem::path(match[1].str());
}

// The archive loads as the old one or the new one, whichever it holds.
::testing::AssertionResult Loads(const TempDir& dir, const Bytes& oldBytes, const Bytes& newBytes, int oldCount,
                                 int newCount) {
  const Bytes now = ReadFile(dir / "Korvel.res");
  const int count = CountOf(dir / "Korvel.res");
  if ((now == oldBytes && count == oldCount) || (now == newBytes && count == newCount))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the archive is neither old nor new";
}

// strace's arguments that trace syscall (and, when given, tamper with it as
// inject says), logging to log, then quelvo-cli's.
std::vector<std::string> Traced(const std::filesystem::path& log, const char* syscall, const std::string& inject,
                                const std::vector<std::string>& arguments) {
  std::vector<std::string> traced{"-f", "-y", "-o", log.string(), "-e", std::string("trace=") + syscall};
  if (!inject.empty()) traced.insert(traced.end(), {"-e", "inject=" + std::string(syscall) + ":" + inject});
  traced.push_back(Cli);
  traced.insert(traced.end(), arguments.begin(), arguments.end());
  return traced;
}

class Injection : public ::testing::TestWithParam<std::tuple<const Edit*, const char*>> {};

TEST_P(Injection, LeavesTheArchiveAndBothBackupsWhole) {
  const auto [edit, syscall] = GetParam();
  TempDir dir;
  const auto archive = dir / "Korvel.res";
  const Bytes oldBytes = edit->archive.Encode();
  SetUpFiles(dir, *edit, oldBytes);
  std::vector<std::string> arguments{"--archive", archive.string()};
  arguments.insert(arguments.end(), edit->arguments.begin(), edit->arguments.end());
  ASSERT_EQ(RunProcess(Cli, arguments).status, 0);
  const Bytes newBytes = ReadFile(archive);
  const int oldCount = static_cast<int>(edit->archive.records.size());
  const int newCount = CountOf(archive);

  const Mode modes[] = {{"kill", true, false}, {"error once", false, false}, {"error from then on", false, true}};
  // How many such calls the command makes: the k-th call of a run that
  // fails or is killed there is made only when a run without faults makes
  // at least k.
  const auto log = dir / "strace.log";
  SetUpFiles(dir, *edit, oldBytes);
  const ProcessResult clean = RunProcess("/usr/bin/strace", Traced(log, syscall, "", arguments));
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_TRUE(SameBytes(ReadFile(archive), newBytes));
  const int calls = CallsIn(ReadText(log), syscall);
  std::filesystem::remove(log);
  // Calls every command makes: a sweep that finds none of them tests nothing.
  for (const char* always : {"openat", "write", "fsync", "close", "flock"}) {
    if (std::string_view(syscall) == always) {
      EXPECT_GT(calls, 0);
    }
  }
  int injections = 0;
  for (const Mode& mode : modes) {
    for (int k = 1; k <= calls; ++k) {
      const Cause& cause = Causes[k % std::size(Causes)];
      SCOPED_TRACE(std::string(edit->what) + ", " + syscall + " #" + std::to_string(k) + ", " +
                   (mode.kill ? std::string(mode.what) : std::string(cause.name) + " " + mode.what));
      SetUpFiles(dir, *edit, oldBytes);
      const Generations before = Generations::Of(archive);
      const std::string action = mode.kill ? std::string("signal=KILL") : std::string("error=") + cause.name;
      const std::string inject = action + ":when=" + std::to_string(k) + (mode.persistent ? "+" : "");
      const ProcessResult run = RunProcess("/usr/bin/strace", Traced(log, syscall, inject, arguments));
      const std::string injected = InjectedCall(ReadText(log));
      std::filesystem::remove(log);
      // Each run makes the calls the counted one made.
      if (injected.empty()) {
        ADD_FAILURE() << "nothing injected; the run ended with " << run.status << ": " << run.err;
        continue;
      }
      ++injections;
      // The archive and both backups as one: a command that failed left
      // each as it was, one that succeeded moved each on.
      ::testing::AssertionResult whole = Loads(dir, oldBytes, newBytes, oldCount, newCount);
      const std::optional<std::filesystem::path> keptAs = KeptAs(run.err);
      if (whole && !mode.kill)
        whole = run.status == 0 ? MovedOn(before, Generations::Of(archive), newBytes, keptAs,
                                          run.err.find(".orig is not made yet") != std::string::npos)
                                : AsBefore(before, Generations::Of(archive));
      for (const std::string& name : dir.Names())
        if (name.starts_with(".Korvel.res.quelvo-") && !mode.kill && !(keptAs && keptAs->filename() == name))
          whole = ::testing::AssertionFailure() << "left behind: " << name;
      // What a killed or unfinished command left, the next command that
      // takes the edit lock completes or removes, before anything else (a
      // dry run of a listing, which changes nothing of its own): then the
      // three are as before or moved on, whole, with nothing beside them.
      if (mode.kill || keptAs) {
        RunProcess(Cli, {"--archive", archive.string(), "apply", ListingFile(), "--dry-run"});
        if (whole) whole = AsBeforeOrMovedOn(before, Generations::Of(archive), newBytes);
        if (whole && dir.Names() != Generations::Of(archive).Names())
          whole = ::testing::AssertionFailure() << "the next command left names behind";
      }
      EXPECT_TRUE(whole) << injected << "\n" << run.err;
      const bool onOurFiles = injected.find(dir.path().string()) != std::string::npos;
      if (!mode.kill && onOurFiles && run.status != 0) {
        EXPECT_EQ(run.status, 2) << injected;
        if (!mode.persistent) {
          EXPECT_NE(run.err.find("Korvel.res"), std::string::npos) << run.err;
          EXPECT_NE(run.err.find(cause.words), std::string::npos) << run.err;
        }
      }
      // A folder that cannot be synced once the archive was replaced makes
      // no failure of the command (a script would repeat it), but a note.
      const bool folderSync = injected.find("fsync(") != std::string::npos &&
                              injected.find("<" + dir.path().string() + ">") != std::string::npos;
      if (folderSync && !mode.kill) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("written, but the folder could not be synced"), std::string::npos) << run.err;
      }
      if (mode.kill) {
        EXPECT_EQ(run.status, 128 + 9);
      }
      // And the edit after that works and leaves nothing else beside it.
      if (mode.kill || keptAs) {
        const std::vector<std::string> next{"--archive", archive.string(), "modify", "1", "--music", "77"};
        EXPECT_EQ(RunProcess(Cli, next).status, 0) << injected;
        EXPECT_EQ(dir.Names(), ArchiveAndBackups()) << injected;
      }
    }
  }
  std::cout << edit->what << ", " << syscall << ": " << calls << " calls, " << injections << " injections\n";
}

INSTANTIATE_TEST_SUITE_P(EveryCallOfEveryCommand, Injection,
                         ::testing::Combine(::testing::ValuesIn([] {
                                              std::vector<const Edit*> edits;
                                              for (const Edit& edit : Edits) edits.push_back(&edit);
                                              return edits;
                                            }()),
                                            ::testing::ValuesIn(Syscalls)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)->id) + "_" + std::get<1>(info.param);
                         });

// Every cause of a failed file call that a person can meet reaches them in
// its own words, in each language, naming the archive.
TEST(InjectedCause, EachReachesTheUserInItsOwnWords) {
  TempDir dir;
  const Edit& edit = Edits[0];
  const Bytes oldBytes = edit.archive.Encode();
  for (const auto& [name, error] : FileErrorsAPersonMeets()) {
    for (const SpokenLanguage& language : LanguagesToSpeak()) {
      SCOPED_TRACE(name + (language.chinese ? " in Chinese" : " in English"));
      SetUpFiles(dir, edit, oldBytes);
      const Generations before = Generations::Of(dir / "Korvel.res");
      // The first write is the new archive's.
      std::vector<std::string> arguments{"--archive", (dir / "Korvel.res").string()};
      arguments.insert(arguments.end(), edit.arguments.begin(), edit.arguments.end());
      const auto log = dir / "strace.log";
      const ProcessResult run = RunProcess(
          "/usr/bin/strace", Traced(log, "write", "error=" + name + ":when=1", arguments), language.environment);
      std::filesystem::remove(log);
      EXPECT_EQ(run.status, 2) << run.err;
      EXPECT_NE(run.err.find("Korvel.res"), std::string::npos) << run.err;
      const Language words = language.chinese ? Language::Chinese : Language::English;
      EXPECT_NE(run.err.find(CauseWords(FileProblem::OfSystem(error), words)), std::string::npos) << run.err;
      EXPECT_TRUE(AsBefore(before, Generations::Of(dir / "Korvel.res")));
    }
  }
}

}  // namespace injection_test
}  // namespace quelvo::test
