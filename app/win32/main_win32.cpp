#include <windows.h>

#include <exception>
#include <string>

#include "app/quelvo_app.h"
#include "dialog/win32/quelvo_dlg.h"
#include "engine/code_page.h"

namespace {
quelvo::CQuelvoApp theApp;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    quelvo::ArchiveCodePage();
  } catch (const std::exception& error) {
    // Without its code page no name could be shown or stored correctly.
    quelvo::ShowCentredMessage(nullptr, u"QUELVO_CODEPAGE: " + quelvo::Utf16FromUtf8(error.what()),
                               quelvo::ApplicationName());
    return 2;
  }
  theApp.InitInstance();
  return theApp.ExitInstance();
}
