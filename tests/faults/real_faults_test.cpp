// Faults a modder's machine really has, met by quelvo-cli: a full disk, a
// folder it may not write, an archive behind a link, a second editor.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <future>

#include "engine/map_table.h"
#include "tests/fixture/archive_builder.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/run_process.h"
#include "tests/fixture/same_bytes.h"
#include "tests/fixture/temp_dir.h"

namespace quelvo::test {
namespace real_faults_test {

using namespace fixture;

const std::string Cli = fixture::CliUnderTest();

FixtureArchive WithTail(std::size_t tail) {
  FixtureArchive archive{{Map(1, "Alpha"), Map(2, "Bravo"), Map(3, "Charlie")}};
  archive.after = fixture::RoomThenData(8192, tail, std::byte{0x42});
  return archive;
}

void ExpectRefusedCleanly(const ProcessResult& run, const TempDir& dir, const Bytes& before,
                          const std::string& cause) {
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("Korvel.res"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(cause), std::string::npos) << run.err;
  EXPECT_TRUE(SameBytes(ReadFile(dir / "Korvel.res"), before));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Korvel.res"}) << "no temporary file left";
}

TEST(RealFaults, AFileSizeLimitStopsTheEditBeforeTheArchiveChanges) {
  TempDir dir;
  const Bytes before = WithTail(200000).Encode();
  WriteFile(dir / "Korvel.res", before);
  // 150 KiB may be written; SIGXFSZ ignored, so that the write fails with EFBIG.
  const ProcessResult run = RunProcess(
      "/bin/bash", {"-c", "ulimit -f 150; trap '' XFSZ; exec \"$0\" \"$@\"", Cli, "--archive",
                    (dir / "Korvel.res").string(), "add", "Overflow"});
  ExpectRefusedCleanly(run, dir, before, "File too large");
}

// Too few descriptors for an edit: wherever it runs out, the failure says so,
// and never blames a leftover of an interrupted edit that is not there. The
// descriptors the test runner passes on are closed first; a limit too low
// for the program to start at all is passed by.
TEST(RealFaults, TooFewDescriptorsAreNamedAsTheCause) {
#ifdef QUELVO_SANITIZER_BUILD
  GTEST_SKIP() << "the sanitizers' own descriptors leave the edit none to run out of";
#endif
  int refused = 0;
  for (int limit = 4; limit <= 12; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    TempDir dir;
    const Bytes before = WithTail(10).Encode();
    WriteFile(dir / "Korvel.res", before);
    const std::string script = "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done; "
                               "ulimit -n " + std::to_string(limit) + "; exec \"$0\" \"$@\"";
    const ProcessResult run =
        RunProcess("/bin/bash", {"-c", script, Cli, "--archive", (dir / "Korvel.res").string(), "add", "Limited"});
    if (run.status == 127) continue;  // the loader could not open a library
    if (run.status == 0) break;       // enough for the whole edit
    EXPECT_EQ(run.err.find("interrupted edit"), std::string::npos) << run.err;
    ExpectRefusedCleanly(run, dir, before, "Too many open files");
    ++refused;
  }
  EXPECT_GE(refused, 3) << "the edit ran out at several of its steps";
}

// The same with what a killed edit left beside the archive, which the edit
// compares with the archive and Korvel.res.bak first: running out of
// descriptors there names the file it could not read, never the archive as
// a leftover to clear up.
TEST(RealFaults, TooFewDescriptorsBesideALeftoverNameTheFileNotRead) {
#ifdef QUELVO_SANITIZER_BUILD
  GTEST_SKIP() << "the sanitizers' own descriptors leave the edit none to run out of";
#endif
  int refused = 0;
  for (int limit = 4; limit <= 14; ++limit) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    TempDir dir;
    const Bytes before = WithTail(10).Encode();
    WriteFile(dir / "Korvel.res", before);
    WriteFile(dir / "Korvel.res.bak", WithTail(20).Encode());
    WriteFile(dir / ".Korvel.res.quelvo-99999-2.previous", WithTail(30).Encode());
    const std::string script = "for fd in /proc/$$/fd/*; do n=${fd##*/}; [ \"$n\" -gt 2 ] && eval \"exec $n>&-\"; done; "
                               "ulimit -n " + std::to_string(limit) + "; exec \"$0\" \"$@\"";
    const ProcessResult run =
        RunProcess("/bin/bash", {"-c", script, Cli, "--archive", (dir / "Korvel.res").string(), "add", "Limited"});
    if (run.status == 127) continue;
    if (run.status == 0) break;
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("Too many open files"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("cannot clear up " + (dir / "Korvel.res").string() + ","), std::string::npos) << run.err;
    EXPECT_TRUE(SameBytes(ReadFile(dir / "Korvel.res"), before));
    ++refused;
  }
  EXPECT_GE(refused, 2) << "the edit ran out at several of its steps";
}

TEST(RealFaults, AFullFileSystemStopsTheEditBeforeTheArchiveChanges) {
  TempDir dir;
  const auto mountPoint = dir / "small";
  std::filesystem::create_directory(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=128k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  {
    const auto archive = mountPoint / "Korvel.res";
    const Bytes before = WithTail(20000).Encode();  // two copies do not fit in 128 KiB
    WriteFile(archive, before);
    const ProcessResult run = RunProcess(Cli, {"--archive", archive.string(), "add", "NoRoom"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_TRUE(SameBytes(ReadFile(archive), before));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(mountPoint))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Korvel.res"});
  }
  ::umount(mountPoint.c_str());
}

// The tool run as nobody, from a copy that nobody can reach wherever the
// build lies, on game/Korvel.res in a folder of the test's own.
struct AsNobody {
  static constexpr uid_t nobody = 65534;
  TempDir dir;
  std::filesystem::path game = dir / "game";
  std::filesystem::path archive = game / "Korvel.res";

  AsNobody() {
    EXPECT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    std::filesystem::create_directory(dir / "bin");
    std::filesystem::copy_file(Cli, dir / "bin" / "quelvo-cli");
    std::filesystem::create_directory(game);
  }
  ProcessResult Run(std::vector<std::string> command) const {
    command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups",
                                     (dir / "bin" / "quelvo-cli").string(), "--archive", archive.string()});
    return RunProcess("/usr/bin/setpriv", command);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(game)) names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST(RealFaults, AFolderTheUserMayNotWriteIsReportedAndLeftAlone) {
  AsNobody as;
  const Bytes before = WithTail(0).Encode();
  WriteFile(as.archive, before);
  ASSERT_EQ(::chown(as.game.c_str(), AsNobody::nobody, AsNobody::nobody), 0);
  ASSERT_EQ(::chown(as.archive.c_str(), AsNobody::nobody, AsNobody::nobody), 0);
  ASSERT_EQ(::chmod(as.game.c_str(), 0555), 0);
  const ProcessResult run = as.Run({"modify", "1", "--music", "9"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("cannot create a new file in " + as.game.string() + ": Permission denied"),
            std::string::npos) << run.err;
  EXPECT_TRUE(SameBytes(ReadFile(as.archive), before));
  EXPECT_EQ(as.Names(), std::vector<std::string>{"Korvel.res"});
}

TEST(RealFaults, AnArchiveBehindALinkStaysALinkAndItsTargetIsUpdated) {
  TempDir dir;
  std::filesystem::create_directory(dir / "game");
  WriteFile(dir / "game" / "Korvel.res", WithTail(0).Encode());
  ::chmod((dir / "game" / "Korvel.res").c_str(), 0604);
  std::filesystem::create_symlink("game/Korvel.res", dir / "Korvel.res");
  const ProcessResult run = RunProcess(Cli, {"--archive", (dir / "Korvel.res").string(), "add", "Linked"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "Korvel.res"));
  auto table = std::make_unique<MapTable>();
  LoadMapTable(*table, dir / "game" / "Korvel.res");
  EXPECT_EQ(table->count, 4);
  struct stat info {};
  ::stat((dir / "game" / "Korvel.res").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"Korvel.res", "game"}));
}

// Two editors at once: each either lands whole or fails saying the archive is
// being edited; no edit is lost and none interleaves with the other.
TEST(RealFaults, TwoEditorsAtOnceNeverInterleave) {
  TempDir dir;
  const auto archive = dir / "Korvel.res";
  WriteFile(archive, WithTail(100000).Encode());
  int landed = 0, refused = 0;
  for (int round = 0; round < 15; ++round) {
    auto edit = [&](std::string name) {
      return RunProcess(Cli, {"--archive", archive.string(), "add", name});
    };
    auto first = std::async(std::launch::async, edit, "First" + std::to_string(round));
    auto second = std::async(std::launch::async, edit, "Second" + std::to_string(round));
    for (const ProcessResult& run : {first.get(), second.get()}) {
      if (run.status == 0) {
        ++landed;
      } else {
        ++refused;
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("being edited by another program"), std::string::npos) << run.err;
      }
    }
  }
  auto table = std::make_unique<MapTable>();
  LoadMapTable(*table, archive);
  EXPECT_EQ(table->count, 3 + landed);
  EXPECT_TRUE(table->wholeTableLoaded);
  const Bytes bytes = ReadFile(archive);
  EXPECT_EQ(WordAt(bytes, CountWordAt), static_cast<std::uint32_t>(3 + landed)) << "every landed append counted";
  EXPECT_GE(landed, 15);
  std::cout << "two editors at once: " << landed << " edits landed, " << refused << " refused cleanly\n";
}

