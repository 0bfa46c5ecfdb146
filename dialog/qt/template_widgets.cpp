#include "dialog/qt/template_widgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

namespace quelvo {
namespace {

// The dotted frame Windows draws around what has the keyboard focus. Qt's
// own styles draw theirs only after a focus change by keyboard; a person who
// clicked into the list must see where the arrow keys will act too.
void DrawFocusFrame(QPainter& painter, const QRect& rect, const QColor& color) {
  painter.save();
  painter.setPen(QPen(color, 1, Qt::DotLine));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
  painter.restore();
}

class FocusFrameDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, plain, index);
    if (option.state & QStyle::State_HasFocus) {
      const bool selected = option.state & QStyle::State_Selected;
      DrawFocusFrame(*painter, option.rect,
                     option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    }
  }
};

}  // namespace

MapListBox::MapListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new FocusFrameDelegate(this));
}

// Every move of the selection selects the line moved to, alone; nothing
// deselects it. A press below the last line, or a release, leaves it be.
QItemSelectionModel::SelectionFlags MapListBox::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
  if (!index.isValid() || (event && event->type() == QEvent::MouseButtonRelease))
    return QItemSelectionModel::NoUpdate;
  return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void LeftTextCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  QStyleOptionButton box(option);
  box.rect = QRect(width() - indicator.width(), (height() - indicator.height()) / 2, indicator.width(),
                   indicator.height());
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, this);

  const QRect textArea(0, 0, box.rect.left() - 2, height());
  constexpr int alignment = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic;
  style()->drawItemText(&painter, textArea, alignment, palette(), isEnabled(), text(), QPalette::WindowText);
  if (hasFocus()) {
    const QRect textRect = fontMetrics().boundingRect(textArea, alignment, text()).adjusted(-1, 0, 1, 0);
    DrawFocusFrame(painter, textRect & rect(), palette().color(QPalette::WindowText));
  }
}

bool LeftTextCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

TemplateGroupBox::TemplateGroupBox(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TemplateGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int top = metrics.height() / 2;
  const QRect frame = rect().adjusted(0, top, -1, -1);
  // An etched line: a shadow, and a light line one pixel inside it.
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(frame.adjusted(1, 1, 0, 0));

  const int gap = 2;
  const QRect title(metrics.averageCharWidth(), 0, metrics.horizontalAdvance(title_) + 2 * gap, metrics.height());
  painter.fillRect(title, palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(title, Qt::AlignCenter, title_);
}

MultiLineBox::MultiLineBox(QWidget* parent) : QPlainTextEdit(parent) {
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  // A Windows edit box keeps its text a pixel or two from its border.
  document()->setDocumentMargin(2);
}

void MultiLineBox::ShowText(const QString& text) {
  setPlainText(text);
  moveCursor(QTextCursor::Start);
  verticalScrollBar()->setValue(0);
}

void MultiLineBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->ignore();
      return;
    default:
      QPlainTextEdit::keyPressEvent(event);
  }
}

}  // namespace quelvo
