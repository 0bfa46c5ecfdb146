// Kills quelvo-cli at, or makes fail, every file system call that an append
// and a modify make, one call at a time, through strace's fault injection;
// after each run the archive must be byte for byte the old file or the new
// one, and load.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "engine/map_table.h"
#include "tests/fixture/archive_builder.h"
#include "tests/fixture/cli_under_test.h"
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
  bool withOriginal = false;  // start with a Korvel.res.orig as well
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
  if (LoadMapTable(*table, archive) != LoadOutcome::Loaded) return -1;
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
    WriteFile(dir / "Korvel.res.bak", PreviousBackup());
    std::filesystem::remove(dir / "Korvel.res.orig");
    if (edit.withOriginal) WriteFile(dir / "Korvel.res.orig", OriginalBackup());
  }

  // Every name beside the archive either as it was or as the edit makes it:
  // the archive old or new (and loading as such), Korvel.res.bak the old
  // backup or the old archive, Korvel.res.orig as it was or, where there was
  // none, the old archive; no other name but temporary ones.
  static ::testing::AssertionResult Whole(const TempDir& dir, const Edit& edit, const Bytes& oldBytes,
                                          const Bytes& newBytes, int oldCount, int newCount) {
    const Bytes now = ReadFile(dir / "Korvel.res");
    const int count = CountOf(dir / "Korvel.res");
    if (!((now == oldBytes && count == oldCount) || (now == newBytes && count == newCount)))
      return ::testing::AssertionFailure() << "the archive is neither old nor new";
    const Bytes previous = ReadFile(dir / "Korvel.res.bak");
    if (previous != PreviousBackup() && previous != oldBytes)
      return ::testing::AssertionFailure() << "Korvel.res.bak is neither the old backup nor the old archive";
    const bool original = std::filesystem::exists(dir / "Korvel.res.orig");
    if (edit.withOriginal ? !original || ReadFile(dir / "Korvel.res.orig") != OriginalBackup()
                          : original && ReadFile(dir / "Korvel.res.orig") != oldBytes)
      return ::testing::AssertionFailure() << "Korvel.res.orig changed";
    for (const std::string& name : dir.Names())
      if (name != "Korvel.res" && name != "Korvel.res.bak" && name != "Korvel.res.orig" &&
          !name.starts_with(".Korvel.res.quelvo-") && name != "strace.log")
        return ::testing::AssertionFailure() << "a stray file: " << name;
    return ::testing::AssertionSuccess();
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
    for (const Mode& mode : modes) {
      for (int k = 1;; ++k) {
        SCOPED_TRACE(std::string(edit.what) + ", " + syscall + " #" + std::to_string(k) + ", " + mode.what);
        SetUp(dir, edit, oldBytes);
        const auto log = dir / "strace.log";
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
          // The edit made fewer such calls than k: it ran to its end.
          EXPECT_EQ(run.status, 0) << run.err;
          EXPECT_TRUE(SameBytes(ReadFile(archive), newBytes));
          break;
        }
        ++tally.injections;
        const Bytes now = ReadFile(archive);
        if (SanitizerStopped(strace, run)) ++sanitizerRuns;
        const auto whole = Whole(dir, edit, oldBytes, newBytes, oldCount, newCount);
        if (!whole) ++tally.corrupted;
        EXPECT_TRUE(whole) << injected;
        if (run.status == 0 && !killed) {
          // A call whose failure the edit may pass over (tidying, a close
          // after the data is safe): the edit must then have completed.
          EXPECT_TRUE(SameBytes(now, newBytes)) << injected;
        }
        const bool onOurFiles = injected.find(dir.path().string()) != std::string::npos;
        if (mode.action.starts_with("error") && onOurFiles && run.status != 0 && !killed) {
          EXPECT_EQ(run.status, 2) << injected;
          if (!mode.persistent) {
            EXPECT_NE(run.err.find("Korvel.res"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(mode.cause), std::string::npos) << run.err;
          }
        }
        if (killed) {
          if (mode.action.starts_with("signal")) {
            EXPECT_EQ(run.status, 128 + 9);
          }
          // The next edit clears what the killed one left; the leftover was
          // never taken for the archive (the count above is old or new).
          std::vector<std::string> next{"--archive", archive.string(), "modify", "1", "--music", "77"};
          EXPECT_EQ(RunProcess(Cli, next).status, 0);
          EXPECT_EQ(dir.Names(), ArchiveAndBackups()) << injected;
        }
        for (const std::string& name : dir.Names())
          EXPECT_FALSE(name.starts_with(".Korvel.res.quelvo-") && !killed) << "left behind: " << name << ", " << injected;
      }
    }
  }
};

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
    {"append", {"add", "注入测试", "--music", "5"}, Five(0)},
    {"modify", {"modify", "2", "--name", "Much longer name", "--music", "9", "--hidden"}, Five(300)},
    {"undo", {"undo"}, Five(100)},
    {"undo to the original", {"undo", "--original"}, Five(100), true},
#ifndef QUELVO_SANITIZER_BUILD
    // Under the sanitizers every run costs several times as much; the edits
    // above take every path of the file layer already, and the in-process
    // fault tests fail every call of them there too.
    {"apply", {"apply", ListingFile()}, Five(200)},
    {"append to a 3 MiB archive", {"add", "BigOne"}, Five(3 << 20)},
#endif
};

const char* const Syscalls[] = {"openat",   "write",      "fsync",      "renameat",   "renameat2",
                                "pread64",  "flock",      "close",      "unlinkat",   "linkat",
                                "fchmod",   "fchown",     "newfstatat", "getdents64", "faccessat2",
                                "flistxattr", "readlink"};

TEST_F(Injection, EveryCallOfEveryEditLeavesTheOldOrTheNewArchive) {
  for (const Edit& edit : Edits)
    for (const char* syscall : Syscalls) RunAll(edit, syscall);
  EXPECT_EQ(tally.corrupted, 0);
  EXPECT_GE(tally.injections, 1000);
}

}  // namespace
}  // namespace quelvo::test
