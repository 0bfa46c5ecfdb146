// Faults a modder's machine really has, met by quelvo-cli: a full disk, a
// folder it may not write, an archive behind a link, a second editor.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "engine/map_table.h"
#include "tests/fixture/archive_builder.h"
#include "tests/fixture/run_process.h"
#include "tests/fixture/same_bytes.h"
#include "tests/fixture/temp_dir.h"

namespace quelvo::test {
namespace {

using namespace fixture;

const std::string Cli = QUELVO_CLI_PATH;

FixtureArchive WithTail(std::size_t tail) {
  FixtureArchive archive{{Map(1, "Alpha"), Map(2, "Bravo"), Map(3, "Charlie")}};
  archive.after = Bytes(tail, std::byte{0x42});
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

TEST(RealFaults, AFolderTheUserMayNotWriteIsReportedAndLeftAlone) {
  // The tool runs as nobody, from a copy that nobody can reach wherever the
  // build lies, on an archive of its own in a folder it may not write.
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  std::filesystem::create_directory(dir / "bin");
  std::filesystem::copy_file(Cli, dir / "bin" / "quelvo-cli");
  const auto game = dir / "game";
  std::filesystem::create_directory(game);
  const Bytes before = WithTail(0).Encode();
  WriteFile(game / "Korvel.res", before);
  constexpr uid_t nobody = 65534;
  ASSERT_EQ(::chown(game.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chown((game / "Korvel.res").c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(game.c_str(), 0555), 0);
  const ProcessResult run = RunProcess(
      "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", (dir / "bin" / "quelvo-cli").string(),
                           "--archive", (game / "Korvel.res").string(), "modify", "1", "--music", "9"});
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("cannot create a new file in " + game.string() + ": Permission denied"),
            std::string::npos) << run.err;
  EXPECT_TRUE(SameBytes(ReadFile(game / "Korvel.res"), before));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Korvel.res"});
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

}  // namespace
}  // namespace quelvo::test
