// Two quelvo-cli edits of one archive, the first held by strace at one of its
// renames or links (paused, as a busy or suspended system pauses a process;
// then failed, or killed there), the second started inside the pause. Every
// edit reported as done must be in the archive, Korvel.res.bak must be the
// archive as it was right before the last edit done, and undo must give
// exactly that. One test per call, so that ctest spreads them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "engine/file_layer.h"
#include "tests/fixture/archive_builder.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/run_process.h"
#include "tests/fixture/same_bytes.h"
#include "tests/fixture/temp_dir.h"

namespace quelvo::test {
namespace paused_editor_test {

using namespace fixture;
namespace fs = std::filesystem;

const std::string Cli = fixture::CliUnderTest();

enum class Then { GoesOn, Fails, IsKilled };

struct PausedCall {
  const char* syscall;
  int nth;         // of that system call in the first edit
  Then then;
  bool firstEdit;  // the archive has no backups yet
};

std::string NameOf(const PausedCall& call) {
  const char* then = call.then == Then::GoesOn ? "GoesOn" : call.then == Then::Fails ? "Fails" : "IsKilled";
  return std::string(call.syscall) + "_" + std::to_string(call.nth) + then + (call.firstEdit ? "OnTheFirstEdit" : "");
}

ProcessResult Add(const fs::path& archive, const std::string& name) {
  return RunProcess(Cli, {"--archive", archive.string(), "add", name});
}

// The archive's bytes after an add of name to bytes, made on a copy.
Bytes Added(const Bytes& bytes, const std::string& name) {
  TempDir copy;
  WriteFile(copy / "Korvel.res", bytes);
  EXPECT_EQ(Add(copy / "Korvel.res", name).status, 0);
  return ReadFile(copy / "Korvel.res");
}

// Waits until the first edit is inside its paused call: strace has written
// the call's start (its nth line for that call) and not yet its end.
bool InsidePause(const fs::path& trace, const PausedCall& call, std::future<ProcessResult>& first) {
  const std::string opening = std::string(call.syscall) + "(";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (first.wait_for(std::chrono::milliseconds(5)) == std::future_status::ready) return false;
    if (!fs::exists(trace)) continue;
    const Bytes bytes = ReadFile(trace);
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int calls = 0;
    for (std::size_t at = text.find(opening); at != std::string::npos; at = text.find(opening, at + 1)) ++calls;
    if (calls == call.nth && !text.empty() && text.back() != '\n') return true;
  }
  return false;
}

class PausedEditor : public ::testing::TestWithParam<PausedCall> {};

TEST_P(PausedEditor, EveryEditReportedDoneIsKept) {
  const PausedCall call = GetParam();
  if (RunProcess("/usr/bin/strace", {"-V"}).status != 0) GTEST_SKIP() << "no strace here";
  TempDir dir;
  const fs::path archive = dir / "Korvel.res";
  const Bytes shipped = FixtureArchive{{Map(1, "Alpha"), Map(2, "Bravo"), Map(3, "Charlie")}}.Encode();
  WriteFile(archive, shipped);
  if (!call.firstEdit) ASSERT_EQ(Add(archive, "Earlier").status, 0);
  const Bytes before = ReadFile(archive);

  // The pause is shorter than a second editor waits for the lock.
  std::string inject = std::string(call.syscall) + ":delay_enter=1s:when=" + std::to_string(call.nth);
  if (call.then == Then::Fails) inject += ":error=EIO";
  if (call.then == Then::IsKilled) inject += ":signal=KILL";
  const fs::path trace = dir.path().parent_path() / (dir.path().filename().string() + ".trace");
  std::future<ProcessResult> first = std::async(std::launch::async, [&] {
    return RunProcess("/usr/bin/strace", {"-qq", "-o", trace.string(), "-e", std::string("trace=") + call.syscall,
                                          "-e", "inject=" + inject, Cli, "--archive", archive.string(), "add",
                                          "FirstEditor"});
  });
  const bool paused = InsidePause(trace, call, first);
  std::optional<ProcessResult> second;
  if (paused) second = Add(archive, "SecondEditor");
  const ProcessResult firstRun = first.get();
  fs::remove(trace);
  if (!paused) GTEST_SKIP() << "the edit makes fewer " << call.syscall << " calls: " << firstRun.err;

  const bool firstDone = firstRun.status == 0, secondDone = second->status == 0;
  SCOPED_TRACE("first: exit " + std::to_string(firstRun.status) + " " + firstRun.err + "second: exit " +
               std::to_string(second->status) + " " + second->err);
  EXPECT_TRUE(secondDone) << "the second waits for the first rather than being refused";
  const Bytes now = ReadFile(archive);
  const Bytes previous = ReadFile(BackupPath(archive, Backup::Previous));
  const Bytes afterFirst = Added(before, "FirstEditor");
  if (secondDone) {
    // The second went last: it holds the archive Korvel.res.bak keeps.
    EXPECT_TRUE(SameBytes(now, Added(previous, "SecondEditor")));
    if (firstDone) EXPECT_TRUE(SameBytes(previous, afterFirst)) << "Korvel.res.bak: the archive after the first";
    else EXPECT_TRUE(SameBytes(previous, before) || SameBytes(previous, afterFirst));
  } else if (firstDone) {
    EXPECT_TRUE(SameBytes(now, afterFirst));
    EXPECT_TRUE(SameBytes(previous, before));
  }
  EXPECT_TRUE(SameBytes(ReadFile(BackupPath(archive, Backup::Original)), shipped));
  if (secondDone) EXPECT_EQ(dir.Names(), fixture::ArchiveAndBackups()) << "the second cleared up after the first";

  ProcessResult undone = RunProcess(Cli, {"--archive", archive.string(), "undo"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_TRUE(SameBytes(ReadFile(archive), previous)) << "undo gives Korvel.res.bak exactly";
}

std::vector<PausedCall> EveryPause() {
  std::vector<PausedCall> calls;
  for (Then then : {Then::GoesOn, Then::Fails, Then::IsKilled}) {
    for (bool firstEdit : {false, true}) {
      // A second name for Korvel.res.bak, the swap, the move to
      // Korvel.res.bak; on the first edit, Korvel.res.orig put in place.
      calls.push_back({"linkat", 1, then, firstEdit});
      calls.push_back({"renameat", 1, then, firstEdit});
      calls.push_back({"renameat", 2, then, firstEdit});
      if (firstEdit) calls.push_back({"renameat2", 1, then, firstEdit});
    }
  }
  return calls;
}

INSTANTIATE_TEST_SUITE_P(AtEachRenameOrLink, PausedEditor, ::testing::ValuesIn(EveryPause()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace paused_editor_test
}  // namespace quelvo::test
