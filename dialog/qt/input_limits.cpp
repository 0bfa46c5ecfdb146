#include "dialog/qt/input_limits.h"

#include <QKeyEvent>

namespace quelvo {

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
