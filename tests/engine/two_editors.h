#pragma once

// Two editors of one archive in one process: the first paused (and then
// failed, or let go on) at one of its moves or links, the second started
// inside the pause. Each system's test supplies the call table that pauses
// (PausingCalls, installed by Scope); the judging is the same everywhere.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/edits_under_test.h"
#include "tests/fixture/generations.h"

namespace quelvo::test {

// The moment and the way the first editor is paused: at its pauseAt-th move
// or link, for a while shorter than a second editor waits for the lock;
// then the call fails (failing) or is made.
struct Pause {
  int pauseAt = 1;
  bool failing = false;
};

// What the pausing call table shares with the test: set once the first
// editor is inside its pause.
struct PauseSignal {
  std::promise<void> reached;
  bool signalled = false;
  void Reached() {
    if (!std::exchange(signalled, true)) reached.set_value();
  }
};

inline constexpr auto PauseLength = std::chrono::milliseconds(300);

// Counts the first editor's moves and links, and pauses it at the chosen
// one; each system's call table asks it at every move and link.
class PauseAtOneCall {
 public:
  PauseAtOneCall(Pause pause, PauseSignal& signal) : pause_(pause), signal_(signal) {}
  void Pausing(std::thread::id thread) { pausing_ = thread; }
  bool paused() const { return paused_; }
  // Whether the call is to fail, after the pause.
  bool Held() {
    if (std::this_thread::get_id() != pausing_.load() || ++calls_ != pause_.pauseAt) return false;
    paused_ = true;
    signal_.Reached();
    std::this_thread::sleep_for(PauseLength);
    return pause_.failing;
  }

 private:
  Pause pause_;
  PauseSignal& signal_;
  std::atomic<std::thread::id> pausing_{};
  int calls_ = 0;
  bool paused_ = false;
};

// The edits of the two editors: each appends a map of its own name, so that
// both can be found in the archive.
inline bool Append(const std::filesystem::path& path, const std::u16string& name) {
  auto table = FreshTable();
  try {
    LoadMapTable(*table, path);
    return std::holds_alternative<EditWritten>(AppendMap(*table, path, name, u"7", true));
  } catch (const FileError&) {
    return false;
  }
}

// The archive's bytes after the named appends, made one after the other on
// a copy, with no fault and no other editor.
inline Bytes AfterAppends(const Bytes& start, std::initializer_list<std::u16string> names) {
  ArchiveOnDisk copy(start);
  for (const std::u16string& name : names) EXPECT_TRUE(Append(copy.path, name));
  return copy.Read();
}

// Runs the scenario for one pause; false when the first editor never came to
// a call to pause at (every one has been tried). firstEdit: the archive has
// no backups yet.
template <typename Scope, typename PausingCalls>
bool ExpectTwoEditorsToKeepEveryDoneEdit(Pause pause, bool firstEdit) {
  FaultRun run(Maps(3), !firstEdit);
  const fixture::Generations before = run.Now();
  const Bytes afterFirst = AfterAppends(before.archive.bytes, {u"FirstEditor"});
  const Bytes afterBoth = AfterAppends(afterFirst, {u"SecondEditor"});
  const Bytes secondAlone = AfterAppends(before.archive.bytes, {u"SecondEditor"});

  PauseSignal signal;
  std::future<void> reached = signal.reached.get_future();
  PausingCalls calls(pause, signal);
  bool firstDone = false, secondDone = false;
  {
    Scope scope(calls);
    std::thread first([&] {
      calls.Pausing(std::this_thread::get_id());
      firstDone = Append(run.path, u"FirstEditor");
      signal.Reached();  // no call to pause at: the test ends there
    });
    reached.wait();
    if (calls.paused()) secondDone = Append(run.path, u"SecondEditor");
    first.join();
    if (!calls.paused()) return false;
  }
  SCOPED_TRACE(std::string(firstDone ? "first done" : "first failed") + ", " +
               (secondDone ? "second done" : "second refused"));
  // The second editor waits for the first rather than being refused: the
  // pause is shorter than its wait.
  EXPECT_TRUE(secondDone);
  const fixture::Generations now = run.Now();
  if (firstDone && secondDone) {
    // As the second editor found it: the first edit done. (A first edit
    // makes Korvel.res.orig, judged below.)
    const fixture::Generations found{{true, afterFirst, {}}, {}, firstEdit ? now.original : before.original};
    EXPECT_TRUE(fixture::MovedOn(found, now, afterBoth))
        << "the archive holds both edits, Korvel.res.bak the archive after the first";
  } else if (secondDone) {
    EXPECT_TRUE(fixture::MovedOn(before, now, secondAlone));
  } else if (firstDone) {
    EXPECT_TRUE(fixture::MovedOn(before, now, afterFirst));
  } else {
    EXPECT_TRUE(fixture::AsBefore(before, now));
  }
  if (firstEdit && (firstDone || secondDone)) {
    EXPECT_TRUE(SameBytes(now.original.bytes, before.archive.bytes)) << "Korvel.res.orig is the archive as shipped";
  }
  EXPECT_EQ(run.loaded.disk.dir.Names(), now.Names()) << "nothing else is left beside the archive";
  // Undo gives exactly the archive as it was before the last edit done.
  if (firstDone || secondDone) {
    EXPECT_TRUE(std::holds_alternative<ArchiveRestored>(RestoreArchive(run.path, Backup::Previous)));
    EXPECT_TRUE(SameBytes(run.loaded.disk.Read(), now.previous.bytes));
  }
  return true;
}

// Every move and link of an edit in turn, paused, then failed or not, with
// and without backups to begin with.
template <typename Scope, typename PausingCalls>
void ExpectTwoEditorsToKeepEveryDoneEditAtEveryPause(bool failing) {
  for (bool firstEdit : {true, false}) {
    SCOPED_TRACE(firstEdit ? "the first edit" : "with backups");
    int tried = 0;
    for (int at = 1; at < 20; ++at) {
      SCOPED_TRACE("paused at move or link " + std::to_string(at) + (failing ? ", which then fails" : ""));
      if (!ExpectTwoEditorsToKeepEveryDoneEdit<Scope, PausingCalls>({at, failing}, firstEdit)) break;
      ++tried;
    }
    // A link or copy for Korvel.res.bak, the swap, the move to Korvel.res.bak.
    EXPECT_GE(tried, 3);
  }
}

}  // namespace quelvo::test
