// A sample skin library for Quelvo. Placed beside the quelvo executable as
// Skin.so, it reads the skin file (Skin.skn in the current folder) as a Qt
// style sheet and applies it to the whole application.
#include <QApplication>
#include <QFile>

extern "C" __attribute__((visibility("default"))) int LoadSkin(const char* skinFile) {
  QFile file(QString::fromLocal8Bit(skinFile));
  if (!qApp || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  qApp->setStyleSheet(QString::fromUtf8(file.readAll()));
  return 1;
}
