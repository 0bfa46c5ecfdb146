// quelvo-cli end to end, on what only POSIX systems have: pipes among files.
#include <sys/stat.h>

#include "engine/file_error.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {
namespace {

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

}  // namespace
}  // namespace quelvo::test
