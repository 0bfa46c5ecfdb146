#pragma once

#include <QDialog>
#include <QTimer>

#include <filesystem>
#include <map>

#include "dialog/main_dialog.h"
#include "engine/map_table.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QLabel;

namespace quelvo {

class TypingLimit;

// The main window: the controls of dialog template 102 placed by dialog units,
// a thin layer over MainDialog, which decides everything the window does.
class CQuelvoDlg : public QDialog, private DialogView {
  Q_OBJECT

 public:
  explicit CQuelvoDlg(MapTable& table = TheMapTable(),
                      std::filesystem::path archivePath = ArchivePath(),
                      std::filesystem::path copyPath = CopyPath(), QWidget* parent = nullptr);

  // Runs the opening, then the dialog until it ends; returns at once when the
  // opening asked it to close (the archive is missing).
  int DoModal();

  // The control with this id of the template.
  QWidget* Control(int id) const { return controls_.at(id); }

 signals:
  // The detail panel now shows the selected map (after every selection
  // change, and after each command's refresh).
  void detailsShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  void OnTimer();
  void CreateControls();
  void NameAfterItsLabel(int id);
  bool TakesBackItsOwnTyping(QObject* control) const;
  void ShowWindowMenu(const QPoint& where);

  std::u16string NameText() override;
  std::u16string MusicText() override;
  bool VisibleChecked() override;
  int SelectedLine() override;
  void SetMapLines(std::span<const std::u16string> lines) override;
  void SelectLine(int line) override;
  void ShowDetails(const MapDetails& details) override;
  void SetTips(std::u16string_view text) override;
  void ShowMessage(std::u16string_view text) override;
  bool Confirm(std::u16string_view question) override;
  void RequestClose() override;

  MainDialog dialog_;
  std::map<int, QWidget*> controls_;
  QListWidget* mapList_ = nullptr;
  QLineEdit* nameBox_ = nullptr;
  QLineEdit* musicBox_ = nullptr;
  QCheckBox* visibleCheck_ = nullptr;
  TypingLimit* nameLimit_ = nullptr;
  TypingLimit* musicLimit_ = nullptr;
  QLabel* clockLabel_ = nullptr;
  QTimer clock_;
  bool closeRequested_ = false;
};

// The caption of every message box: the executable's file name without its
// extension.
QString ApplicationName();

}  // namespace quelvo
