#include "dialog/main_dialog.h"

#include "dialog/file_messages.h"

#include <cstdlib>
#include <functional>

#include "engine/code_page.h"
#include "engine/result_texts.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace {

// Records what the dialog asks of its window, in order, and answers its
// questions from the fields below.
class FakeView : public DialogView {
 public:
  std::u16string name = u"Charlie";
  std::u16string music = u"9";
  bool checked = true;
  int selected = -1;
  int lineCount = 0;
  std::vector<std::string> log;

  std::u16string NameText() override { return Log("read name"), name; }
  std::u16string MusicText() override { return Log("read music"), music; }
  bool VisibleChecked() override { return Log("read check"), checked; }
  int SelectedLine() override { return selected; }
  void SetMapLines(std::span<const std::u16string> lines) override {
    lineCount = static_cast<int>(lines.size());
    Log("lines " + std::to_string(lines.size()));
  }
  void SelectLine(int line) override {
    selected = line >= 0 && line < lineCount ? line : -1;
    Log("select " + std::to_string(line));
  }
  void ShowDetails(const MapDetails& details) override { Log("show " + Utf8FromUtf16(details.name)); }
  void SetTips(std::u16string_view text) override { Log("tips " + Utf8FromUtf16(text)); }
  void ShowMessage(std::u16string_view text) override { Log("message " + Utf8FromUtf16(text)); }
  void RequestClose() override { Log("close"); }

 private:
  void Log(std::string entry) { log.push_back(std::move(entry)); }
};

using Log = std::vector<std::string>;

FixtureArchive Three() {
  return FixtureArchive{{Map(1, "Alpha", 3, 11), Map(2, "Bravo", 0, 10), Map(3, "Charlie", 9, 11)}};
}

struct DialogOnArchive {
  ArchiveOnDisk disk;
  std::unique_ptr<MapTable> table = FreshTable();
  FakeView view;
  MainDialog dialog{*table, view, disk.path, disk.dir / "buf.res"};

  explicit DialogOnArchive(const FixtureArchive& archive) : disk(archive) {
    dialog.Open();
    view.log.clear();
  }
};

TEST(MainDialog, OpensOnTheLastMap) {
  ArchiveOnDisk disk(Three());
  auto table = FreshTable();
  FakeView view;
  MainDialog dialog(*table, view, disk.path, disk.dir / "buf.res");
  dialog.Open();
  EXPECT_EQ(view.log, (Log{"lines 3", "select 2", "show Charlie"}));
}

