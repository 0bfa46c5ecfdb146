// What killed or failed edits leave beside the archive: each name is found,
// with what the next edit does with it, and the next edit does just that.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "engine/file_layer.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"

namespace quelvo::test {
namespace leftovers_test {

using Kind = LeftoverName::Kind;
using NextEdit = LeftoverName::NextEdit;
using Why = LeftoverName::Why;

// Its single map gives it other bytes than the Maps(3) archive each case loads, so comparing
// contents tells which of the two became Korvel.res.orig.
const Bytes Shipped = FixtureArchive{{Map(80, "As shipped")}}.Encode();

struct Case {
  const char* what;
  // Runs once the archive is on disk and before the next edit; it gets the archive's own bytes so
  // that a case can leave an exact copy of them.
  std::function<void(const std::filesystem::path& folder, const Bytes& archive)> leave;
  // Listed in name order, because the test sorts what it finds but compares this list as it
  // stands.
  std::vector<LeftoverName> found;
  std::vector<std::string> namesAfter;  // beside the archive once the next edit is done
  bool originalIsShipped = false;       // the next edit made Korvel.res.orig of the leftover
};

// Must stay above Cases: objects in one source file are initialized from top to bottom, and Cases
// copies this list while it is being built.
const std::vector<std::string> ArchiveAndBackups = fixture::ArchiveAndBackups();

const Case Cases[] = {
    {"a new file half written",
     [](const auto& folder, const Bytes&) { fixture::WriteFile(folder / ".Korvel.res.quelvo-99999-1", Bytes(10)); },
     {{".Korvel.res.quelvo-99999-1", Kind::UnfinishedFile, NextEdit::Removes}},
     ArchiveAndBackups},
    {"the archive as it was, before the swap",
     [](const auto& folder, const Bytes& archive) {
       // The same bytes as the archive mean that the swap never took place, so there is nothing to
       // complete and the leftover is just removed. The next case differs only in content: it
       // leaves Shipped, and the edit makes that Korvel.res.orig.
       fixture::WriteFile(folder / ".Korvel.res.quelvo-99999-2.previous", archive);
     },
     {{".Korvel.res.quelvo-99999-2.previous", Kind::PreviousArchive, NextEdit::Removes}},
     ArchiveAndBackups},
    {"the archive as it was, after the swap",
     [](const auto& folder, const Bytes&) { fixture::WriteFile(folder / ".Korvel.res.quelvo-99999-3.previous", Shipped); },
     {{".Korvel.res.quelvo-99999-3.previous", Kind::PreviousArchive, NextEdit::Completes}},
     ArchiveAndBackups,
     true},
    {"two archives as they were, made by hand",
     [](const auto& folder, const Bytes&) {
       // Both files differ from the archive, and nothing tells which one it replaced, so neither
       // is used: Korvel.res.orig is then expected to hold the archive as loaded, and both files
       // stay.
       fixture::WriteFile(folder / ".Korvel.res.quelvo-99999-4.previous", Shipped);
       fixture::WriteFile(folder / ".Korvel.res.quelvo-99999-5.previous", Bytes(70000, std::byte{1}));
     },
     {{".Korvel.res.quelvo-99999-4.previous", Kind::PreviousArchive, NextEdit::LeavesAlone, Why::OneOfSeveral},
      {".Korvel.res.quelvo-99999-5.previous", Kind::PreviousArchive, NextEdit::LeavesAlone, Why::OneOfSeveral}},
     {".Korvel.res.quelvo-99999-4.previous", ".Korvel.res.quelvo-99999-5.previous", "Korvel.res", "Korvel.res.bak",
      "Korvel.res.orig"}},
    {"a folder under a temporary name",
     [](const auto& folder, const Bytes&) { std::filesystem::create_directory(folder / ".Korvel.res.quelvo-99999-6"); },
     {{".Korvel.res.quelvo-99999-6", Kind::UnfinishedFile, NextEdit::LeavesAlone, Why::NotOurs}},
     {".Korvel.res.quelvo-99999-6", "Korvel.res", "Korvel.res.bak", "Korvel.res.orig"}},
    {"the lock of a killed editor",
     [](const auto& folder, const Bytes&) { fixture::WriteFile(folder / ".Korvel.res.quelvo.lock", {}); },
     {{".Korvel.res.quelvo.lock", Kind::EditLock, NextEdit::Removes}},
     ArchiveAndBackups},
};

// Takes its list by value and so orders a copy. The name is enough as a key, since two entries of
// one folder can't share it.
std::vector<LeftoverName> Sorted(std::vector<LeftoverName> names) {
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return names;
}

TEST(Leftovers, EachIsFoundWithWhatTheNextEditDoesAndTheNextEditDoesIt) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.what);
    // Made anew for each case, so that neither a leftover nor a backup from one case can change
    // what the next one finds.
    LoadedArchive loaded(Maps(3));
    c.leave(loaded.disk.dir.path(), loaded.before);
    // Taken after the leftover is placed, so the comparison below also notices if the search
    // itself removes it.
    const auto namesBefore = loaded.disk.dir.Names();
    EXPECT_EQ(Sorted(FindLeftovers(loaded.disk.path)), c.found);
    EXPECT_EQ(loaded.disk.dir.Names(), namesBefore) << "finding changes nothing";
    // An assertion rather than an expectation, because the checks below read the backups this edit
    // makes.
    ASSERT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Added", u"1", true)));
    EXPECT_EQ(loaded.disk.dir.Names(), c.namesAfter);
    const Bytes original = fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original));
    EXPECT_TRUE(SameBytes(original, c.originalIsShipped ? Shipped : loaded.before));
    const auto left = FindLeftovers(loaded.disk.path);
    // An empty list passes too. Where something stays, as with the folder or the two archives, a
    // further edit must be said to leave it alone.
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](const auto& l) { return l.next == NextEdit::LeavesAlone; }));
  }
}

TEST(Leftovers, NothingIsFoundBesideAnArchiveNeverEdited) {
  LoadedArchive loaded(Maps(3));
  EXPECT_TRUE(FindLeftovers(loaded.disk.path).empty());
  // A missing archive is an error and not an empty result, so a mistyped path can't pass for a
  // clean folder.
  EXPECT_THROW(FindLeftovers(loaded.disk.dir / "missing.res"), FileError);
}

// While an edit runs, what it has under the temporary names is its own: the
// lock is found held, and the next edit is said to leave all of it alone.
TEST(Leftovers, WhileAnEditRunsItsLockIsFoundHeld) {
  LoadedArchive loaded(Maps(3));
  FileProblem problem;
  // The edit has to stay alive until the search is done, since its lock goes when it is destroyed.
  auto running = FileEdit::Begin(loaded.disk.path, problem);
  ASSERT_TRUE(running.has_value());
  const auto found = FindLeftovers(loaded.disk.path);
  // An edit that has only begun has its lock there and no new file yet. The assertion also guards
  // the indexing below against an empty list.
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].kind, Kind::EditLock);
  EXPECT_EQ(found[0].why, Why::Held);
}

}  // namespace leftovers_test
}  // namespace quelvo::test
