// The demo archive writer that the set-up command and the README's sessions
// start from.
#include "engine/file_error.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {
namespace make_demo_archive_test {

using fixture::ProcessResult;

TEST(MakeDemoArchive, HelpPrintsTheUsageAndWritesNothing) {
  fixture::TempDir dir;
  ProcessResult help = fixture::RunProcess(MAKE_DEMO_ARCHIVE_PATH, {"--help"}, {}, PathText(dir.path()));
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: ")) << help.out;
  ProcessResult unknown = fixture::RunProcess(MAKE_DEMO_ARCHIVE_PATH, {"--force"}, {}, PathText(dir.path()));
  EXPECT_EQ(unknown.status, 2);
  EXPECT_TRUE(unknown.err.starts_with("usage: ")) << unknown.err;
  EXPECT_TRUE(dir.Names().empty());
}

// The size the documentation gives, and an archive a check finds sound,
// with no backups of the half-made demo beside it.
TEST(MakeDemoArchive, WritesTwelveMapsIn60873Bytes) {
  fixture::TempDir dir;
  const auto archive = dir / "Korvel.res";
  ProcessResult made = fixture::RunProcess(MAKE_DEMO_ARCHIVE_PATH, {PathText(archive)});
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "wrote " + PathText(archive) + " with 12 maps\n");
  EXPECT_EQ(std::filesystem::file_size(archive), 60873u);
  ProcessResult check = fixture::RunProcess(fixture::CliUnderTest(), {"--archive", PathText(archive), "check"});
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"Korvel.res"});
  EXPECT_EQ(fixture::RunProcess(MAKE_DEMO_ARCHIVE_PATH, {PathText(archive)}).status, 2) << "never overwritten";
}

// Backups already beside the path are someone's own: the demo's appends would
// replace the one and its tidying remove both.
TEST(MakeDemoArchive, LeavesBackupsItFindsAndWritesNothing) {
  for (const char* existing : {"Korvel.res.bak", "Korvel.res.orig"}) {
    SCOPED_TRACE(existing);
    fixture::TempDir dir;
    const Bytes kept{std::byte{'m'}, std::byte{'i'}, std::byte{'n'}, std::byte{'e'}};
    fixture::WriteFile(dir / existing, kept);
    ProcessResult made = fixture::RunProcess(MAKE_DEMO_ARCHIVE_PATH, {PathText(dir / "Korvel.res")});
    EXPECT_EQ(made.status, 2);
    EXPECT_NE(made.err.find(existing), std::string::npos) << made.err;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{existing});
    EXPECT_TRUE(SameBytes(fixture::ReadFile(dir / existing), kept));
  }
}

}  // namespace make_demo_archive_test
}  // namespace quelvo::test
