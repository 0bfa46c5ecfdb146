// Kills quelvo-cli at, or makes fail, every file system call that its edits
// and undos make, one call at a time, through strace's fault injection.
// After each run the archive and both backups are judged together: a
// command that failed left each as it was, bytes and file; one that
// succeeded moved each on; after a kill, the next command that takes the
// edit lock leaves one or the other, whole.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <regex>
#include <sstream>

#include "engine/file_error.h"
#include "engine/map_table.h"
#include "tests/fixture/archive_builder.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/run_process.h"
#include "tests/fixture/same_bytes.h"
#include "tests/fixture/temp_dir.h"

namespace quelvo::test {
namespace {

using namespace fixture;

const std::string Cli = fixture::CliUnderTest();

struct Edit {
  const char* what;
  std::vector<std::string> arguments;
  FixtureArchive archive;
  bool withBackups = true;  // start with a Korvel.res.bak and a Korvel.res.orig of their own
};

struct Mode {
  const char* what;
  std::string action;  // strace's inject action
  bool persistent;     // from the k-th call on, not only at it
  const char* cause;   // what the error message must say; empty for a kill
};

struct Tally {
  int injections = 0;
  int corrupted = 0;
};

// What Korvel.res.bak and Korvel.res.orig hold before each run: archives of
// their own, so that every name shows whether it changed.
Bytes PreviousBackup() { return FixtureArchive{{Map(90, "Before the edit"), Map(91, "Backup")}}.Encode(); }
Bytes OriginalBackup() { return FixtureArchive{{Map(80, "As shipped")}}.Encode(); }

FixtureArchive Five(std::size_t tail) {
  FixtureArchive archive;
  for (int i = 1; i <= 5; ++i) archive.records.push_back(Map(10 + i, "Map" + std::to_string(i) + "abc"));
  archive.after = Bytes(tail, std::byte{0x6D});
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

// The sanitizer runtime probes memory by writing to a pipe of its own (a
// descriptor above 2); when such a write fails it stops the process at once,
// with status 0, wherever it is: for the archive that is a kill.
bool SanitizerStopped(const std::string& log, const ProcessResult& run) {
  static const std::regex probe(R"(write\((\d+)<pipe:.*\(INJECTED\))");
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, probe) && std::stoi(match[1]) > 2) return true;
  }
  return run.err.find("SanitizerTool: CHECK failed") != std::string::npos;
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

class Injection : public ::testing::Test {
 protected:
  static inline Tally tally;
  static inline int sanitizerRuns = 0;
  static void TearDownTestSuite() {
    std::cout << "injections: " << tally.injections << ", corrupted archives: " << tally.corrupted
              << " (of which the sanitizer runtime stopped " << sanitizerRuns << ")\n";
  }

  // The archive and its backups as each run starts.
  static void SetUp(const TempDir& dir, const Edit& edit, const Bytes& oldBytes) {
    WriteFile(dir / "Korvel.res", oldBytes);
    std::filesystem::remove(dir / "Korvel.res.bak");
    std::filesystem::remove(dir / "Korvel.res.orig");
    if (!edit.withBackups) return;
    WriteFile(dir / "Korvel.res.bak", PreviousBackup());
    WriteFile(dir / "Korvel.res.orig", OriginalBackup());
  }

  // Where a note says the archive as it was waits for the next edit.
  static std::optional<std::filesystem::path> KeptAs(const std::string& err) {
    static const std::regex kept(R"(the archive as it was is kept as (.*) until the next edit)");
    std::smatch match;
    if (!std::regex_search(err, match, kept)) return std::nullopt;
    return std::filesystem::path(match[1].str());
  }

  // The archive loads as the old one or the new one, whichever it holds.
  static ::testing::AssertionResult Loads(const TempDir& dir, const Bytes& oldBytes, const Bytes& newBytes,
                                          int oldCount, int newCount) {
    const Bytes now = ReadFile(dir / "Korvel.res");
    const int count = CountOf(dir / "Korvel.res");
    if ((now == oldBytes && count == oldCount) || (now == newBytes && count == newCount))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the archive is neither old nor new";
  }

