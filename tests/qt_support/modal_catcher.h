#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace quelvo::test {

// Answers every message box that opens while it lives: records its caption
// and text, then presses OK, as a person would.
class ModalCatcher : public QObject {
 public:
  QStringList texts;
  QStringList captions;
  QList<QRect> frames;  // where each box stood on the screen
  int buttonCounts = 0;

  ModalCatcher() {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        texts << box->text();
        captions << box->windowTitle();
        frames << box->frameGeometry();
        buttonCounts = static_cast<int>(box->buttons().size());
        box->button(QMessageBox::Ok)->click();
      }
    });
    timer_.start();
  }

 private:
  QTimer timer_;
};

}  // namespace quelvo::test
