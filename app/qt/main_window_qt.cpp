/*
 * Wraps the Qt dialog in a ModalWindow for the shared start-up code.
 */
#include "app/main_window.h"
#include "dialog/qt/quelvo_dlg.h"

namespace quelvo {

// The extern declaration in quelvo_app.h gives this const external linkage; without it the name
// would stay local to this file.
const char* const SkinLibraryName = "Skin.so";

namespace {

class QtMainWindow : public ModalWindow {
 public:
  QtMainWindow(MapTable& table, const AppPaths& paths) : dialog_(table, paths.archive, paths.copy) {}
  void RunModal() override { dialog_.DoModal(); }

 private:
  CQuelvoDlg dialog_;
};

}  // namespace

// QApplication, made in main(), is all Qt needs.
void PrepareWindowing() {}

std::unique_ptr<ModalWindow> MakeMainWindow(MapTable& table, const AppPaths& paths) {
  return std::make_unique<QtMainWindow>(table, paths);
}

}  // namespace quelvo
