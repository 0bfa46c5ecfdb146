// A bare Qt dialog with the same controls, fonts and size as the Quelvo
// window, and nothing behind it: no engine, no archive, no code page. Ends
// as soon as its first paint has completed. What Qt itself costs at start-up.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "bench/end_after_first_paint.h"
#include "dialog/dialog_template.h"

namespace {


// QChar and char16_t are both 16 bits wide, so the text is reread in place and then copied into
// the QString. The length is passed because a view need not end in a zero.
QString Text(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QDialog dialog;
  QFont font;
  // Qt tries the families in order and takes the next when one is not installed.
  font.setFamilies({"MS Shell Dlg", "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  font.setPointSize(9);
  dialog.setFont(font);
  QFont input;
  input.setFamilies({"华文楷体", "AR PL UKai CN", "AR PL UKai TW"});
  input.setPointSize(10);
  QFontMetrics metrics(font);
  // The horizontal unit is the average letter width, rounded to nearest: 52 letters measuring 390
  // pixels give 390 / 26 = 15, then (15 + 1) / 2 = 8, for an average of 7.5.
  const quelvo::DialogUnits units{
      (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2,
      metrics.height()};
  dialog.resize(units.X(quelvo::DialogWidthUnits), units.Y(quelvo::DialogHeightUnits));
  for (const quelvo::ControlTemplate& control : quelvo::DialogControls) {
    QWidget* widget = nullptr;
    switch (control.kind) {
      case quelvo::ControlKind::PushButton: widget = new QPushButton(Text(control.text), &dialog); break;
      case quelvo::ControlKind::ListBox: {
        auto* list = new QListWidget(&dialog);
        for (int i = 1; i <= 12; ++i) list->addItem(QString("%1 . 地图名字").arg(i));
        widget = list;
        break;
      }
      case quelvo::ControlKind::Edit: {
        auto* edit = new QLineEdit(&dialog);
        if (control.id == quelvo::NameBoxId || control.id == quelvo::MusicBoxId) edit->setFont(input);
        widget = edit;
        break;
      }
      case quelvo::ControlKind::Label:
        widget = new QLabel(Text(control.text), &dialog);
        // An explicit hide outlasts the dialog's own show, so a hidden label stays hidden when
        // exec opens the window.
        widget->setVisible(!control.hidden);
        break;
      case quelvo::ControlKind::GroupBox: widget = new QGroupBox(Text(control.text), &dialog); break;
      case quelvo::ControlKind::CheckBox: widget = new QCheckBox(Text(control.text), &dialog); break;
    }
    // Each kind needs a case above that sets widget, or it is still null here. The dialog is the
    // parent and deletes the widgets.
    widget->setGeometry(units.X(control.x), units.Y(control.y), units.X(control.width), units.Y(control.height));
  }
  // Installed before exec, so that the first paint passes through the filter.
  EndAfterFirstPaint ender(&dialog);
  dialog.exec();
  return 0;
}
