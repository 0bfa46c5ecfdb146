#pragma once

#include <QLineEdit>
#include <QObject>
#include <QValidator>

namespace quelvo {

// The typing limit of an edit box, as a Windows edit box keeps it: what a
// person types beyond the limit is refused, and a paste is cut to what still
// fits; a text that the program sets stays whole however long it is, and
// can still be shortened.
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* edit, int limit);

  // Sets the box's text as the program's, exempt from the limit.
  void SetTextWhole(const QString& text);

  State validate(QString& input, int& position) const override;

 private:
  QLineEdit* edit_;
  int limit_;
  QString accepted_;  // the text before the change being validated
  bool setByProgram_ = false;
};

// Keys that would type anything but a digit are refused; pasted and
// program-set text is not filtered.
class DigitsOnly : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace quelvo
