// Starts the Quelvo window on an archive and ends it as soon as its first
// paint has completed: the start-up a user waits for.
#include <QApplication>

#include "bench/end_after_first_paint.h"
#include "dialog/qt/quelvo_dlg.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 2) return 2;
  const std::filesystem::path archive = argv[1];
  quelvo::CQuelvoDlg dialog(quelvo::TheMapTable(), archive, archive.parent_path() / "buf.res");
  EndAfterFirstPaint ender(&dialog);
  dialog.DoModal();
  return quelvo::TheMapTable().count > 0 ? 0 : 1;
}
