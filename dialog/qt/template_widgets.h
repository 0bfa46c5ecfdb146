#pragma once

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QWidget>

namespace quelvo {

// The few controls of the template that Qt's own widgets do not draw or
// behave as a Windows dialog does. Each keeps to what a person sees and does;
// what the dialog does with them stays in CQuelvoDlg and MainDialog.

// A single-selection list box: a click, a drag, the arrow, Home, End and
// page keys or a typed letter move the selection, and nothing the user does
// empties it (no Ctrl+click or Ctrl+Space deselection, no click below the
// last line). The line that has the keyboard focus shows a dotted frame
// while the list has the focus, whichever way the focus came.
class MapListBox : public QListWidget {
 public:
  explicit MapListBox(QWidget* parent);

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
};

// A check box with its text on the left, from the control's left edge, and
// the box at its right edge (BS_LEFTTEXT). The whole control takes clicks.
class LeftTextCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

// A group box drawn as Windows draws one: an etched frame whose top edge runs
// through the middle of the title, which stands near the left on the
// dialog's own background. It only draws; the controls it frames are its
// siblings, placed by the template.
class TemplateGroupBox : public QWidget {
 public:
  TemplateGroupBox(const QString& title, QWidget* parent);
  const QString& title() const { return title_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
};

// An edit box of several lines, as a Windows multi-line edit box in a dialog
// behaves: its text wraps at the box's edge (between words where it can,
// anywhere where it must), with no scroll bars; Tab and Shift+Tab move the
// focus on, and Enter and Esc go to the dialog. A person may still type in it.
class MultiLineBox : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit MultiLineBox(QWidget* parent);

  // Puts the program's text in, shown from its first line.
  void ShowText(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace quelvo
