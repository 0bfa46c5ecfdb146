#include "dialog/main_dialog.h"

#include "dialog/file_messages.h"
#include "dialog/window_texts.h"

#include <cstdlib>
#include <functional>
#include <tuple>

#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace main_dialog_test {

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
  std::optional<MapDetails> details;  // what the panel shows now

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
  void ShowDetails(const MapDetails& shown) override {
    details = shown;
    Log("show " + Utf8FromUtf16(shown.name));
  }
  void SetTips(std::u16string_view text) override { Log("tips " + Utf8FromUtf16(text)); }
  void ShowMessage(std::u16string_view text) override { Log("message " + Utf8FromUtf16(text)); }
  bool answer = true;  // what the person answers a question
  bool Confirm(std::u16string_view question) override {
    Log("confirm " + Utf8FromUtf16(question));
    return answer;
  }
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

// Without an archive beside it the tool says where it belongs; an archive
// that is there but cannot be read (a folder, a pipe) is named, cleanly, with
// why, in Chinese. Either way the dialog is asked to close.
TEST(MainDialog, AnArchiveThatCannotBeOpenedIsReportedAndTheDialogAskedToClose) {
  const std::tuple<const char*, std::function<void(const std::filesystem::path&)>, std::string> cases[] = {
      {"missing", [](const auto&) {}, "请将工具放入Korvel.res同目录!"},
      {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }, "原因：不是普通文件"},
      {"a pipe", [](const auto& p) { fixture::MakePipe(p); }, "原因：不是普通文件"},
  };
  for (const auto& [what, make, says] : cases) {
    SCOPED_TRACE(what);
    fixture::TempDir dir;
    make(dir / "Korvel.res");
    if (dir.Names().empty() && std::string(what) != "missing") continue;  // no pipes among files here
    auto table = FreshTable();
    FakeView view;
    // Named as the tool names its archive: its folder, two slashes, the file.
    MainDialog dialog(*table, view, PathFromUtf8(PathText(dir.path()) + "//Korvel.res"), dir / "buf.res");
    dialog.Open();
    const std::string message =
        std::string(what) == "missing" ? says : "无法打开文件：\n" + PathText(dir / "Korvel.res") + "\n" + says;
    EXPECT_EQ(view.log, (Log{"message " + message, "close", "lines 0", "select -1"}));
  }
}

