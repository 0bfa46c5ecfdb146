#include "words/file_error_words.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/code_page.h"
#include "engine/file_layer.h"
#include "engine/map_table.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/temp_dir.h"

namespace quelvo::test {
namespace file_error_words_test {

bool HoldsChinese(std::string_view text) {
  for (char16_t c : Utf16FromUtf8(text))
    if (c >= u'\u4E00' && c <= u'\u9FFF') return true;
  return false;
}

// The window says why in Chinese whatever the system answered; quelvo-cli
// keeps the system's own words.
TEST(FileErrorWords, EveryCauseAPersonMeetsReadsInChinese) {
  std::set<std::string> texts;
  const auto errors = fixture::FileErrorsAPersonMeets();
  for (const auto& [name, error] : errors) {
    SCOPED_TRACE(name);
    const std::string chinese = CauseWords(FileProblem::OfSystem(error), Language::Chinese);
    EXPECT_TRUE(HoldsChinese(chinese)) << chinese;
    EXPECT_EQ(chinese.find("错误 " + std::to_string(error)), std::string::npos) << "words of its own: " << chinese;
    EXPECT_EQ(CauseWords(FileProblem::OfSystem(error), Language::English), SystemErrorText(error));
    texts.insert(chinese);
  }
  // A few errors mean the same to a person (no permission, disk full); the
  // rest each have their own words.
  EXPECT_GE(texts.size(), errors.size() - 3);
  // One nobody expects still says which it was.
  const std::string unknown = CauseWords(FileProblem::OfSystem(98765), Language::Chinese);
  EXPECT_TRUE(HoldsChinese(unknown));
  EXPECT_NE(unknown.find("98765"), std::string::npos) << unknown;
}

TEST(FileErrorWords, OnlyAFileThatIsNotThereIsMissing) {
  fixture::TempDir dir;
  FileProblem problem;
  EXPECT_FALSE(ReadableFile::Open(dir / "Korvel.res", problem));
  EXPECT_TRUE(IsNoSuchFile(problem));
  EXPECT_FALSE(ReadableFile::Open(dir / "no folder" / "Korvel.res", problem));
  EXPECT_TRUE(IsNoSuchFile(problem));
  std::filesystem::create_directory(dir / "Korvel.res");
  EXPECT_FALSE(ReadableFile::Open(dir / "Korvel.res", problem));
  EXPECT_FALSE(IsNoSuchFile(problem));
  EXPECT_FALSE(IsNoSuchFile(FileProblem{FileCause::InUse}));
}

// The tool names its archive with two slashes before the file; a person
// reads it with one separator, the system's own.
TEST(FileErrorWords, APathIsShownWithOneSeparatorBetweenItsNames) {
  const std::string separator(1, static_cast<char>(std::filesystem::path::preferred_separator));
  EXPECT_EQ(ShownPathText(ArchivePath()), PathText(ExecutableDirectory() / "Korvel.res"));
  EXPECT_EQ(ShownPathText(PathFromUtf8("game//Korvel.res")), "game" + separator + "Korvel.res");
  EXPECT_EQ(ShownPathText(PathFromUtf8("a///b//c/")), "a" + separator + "b" + separator + "c" + separator);
  EXPECT_EQ(ShownPathText(PathFromUtf8("Korvel.res")), "Korvel.res");
  // A Windows network path keeps the two separators that open it.
  EXPECT_EQ(ShownPathText(PathFromUtf8("///server//share")),
            (separator == "\\" ? separator + separator : separator) + "server" + separator + "share");
}

}  // namespace file_error_words_test
}  // namespace quelvo::test
