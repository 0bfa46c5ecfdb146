#include "dialog/qt/quelvo_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <ctime>

#include "dialog/dialog_template.h"
#include "dialog/qt/high_contrast.h"
#include "dialog/qt/input_limits.h"
#include "dialog/qt/template_widgets.h"
#include "dialog/window_texts.h"
#include "res/app_icon.h"

namespace quelvo {
namespace {

QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text) { return text.toStdU16String(); }

// The template's 9-point dialog font, with a face that holds the Chinese
// labels; and the 10-point Kai face of the two input boxes.
QFont DialogFont() {
  QFont font;
  font.setFamilies({ToQString(DialogFontFace), "WenQuanYi Micro Hei", "Noto Sans CJK SC"});
  font.setPointSize(DialogFontPoints);
  return font;
}

QFont InputFont() {
  QFont font;
  font.setFamilies({ToQString(InputFontFace), "AR PL UKai CN", "AR PL UKai TW"});
  font.setPointSize(InputFontPoints);
  return font;
}

// Windows measures a dialog unit on the average width of the 52 Latin letters
// and the full height of the dialog font.
DialogUnits UnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  const int letters =
      metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return DialogUnits{(letters / 26 + 1) / 2, metrics.height()};
}

void PaintRedOnGreen(QLineEdit* box) {
  QPalette palette = box->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Text, QColor(255, 0, 0));
    palette.setColor(group, QPalette::Base, QColor(0, 255, 0));
  }
  box->setPalette(palette);
}

}  // namespace

QString ApplicationName() {
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

CQuelvoDlg::CQuelvoDlg(MapTable& table, std::filesystem::path archivePath,
                       std::filesystem::path copyPath, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      dialog_(table, *this, std::move(archivePath), std::move(copyPath)) {
  setWindowTitle(ToQString(DialogCaption));
  setWindowIcon(QuelvoIcon());
  setFont(DialogFont());
  CreateControls();
  clock_.setInterval(500);
  connect(&clock_, &QTimer::timeout, this, &CQuelvoDlg::OnTimer);
}

void CQuelvoDlg::CreateControls() {
  const DialogUnits units = UnitsOf(font());
  resize(units.X(DialogWidthUnits), units.Y(DialogHeightUnits));
  QWidget* previous = nullptr;
  for (const ControlTemplate& control : DialogControls) {
    // A hidden label serves the screen readers of Windows; here the box
    // carries the name itself.
    if (control.hidden) continue;
    const QString text = ToQString(control.text);
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::PushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id = control.id] {
          switch (id) {
            case ReloadButtonId: dialog_.Reload(); break;
            case AddButtonId: dialog_.AddMap(); break;
            case ModifyButtonId: dialog_.ModifyMap(); break;
            case DeleteButtonId: dialog_.DeleteMap(); break;
          }
        });
        widget = button;
        break;
      }
      case ControlKind::ListBox:
        widget = mapList_ = new MapListBox(this);
        // The selection, not the current line: a click makes a line current
        // before it selects it, and the panel must show the selected map.
        connect(mapList_, &QListWidget::itemSelectionChanged, this, [this] { dialog_.SelectionChanged(); });
        break;
      case ControlKind::Edit: {
        if (control.multiLine) {
          widget = new MultiLineBox(this);
          break;
        }
        auto* edit = new QLineEdit(this);
        edit->setAlignment(control.align == TextAlign::Left ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
        if (control.digitsOnly) edit->installEventFilter(new DigitsOnly(edit));
        edit->setReadOnly(control.readOnly);
        widget = edit;
        break;
      }
      case ControlKind::Label:
        widget = new QLabel(text, this);
        break;
      case ControlKind::GroupBox:
        widget = new TemplateGroupBox(text, this);
        break;
      case ControlKind::CheckBox:
        widget = visibleCheck_ = new LeftTextCheckBox(text, this);
        break;
    }
    widget->setObjectName(control.name.empty() ? QString("control%1").arg(control.id)
                                               : QString::fromUtf8(control.name.data(),
                                                                   static_cast<qsizetype>(control.name.size())));
    widget->setGeometry(units.X(control.x), units.Y(control.y), units.X(control.width),
                        units.Y(control.height));
    widget->setEnabled(!control.disabled);
    const bool tabStop = control.kind != ControlKind::Label && control.kind != ControlKind::GroupBox;
    widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::NoFocus);
    if (tabStop) {
      if (previous) setTabOrder(previous, widget);
      previous = widget;
    }
    controls_[control.id] = widget;
    widget->installEventFilter(this);
    NameAfterItsLabel(control.id);
  }
  // Group boxes come after their contents in the template; keep them behind.
  for (int id : {1016, 1017, 1020}) controls_[id]->lower();
  nameBox_ = static_cast<QLineEdit*>(controls_[NameBoxId]);
  musicBox_ = static_cast<QLineEdit*>(controls_[MusicBoxId]);
  clockLabel_ = static_cast<QLabel*>(controls_[ClockLabelId]);
}

