// The Windows build's icon (res/quelvo.ico, resource 128) is the window
// icon's drawing: kept as a file for the cross build, checked here so that
// the two never drift apart. After changing the drawing:
//   build/tools/write_icon_file res/quelvo.ico
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>

#include "res/icon_file.h"

namespace quelvo::test {
namespace icon_file_test {

TEST(IconFile, TheKeptIconIsTheWindowIconsDrawing) {
  int argc = 1;
  char name[] = "icon_file_test";
  char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");  // drawing needs no display
  QGuiApplication application(argc, argv);
  QFile kept(QUELVO_ICON_FILE);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  const QByteArray bytes = kept.readAll();
  EXPECT_TRUE(bytes == IconFileBytes()) << "res/quelvo.ico no longer matches the drawing: write it again";
  // Five pictures, the sizes the window's icon has.
  ASSERT_GE(bytes.size(), 6);
  EXPECT_EQ(static_cast<unsigned char>(bytes[4]), 5);
}

}  // namespace icon_file_test
}  // namespace quelvo::test
