#include "app/quelvo_app.h"

#include "dialog/qt/quelvo_dlg.h"
#include "engine/map_table.h"

namespace quelvo {

AppPaths DefaultAppPaths() {
  return AppPaths{ArchivePath(), CopyPath(), ExecutableDirectory() / SkinLibraryName};
}

// The skin is applied once the dialog object exists and before its window is
// shown, so that the first paint already wears it.
bool CQuelvoApp::InitInstance() {
  CQuelvoDlg dialog(TheMapTable(), paths_.archive, paths_.copy);
  skinLoader.Load(paths_.skinLibrary);
  skinLoader.skinFile = SkinFileName;
  skinLoader.ApplySkin();
  dialog.DoModal();
  return false;
}

int CQuelvoApp::ExitInstance() {
  skinLoader.Release();
  return 0;
}

}  // namespace quelvo
