// quelvo-cli end to end, on what only POSIX systems have: pipes among files.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {
namespace quelvo_cli_posix_test {

using fixture::ProcessResult;

const std::string Cli = fixture::CliUnderTest();

// A pipe would block a reader until a writer came: every command must come
// back at once, refusing it like a missing archive.
TEST(QuelvoCli, APipeNamedKorvelResIsRefusedAtOnce) {
  fixture::TempDir dir;
  const auto pipe = dir / "Korvel.res";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  for (std::vector<std::string> command : {std::vector<std::string>{"list"}, {"add", "Piped"},
                                           {"modify", "1", "--music", "2"}, {"copy-without", "1"}}) {
    SCOPED_TRACE(command[0]);
    command.insert(command.begin(), {"--archive", PathText(pipe)});
    // timeout ends a hang, so that it fails the test instead of the run.
    command.insert(command.begin(), {"10", Cli});
    ProcessResult run = fixture::RunProcess("/usr/bin/timeout", command);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(PathText(pipe) + ": cannot open: not a regular file"), std::string::npos) << run.err;
  }
}

// Arguments reach a POSIX program as bytes; a name in another encoding than
// UTF-8 would be read as something else than was meant. (On Windows they
// arrive as UTF-16 and cannot be anything but text.)
TEST(QuelvoCli, ANameThatIsNotUtf8IsAnError) {
  ArchiveOnDisk disk(Maps(2));
  const Bytes before = disk.Read();
  ProcessResult gbkBytes = fixture::RunProcess(
      Cli, {"--archive", PathText(disk.path), "modify", "1", "--name", "\xB5\xD8\xCD\xBC\xC3\xFB"});
  EXPECT_EQ(gbkBytes.status, 2);
  EXPECT_EQ(gbkBytes.err, "the name is not valid UTF-8 text\n");
  EXPECT_TRUE(SameBytes(disk.Read(), before));
}

// A copy over Korvel.res.bak, as a player or a mod installer makes one,
// writes into that file only: Korvel.res.orig keeps the archive as it was,
// and undo --original brings it back.
TEST(QuelvoCli, ACopyOverTheLatestBackupLeavesTheOriginal) {
  ArchiveOnDisk disk(Maps(3));
  const Bytes shipped = disk.Read();
  const std::string archive = PathText(disk.path);
  ASSERT_EQ(fixture::RunProcess(Cli, {"--archive", archive, "add", "Added"}).status, 0);
  ASSERT_EQ(fixture::RunProcess("/bin/cp", {archive, archive + ".bak"}).status, 0);
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(disk.path, Backup::Original)), shipped));
  ProcessResult undone = fixture::RunProcess(Cli, {"--archive", archive, "undo", "--original"});
  EXPECT_EQ(undone.status, 0) << undone.err;
  EXPECT_TRUE(SameBytes(disk.Read(), shipped));
}

// Korvel.res.orig has no write permission, so the system refuses a write to
// it; root passes every permission check, so the write is tried as nobody,
// who is given the folder. Korvel.res.bak, which nobody may write, shows that
// it is the permission that refuses.
TEST(QuelvoCli, AWriteToTheOriginalIsRefused) {
  ArchiveOnDisk disk(Maps(3));
  const std::string archive = PathText(disk.path);
  ASSERT_EQ(fixture::RunProcess(Cli, {"--archive", archive, "add", "Added"}).status, 0);
  std::vector<std::string> asWriter;
  if (::geteuid() == 0) {
    const struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody to write as";
    for (const auto& name : {disk.dir.path(), disk.path, disk.dir / "Korvel.res.bak", disk.dir / "Korvel.res.orig"})
      ASSERT_EQ(::chown(name.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << name;
    asWriter = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
  }
  const auto writeOver = [&](const std::string& backup) {
    std::vector<std::string> command = asWriter;
    for (const std::string& part : {std::string("/bin/cp"), archive, archive + backup}) command.push_back(part);
    const std::string program = command.front();
    command.erase(command.begin());
    return fixture::RunProcess(program, command);
  };
  const Bytes original = fixture::ReadFile(BackupPath(disk.path, Backup::Original));
  ProcessResult refused = writeOver(".orig");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("Permission denied"), std::string::npos) << refused.err;
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(disk.path, Backup::Original)), original));
  ProcessResult allowed = writeOver(".bak");
  EXPECT_EQ(allowed.status, 0) << allowed.err;
}