// A screen reader reads a box by its label's text: the box carries it as its
// accessible name (a list's name comes from nowhere else), and a label that
// is seen is also the box's buddy, so that the two are tied together.
void CQuelvoDlg::NameAfterItsLabel(int id) {
  const ControlTemplate* label = LabelOf(id);
  if (!label) return;
  QWidget* box = controls_.at(id);
  box->setAccessibleName(ToQString(label->text));
  if (!label->hidden) static_cast<QLabel*>(controls_.at(label->id))->setBuddy(box);
}

void CQuelvoDlg::OnInitDialog() {
  nameBox_->setValidator(nameLimit_ = new TypingLimit(nameBox_, NameBoxLimit));
  musicBox_->setValidator(musicLimit_ = new TypingLimit(musicBox_, MusicBoxLimit));
  // Under a high-contrast theme the two boxes keep the theme's colours.
  const bool ownColours = !HighContrastTheme();
  for (QLineEdit* box : {nameBox_, musicBox_}) {
    if (ownColours) PaintRedOnGreen(box);
    box->setFont(InputFont());
  }
  static_cast<QLabel*>(controls_[BuildLabelId])->setText(ToQString(BuildText));
  clockLabel_->setText(QString());
  clock_.start();
  dialog_.Open();
  Control(ReloadButtonId)->setFocus();
}

int CQuelvoDlg::DoModal() {
  OnInitDialog();
  if (closeRequested_) return QDialog::Rejected;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  return exec();
}

void CQuelvoDlg::OnTimer() { clockLabel_->setText(ToQString(ClockText(std::time(nullptr)))); }

// Esc ends the dialog; Enter clicks a focused push button and ends the dialog
// anywhere else. Qt's own dialog does neither without a default button.
void CQuelvoDlg::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      reject();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
      } else {
        accept();
      }
      return;
    default:
      if (event->matches(QKeySequence::Undo)) return dialog_.UndoLastEdit();
      QDialog::keyPressEvent(event);
  }
}

// Ctrl+Z takes back the last edit wherever the focus is, but in a box one
// types in, which takes back the typing as every text box does. The menu
// key and Shift+F10 open the window's menu where the focus is (Qt makes no
// context menu of either by itself); a box with a menu of its own opens that
// one instead.
bool CQuelvoDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (key->matches(QKeySequence::Undo) && !TakesBackItsOwnTyping(watched)) {
    dialog_.UndoLastEdit();
    return true;
  }
  if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
    auto* control = static_cast<QWidget*>(watched);
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, control->rect().center(),
                           control->mapToGlobal(control->rect().center()));
    QCoreApplication::sendEvent(control, &menu);
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool CQuelvoDlg::TakesBackItsOwnTyping(QObject* control) const {
  const auto* box = qobject_cast<const QLineEdit*>(control);
  return box && !box->isReadOnly();
}

// A right click anywhere on the window, or the menu key, but in a box that
// has a menu of its own (which passes the event on to the window otherwise).
void CQuelvoDlg::contextMenuEvent(QContextMenuEvent* event) { ShowWindowMenu(event->globalPos()); }

