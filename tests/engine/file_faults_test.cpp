/*
 * Runs appends and modifications of an archive while system calls fail, another descriptor holds a
 * lock, or links, modes and leftover files are in play, then checks the bytes and names left on
 * disk. The fault test derives from SystemCalls and puts its object in force with
 * ScopedSystemCalls for one block, so loading and checking can stay outside the faults. It first
 * runs each edit without faults to learn how many calls it makes and which one is the rename, then
 * repeats the edit on a new archive for each call number. The other tests set up real files and
 * locks and use the ordinary calls.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "engine/system_calls.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace {

// Counts the calls of the file layer and makes calls fail on demand: call
// number failAt (1-based) and, when persistent, every call after it.
class FaultyCalls : public SystemCalls {
 public:
  int calls = 0;
  // Zero fails nothing, which leaves the object a plain counter.
  int failAt = 0;
  bool persistent = false;
  int error = EIO;
  int renamedAt = 0;  // the call that put the new file in place

  int Open(const char* p, int f, mode_t m) override { return Fail() ? -1 : SystemCalls::Open(p, f, m); }
  ssize_t PRead(int fd, void* b, size_t n, off_t o) override { return Fail() ? -1 : SystemCalls::PRead(fd, b, n, o); }
  ssize_t Write(int fd, const void* b, size_t n) override {
    // Each piece counts as a call of its own: 10000 bytes resumed to the end take three, of 4096,
    // 4096 and 1808, so a fault can also fall between pieces.
    if (Fail()) return -1;
    // Short writes must be resumed, so hand the system a piece at a time.
    return SystemCalls::Write(fd, b, n > 4096 ? 4096 : n);
  }
  int Fsync(int fd) override { return Fail() ? -1 : SystemCalls::Fsync(fd); }
  int Close(int fd) override {
    // The descriptor is really closed before a failure is reported, so an injected fault leaks
    // none and cannot keep a flock alive into the next edit.
    int result = SystemCalls::Close(fd);
    return Fail() ? -1 : result;
  }
  int Rename(const char* a, const char* b) override {
    if (Fail()) return -1;
    renamedAt = calls;
    return SystemCalls::Rename(a, b);
  }
  int Unlink(const char* p) override { return Fail() ? -1 : SystemCalls::Unlink(p); }
  int Fstat(int fd, struct stat* s) override { return Fail() ? -1 : SystemCalls::Fstat(fd, s); }
  int Stat(const char* p, struct stat* s) override { return Fail() ? -1 : SystemCalls::Stat(p, s); }
  int Access(const char* p, int m) override { return Fail() ? -1 : SystemCalls::Access(p, m); }
  int Flock(int fd, int op) override { return Fail() ? -1 : SystemCalls::Flock(fd, op); }
  int Fchmod(int fd, mode_t m) override { return Fail() ? -1 : SystemCalls::Fchmod(fd, m); }
  int Fchown(int fd, uid_t u, gid_t g) override { return Fail() ? -1 : SystemCalls::Fchown(fd, u, g); }
  std::optional<std::vector<std::string>> ListDirectory(const char* p) override {
    if (Fail()) return std::nullopt;
    return SystemCalls::ListDirectory(p);
  }
  std::optional<std::string> RealPath(const char* p) override {
    if (Fail()) return std::nullopt;
    return SystemCalls::RealPath(p);
  }

 private:
  // Must run exactly once per override, since its count is what numbers the calls. With failAt 3,
  // calls 1 and 2 pass and 3 fails; 4 and later fail only when persistent.
  bool Fail() {
    ++calls;
    if (failAt == 0 || calls < failAt || (calls > failAt && !persistent)) return false;
    errno = error;
    return true;
  }
};

using Edit = std::function<EditResult(MapTable&, const std::filesystem::path&)>;

struct NamedEdit {
  const char* what;
  Edit run;
};

// The modification changes index 1, so an archive given to these edits needs at least two maps.
const NamedEdit Edits[] = {
    {"append", [](MapTable& t, const std::filesystem::path& p) { return AppendMap(t, p, u"Added", u"5", true); }},
    {"modify", [](MapTable& t, const std::filesystem::path& p) { return ModifyMap(t, p, 1, u"Renamed!", u"5", true); }},
};

// For every call an edit makes, fail that call (once, and from there on):
// the archive ends up byte for byte old or new, a failure is a FileError that
// names the archive, and no temporary file is left beside it.
TEST(FileFaults, AnEditIsAllOrNothingWhicheverCallFails) {
  // The 5000 trailing bytes exceed the 4096 that one write passes on, so writing them out takes at
  // least two calls.
  const FixtureArchive archive = [] { auto a = Maps(3); a.after = Bytes(5000, std::byte{0x3C}); return a; }();
  int injections = 0;
  for (const NamedEdit& edit : Edits) {
    Bytes newBytes;
    int total = 0;
    int renamedAt = 0;
    {
      // Loaded before the scope opens, so that total and renamedAt number the calls of the edit
      // alone; the runs below keep the same order, or k would point at other calls.
      LoadedArchive loaded(archive);
      auto& [disk, table, before] = loaded;
      FaultyCalls counting;
      ScopedSystemCalls scope(counting);
      ASSERT_EQ(edit.run(*table, disk.path).status, EditStatus::Written);
      total = counting.calls;
      renamedAt = counting.renamedAt;
      newBytes = disk.Read();
    }
    for (bool persistent : {false, true}) {
      for (int k = 1; k <= total; ++k) {
        SCOPED_TRACE(std::string(edit.what) + " failing call " + std::to_string(k) +
                     (persistent ? " onwards" : " once"));
        LoadedArchive loaded(archive);
        auto& [disk, table, oldBytes] = loaded;
        FaultyCalls faulty;
        faulty.failAt = k;
        faulty.persistent = persistent;
        // Odd calls fail with ENOSPC and even ones with EIO.
        faulty.error = k % 2 ? ENOSPC : EIO;
        bool failed = false;
        {
          ScopedSystemCalls scope(faulty);
          try {
            EditResult result = edit.run(*table, disk.path);
            // An edit may also succeed despite the fault; then only the check for wholly old or
            // wholly new bytes applies.
            failed = result.status != EditStatus::Written;
          } catch (const FileError& error) {
            failed = true;
            EXPECT_EQ(error.path(), disk.path);
            EXPECT_NE(std::string(error.what()).find("Korvel.res"), std::string::npos);
          }
        }
        ++injections;
        const Bytes now = disk.Read();
        EXPECT_TRUE(now == oldBytes || now == newBytes);
        // A failure before the rename leaves the old file; one after it (the
        // folder's sync) is reported, with the new file already in place.
        if (failed) {
          // When k equals renamedAt the rename itself failed, so the old bytes are due. With the
          // rename at call 20, k = 20 expects the old file and k = 21 the new one.
          EXPECT_TRUE(SameBytes(now, k > renamedAt ? newBytes : oldBytes));
        }
        if (persistent) {
          // When even removing the temporary file fails, it is left unlocked,
          // and the next edit that works clears it away.
          LoadMapTable(*table, disk.path);
          // The faulty scope has ended, so this edit uses ordinary calls, on a table reloaded from
          // whichever version is now on disk.
          EXPECT_EQ(ModifyMap(*table, disk.path, 0, u"Recovered", u"1", true).status, EditStatus::Written);
        }
        // After a single fault no recovery edit has run, so the edit itself must have removed its
        // temporary file.
        EXPECT_EQ(disk.dir.Names(), std::vector<std::string>{"Korvel.res"});
      }
    }
  }
  // Guards against loops that pass because they hardly ran: each edit adds twice its total, so the
  // two totals must together exceed 20.
  EXPECT_GT(injections, 40);
}

// Root passes the permission checks of the system, so the refusal has to come from the mode bits
// themselves.
TEST(FileFaults, AReadOnlyArchiveIsRefusedEvenForRoot) {
  for (const NamedEdit& edit : Edits) {
    SCOPED_TRACE(edit.what);
    LoadedArchive loaded(Maps(3));
    auto& [disk, table, before] = loaded;
    ::chmod(disk.path.c_str(), 0444);
    try {
      edit.run(*table, disk.path);
      ADD_FAILURE() << "a read-only archive was written";
    } catch (const FileError& error) {
      EXPECT_EQ(error.cause(), "the file is read-only");
    }
    EXPECT_TRUE(SameBytes(disk.Read(), before));
  }
}

TEST(FileFaults, ASecondEditorFailsWhileTheFirstHoldsTheArchive) {
  for (const NamedEdit& edit : Edits) {
    SCOPED_TRACE(edit.what);
    LoadedArchive loaded(Maps(3));
    auto& [disk, table, before] = loaded;
    int other = ::open(disk.path.c_str(), O_RDONLY);
    // A flock belongs to the open file description, so this separate open conflicts with the edit
    // even within one process.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    // The holder lets go only further down in this same thread, so an edit that waited without
    // limit would hang here.
    EXPECT_THROW(edit.run(*table, disk.path), FileError);
    EXPECT_TRUE(SameBytes(disk.Read(), before));
    ::close(other);
    LoadMapTable(*table, disk.path);
    EXPECT_EQ(edit.run(*table, disk.path).status, EditStatus::Written);
  }
}

TEST(FileFaults, TheArchiveKeepsItsLinkAndItsPermissions) {
  ArchiveOnDisk disk(Maps(3));
  const auto target = disk.dir / "real.res";
  std::filesystem::rename(disk.path, target);
  std::filesystem::create_symlink("real.res", disk.path);
  ::chmod(target.c_str(), 0640);
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);

  ASSERT_EQ(AppendMap(*table, disk.path, u"Linked", u"1", true).status, EditStatus::Written);

  EXPECT_TRUE(std::filesystem::is_symlink(disk.path));
  EXPECT_EQ(std::filesystem::read_symlink(disk.path), "real.res");
  struct stat info {};
  ::stat(target.c_str(), &info);
  // The mask drops the file type and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  auto reloaded = FreshTable();
  // Loaded by the target's own name, to show that the fourth map reached the real file and not a
  // new one in the link's place.
  LoadMapTable(*reloaded, target);
  EXPECT_EQ(reloaded->count, 4);
}

TEST(FileFaults, ALeftoverTemporaryFileIsRemovedByTheNextEditUnlessInUse) {
  ArchiveOnDisk disk(Maps(3));
  const auto stale = disk.dir / ".Korvel.res.quelvo-99999-1";
  const auto busy = disk.dir / ".Korvel.res.quelvo-99999-2";
  fixture::WriteFile(stale, Maps(1).Encode());
  fixture::WriteFile(busy, Maps(1).Encode());
  int busyFd = ::open(busy.c_str(), O_RDONLY);
  // The lock is all that sets this file apart from the stale one; it must be held until the names
  // are checked.
  ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  EXPECT_EQ(table->count, 3) << "a temporary file is never taken for the archive";

  ASSERT_EQ(ModifyMap(*table, disk.path, 0, u"First", u"1", true).status, EditStatus::Written);

  EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{".Korvel.res.quelvo-99999-2", "Korvel.res"}));
  ::close(busyFd);
}

}  // namespace
}  // namespace quelvo::test