  void RunAll(const Edit& edit, const char* syscall) {
    TempDir dir;
    const auto archive = dir / "Korvel.res";
    const Bytes oldBytes = edit.archive.Encode();
    SetUp(dir, edit, oldBytes);
    std::vector<std::string> arguments{"--archive", archive.string()};
    arguments.insert(arguments.end(), edit.arguments.begin(), edit.arguments.end());
    ASSERT_EQ(RunProcess(Cli, arguments).status, 0);
    const Bytes newBytes = ReadFile(archive);
    const int oldCount = static_cast<int>(edit.archive.records.size());
    const int newCount = CountOf(archive);

    const Mode modes[] = {
        {"kill", "signal=KILL", false, ""},
        {"ENOSPC once", "error=ENOSPC", false, "No space left on device"},
        {"EIO once", "error=EIO", false, "Input/output error"},
        {"EACCES once", "error=EACCES", false, "Permission denied"},
        {"ENOSPC from then on", "error=ENOSPC", true, ""},
        {"EIO from then on", "error=EIO", true, ""},
        {"EACCES from then on", "error=EACCES", true, ""},
    };
    // How many such calls the command makes: the k-th call of a run that
    // fails or is killed there is made only when a run without faults
    // makes at least k.
    const auto log = dir / "strace.log";
    SetUp(dir, edit, oldBytes);
    std::vector<std::string> counted{"-f", "-o", log.string(), "-e", std::string("trace=") + syscall, Cli};
    counted.insert(counted.end(), arguments.begin(), arguments.end());
    const ProcessResult clean = RunProcess("/usr/bin/strace", counted, {"ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(SameBytes(ReadFile(archive), newBytes));
    const int calls = CallsIn(ReadText(log), syscall);
    std::filesystem::remove(log);
    for (const Mode& mode : modes) {
      for (int k = 1; k <= calls; ++k) {
        SCOPED_TRACE(std::string(edit.what) + ", " + syscall + " #" + std::to_string(k) + ", " + mode.what);
        SetUp(dir, edit, oldBytes);
        const Generations before = Generations::Of(archive);
        std::vector<std::string> traced{"-f", "-y", "-o", log.string(), "-e", std::string("trace=") + syscall,
                                        "-e", std::string("inject=") + syscall + ":" + mode.action +
                                                  ":when=" + std::to_string(k) + (mode.persistent ? "+" : ""),
                                        Cli};
        traced.insert(traced.end(), arguments.begin(), arguments.end());
        // LeakSanitizer (in the sanitizer build) cannot work under strace's
        // ptrace and would fail every run at its exit.
        const ProcessResult run = RunProcess("/usr/bin/strace", traced, {"ASAN_OPTIONS=detect_leaks=0"});
        const std::string strace = ReadText(log);
        const std::string injected = InjectedCall(strace);
        const bool killed = mode.action.starts_with("signal") || SanitizerStopped(strace, run);
        std::filesystem::remove(log);
        if (injected.empty()) {
          // This run made fewer such calls than the one counted (the
          // sanitizer runtime's own vary): it ran to its end.
          EXPECT_EQ(run.status, 0) << run.err;
          EXPECT_TRUE(SameBytes(ReadFile(archive), newBytes));
          continue;
        }
        ++tally.injections;
        if (SanitizerStopped(strace, run)) ++sanitizerRuns;
        // The archive and both backups as one: a command that failed left
        // each as it was, one that succeeded moved each on.
        ::testing::AssertionResult whole = Loads(dir, oldBytes, newBytes, oldCount, newCount);
        const std::optional<std::filesystem::path> keptAs = KeptAs(run.err);
        if (whole && !killed)
          whole = run.status == 0 ? MovedOn(before, Generations::Of(archive), newBytes, keptAs)
                                  : AsBefore(before, Generations::Of(archive));
        for (const std::string& name : dir.Names())
          if (name.starts_with(".Korvel.res.quelvo-") && !killed && !(keptAs && keptAs->filename() == name))
            whole = ::testing::AssertionFailure() << "left behind: " << name;
        // What a killed or unfinished command left, the next command that
        // takes the edit lock completes or removes, before anything else (a
        // dry run of a listing, which changes nothing of its own): then the
        // three are as before or moved on, whole, with nothing beside them.
        if (killed || keptAs) {
          RunProcess(Cli, {"--archive", archive.string(), "apply", ListingFile(), "--dry-run"});
          if (whole) whole = AsBeforeOrMovedOn(before, Generations::Of(archive), newBytes);
          if (whole && dir.Names() != Generations::Of(archive).Names())
            whole = ::testing::AssertionFailure() << "the next command left names behind";
        }
        if (!whole) ++tally.corrupted;
        EXPECT_TRUE(whole) << injected << "\n" << run.err;
        const bool onOurFiles = injected.find(dir.path().string()) != std::string::npos;
        if (mode.action.starts_with("error") && onOurFiles && run.status != 0 && !killed) {
          EXPECT_EQ(run.status, 2) << injected;
          if (!mode.persistent) {
            EXPECT_NE(run.err.find("Korvel.res"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(mode.cause), std::string::npos) << run.err;
          }
        }
        // A folder that cannot be synced once the archive was replaced makes
        // no failure of the command (a script would repeat it), but a note.
        const bool folderSync = injected.find("fsync(") != std::string::npos &&
                                injected.find("<" + dir.path().string() + ">") != std::string::npos;
        if (folderSync && !killed) {
          EXPECT_EQ(run.status, 0) << run.err;
          EXPECT_NE(run.err.find("written, but the folder could not be synced"), std::string::npos) << run.err;
        }
        if (killed && mode.action.starts_with("signal")) {
          EXPECT_EQ(run.status, 128 + 9);
        }
        // And the edit after that works and leaves nothing else beside it.
        if (killed || keptAs) {
          const std::vector<std::string> next{"--archive", archive.string(), "modify", "1", "--music", "77"};
          EXPECT_EQ(RunProcess(Cli, next).status, 0) << injected;
          EXPECT_EQ(dir.Names(), ArchiveAndBackups()) << injected;
        }
      }
    }
  }
};

const Edit Edits[] = {
    {"append", {"add", "注入测试", "--music", "5"}, Five(0)},
    {"modify", {"modify", "2", "--name", "Much longer name", "--music", "9", "--hidden"}, Five(300)},
    {"undo", {"undo"}, Five(100)},
#ifndef QUELVO_SANITIZER_BUILD
    // Under the sanitizers every run costs several times as much; the edits
    // above take every path of the file layer already (an undo to the
    // original is the same edit from another backup), and the in-process
    // fault tests fail every call of these there too.
    {"undo to the original", {"undo", "--original"}, Five(100)},
    {"apply", {"apply", ListingFile()}, Five(200)},
    {"the first edit (no backups yet)", {"add", "FirstEdit"}, Five(0), false},
    {"append to a 3 MiB archive", {"add", "BigOne"}, Five(3 << 20)},
#endif
};

const char* const Syscalls[] = {"openat",   "write",      "fsync",      "renameat",   "renameat2",
                                "pread64",  "flock",      "close",      "unlinkat",   "linkat",
                                "fchmod",   "fchown",     "newfstatat", "getdents64", "faccessat2",
                                "flistxattr", "readlink"};

TEST_F(Injection, EveryCallOfEveryCommandLeavesTheArchiveAndBothBackupsWhole) {
  for (const Edit& edit : Edits)
    for (const char* syscall : Syscalls) RunAll(edit, syscall);
  EXPECT_EQ(tally.corrupted, 0);
  EXPECT_GE(tally.injections, 1000);
}

}  // namespace
}  // namespace quelvo::test
