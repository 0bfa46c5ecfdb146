#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "dialog/main_dialog.h"
#include "engine/map_table.h"

namespace quelvo {

// The main window on Windows: a real dialog made by the system's dialog
// manager from dialog template 102 (built from the shared template data), a
// thin layer over MainDialog, which decides everything the window does.
class CQuelvoDlg : private DialogView {
 public:
  explicit CQuelvoDlg(MapTable& table = TheMapTable(), std::filesystem::path archivePath = ArchivePath(),
                      std::filesystem::path copyPath = CopyPath());
  ~CQuelvoDlg() override;
  CQuelvoDlg(const CQuelvoDlg&) = delete;
  CQuelvoDlg& operator=(const CQuelvoDlg&) = delete;

  // Runs the dialog until it ends; IDOK (Enter outside a push button),
  // IDCANCEL (Esc, the close box, or an archive that could not be opened at
  // the opening), or -1 when Windows could not make it.
  INT_PTR DoModal();

  HWND window() const { return window_; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog();
  void OnTimer();
  void OnCommand(int id, int notification);
  void AddWindowMenuItems();
  void EnableWindowMenuItems(HMENU menu);
  INT_PTR OnSysCommand(WPARAM command);
  HWND FocusedPushButton() const;
  HBRUSH OnCtlColorEdit(HDC dc, HWND control);
  void OnPaint();

  std::u16string ControlText(int id) const;
  void SetControlText(int id, std::u16string_view text);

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
  HWND window_ = nullptr;
  HICON icon_ = nullptr;
  HFONT inputFont_ = nullptr;
  HBRUSH inputBrush_ = nullptr;
  bool closeRequested_ = false;
  bool initialising_ = false;
};

// The caption of every message box: the executable's file name without its
// extension.
std::u16string ApplicationName();

// Shows a modal message box with one OK button, centred on owner, or on the
// screen when the owner is not shown (or there is none).
void ShowCentredMessage(HWND owner, std::u16string_view text, std::u16string_view caption);

}  // namespace quelvo
