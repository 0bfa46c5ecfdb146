// Writes res/quelvo.ico, the Windows build's icon resource, from the window
// icon's drawing: tools/write_icon_file PATH. A test keeps the kept file and
// the drawing from drifting apart.
#include <QFile>
#include <QGuiApplication>

#include <cstdio>

#include "res/icon_file.h"

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PATH/quelvo.ico\n", argv[0]);
    return 2;
  }
  QFile out(QString::fromLocal8Bit(argv[1]));
  if (!out.open(QIODevice::WriteOnly) || out.write(quelvo::IconFileBytes()) < 0) {
    std::fprintf(stderr, "%s: cannot write\n", argv[1]);
    return 2;
  }
  return 0;
}
