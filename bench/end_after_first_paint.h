#pragma once

#include <QDialog>
#include <QEvent>
#include <QTimer>

// Ends a dialog as soon as its first paint has completed: the start-up a
// user waits for, measured from outside by the process's run time.
class EndAfterFirstPaint : public QObject {
 public:
  explicit EndAfterFirstPaint(QDialog* dialog) : dialog_(dialog) { dialog->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      QTimer::singleShot(0, dialog_, &QDialog::reject);
    }
    return false;
  }

 private:
  QDialog* dialog_;
  bool done_ = false;
};
