#pragma once

#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "dialog/map_list.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_table.h"

namespace quelvo {

// What the main dialog's commands need from the window: its controls' values
// in, texts and lines out. The Qt window implements it; tests use a fake.
class DialogView {
 public:
  virtual ~DialogView() = default;

  virtual std::u16string NameText() = 0;          // nameBox
  virtual std::u16string MusicText() = 0;         // musicBox
  virtual bool VisibleChecked() = 0;              // visibleCheck
  virtual int SelectedLine() = 0;                 // mapList; -1 when none

  virtual void SetMapLines(std::span<const std::u16string> lines) = 0;
  virtual void SelectLine(int line) = 0;          // no line selected when outside the list
  virtual void ShowDetails(const MapDetails& details) = 0;
  virtual void SetTips(std::u16string_view text) = 0;               // tipsBox
  virtual void ShowMessage(std::u16string_view text) = 0;            // modal, one OK button
  // Modal, the buttons 是(&Y) and 否(&N), 是 the default; Escape answers no.
  virtual bool Confirm(std::u16string_view question) = 0;
  virtual void RequestClose() = 0;                // ends the dialog once it can
};

// The dialog's behaviour without its widgets: the opening, the refresh and
// the four commands, in the order the window runs them.
class MainDialog {
 public:
  MainDialog(MapTable& table, DialogView& view, std::filesystem::path archivePath,
             std::filesystem::path copyPath);

  // The opening: load, fill the list, select the last map, show it.
  void Open();
  void Reload();         // 更    新
  void AddMap();         // 添加地图
  void ModifyMap();      // 数据修改
  void DeleteMap();      // 删除地图
  void SelectionChanged();
  // 撤销上次修改 (Ctrl+Z) and 恢复原始文件: what `quelvo-cli undo` and
  // `undo --original` do, once the person said yes.
  void UndoLastEdit();
  void RestoreOriginal();
  // Whether there is such a backup to go back to, for the menu's items.
  bool CanGoBackTo(Backup which) const;

 private:
  void Refresh(bool selectLast);
  bool NotOpened(const FileError& error) const;
  void ReportArchiveNotOpened(const FileProblem& problem);
  void ShowTable(bool selectLast);
  void ShowSelectedMap();
  void ShowNotes(const EditNotes& notes);
  void GoBackTo(Backup which, std::u16string_view question, std::u16string_view done,
                std::u16string_view nothing);
  template <typename Command>
  void RunReportingFileErrors(Command command);

  MapTable& table_;
  DialogView& view_;
  std::filesystem::path archivePath_;
  std::filesystem::path copyPath_;
};

// The clock's text for a moment, in local time: "2024-05-05  08:03:09".
std::u16string ClockText(std::time_t moment);

inline constexpr std::u16string_view BuildText = u"初编译时间: 2020-01-13 ";
inline constexpr std::u16string_view DialogCaption = u"Tarnwick(v4.07)";

}  // namespace quelvo