// Anything but a regular file (a folder, a pipe) is no archive either.
TEST(MainDialog, AMissingArchiveIsReportedAndTheDialogAskedToClose) {
  const std::pair<const char*, std::function<void(const std::filesystem::path&)>> cases[] = {
      {"missing", [](const auto&) {}},
      {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }},
      {"a pipe", [](const auto& p) { fixture::MakePipe(p); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    fixture::TempDir dir;
    make(dir / "Korvel.res");
    if (dir.Names().empty() && std::string(what) != "missing") continue;  // no pipes among files here
    auto table = FreshTable();
    FakeView view;
    MainDialog dialog(*table, view, dir / "Korvel.res", dir / "buf.res");
    dialog.Open();
    EXPECT_EQ(view.log, (Log{"message 请将工具放入Korvel.res同目录!", "close", "lines 0", "select -1"}));
  }
}

TEST(MainDialog, ReloadShowsTheArchiveAsItIsNow) {
  DialogOnArchive setup(Three());
  fixture::WriteFile(setup.disk.path, Maps(2).Encode());
  setup.dialog.Reload();
  EXPECT_EQ(setup.view.log, (Log{"lines 2", "select 1", "show Map2abc"}));
}

TEST(MainDialog, AddMapReportsThenShowsTheNewMap) {
  DialogOnArchive setup(Three());
  setup.view.name = u"Delta";
  setup.dialog.AddMap();
  EXPECT_EQ(setup.view.log, (Log{"read name", "read check", "read music", "tips Delta4 号成功添加!",
                                 "lines 4", "select 3", "show Delta"}));
}

TEST(MainDialog, ModifyMapReportsThenShowsTheFirstMap) {
  DialogOnArchive setup(Three());
  setup.view.selected = 2;
  setup.view.music = u"5";
  setup.dialog.ModifyMap();
  EXPECT_EQ(setup.view.log, (Log{"read music", "read check", "read name", "tips 修改成功!", "lines 3",
                                 "select 0", "show Alpha"}));
}

TEST(MainDialog, ARefusedEditOnlyReports) {
  struct Case {
    const char* what;
    bool add;
    int selected;
    std::u16string name;
    std::string tips;
  };
  const Case cases[] = {
      {"unchanged", false, 2, u"Charlie", "数据相同，更改失败!"},
      {"no line selected", false, -1, u"Charlie", "请先选择地图!"},
      {"short name on modify", false, 2, u"Chr", "名字过短(至少4字节)!"},
      {"long name on add", true, 2, std::u16string(16, u'长'), "名字过长(最多29字节)!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogOnArchive setup(Three());
    setup.view.selected = c.selected;
    setup.view.name = c.name;
    c.add ? setup.dialog.AddMap() : setup.dialog.ModifyMap();
    ASSERT_FALSE(setup.view.log.empty());
    EXPECT_EQ(setup.view.log.back(), "tips " + c.tips);
    EXPECT_EQ(setup.view.log.size(), 4u) << "three reads and the text, no refresh";
    EXPECT_TRUE(SameBytes(setup.disk.Read(), Three().Encode()));
  }
}

// Another program changed the archive while the window showed it: the modify
// is refused, and the panel keeps what the user typed (no refresh), so that
// they can reload and try again.
TEST(MainDialog, AModifyOfAnArchiveChangedElsewhereIsRefusedAndKeepsThePanel) {
  DialogOnArchive setup(Three());
  FixtureArchive theirs = Three();
  theirs.records.push_back(Map(4, "Theirs"));
  fixture::WriteFile(setup.disk.path, theirs.Encode());
  setup.view.selected = 2;
  setup.view.music = u"5";
  setup.dialog.ModifyMap();
  EXPECT_EQ(setup.view.log, (Log{"read music", "read check", "read name", "tips 地图表已被其他程序修改，请先更新!"}));
  EXPECT_TRUE(SameBytes(setup.disk.Read(), theirs.Encode()));
}

// What the user should know after an edit that went through, in Chinese.
TEST(MainDialog, AnEditOfAHardLinkedArchiveSaysTheOtherNameKeepsTheOldBytes) {
  DialogOnArchive setup(Three());
  std::filesystem::create_hard_link(setup.disk.path, setup.disk.dir / "other.res");
  setup.view.name = u"Delta";
  setup.dialog.AddMap();
  EXPECT_EQ(setup.view.log,
            (Log{"read name", "read check", "read music", "tips Delta4 号成功添加!",
                 "message 修改已保存，但此文件还有其他名称（硬链接），它们仍是修改前的内容。", "lines 4",
                 "select 3", "show Delta"}));
}

// A step that failed once the archive was replaced leaves the edit done;
// the window says what that means, in Chinese, naming the files.
TEST(MainDialog, WhatFailedAfterTheArchiveWasReplacedIsANote) {
  EditNotes notes;
  notes.mayNotSurvivePowerFailure = true;
  EXPECT_EQ(EditNotesMessage(notes), u"修改已保存，但无法将文件夹写入磁盘：断电后此修改可能丢失。");
  const std::filesystem::path folder = PathFromUtf8("游戏");
  notes.previousArchiveKept = {folder / ".Korvel.res.quelvo-7-2.previous", folder / "Korvel.res.bak"};
  const std::u16string kept = Utf16FromUtf8(PathText(folder / ".Korvel.res.quelvo-7-2.previous"));
  const std::u16string backup = Utf16FromUtf8(PathText(folder / "Korvel.res.bak"));
  EXPECT_EQ(EditNotesMessage(notes), u"修改已保存，但无法将文件夹写入磁盘：断电后此修改可能丢失。\n修改已保存，但无法替换" +
                                         backup + u"：修改前的文件暂存为" + kept + u"，下次修改时会移为" + backup + u"。");
}

TEST(MainDialog, AFileErrorEndsTheCommandWithAMessageNamingTheFile) {
  DialogOnArchive setup(Three());
  fixture::MakeReadOnly(setup.disk.path);
  setup.view.selected = 0;
  setup.view.music = u"8";
  setup.dialog.ModifyMap();
  ASSERT_EQ(setup.view.log.size(), 4u);
  // In the window's language: what failed, the file, and why.
  EXPECT_EQ(setup.view.log[3], "message 无法打开文件进行修改：\n" + PathText(setup.disk.path) +
                                   "\n原因：文件为只读");
}

// What a player must do about a protected folder, a file another program
// holds, a write-protected disk or a full one, the window says whole: the
// step, the archive, and the cause with what to do.
TEST(MainDialog, AFileErrorThatAPlayerMustActOnSaysWhatToDo) {
  const auto folder = PathFromUtf8("游戏");
  const auto archive = folder / "Korvel.res";
  const std::string shown = PathText(archive);
  struct Case {
    FileError error;
    std::string message;
  };
  const Case cases[] = {
      {FileError(archive, FileAction::CreateNewFile, {FileCause::FolderProtected, 5}, folder),
       "无法在文件夹中创建新文件：\n" + shown + "\n(游戏)\n原因：此文件夹受系统保护（游戏装在 Program Files "
       "下时常见），只有管理员才能在其中写入。请关闭本工具，右键点击它（命令行工具则右键点击命令提示符），选择“以管理员"
       "身份运行”，然后重试"},
      {FileError(archive, FileAction::MakeBackup, {FileCause::InUse, 32, folder / "Korvel.res.bak"},
                 folder / "Korvel.res.bak"),
       "无法保留旧文件作为备份：\n" + shown + "\n(" + shown + ".bak)\n原因：" + shown +
           ".bak正被其他程序打开（如游戏或杀毒软件）：请关闭该程序或稍等片刻，然后重试"},
      {FileError(archive, FileAction::CreateNewFile, {FileCause::WriteProtected, 19}, folder),
       "无法在文件夹中创建新文件：\n" + shown + "\n(游戏)\n原因：磁盘被写保护：请解除写保护（如存储卡或U盘上的开关），"
       "或将游戏复制到可写入的磁盘，然后重试"},
      {FileError(archive, FileAction::WriteNewFile, {FileCause::DiskFull, 112}),
       "无法写入新文件：\n" + shown + "\n原因：磁盘空间不足：请在该磁盘上腾出空间，然后重试"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8FromUtf16(FileErrorMessage(c.error)), c.message);
}

TEST(MainDialog, AddMapToAMissingArchiveReportsItAndClosesWithoutATip) {
  DialogOnArchive setup(Three());
  std::filesystem::remove(setup.disk.path);
  setup.view.name = u"Delta";
  setup.dialog.AddMap();
  EXPECT_EQ(setup.view.log, (Log{"read name", "read check", "read music",
                                 "message 请将工具放入Korvel.res同目录!", "close"}));
}

TEST(MainDialog, DeleteMapWritesTheCopyOrSaysWhyNot) {
  DialogOnArchive written(Three());
  written.view.selected = 1;
  written.dialog.DeleteMap();
  EXPECT_TRUE(written.view.log.empty());
  FixtureArchive expected = Three();
  expected.records.erase(expected.records.begin() + 1);
  expected.countWord = 3;
  EXPECT_TRUE(SameBytes(fixture::ReadFile(written.disk.dir / "buf.res"), expected.Encode()));

  DialogOnArchive missing(Three());
  std::filesystem::remove(missing.disk.path);
  missing.dialog.DeleteMap();
  EXPECT_EQ(missing.view.log, (Log{"message 文件不存在!"}));

  DialogOnArchive blocked(Three());
  std::filesystem::create_directory(blocked.disk.dir / "buf.res");
  blocked.dialog.DeleteMap();
  EXPECT_EQ(blocked.view.log, (Log{"message 文件操作失败!"}));
}

// The moment is made from local time, so the test holds in any time zone.
TEST(ClockText, FormatsLocalTimeWithTwoBlanksBetweenDateAndTime) {
  std::tm moment{};
  moment.tm_year = 2024 - 1900;
  moment.tm_mon = 4;
  moment.tm_mday = 5;
  moment.tm_hour = 8;
  moment.tm_min = 3;
  moment.tm_sec = 9;
  moment.tm_isdst = -1;
  EXPECT_EQ(ClockText(std::mktime(&moment)), u"2024-05-05  08:03:09");
}

}  // namespace
}  // namespace quelvo::test
