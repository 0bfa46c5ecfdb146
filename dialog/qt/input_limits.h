#pragma once

#include <QLineEdit>
#include <QObject>
#include <QValidator>

namespace quelvo {

// The typing limit of an edit box: what a person types or pastes may not make
// the text longer than the limit, while a longer text that the program set
// stays whole and can still be shortened.
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* edit, int limit) : QValidator(edit), edit_(edit), limit_(limit) {}
  State validate(QString& input, int&) const override {
    return input.size() <= limit_ || input.size() < edit_->text().size() ? Acceptable : Invalid;
  }

 private:
  QLineEdit* edit_;
  int limit_;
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
