// A skin library for the tests: records how LoadSkin was called, and whether
// the main dialog existed without a window at that moment.
#include <QApplication>
#include <QWidget>

#include <cstring>

namespace {
int calls = 0;
char received[16];
int dialogExistedHidden = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) int LoadSkin(const char* skinFile) {
  ++calls;
  std::memcpy(received, skinFile, sizeof received);
  dialogExistedHidden = 0;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (std::strcmp(widget->metaObject()->className(), "quelvo::CQuelvoDlg") == 0 && !widget->isVisible())
      dialogExistedHidden = 1;
  return 7;
}

extern "C" __attribute__((visibility("default"))) int RecordedCalls() { return calls; }
extern "C" __attribute__((visibility("default"))) const char* RecordedBytes() { return received; }
extern "C" __attribute__((visibility("default"))) int RecordedDialogHidden() { return dialogExistedHidden; }