// The two ways back, each enabled only when its backup is there.
void CQuelvoDlg::ShowWindowMenu(const QPoint& where) {
  QMenu menu(this);
  menu.setObjectName("windowMenu");
  QAction* undo = menu.addAction(ToQString(texts::UndoItem));
  undo->setEnabled(dialog_.CanGoBackTo(Backup::Previous));
  QAction* original = menu.addAction(ToQString(texts::RestoreOriginalItem));
  original->setEnabled(dialog_.CanGoBackTo(Backup::Original));
  QAction* chosen = menu.exec(where);
  if (chosen == undo) dialog_.UndoLastEdit();
  if (chosen == original) dialog_.RestoreOriginal();
}

std::u16string CQuelvoDlg::NameText() { return FromQString(nameBox_->text()); }

std::u16string CQuelvoDlg::MusicText() { return FromQString(musicBox_->text()); }

bool CQuelvoDlg::VisibleChecked() { return visibleCheck_->isChecked(); }

int CQuelvoDlg::SelectedLine() {
  const QModelIndexList selected = mapList_->selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.front().row();
}

// The program's own changes of the list send no selection notice: the
// callers show the selected map themselves.
void CQuelvoDlg::SetMapLines(std::span<const std::u16string> lines) {
  QSignalBlocker quiet(mapList_);
  mapList_->clear();
  for (const std::u16string& line : lines) mapList_->addItem(ToQString(line));
}

void CQuelvoDlg::SelectLine(int line) {
  QSignalBlocker quiet(mapList_);
  if (line >= 0 && line < mapList_->count()) {
    mapList_->setCurrentRow(line);
  } else {
    mapList_->setCurrentRow(-1);
    mapList_->clearSelection();
  }
}

void CQuelvoDlg::ShowDetails(const MapDetails& details) {
  // The typing limits hold for what a person types; the panel's own texts
  // are shown whole (a name of 20 characters, a music number of 1000).
  nameLimit_->SetTextWhole(ToQString(details.name));
  static_cast<QLineEdit*>(controls_[MarkerBoxId])->setText(ToQString(details.marker));
  static_cast<QLineEdit*>(controls_[StoryModeBoxId])->setText(ToQString(details.storyMode));
  static_cast<QLineEdit*>(controls_[StoryOrderBoxId])->setText(ToQString(details.storyOrder));
  static_cast<QLineEdit*>(controls_[ByteSizeBoxId])->setText(ToQString(details.byteSize));
  musicLimit_->SetTextWhole(ToQString(details.musicId));
  if (details.checked) visibleCheck_->setChecked(*details.checked);
  emit detailsShown();
}

// The box tells screen readers itself that its text changed (AT-SPI's
// text-changed events); a value-change event, which AT-SPI carries only for
// boxes that hold a number, would be dropped.
void CQuelvoDlg::SetTips(std::u16string_view text) {
  static_cast<MultiLineBox*>(controls_[TipsBoxId])->ShowText(ToQString(text));
}

// Owned by the window once it is on the screen, and centred on it; before
// that (the archive missing at the opening) centred on the screen, not put
// at the corner where a hidden window stands.
void CQuelvoDlg::ShowMessage(std::u16string_view text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationName(), ToQString(text), QMessageBox::Ok,
                  isVisible() ? this : nullptr);
  box.exec();
}

// 是 is the default button, as in a Windows question box; Escape and the
// close box answer 否.
bool CQuelvoDlg::Confirm(std::u16string_view question) {
  QMessageBox box(QMessageBox::Question, ApplicationName(), ToQString(question), QMessageBox::NoButton, this);
  QPushButton* yes = box.addButton(ToQString(texts::YesAnswer), QMessageBox::YesRole);
  QPushButton* no = box.addButton(ToQString(texts::NoAnswer), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  box.exec();
  return box.clickedButton() == yes;
}

void CQuelvoDlg::RequestClose() {
  closeRequested_ = true;
  if (isVisible()) QTimer::singleShot(0, this, &QDialog::reject);
}

}  // namespace quelvo
