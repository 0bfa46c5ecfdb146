/*
 * Runs the application under Qt. The archive's code page is requested before the dialog is made; a
 * refusal shows a message and ends with status 2.
 */
#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/quelvo_app.h"
#include "dialog/code_page_message.h"
#include "dialog/qt/quelvo_dlg.h"
#include "engine/code_page.h"

namespace {
quelvo::CQuelvoApp theApp;
}

int main(int argc, char** argv) {
  // The message box below needs this object too.
  QApplication application(argc, argv);
  try {
    quelvo::ArchiveCodePage();
  } catch (const quelvo::CodePageRefused& refused) {
    QMessageBox::critical(nullptr, quelvo::ApplicationName(),
                          QString::fromStdU16String(quelvo::CodePageMessage(refused)));
    return 2;
  }
  theApp.InitInstance();
  return theApp.ExitInstance();
}
