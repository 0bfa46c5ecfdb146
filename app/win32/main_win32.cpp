/*
 * Runs the application on Windows. The archive's code page is requested first; a refusal shows a
 * message and returns 2 without the dialog being made.
 */
#include <windows.h>

#include <exception>
#include <string>

#include "app/quelvo_app.h"
#include "dialog/code_page_message.h"
#include "dialog/win32/quelvo_dlg.h"
#include "engine/code_page.h"

namespace {
quelvo::CQuelvoApp theApp;
}

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  try {
    quelvo::ArchiveCodePage();
  } catch (const quelvo::CodePageRefused& refused) {
    quelvo::ShowCentredMessage(nullptr, quelvo::CodePageMessage(refused), quelvo::ApplicationName());
    return 2;
  }
  theApp.InitInstance();
  return theApp.ExitInstance();
}
