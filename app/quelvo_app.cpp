#include "app/quelvo_app.h"

#include "app/main_window.h"
#include "engine/map_table.h"

namespace quelvo {

AppPaths DefaultAppPaths() {
  return AppPaths{ArchivePath(), CopyPath(), ExecutableDirectory() / SkinLibraryName};
}

// The skin is applied once the dialog object exists and before its window
// does, so that the first paint already wears it.
bool CQuelvoApp::InitInstance() {
  PrepareWindowing();
  const auto dialog = MakeMainWindow(TheMapTable(), paths_);
  skinLoader.Load(paths_.skinLibrary);
  skinLoader.skinFile = SkinFileName;
  skinLoader.ApplySkin();
  dialog->RunModal();
  return false;
}

int CQuelvoApp::ExitInstance() {
  skinLoader.Release();
  return 0;
}

}  // namespace quelvo
