/*
 * Wraps the Windows dialog in a ModalWindow for the shared start-up code, and registers the common
 * controls, which must happen before the dialog is made.
 */
#include <windows.h>
#include <commctrl.h>

#include "app/main_window.h"
#include "dialog/win32/quelvo_dlg.h"

namespace quelvo {

const char* const SkinLibraryName = "Skin.dll";

namespace {

class Win32MainWindow : public ModalWindow {
 public:
  Win32MainWindow(MapTable& table, const AppPaths& paths) : dialog_(table, paths.archive, paths.copy) {}
  void RunModal() override { dialog_.DoModal(); }

 private:
  CQuelvoDlg dialog_;
};

}  // namespace

// The dialog's control classes come from the common controls.
void PrepareWindowing() {
  // The first field must hold the structure's own size, or InitCommonControlsEx fails.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  ::InitCommonControlsEx(&controls);
}

std::unique_ptr<ModalWindow> MakeMainWindow(MapTable& table, const AppPaths& paths) {
  return std::make_unique<Win32MainWindow>(table, paths);
}

}  // namespace quelvo