std::vector<std::string> NamesIn(const std::filesystem::path& archive) {
  auto table = std::make_unique<MapTable>();
  LoadMapTable(*table, archive);
  std::vector<std::string> names;
  for (int i = 0; i < table->count; ++i) names.emplace_back(SlotText(table->nameTable[i]));
  return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Two edits at once, round after round, without any injection: every edit
// that reports success is in the archive afterwards, every refused one wrote
// nothing, and the count word always matches the records. A modify that read
// the table before another edit landed must not write that stale table back.
struct ConcurrentPair {
  const char* what;
  std::function<std::vector<std::string>(int round)> first, second;
  std::function<std::string(int round)> firstShows, secondShows;  // a name the archive then holds
};

const ConcurrentPair ConcurrentPairs[] = {
    {"AddAndModify",
     [](int r) { return std::vector<std::string>{"add", "Added" + std::to_string(r)}; },
     [](int r) { return std::vector<std::string>{"modify", "2", "--name", "Second" + std::to_string(r)}; },
     [](int r) { return "Added" + std::to_string(r); }, [](int r) { return "Second" + std::to_string(r); }},
    {"ModifyAndModify",
     [](int r) { return std::vector<std::string>{"modify", "1", "--name", "First" + std::to_string(r)}; },
     [](int r) { return std::vector<std::string>{"modify", "3", "--name", "Third" + std::to_string(r)}; },
     [](int r) { return "First" + std::to_string(r); }, [](int r) { return "Third" + std::to_string(r); }},
};

void PrintTo(const ConcurrentPair& pair, std::ostream* out) { *out << pair.what; }

class ConcurrentEdits : public ::testing::TestWithParam<ConcurrentPair> {};

TEST_P(ConcurrentEdits, NeverLoseOneAnother) {
#ifdef QUELVO_SANITIZER_BUILD
  // A race between two processes is no memory fault, and the sanitizers'
  // slower start only makes the two edits overlap less: it runs where the
  // edits are quickest, in the normal build.
  GTEST_SKIP() << "run in the normal build";
#endif
  const ConcurrentPair& pair = GetParam();
  constexpr int Rounds = 150;
  TempDir dir;
  const auto archive = dir / "Korvel.res";
  WriteFile(archive, WithTail(0).Encode());
  int landed = 0, refused = 0, lost = 0;
  for (int round = 0; round < Rounds; ++round) {
    auto run = [&](std::vector<std::string> command) {
      command.insert(command.begin(), {"--archive", archive.string()});
      return RunProcess(Cli, command);
    };
    auto first = std::async(std::launch::async, run, pair.first(round));
    auto second = std::async(std::launch::async, run, pair.second(round));
    const ProcessResult results[] = {first.get(), second.get()};
    const std::string shows[] = {pair.firstShows(round), pair.secondShows(round)};
    const std::vector<std::string> names = NamesIn(archive);
    for (int i = 0; i < 2; ++i) {
      const bool succeeded = results[i].status == 0;
      succeeded ? ++landed : ++refused;
      if (succeeded != Holds(names, shows[i])) ++lost;
      EXPECT_EQ(succeeded, Holds(names, shows[i])) << "round " << round << ": " << shows[i] << " " << results[i].err;
      if (!succeeded) {
        EXPECT_TRUE(results[i].err.find("being edited by another program") != std::string::npos ||
                    results[i].err.find("地图表已被其他程序修改") != std::string::npos)
            << results[i].err;
      }
    }
    const Bytes bytes = ReadFile(archive);
    ASSERT_EQ(WordAt(bytes, CountWordAt), names.size()) << "round " << round;
  }
  EXPECT_EQ(lost, 0);
  std::cout << pair.what << ": " << Rounds << " rounds, " << landed << " edits landed, " << refused << " refused, "
            << lost << " lost\n";
}

INSTANTIATE_TEST_SUITE_P(RealFaults, ConcurrentEdits, ::testing::ValuesIn(ConcurrentPairs),
                         [](const ::testing::TestParamInfo<ConcurrentPair>& info) { return std::string(info.param.what); });

// A device behind the archive's name is never replaced by a file. (The device
// is a null device of the test's own: a tool that got this wrong must not
// take the machine's /dev/null with it.)
TEST(RealFaults, ADeviceIsNeverTakenForTheArchive) {
  TempDir dir;
  const auto device = dir / "null";
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
  std::filesystem::create_symlink("null", dir / "Korvel.res");
  for (std::vector<std::string> command : {std::vector<std::string>{"add", "Devnull"}, {"list"}}) {
    command.insert(command.begin(), {"--archive", (dir / "Korvel.res").string()});
    const ProcessResult run = RunProcess(Cli, command);
    EXPECT_EQ(run.status, 2) << command[2];
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos) << run.err;
  }
  struct stat info {};
  ASSERT_EQ(::stat(device.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// The access control list lives in an extended attribute; without it, a user
// named in the list loses write access after one edit by root.
TEST(RealFaults, TheArchiveKeepsItsAccessControlList) {
  TempDir dir;
  const auto archive = dir / "Korvel.res";
  WriteFile(archive, WithTail(0).Encode());
  ::chmod(archive.c_str(), 0640);
  const ProcessResult set = RunProcess("/usr/bin/setfacl", {"-m", "u:nobody:rw", archive.string()});
  if (set.status != 0) GTEST_SKIP() << "no access control lists here: " << set.err;
  auto acl = [&] { return RunProcess("/usr/bin/getfacl", {"-cn", archive.string()}).out; };
  auto mode = [&] {
    struct stat info {};
    ::stat(archive.c_str(), &info);
    return info.st_mode & 07777;
  };
  const std::string before = acl();
  const auto modeBefore = mode();
  ASSERT_NE(before.find("user:65534:rw-"), std::string::npos) << before;

  const ProcessResult run = RunProcess(Cli, {"--archive", archive.string(), "add", "WithAcl"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(acl(), before);
  EXPECT_EQ(mode(), modeBefore) << "the list's mask did not leak into the group bits";
}

// A user who may write another user's archive (through its group) cannot
// give a new file to that user: replacing the archive would take it from its
// owner. Refused, nothing written. A user who owns the archive but is not in
// its group edits it, and is told that the group changed.
TEST(RealFaults, AnEditThatCannotKeepTheOwnerIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  AsNobody as;
  ASSERT_EQ(::chown(as.game.c_str(), AsNobody::nobody, AsNobody::nobody), 0);
  const Bytes before = WithTail(0).Encode();
  struct stat info {};

  WriteFile(as.archive, before);
  ASSERT_EQ(::chown(as.archive.c_str(), 0, AsNobody::nobody), 0);
  ASSERT_EQ(::chmod(as.archive.c_str(), 0664), 0);
  const ProcessResult refused = as.Run({"add", "NotYours"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("the archive belongs to another user"), std::string::npos) << refused.err;
  EXPECT_TRUE(SameBytes(ReadFile(as.archive), before));
  ASSERT_EQ(::stat(as.archive.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 0u);

  ASSERT_EQ(::chown(as.archive.c_str(), AsNobody::nobody, 0), 0);
  const ProcessResult allowed = as.Run({"add", "Mine"});
  EXPECT_EQ(allowed.status, 0) << allowed.err;
  EXPECT_NE(allowed.err.find("note: " + as.archive.string() + ": the new file has your own group"),
            std::string::npos) << allowed.err;
  ASSERT_EQ(::stat(as.archive.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, AsNobody::nobody);
  EXPECT_EQ(info.st_gid, AsNobody::nobody);
  std::vector<std::string> names = as.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, ArchiveAndBackups());
}

}  // namespace real_faults_test
}  // namespace quelvo::test
