#include "dialog/qt/input_limits.h"

#include <QKeyEvent>

#include <algorithm>

namespace quelvo {

TypingLimit::TypingLimit(QLineEdit* edit, int limit)
    : QValidator(edit), edit_(edit), limit_(limit), accepted_(edit->text()) {
  connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
}

void TypingLimit::SetTextWhole(const QString& text) {
  setByProgram_ = true;
  edit_->setText(text);
  setByProgram_ = false;
}

// The change is what lies between the common start and the common end of
// the text before and after it. Of what it puts in, only as much is kept as
// keeps the text within the limit, or, for a text already longer, no longer
// than it was.
QValidator::State TypingLimit::validate(QString& input, int& position) const {
  if (setByProgram_ || input.size() <= limit_ || input.size() <= accepted_.size()) return Acceptable;
  const QString& before = accepted_;
  qsizetype start = 0;
  while (start < before.size() && start < input.size() && before[start] == input[start]) ++start;
  qsizetype end = 0;
  while (end < before.size() - start && end < input.size() - start &&
         before[before.size() - 1 - end] == input[input.size() - 1 - end])
    ++end;
  const qsizetype removed = before.size() - start - end;
  const qsizetype inserted = input.size() - start - end;
  const qsizetype room = std::max<qsizetype>(0, std::max<qsizetype>(limit_, before.size()) - (before.size() - removed));
  qsizetype kept = std::min(inserted, room);
  // Never keep half of a character written as two UTF-16 units.
  if (kept > 0 && kept < inserted && input[start + kept - 1].isHighSurrogate()) --kept;
  input = before.left(start) + input.mid(start, kept) + before.right(end);
  position = static_cast<int>(start + kept);
  return Acceptable;
}

bool DigitsOnly::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    const bool typesText = !text.isEmpty() && text.at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (typesText && !(text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128))
      return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quelvo