// 更    新 and 添加地图 meet it the same way once the window is open.
TEST(MainDialog, AnArchiveThatBecameUnreadableIsReportedOnReloadAndAdd) {
  for (bool add : {false, true}) {
    SCOPED_TRACE(add ? "add" : "reload");
    DialogOnArchive setup(Three());
    std::filesystem::remove(setup.disk.path);
    std::filesystem::create_directory(setup.disk.path);
    setup.view.name = u"Delta";
    add ? setup.dialog.AddMap() : setup.dialog.Reload();
    const std::string message = "message 无法打开文件：\n" + PathText(setup.disk.path) + "\n原因：不是普通文件";
    const Log expected = add ? Log{"read name", "read check", "read music", message, "close"}
                             : Log{message, "close", "lines 3", "select 2", "show Charlie"};
    EXPECT_EQ(setup.view.log, expected);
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

// An archive that cannot be opened at start: only a hold by another
// program (the game) gets the advice to close it; a read-only file or one
// the user may not read does not, and a missing one gets the window's own
// text.
TEST(MainDialog, OnlyAnArchiveHeldByAnotherProgramIsToldToCloseIt) {
  const auto archive = PathFromUtf8("游戏") / "Korvel.res";
  const std::u16string advice = u"请先关闭正在使用它的程序（例如游戏），然后重新启动本工具。";
  struct Case {
    FileProblem problem;
    bool advised;
  };
  const Case cases[] = {
      {{FileCause::InUse, 32}, true},
      {{FileCause::ReadOnly}, false},
      {{FileCause::NotRegularFile}, false},
      // No permission (EACCES, ERROR_ACCESS_DENIED): the first a person meets.
      {FileProblem::OfSystem(fixture::FileErrorsAPersonMeets().front().second), false},
  };
  for (const Case& c : cases) {
    const std::u16string message = ArchiveNotOpenedMessage(archive, c.problem);
    SCOPED_TRACE(Utf8FromUtf16(message));
    EXPECT_EQ(message.ends_with(advice), c.advised);
    EXPECT_NE(message.find(Utf16FromUtf8(PathText(archive))), std::u16string::npos);
  }
}

// After a write that failed, the table is still the one the window shows:
// the same change, made again, is written.
TEST(MainDialog, AfterAFailedWriteTheSameModifyIsWritten) {
  DialogOnArchive setup(Three());
  BlockTheBackup(setup.disk.path);
  setup.view.selected = 1;
  setup.view.name = u"Bravo";
  setup.view.music = u"42";
  setup.view.checked = false;
  setup.dialog.ModifyMap();
  ASSERT_EQ(setup.view.log.size(), 4u);
  EXPECT_EQ(setup.view.log[3].rfind("message ", 0), 0u) << setup.view.log[3];
  EXPECT_TRUE(SameBytes(setup.disk.Read(), Three().Encode()));

  UnblockTheBackup(setup.disk.path);
  setup.view.log.clear();
  setup.dialog.ModifyMap();
  EXPECT_EQ(setup.view.log, (Log{"read music", "read check", "read name", "tips 修改成功!", "lines 3", "select 0",
                                 "show Alpha"}));
  FixtureArchive expected = Three();
  expected.records[1].values[5] = 42;
  EXPECT_TRUE(SameBytes(setup.disk.Read(), expected.Encode()));
}

// An add that is refused or fails leaves the table the window shows, its
// names bound: a selected map shows its name and marker, and a modify still
// sees the rename that another program made meanwhile, and refuses to write
// over it.
TEST(MainDialog, AnAddThatIsNotWrittenKeepsTheTableTheWindowShows) {
  struct Case {
    const char* what;
    FixtureArchive archive;
    bool writeFails;
    std::string answer;  // the add's last entry in the log
  };
  const Case cases[] = {
      {"two hundred maps", Maps(200), false, "tips 地图已达200个，无法添加!"},
      {"a table not wholly read", WithUnreadableLastRecord(Three()), false, "tips 地图表无法完整读取，拒绝修改!"},
      {"a write that failed", Three(), true, "message "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogOnArchive setup(c.archive);
    const int last = setup.table->count - 1;
    const std::string lastName = Name(*setup.table, last);
    // Another program renames the last map (keeping the name's length).
    auto theirs = FreshTable();
    LoadMapTable(*theirs, setup.disk.path);
    ASSERT_TRUE(Written(ModifyMap(*theirs, setup.disk.path, last, u"Theirs" + std::u16string(lastName.size() - 6, u'x'),
                        Utf16FromUtf8(std::to_string(theirs->records[last].musicId())), true)));
    const Bytes renamed = setup.disk.Read();
    if (c.writeFails) BlockTheBackup(setup.disk.path);

    setup.view.name = u"Added";
    setup.dialog.AddMap();
    ASSERT_EQ(setup.view.log.size(), 4u);
    EXPECT_EQ(setup.view.log.back().rfind(c.answer, 0), 0u) << setup.view.log.back();
    UnblockTheBackup(setup.disk.path);

    setup.view.selected = 0;
    setup.dialog.SelectionChanged();
    ASSERT_TRUE(setup.view.details.has_value());
    EXPECT_EQ(Utf8FromUtf16(setup.view.details->name), Name(*setup.table, 0));
    EXPECT_EQ(Utf8FromUtf16(setup.view.details->marker), std::string(SlotText(setup.table->markerTable[0])));
    EXPECT_FALSE(setup.view.details->name.empty());

    setup.view.selected = last;
    setup.view.name = Utf16FromUtf8(lastName);
    setup.view.music = u"99";
    setup.view.log.clear();
    setup.dialog.ModifyMap();
    EXPECT_EQ(setup.view.log.back(), "tips 地图表已被其他程序修改，请先更新!");
    EXPECT_TRUE(SameBytes(setup.disk.Read(), renamed)) << "the other program's rename is kept";
  }
}

// A written edit moves the table on before the load that follows it; when
// that load fails, the window still shows the table it now holds, the new
// map among them and every name bound, and then the error.
TEST(MainDialog, AFailedLoadAfterAWrittenAddStillShowsTheTable) {
  DialogOnArchive setup(Three());
  setup.view.name = u"Delta";
  {
    fixture::ReadsFailOnceAFileIsMoved failing;
    setup.dialog.AddMap();
  }
  ASSERT_EQ(setup.view.log.size(), 8u);
  EXPECT_EQ(Log(setup.view.log.begin(), setup.view.log.end() - 1),
            (Log{"read name", "read check", "read music", "tips Delta4 号成功添加!", "lines 4", "select 3", "show Delta"}));
  EXPECT_EQ(setup.view.log.back().rfind("message ", 0), 0u) << setup.view.log.back();
  setup.view.selected = 0;
  setup.dialog.SelectionChanged();
  EXPECT_EQ(setup.view.log.back(), "show Alpha");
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
  expected.countWord = 2;  // the copy counts the maps it holds
  EXPECT_TRUE(SameBytes(fixture::ReadFile(written.disk.dir / "buf.res"), expected.Encode()));

  DialogOnArchive missing(Three());
  std::filesystem::remove(missing.disk.path);
  missing.dialog.DeleteMap();
  EXPECT_EQ(missing.view.log, (Log{"message 文件不存在!"}));

  DialogOnArchive blocked(Three());
  std::filesystem::create_directory(blocked.disk.dir / "buf.res");
  blocked.dialog.DeleteMap();
  EXPECT_EQ(blocked.view.log, (Log{"message 文件操作失败!"}));

  // More maps than the tool reads: a copy would lose the rest.
  DialogOnArchive notWhole(Maps(MaxLoadedMaps + 1));
  notWhole.view.selected = 1;
  notWhole.dialog.DeleteMap();
  EXPECT_EQ(notWhole.view.log, (Log{"message 地图表无法完整读取，拒绝修改!"}));
  EXPECT_FALSE(std::filesystem::exists(notWhole.disk.dir / "buf.res"));
}

// The moment is made from local time, so the test holds in any time zone.
// The window after a written 数据修改 of the third map's music, the log
// cleared: Korvel.res.bak now holds the archive as the fixture wrote it.
struct DialogAfterAnEdit : DialogOnArchive {
  Bytes original = disk.Read();
  explicit DialogAfterAnEdit(const FixtureArchive& archive) : DialogOnArchive(archive) {
    Modify(u"5");
  }
  void Modify(std::u16string music) {
    view.selected = 2;
    view.music = std::move(music);
    dialog.ModifyMap();
    view.log.clear();
  }
};

const std::string UndoAsked = "confirm 是否撤销上次修改?";
const std::string RestoreAsked =
    "confirm 是否恢复原始文件?\n第一次修改以来的所有修改都将被撤销，当前文件将存为Korvel.res.bak。";

// Both ways back ask first: no changes nothing. Yes puts the archive back as
// it was before the last edit (undo) or the first (back to the original),
// the archive it replaces becoming Korvel.res.bak, and the window shows the
// archive as after 数据修改; so an undo then brings back what was set aside.
TEST(MainDialog, EachWayBackAsksFirstAndOnYesPutsBackItsBackup) {
  struct Case {
    const char* what;
    int edits;
    void (MainDialog::*goBack)();
    std::string asked, done;
  };
  const Case cases[] = {
      {"undo", 1, &MainDialog::UndoLastEdit, UndoAsked, "tips 已撤销上次修改!"},
      {"back to the original", 2, &MainDialog::RestoreOriginal, RestoreAsked, "tips 已恢复原始文件!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogAfterAnEdit setup(Three());
    if (c.edits == 2) setup.Modify(u"6");
    const fixture::Generations edited = fixture::Generations::Of(setup.disk.path);
    EXPECT_TRUE(setup.dialog.CanGoBackTo(Backup::Previous));
    EXPECT_TRUE(setup.dialog.CanGoBackTo(Backup::Original));
    setup.view.answer = false;
    (setup.dialog.*c.goBack)();
    EXPECT_EQ(setup.view.log, (Log{c.asked}));
    EXPECT_TRUE(fixture::AsBefore(edited, fixture::Generations::Of(setup.disk.path)));

    setup.view.answer = true;
    setup.view.log.clear();
    (setup.dialog.*c.goBack)();
    EXPECT_EQ(setup.view.log, (Log{c.asked, c.done, "lines 3", "select 0", "show Alpha"}));
    EXPECT_TRUE(fixture::MovedOn(edited, fixture::Generations::Of(setup.disk.path), setup.original));
    // The window works on the table it shows: the third map's music is 9
    // again.
    setup.view.selected = 2;
    setup.dialog.SelectionChanged();
    EXPECT_EQ(setup.view.details->musicId, u"9");

    setup.dialog.UndoLastEdit();
    EXPECT_EQ(setup.disk.Read(), edited.archive.bytes);
  }
}

// Before the first edit there is neither backup: nothing is asked, and
// tipsBox says there is nothing to go back to.
TEST(MainDialog, WithoutABackupThereIsNothingToAskAndTipsSaySo) {
  DialogOnArchive setup(Three());
  EXPECT_FALSE(setup.dialog.CanGoBackTo(Backup::Previous));
  EXPECT_FALSE(setup.dialog.CanGoBackTo(Backup::Original));
  setup.dialog.UndoLastEdit();
  setup.dialog.RestoreOriginal();
  EXPECT_EQ(setup.view.log, (Log{"tips 没有可撤销的修改!", "tips 没有原始文件的备份!"}));
  EXPECT_EQ(setup.disk.dir.Names(), std::vector<std::string>{"Korvel.res"});
}

// Refused or failed, an undo says why in a message, and leaves the three
// files and the window (its list, its selection, its panel) as they were.
TEST(MainDialog, ARefusedOrFailedUndoChangesNoFileAndNotTheWindow) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> arrange;
    std::string cause;
  };
  const Case cases[] = {
      {"another editor holds the lock", [](const auto&) {}, "原因：文件正被其他程序修改"},
      {"the archive is read-only", [](const auto& archive) { fixture::MakeReadOnly(archive); }, "原因：文件为只读"},
      {"the backup cannot be read",
       [](const auto& archive) {
         const auto backup = BackupPath(archive, Backup::Previous);
         std::filesystem::remove(backup);
         std::filesystem::create_directories(backup / "kept");
       },
       "原因：不是普通文件"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogAfterAnEdit setup(Three());
    c.arrange(setup.disk.path);
    const fixture::Generations before = fixture::Generations::Of(setup.disk.path);
    {
      FileProblem problem;
      std::optional<FileEdit> holder;
      if (std::string(c.what).starts_with("another")) holder = FileEdit::Begin(setup.disk.path, problem);
      setup.dialog.UndoLastEdit();
    }
    ASSERT_EQ(setup.view.log.size(), 2u);
    EXPECT_EQ(setup.view.log[0], UndoAsked);
    EXPECT_TRUE(setup.view.log[1].starts_with("message ")) << setup.view.log[1];
    EXPECT_NE(setup.view.log[1].find(c.cause), std::string::npos) << setup.view.log[1];
    EXPECT_TRUE(fixture::AsBefore(before, fixture::Generations::Of(setup.disk.path)));
  }
}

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

}  // namespace main_dialog_test
}  // namespace quelvo::test
