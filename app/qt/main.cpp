#include <QApplication>
#include <QMessageBox>

#include <exception>

#include "app/quelvo_app.h"
#include "dialog/qt/quelvo_dlg.h"
#include "engine/code_page.h"

namespace {
quelvo::CQuelvoApp theApp;
}

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  try {
    quelvo::ArchiveCodePage();
  } catch (const std::exception& error) {
    // Without its code page no name could be shown or stored correctly.
    QMessageBox::critical(nullptr, quelvo::ApplicationName(),
                          QString("QUELVO_CODEPAGE: %1").arg(QString::fromUtf8(error.what())));
    return 2;
  }
  theApp.InitInstance();
  return theApp.ExitInstance();
}