// An archive reached through a link is edited where the link leads, and so
// are its backups: every command that names a backup names that one, and
// nothing quelvo-cli writes may land on it.
TEST(QuelvoCli, AnArchiveBehindALinkHasTheBackupsOfTheFileItLeadsTo) {
  ArchiveOnDisk disk(Maps(3));
  const Bytes shipped = disk.Read();
  const auto link = disk.dir / "Linked.res";
  std::filesystem::create_symlink("Korvel.res", link);
  const std::string viaLink = PathText(link);
  ASSERT_EQ(fixture::RunProcess(Cli, {"--archive", viaLink, "add", "Added"}).status, 0);
  const auto previous = BackupPath(disk.path, Backup::Previous);
  const auto original = BackupPath(disk.path, Backup::Original);
  const Bytes latest = fixture::ReadFile(previous);
  const std::vector<std::vector<std::string>> overBackups = {
      {"list", "--xlsx", PathText(previous)}, {"list", "--xlsx", PathText(original)},
      {"copy-without", "1", "--out", PathText(previous)}, {"copy-without", "1", "--out", PathText(original)}};
  for (std::vector<std::string> command : overBackups) {
    SCOPED_TRACE(command[0] + " " + command.back());
    command.insert(command.begin(), {"--archive", viaLink});
    ProcessResult run = fixture::RunProcess(Cli, command);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("it is a backup of the archive"), std::string::npos) << run.err;
    EXPECT_TRUE(SameBytes(fixture::ReadFile(previous), latest));
    EXPECT_TRUE(SameBytes(fixture::ReadFile(original), shipped));
  }
  ProcessResult diff = fixture::RunProcess(Cli, {"--archive", viaLink, "diff"});
  EXPECT_EQ(diff.status, 1) << "the original against the archive: one map added\n" << diff.err;
  ProcessResult undo = fixture::RunProcess(Cli, {"--archive", viaLink, "undo"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_NE(undo.out.find(PathText(previous)), std::string::npos) << undo.out;
  EXPECT_TRUE(SameBytes(disk.Read(), shipped));
  EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// A listing that a full disk cut short is no listing: the commands that only
// read fail with the cause. An edit was made whatever became of its report,
// so its status stands, with the cause beside it.
TEST(QuelvoCli, OutputThatCannotBeWrittenIsSaid) {
  ArchiveOnDisk disk(Maps(3));
  const std::string archive = PathText(disk.path);
  struct Case {
    std::string command;
    int status;
    bool archiveChanges;
  };
  const Case cases[] = {
      {"list", 2, false},          {"list --json", 2, false}, {"list --csv", 2, false}, {"check", 2, false},
      {"diff " + archive + " " + archive, 2, false},          {"add Added", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Bytes before = disk.Read();
    ProcessResult run = fixture::RunProcess("/bin/sh", {"-c", "exec \"$0\" --archive \"$1\" " + c.command + " > /dev/full",
                                                        Cli, archive});
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find("cannot write to standard output: "), std::string::npos) << run.err;
    EXPECT_EQ(!SameBytes(disk.Read(), before), c.archiveChanges);
  }
}

// A folder its user may search but not list: the archive in it opens, its
// folder does not, and the message names the folder, not the archive.
TEST(QuelvoCli, AFolderThatCannotBeListedIsNamed) {
  ArchiveOnDisk disk(Maps(3));
  const Bytes before = disk.Read();
  const std::vector<std::string> arguments = {"--archive", PathText(disk.path), "add", "Added"};
  std::vector<std::string> asUser;  // setpriv's, when root must be someone else
  if (::geteuid() == 0) {
    const struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody to edit as";
    for (const auto& name : {disk.dir.path(), disk.path})
      ASSERT_EQ(::chown(name.c_str(), nobody->pw_uid, nobody->pw_gid), 0) << name;
    asUser = {"--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
              "--clear-groups", Cli};
    asUser.insert(asUser.end(), arguments.begin(), arguments.end());
  }
  ASSERT_EQ(::chmod(disk.dir.path().c_str(), 0311), 0);
  ProcessResult run = asUser.empty() ? fixture::RunProcess(Cli, arguments) : fixture::RunProcess("/usr/bin/setpriv", asUser);
  ::chmod(disk.dir.path().c_str(), 0755);
  EXPECT_EQ(run.status, 2) << run.err;
  EXPECT_NE(run.err.find("cannot open its folder " + PathText(disk.dir.path())), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
  EXPECT_TRUE(SameBytes(disk.Read(), before));
}

}  // namespace quelvo_cli_posix_test
}  // namespace quelvo::test
