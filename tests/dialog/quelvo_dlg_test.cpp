#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>
#include <QAccessible>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "dialog/dialog_template.h"
#include "dialog/qt/quelvo_dlg.h"
#include "dialog/qt/template_widgets.h"
#include "engine/posix/system_calls.h"
#include "tests/dialog/tips_texts.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/qt_support/modal_catcher.h"

namespace quelvo::test {

// Runs the dialog as the application does, with the check (or the user's
// actions) happening while it runs; the check ends the dialog itself or the
// test closes it afterwards.
struct RunningDialog {
  ArchiveOnDisk disk;
  std::unique_ptr<MapTable> table = FreshTable();
  // The archive named as the tool names it: its folder, two slashes, the file.
  CQuelvoDlg dialog{*table, PathFromUtf8(PathText(disk.dir.path()) + "//Korvel.res"), disk.dir / "buf.res"};

  explicit RunningDialog(const FixtureArchive& archive) : disk(archive) {}

  int Run(std::function<void()> whileOpen) {
    QTimer::singleShot(0, &dialog, [this, whileOpen] {
      whileOpen();
      if (dialog.isVisible()) dialog.reject();
    });
    return dialog.DoModal();
  }

  template <typename Widget>
  Widget* Get(int id) { return static_cast<Widget*>(dialog.Control(id)); }
  QLineEdit* Edit(int id) {
    auto* edit = qobject_cast<QLineEdit*>(dialog.Control(id));
    if (!edit) qFatal("control %d is no one-line edit box (tipsBox: use Tips())", id);
    return edit;
  }
  // What tipsBox holds.
  QString Tips() { return static_cast<QPlainTextEdit*>(dialog.Control(TipsBoxId))->toPlainText(); }
  QListWidget* List() { return Get<QListWidget>(MapListId); }
  void Click(int id) { QTest::mouseClick(Get<QPushButton>(id), Qt::LeftButton); }
  // Where line row of the list stands in its viewport, as a person sees it.
  QPoint Line(int row) { return List()->visualItemRect(List()->item(row)).center(); }
  void ClickLine(int row, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, Line(row));
  }
  void Type(int id, const QString& text) {
    Edit(id)->clear();
    QTest::keyClicks(Edit(id), text);
  }
  // The focus on a control of the window, the window active again once a
  // box it opened is gone.
  void FocusOn(QWidget* control) {
    dialog.activateWindow();
    QTRY_VERIFY(dialog.isActiveWindow());
    control->setFocus();
    QTRY_VERIFY2(control->hasFocus(), qPrintable(control->objectName()));
  }
  // A right click as the system delivers it: to the window, which turns it
  // into a context menu event for the control under the mouse.
  void RightClick(QWidget* control, QPoint at) {
    QTest::mouseClick(dialog.windowHandle(), Qt::RightButton, {}, control->mapTo(&dialog, at));
  }
  // 数据修改 of one map's music, as a person makes it.
  void ModifyMusic(int row, const QString& music) {
    ClickLine(row);
    Type(MusicBoxId, music);
    Click(ModifyButtonId);
  }
};

FixtureArchive Three() {
  return FixtureArchive{{Map(1, "Alpha", 3, 11), Map(2, "Bravo", 0, 10), Map(3, "Charlie", 9, 11)}};
}

// Enough maps that a page of the list holds fewer, each with its own first
// letter.
const char* const Nato[] = {"Alpha",  "Bravo",    "Charlie", "Delta",  "Echo",   "Foxtrot", "Golf",
                            "Hotel",  "India",    "Juliett", "Kilo",   "Lima",   "Mike",    "November",
                            "Oscar",  "Papa",     "Quebec",  "Romeo",  "Sierra", "Tango",   "Uniform",
                            "Victor", "Whiskey",  "Xray",    "Yankee", "Zulu"};

FixtureArchive Alphabet() {
  FixtureArchive archive;
  for (std::uint32_t i = 0; i < std::size(Nato); ++i)
    archive.records.push_back(Map(i + 1, Nato[i], static_cast<std::int32_t>(i), i % 2 ? 10 : 11));
  return archive;
}

// Counts how often the panel was filled.
struct PanelCount {
  QSignalSpy spy;
  explicit PanelCount(CQuelvoDlg& dialog) : spy(&dialog, &CQuelvoDlg::detailsShown) {}
  int Take() {
    const int count = static_cast<int>(spy.count());
    spy.clear();
    return count;
  }
};

QString ToQ(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// The system refuses to open one path (or, without one, to create any file)
// with an error, as it does for a person without the permission.
class RefusedCalls : public SystemCalls {
 public:
  RefusedCalls(const char* path, int error) : path_(path ? path : ""), error_(error) {}
  int Open(const char* path, int flags, mode_t mode) override {
    if (!path_.empty() && path_ == path) return Refuse();
    return SystemCalls::Open(path, flags, mode);
  }
  int OpenAt(int folder, const char* name, int flags, mode_t mode) override {
    if (path_.empty() && (flags & O_CREAT)) return Refuse();
    return SystemCalls::OpenAt(folder, name, flags, mode);
  }

 private:
  int Refuse() {
    errno = error_;
    return -1;
  }
  std::string path_;
  int error_;
};

// Whether a box shows its whole text: every line of it inside the box, the
// first at the top. A one-line box shows it whole only when it fits its width.
bool SeenWhole(QWidget* box) {
  if (auto* line = qobject_cast<QLineEdit*>(box))
    return line->fontMetrics().horizontalAdvance(line->text()) <= line->contentsRect().width() - 4;
  auto* edit = qobject_cast<QPlainTextEdit*>(box);
  QTextCursor end(edit->document());
  end.movePosition(QTextCursor::End);
  const QRect view = edit->viewport()->rect();
  return edit->verticalScrollBar()->value() == 0 && view.contains(edit->cursorRect(QTextCursor(edit->document()))) &&
         view.contains(edit->cursorRect(end));
}

// How many lines a box's text takes.
int LinesOf(QWidget* box) {
  auto* edit = qobject_cast<QPlainTextEdit*>(box);
  if (!edit) return 1;
  int lines = 0;
  for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
    lines += block.layout()->lineCount();
  return lines;
}

// The darkest row of an image column: where a line is drawn across it.
int FirstDrawnRow(const QImage& image, int x, const QColor& background) {
  for (int y = 0; y < image.height(); ++y)
    if (image.pixelColor(x, y) != background) return y;
  return -1;
}

// Answers every box that opens while it lives, as a person does: a question
// as answer says (a click on a button, its letter, Escape), a message with
// OK. Records the questions, their buttons, and the messages.
class BoxAnswerer : public QObject {
 public:
  using Answer = std::function<void(QMessageBox*)>;
  QStringList questions;
  QStringList buttons;  // the last question's, in their order
  QStringList messages;

  explicit BoxAnswerer(Answer answer) : answer_(std::move(answer)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
        box->setProperty("answered", true);
        if (!box->button(QMessageBox::Ok)) {
          questions << box->text();
          buttons.clear();
          for (QAbstractButton* button : box->buttons()) buttons << button->text();
          answer_(box);
        } else {
          messages << box->text();
          box->button(QMessageBox::Ok)->click();
        }
      }
    });
    timer_.start();
  }
  void AnswerWith(Answer answer) { answer_ = std::move(answer); }

 private:
  Answer answer_;
  QTimer timer_;
};

QAbstractButton* ButtonSaying(QMessageBox* box, const QString& text) {
  for (QAbstractButton* button : box->buttons())
    if (button->text() == text) return button;
  qFatal("no button %s", qPrintable(text));
}

const BoxAnswerer::Answer ClickYes = [](QMessageBox* box) {
  QTest::mouseClick(ButtonSaying(box, "是(&Y)"), Qt::LeftButton);
};
const BoxAnswerer::Answer ClickNo = [](QMessageBox* box) {
  QTest::mouseClick(ButtonSaying(box, "否(&N)"), Qt::LeftButton);
};
const BoxAnswerer::Answer PressY = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Y); };
const BoxAnswerer::Answer PressN = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_N); };
const BoxAnswerer::Answer PressEscape = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); };
const BoxAnswerer::Answer PressEnter = [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); };

// Picks from the window's menu once it shows (a click on the item, or the
// item's letter) and records what it offered.
class MenuPicker : public QObject {
 public:
  using Pick = std::function<void(QMenu*)>;
  QStringList items;
  QList<bool> enabled;
  int shown = 0;

  explicit MenuPicker(Pick pick) : pick_(std::move(pick)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible() || menu->property("picked").toBool()) return;
      menu->setProperty("picked", true);
      ++shown;
      items.clear();
      enabled.clear();
      for (QAction* action : menu->actions()) {
        items << action->text();
        enabled << action->isEnabled();
      }
      pick_(menu);
    });
    timer_.start();
  }
  void Picking(Pick pick) { pick_ = std::move(pick); }

 private:
  Pick pick_;
  QTimer timer_;
};

MenuPicker::Pick ClickItem(int index) {
  return [index](QMenu* menu) {
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[index]).center());
  };
}
MenuPicker::Pick PressKey(Qt::Key key) { return [key](QMenu* menu) { QTest::keyClick(menu, key); }; }

// A point of the window where no control stands.
QPoint BareSpotOf(QWidget& window) {
  for (int y = 2; y < window.height(); y += 3)
    for (int x = 2; x < window.width(); x += 3)
      if (!window.childAt(x, y)) return {x, y};
  qFatal("the window has no bare spot");
}

class QuelvoDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void opensOnTheLastMap() {
    RunningDialog running(Three());
    running.Run([&] {
      QCOMPARE(running.dialog.windowTitle(), QString("Tarnwick(v4.07)"));
      QCOMPARE(running.List()->count(), 3);
      QCOMPARE(running.List()->currentRow(), 2);
      QCOMPARE(running.List()->item(1)->text(), QString("2 . Bravo (隐藏)"));
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Charlie"));
      QCOMPARE(running.Edit(MarkerBoxId)->text(), QString("SN3"));
      QCOMPARE(running.Edit(ByteSizeBoxId)->text(), QString("77"));  // 8 + 4 + 1 + 64
      QCOMPARE(running.Edit(MusicBoxId)->text(), QString("9"));
      QVERIFY(running.Get<QCheckBox>(VisibleCheckId)->isChecked());
      QCOMPARE(running.Get<QLabel>(ClockLabelId)->text(), QString());
      QCOMPARE(running.Get<QLabel>(BuildLabelId)->text(), QString("初编译时间: 2020-01-13 "));
      QVERIFY(!running.Get<QPushButton>(DeleteButtonId)->isEnabled());
      QVERIFY(running.Edit(MarkerBoxId)->isReadOnly() && !running.Edit(MarkerBoxId)->isEnabled());
      // Selecting a hidden map clears the box.
      running.ClickLine(1);
      QVERIFY(!running.Get<QCheckBox>(VisibleCheckId)->isChecked());
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Bravo"));
    });
  }

  // A click on a line shows that line's map; 数据修改 then finds nothing
  // changed, and the archive keeps every byte.
  void aClickedLineShowsItsMapAndAModifyOfItChangesNothing() {
    FixtureArchive four = Three();
    four.records.push_back(Map(4, "Delta", 12, 10));
    RunningDialog running(four);
    running.Run([&] {
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Delta"));
      running.ClickLine(0);
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Alpha"));
      QCOMPARE(running.Edit(MusicBoxId)->text(), QString("3"));
      QVERIFY(running.Get<QCheckBox>(VisibleCheckId)->isChecked());
      running.Click(ModifyButtonId);
      QCOMPARE(running.Tips(), QString("数据相同，更改失败!"));
      QVERIFY(SameBytes(running.disk.Read(), four.Encode()));
    });
  }

  // Every way a person moves the selection shows the map moved to, once for
  // each change.
  void everyWayOfSelectingShowsTheSelectedMapOnce() {
    RunningDialog running(Alphabet());
    running.Run([&] {
      PanelCount panel(running.dialog);
      QListWidget* list = running.List();
      list->setFocus();
      struct Step {
        const char* what;
        std::function<void()> act;
        int row;      // the line then selected
        int changes;  // how often the selection changed
      };
      const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) { return [=] { QTest::keyClick(list, k, m); }; };
      const int page = std::max(2, list->viewport()->height() / list->visualItemRect(list->item(0)).height());
      const Step steps[] = {
          {"click", [&] { running.ClickLine(2); }, 2, 1},
          {"click on the selected line", [&] { running.ClickLine(2); }, 2, 0},
          {"down arrow", key(Qt::Key_Down), 3, 1},
          {"up arrow", key(Qt::Key_Up), 2, 1},
          {"ctrl and down arrow", key(Qt::Key_Down, Qt::ControlModifier), 3, 1},
          {"end", key(Qt::Key_End), 25, 1},
          {"home", key(Qt::Key_Home), 0, 1},
          {"page down", key(Qt::Key_PageDown), page - 1, 1},
          {"page up", key(Qt::Key_PageUp), 0, 1},
          // Lines start with their number: a typed digit finds the next line
          // that starts with it.
          {"a typed character", [&] { QTest::keyClicks(list, "5"); }, 4, 1},
          {"drag over two lines",
           [&] {
             QTest::mousePress(list->viewport(), Qt::LeftButton, {}, running.Line(0));
             QTest::mouseMove(list->viewport(), running.Line(1));
             QTest::mouseMove(list->viewport(), running.Line(2));
             QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, running.Line(2));
           },
           2, 3},
      };
      panel.Take();
      for (const Step& step : steps) {
        step.act();
        QVERIFY2(list->selectedItems().size() == 1, step.what);
        QCOMPARE(list->row(list->selectedItems().front()), step.row);
        QCOMPARE(running.Edit(NameBoxId)->text(), QString(Nato[step.row]));
        QCOMPARE(running.Edit(MusicBoxId)->text(), QString::number(step.row));
        QCOMPARE(running.Get<QCheckBox>(VisibleCheckId)->isChecked(), step.row % 2 == 0);
        if (panel.Take() != step.changes) QFAIL(step.what);
      }
    });
  }

  // A single-selection list of Windows cannot be emptied by the user.
  void theUserCannotEmptyTheSelection() {
    RunningDialog running(Three());
    running.Run([&] {
      QListWidget* list = running.List();
      running.ClickLine(1);
      running.ClickLine(1, Qt::ControlModifier);
      QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 3));
      QCOMPARE(list->selectedItems().size(), 1);
      QCOMPARE(list->row(list->selectedItems().front()), 1);
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Bravo"));
      running.Type(MusicBoxId, "7");
      running.Click(ModifyButtonId);
      QCOMPARE(running.Tips(), QString("修改成功!"));
    });
  }

  // On an empty table there is no map to change, whatever the panel holds.
  void aModifyWithNoMapAnswersThatOneMustBeSelected() {
    RunningDialog running(FixtureArchive{});
    running.Run([&] {
      QCOMPARE(running.List()->count(), 0);
      running.Click(ModifyButtonId);
      QCOMPARE(running.Tips(), QString("请先选择地图!"));
    });
  }

  // tipsBox shows every text the tool writes there whole, at 96 DPI: the
  // long ones wrap onto the lines below, all inside the box, from the first.
  void tipsBoxShowsEveryTextWhole() {
    FixtureArchive theirs = Three();
    theirs.records.push_back(Map(4, "Theirs"));
    RunningDialog running(Three());
    running.Run([&] {
      QWidget* tips = running.dialog.Control(TipsBoxId);
      QCOMPARE(tips->logicalDpiY(), 96);
      // As a person meets them: a name with a letter GBK lacks, typed as a
      // keyboard of that script types it, and a change another program made.
      running.Type(NameBoxId, "ab");
      QTest::sendKeyEvent(QTest::Click, running.Edit(NameBoxId), Qt::Key_unknown,
                          QString::fromUtf16(u"\u0E01"), Qt::NoModifier);
      QTest::keyClicks(running.Edit(NameBoxId), "cdefgh");
      running.Click(AddButtonId);
      QCOMPARE(running.Tips(), QString("名字含有无法保存的字符“ก”(U+0E01)!"));
      QVERIFY2(SeenWhole(tips), qPrintable(running.Tips()));
      fixture::WriteFile(running.disk.path, theirs.Encode());
      running.Type(NameBoxId, "Charlie");
      running.Type(MusicBoxId, "5");
      running.Click(ModifyButtonId);
      QCOMPARE(running.Tips(), QString("地图表已被其他程序修改，请先更新!"));
      QVERIFY2(SeenWhole(tips), qPrintable(running.Tips()));
      QVERIFY2(LinesOf(tips) > 1, "a text wider than the box wraps");
      // And every other: the refusals, and the longest success texts a name
      // of 29 bytes gives.
      auto* box = qobject_cast<MultiLineBox*>(tips);
      QVERIFY2(box, "tipsBox holds several lines");
      for (std::u16string_view text : AllTipsTexts()) {
        box->ShowText(QString::fromStdU16String(std::u16string(text)));
        QVERIFY2(SeenWhole(tips), qPrintable(box->toPlainText()));
      }
    });
  }

  // The message at the opening (no window yet) stands in the middle of the
  // screen, not at the corner where the hidden window stands.
  void theMessageAtTheOpeningStandsInTheMiddleOfTheScreen() {
    fixture::TempDir dir;
    auto table = FreshTable();
    CQuelvoDlg dialog(*table, dir / "Korvel.res", dir / "buf.res");
    ModalCatcher catcher;
    dialog.DoModal();
    QCOMPARE(catcher.frames.size(), 1);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY((catcher.frames[0].center() - screenCentre).manhattanLength() <= 4);
  }

  // A paste is cut to the box's limit, as a Windows edit box cuts it.
  void aPasteIsCutToTheLimit() {
    RunningDialog running(Three());
    running.Run([&] {
      QLineEdit* name = running.Edit(NameBoxId);
      QGuiApplication::clipboard()->setText("abcdefghijklmnopqrstuvwxyz");
      name->clear();
      QTest::keyClicks(name, "XYZ");
      QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(name->text(), QString("XYZabcdefghijklm"));
      QCOMPARE(name->cursorPosition(), 16);
      QLineEdit* music = running.Edit(MusicBoxId);
      QGuiApplication::clipboard()->setText("98765");
      music->clear();
      QTest::keyClick(music, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(music->text(), QString("987"));
      // Replacing a selection keeps within the limit too.
      name->selectAll();
      QGuiApplication::clipboard()->setText(QString(20, QChar(u'地')));
      QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(name->text(), QString(16, QChar(u'地')));
    });
  }

  // Drawn as the template means it: a group box's frame runs through the
  // middle of its title, and tipsBox sits below that line; the check box has
  // its text at its left edge and its box at its right; the list shows
  // which line has the keyboard focus.
  void theControlsAreDrawnAsTheTemplateMeansThem() {
    RunningDialog running(Three());
    running.Run([&] {
      QWidget* group = running.dialog.Control(1020);
      const QImage groupImage = group->grab().toImage();
      const QColor background = running.dialog.palette().color(QPalette::Window);
      const int frameTop = FirstDrawnRow(groupImage, groupImage.width() - 3, background);
      const int titleMiddle = group->fontMetrics().height() / 2;
      QVERIFY(std::abs(frameTop - titleMiddle) <= 1);
      QVERIFY(running.dialog.Control(TipsBoxId)->geometry().top() > group->geometry().top() + frameTop + 1);

      auto* check = running.Get<QCheckBox>(VisibleCheckId);
      const QImage checkImage = check->grab().toImage();
      int leftmost = checkImage.width(), rightmost = -1;
      for (int x = 0; x < checkImage.width(); ++x)
        for (int y = 0; y < checkImage.height(); ++y)
          if (checkImage.pixelColor(x, y) != background) {
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
          }
      QVERIFY2(leftmost <= 2, "the text starts at the control's left edge");
      QVERIFY2(rightmost >= checkImage.width() - 3, "the box stands at the control's right edge");
      const bool checked = check->isChecked();
      QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(3, check->height() / 2));
      QCOMPARE(check->isChecked(), !checked);

      QListWidget* list = running.List();
      running.Edit(NameBoxId)->setFocus();
      QTRY_VERIFY(!list->hasFocus());
      const QImage unfocused = list->viewport()->grab().toImage();
      list->setFocus();
      QTRY_VERIFY(list->hasFocus());
      const QImage focused = list->viewport()->grab().toImage();
      const QRect current = list->visualItemRect(list->currentItem());
      bool framed = false;
      for (int x = current.left(); x <= current.right(); ++x)
        framed |= focused.pixelColor(x, current.top()) != unfocused.pixelColor(x, current.top());
      QVERIFY2(framed, "the focused line's frame shows only with the focus");
    });
  }

  void aMissingArchiveIsReportedOnceAndTheWindowEnds() {
    fixture::TempDir dir;
    auto table = FreshTable();
    CQuelvoDlg dialog(*table, dir / "Korvel.res", dir / "buf.res");
    ModalCatcher catcher;
    QCOMPARE(dialog.DoModal(), int(QDialog::Rejected));
    QCOMPARE(catcher.texts, QStringList{"请将工具放入Korvel.res同目录!"});
    QCOMPARE(catcher.captions, QStringList{ApplicationName()});
    QCOMPARE(catcher.buttonCounts, 1);
  }

  void theButtonsEditTheArchive() {
    RunningDialog running(Three());
    running.Run([&] {
      running.Type(NameBoxId, "Delta");
      running.Type(MusicBoxId, "12");
      running.Click(AddButtonId);
      QCOMPARE(running.Tips(), QString("Delta4 号成功添加!"));
      QCOMPARE(running.List()->count(), 4);
      QCOMPARE(running.List()->currentRow(), 3);
      QCOMPARE(running.Edit(MarkerBoxId)->text(), QString("SN4"));

      running.ClickLine(1);
      running.Type(MusicBoxId, "5");
      running.Click(ModifyButtonId);
      QCOMPARE(running.Tips(), QString("修改成功!"));
      QCOMPARE(running.List()->currentRow(), 0);

      FixtureArchive expected = Three();
      FixtureRecord added = Map(4, "Delta", 12, 11);
      added.marker = Stored("SN4");
      added.values[2] = 31;
      added.values[8] = 0;
      expected.records.push_back(added);
      expected.records[1].values[5] = 5;
      expected.records[1].values[1] = 10;
      QVERIFY(SameBytes(running.disk.Read(), expected.Encode()));

      running.Click(ModifyButtonId);  // the first map, unchanged
      QCOMPARE(running.Tips(), QString("数据相同，更改失败!"));
      running.Type(NameBoxId, "abc");
      running.Click(AddButtonId);
      QCOMPARE(running.Tips(), QString("名字过短(至少4字节)!"));
      QCOMPARE(running.List()->count(), 4);

      fixture::WriteFile(running.disk.path, Maps(2).Encode());
      running.Click(ReloadButtonId);
      QCOMPARE(running.List()->count(), 2);
      QCOMPARE(running.List()->currentRow(), 1);
      QCOMPARE(running.Tips(), QString("名字过短(至少4字节)!"));
    });
  }

  // 添加地图 refused at 200 maps leaves the table the window shows: a clicked
  // line shows its name and marker, and 数据修改 still sees that another
  // program renamed map 200 meanwhile, and writes nothing over it.
  void aRefusedAddKeepsTheTableSoThatAModifySeesAnotherProgramsRename() {
    RunningDialog running(Maps(200));
    running.Run([&] {
      QListWidget* list = running.List();
      list->setFocus();
      QTest::keyClick(list, Qt::Key_End);
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Map200abc"));
      auto theirs = FreshTable();
      LoadMapTable(*theirs, running.disk.path);
      QVERIFY(std::holds_alternative<EditWritten>(ModifyMap(*theirs, running.disk.path, 199, u"Theirs200", u"3", true)));
      const Bytes renamed = running.disk.Read();

      running.Click(AddButtonId);
      QCOMPARE(running.Tips(), QString("地图已达200个，无法添加!"));
      running.ClickLine(198);
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Map199abc"));
      QCOMPARE(running.Edit(MarkerBoxId)->text(), QString("SN299"));
      running.ClickLine(199);
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Map200abc"));
      running.Type(MusicBoxId, "99");
      running.Click(ModifyButtonId);
      QCOMPARE(running.Tips(), QString("地图表已被其他程序修改，请先更新!"));
      QVERIFY(SameBytes(running.disk.Read(), renamed));
    });
  }

  void aFileErrorIsShownAndTheWindowStaysAsItWas() {
    RunningDialog running(Three());
    ModalCatcher catcher;
    running.Run([&] {
      ::chmod(running.disk.path.c_str(), 0444);
      running.Type(MusicBoxId, "1");
      running.Click(ModifyButtonId);
      QCOMPARE(catcher.texts.size(), 1);
      QVERIFY(catcher.texts[0].contains("Korvel.res") && catcher.texts[0].contains("原因：文件为只读"));
      // In the middle of the window that owns it.
      QVERIFY((catcher.frames[0].center() - running.dialog.frameGeometry().center()).manhattanLength() <= 4);
      QCOMPARE(running.Tips(), QString());
      QCOMPARE(running.List()->currentRow(), 2);
    });
  }

  // An archive that is there but cannot be read ends the tool with a message
  // that names it and says why, at the opening as on 更    新; a write that
  // fails says why in Chinese too. Each file named with one slash.
  void aFileThatCannotBeUsedIsNamedWithWhyInChinese() {
    {
      ArchiveOnDisk disk(Three());
      const auto archive = PathFromUtf8(PathText(disk.dir.path()) + "//Korvel.res");
      RefusedCalls refused(archive.c_str(), EACCES);
      ScopedSystemCalls scope(refused);
      auto table = FreshTable();
      CQuelvoDlg dialog(*table, archive, disk.dir / "buf.res");
      ModalCatcher catcher;
      QCOMPARE(dialog.DoModal(), int(QDialog::Rejected));
      QCOMPARE(catcher.texts, QStringList{"无法打开文件：\n" + ToQ(PathText(disk.path)) + "\n原因：没有访问权限"});
    }
    {
      RunningDialog running(Three());
      ModalCatcher catcher;
      const auto archive = PathFromUtf8(PathText(running.disk.dir.path()) + "//Korvel.res");
      running.Run([&] {
        RefusedCalls refused(archive.c_str(), EACCES);
        ScopedSystemCalls scope(refused);
        running.Click(ReloadButtonId);
        QCOMPARE(catcher.texts, QStringList{"无法打开文件：\n" + ToQ(PathText(running.disk.path)) + "\n原因：没有访问权限"});
        QTRY_VERIFY(!running.dialog.isVisible());
      });
    }
    {
      RunningDialog running(Three());
      ModalCatcher catcher;
      running.Run([&] {
        RefusedCalls refused(nullptr, EACCES);  // creating the new file beside the archive
        ScopedSystemCalls scope(refused);
        running.Type(MusicBoxId, "1");
        running.Click(ModifyButtonId);
        QCOMPARE(catcher.texts.size(), 1);
        QVERIFY2(catcher.texts[0].startsWith("无法在文件夹中创建新文件：\n" + ToQ(PathText(running.disk.path)) + "\n"),
                 qPrintable(catcher.texts[0]));
        QVERIFY2(catcher.texts[0].endsWith("\n原因：没有访问权限"), qPrintable(catcher.texts[0]));
        QVERIFY2(!catcher.texts[0].contains("//"), qPrintable(catcher.texts[0]));
        QVERIFY(running.dialog.isVisible());
      });
      QVERIFY(SameBytes(running.disk.Read(), Three().Encode()));
    }
  }

  void enterEndsTheDialogUnlessOnAButtonAndEscEndsIt() {
    {
      RunningDialog running(Three());
      int result = running.Run([&] {
        running.Edit(NameBoxId)->setFocus();
        running.Type(NameBoxId, "Echo");
        QTest::keyClick(running.Edit(NameBoxId), Qt::Key_Return);
      });
      QCOMPARE(result, int(QDialog::Accepted));
      QVERIFY(SameBytes(running.disk.Read(), Three().Encode()));
      QCOMPARE(running.Tips(), QString());
    }
    {
      RunningDialog running(Three());
      QCOMPARE(running.Run([&] { QTest::keyClick(running.List(), Qt::Key_Escape); }), int(QDialog::Rejected));
    }
    {
      // tipsBox holds several lines, but keys move on as in a one-line box:
      // Tab to the next control (round to 更    新), Enter to the dialog.
      RunningDialog running(Three());
      int result = running.Run([&] {
        QWidget* tips = running.dialog.Control(TipsBoxId);
        tips->setFocus();
        QTRY_VERIFY(tips->hasFocus());
        QTest::keyClick(tips, Qt::Key_Tab);
        QTRY_VERIFY(running.dialog.Control(ReloadButtonId)->hasFocus());
        tips->setFocus();
        QTRY_VERIFY(tips->hasFocus());
        QTest::keyClick(tips, Qt::Key_Return);
      });
      QCOMPARE(result, int(QDialog::Accepted));
      QCOMPARE(running.Tips(), QString());
    }
    {
      RunningDialog running(Three());
      running.Run([&] {
        fixture::WriteFile(running.disk.path, Maps(5).Encode());
        auto* reload = running.Get<QPushButton>(ReloadButtonId);
        reload->setFocus();
        QTest::keyClick(reload, Qt::Key_Return);
        QVERIFY(running.dialog.isVisible());
        QCOMPARE(running.List()->count(), 5);
      });
    }
  }

  // Ctrl+Z asks whether to take back the last edit wherever the focus is but
  // in a box one types in; 否 (its button, its letter, Escape) changes
  // nothing, 是 (its button, its letter, Enter) puts the archive back as it
  // was before the last edit and shows it as after 数据修改.
  void ctrlZTakesBackTheLastEditAfterAskingOutsideATextBox() {
    RunningDialog running(Three());
    BoxAnswerer answerer(ClickNo);
    running.Run([&] {
      running.ModifyMusic(1, "5");
      const Bytes edited = running.disk.Read();
      const fixture::Generations before = fixture::Generations::Of(running.disk.path);
      struct Step {
        const char* what;
        QWidget* focus;
        BoxAnswerer::Answer answer;
      };
      const Step noes[] = {
          {"the list, 否 clicked", running.List(), ClickNo},
          {"a button, N pressed", running.dialog.Control(ReloadButtonId), PressN},
          {"the tips box, Escape", running.dialog.Control(TipsBoxId), PressEscape},
      };
      int asked = 0;
      for (const Step& step : noes) {
        answerer.AnswerWith(step.answer);
        running.FocusOn(step.focus);
        QTest::keyClick(step.focus, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(answerer.questions.size() == ++asked, step.what);
        QCOMPARE(answerer.questions.back(), QString("是否撤销上次修改?"));
        QCOMPARE(answerer.buttons, (QStringList{"是(&Y)", "否(&N)"}));
        QVERIFY2(fixture::AsBefore(before, fixture::Generations::Of(running.disk.path)), step.what);
        QCOMPARE(running.Tips(), QString("修改成功!"));
      }
      const Step yeses[] = {
          {"the list, 是 clicked", running.List(), ClickYes},
          {"a button, Y pressed", running.dialog.Control(AddButtonId), PressY},
          {"the check box, Enter", running.dialog.Control(VisibleCheckId), PressEnter},
      };
      // Each undo takes back the one before: the archive goes back and forth.
      const Bytes states[] = {Three().Encode(), edited, Three().Encode()};
      for (int i = 0; i < 3; ++i) {
        answerer.AnswerWith(yeses[i].answer);
        running.ClickLine(2);
        running.FocusOn(yeses[i].focus);
        QTest::keyClick(yeses[i].focus, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(answerer.questions.size() == ++asked, yeses[i].what);
        QVERIFY2(SameBytes(running.disk.Read(), states[i]), yeses[i].what);
        QCOMPARE(running.Tips(), QString("已撤销上次修改!"));
        QCOMPARE(running.List()->currentRow(), 0);
        QCOMPARE(running.Edit(NameBoxId)->text(), QString("Alpha"));
        running.ClickLine(1);
        QCOMPARE(running.Edit(MusicBoxId)->text(), QString(i % 2 ? "5" : "0"));
      }
      QCOMPARE(answerer.messages, QStringList());
      QVERIFY(running.dialog.isVisible());
    });
  }

  // In a box one types in, Ctrl+Z takes back the typing, as text boxes do,
  // and asks nothing.
  void ctrlZInATextBoxTakesBackTheTyping() {
    RunningDialog running(Three());
    BoxAnswerer answerer(ClickYes);
    running.Run([&] {
      running.ModifyMusic(1, "5");
      const Bytes edited = running.disk.Read();
      for (int id : {NameBoxId, MusicBoxId}) {
        QLineEdit* box = running.Edit(id);
        box->setFocus();
        const QString before = box->text();
        QTest::keyClicks(box, "77");
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(box->text(), before);
      }
      QCOMPARE(answerer.questions, QStringList());
      QVERIFY(SameBytes(running.disk.Read(), edited));
    });
  }

  // The window's menu opens where a person asks for it: the right mouse
  // button on the window (on a control without a menu of its own too), the
  // menu key, Shift+F10. Its items are picked with a click or their letter;
  // 恢复原始文件 asks first, then sets aside every edit since the first.
  void theWindowsMenuTakesBackAnEditOrEveryEdit() {
    RunningDialog running(Three());
    BoxAnswerer answerer(ClickYes);
    MenuPicker picker(PressKey(Qt::Key_Escape));
    running.Run([&] {
      // Before the first edit there is nothing to go back to.
      running.RightClick(&running.dialog, BareSpotOf(running.dialog));
      QCOMPARE(picker.shown, 1);
      QCOMPARE(picker.items, (QStringList{"撤销上次修改(&U)", "恢复原始文件(&O)..."}));
      QCOMPARE(picker.enabled, (QList<bool>{false, false}));

      running.ModifyMusic(1, "5");
      const Bytes once = running.disk.Read();
      running.ModifyMusic(2, "6");

      // The list has no menu of its own: the right button there opens the
      // window's. The item clicked; 是 clicked.
      picker.Picking(ClickItem(0));
      running.RightClick(running.List()->viewport(), running.Line(0));
      QCOMPARE(picker.shown, 2);
      QCOMPARE(picker.enabled, (QList<bool>{true, true}));
      QCOMPARE(answerer.questions.size(), 1);
      QVERIFY(SameBytes(running.disk.Read(), once));
      QCOMPARE(running.Tips(), QString("已撤销上次修改!"));

      // Shift+F10 on a button, the item's letter; then 否.
      picker.Picking(PressKey(Qt::Key_O));
      answerer.AnswerWith(ClickNo);
      QWidget* reload = running.dialog.Control(ReloadButtonId);
      running.FocusOn(reload);
      QTest::keyClick(running.dialog.windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
      QCOMPARE(picker.shown, 3);
      QCOMPARE(answerer.questions.size(), 2);
      QCOMPARE(answerer.questions.back(),
               QString("是否恢复原始文件?\n第一次修改以来的所有修改都将被撤销，当前文件将存为Korvel.res.bak。"));
      QVERIFY(SameBytes(running.disk.Read(), once));

      // The menu key on the list, the item's letter; then Y.
      answerer.AnswerWith(PressY);
      running.FocusOn(running.List());
      QTest::keyClick(running.dialog.windowHandle(), Qt::Key_Menu);
      QCOMPARE(picker.shown, 4);
      QCOMPARE(answerer.questions.size(), 3);
      QVERIFY(SameBytes(running.disk.Read(), Three().Encode()));
      QVERIFY(SameBytes(fixture::ReadFile(BackupPath(running.disk.path, Backup::Previous)), once));
      QCOMPARE(running.Tips(), QString("已恢复原始文件!"));
      QCOMPARE(running.List()->currentRow(), 0);
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Alpha"));
      QCOMPARE(answerer.messages, QStringList());
    });
  }

  // Without Korvel.res.bak Ctrl+Z asks nothing, and tipsBox says there is
  // nothing to take back.
  void withNothingToTakeBackCtrlZSaysSo() {
    RunningDialog running(Three());
    BoxAnswerer answerer(ClickYes);
    running.Run([&] {
      running.List()->setFocus();
      QTest::keyClick(running.List(), Qt::Key_Z, Qt::ControlModifier);
      QCOMPARE(answerer.questions, QStringList());
      QCOMPARE(running.Tips(), QString("没有可撤销的修改!"));
      QCOMPARE(running.disk.dir.Names(), std::vector<std::string>{"Korvel.res"});
    });
  }

  // An undo that is refused (the archive made read-only, another editor at
  // work) or fails (Korvel.res.bak unreadable) says why in a message and
  // leaves the three files and the window as they were.
  void aRefusedOrFailedUndoLeavesTheFilesAndTheWindowAsTheyWere() {
    struct Case {
      const char* what;
      std::function<void(const std::filesystem::path&)> arrange;
      const char* cause;
    };
    const Case cases[] = {
        {"read-only", [](const auto& archive) { ::chmod(archive.c_str(), 0444); }, "原因：文件为只读"},
        {"another editor", [](const auto&) {}, "原因：文件正被其他程序修改"},
        {"unreadable backup",
         [](const auto& archive) {
           const auto backup = BackupPath(archive, Backup::Previous);
           std::filesystem::remove(backup);
           std::filesystem::create_directory(backup);
         },
         "原因：不是普通文件"},
    };
    for (const Case& c : cases) {
      RunningDialog running(Three());
      BoxAnswerer answerer(ClickYes);
      running.Run([&] {
        running.ModifyMusic(1, "5");
        running.ClickLine(2);
        c.arrange(running.disk.path);
        const fixture::Generations before = fixture::Generations::Of(running.disk.path);
        FileProblem problem;
        std::optional<FileEdit> other;
        if (std::string(c.what) == "another editor") other = FileEdit::Begin(running.disk.path, problem);
        running.List()->setFocus();
        QTest::keyClick(running.List(), Qt::Key_Z, Qt::ControlModifier);
        other.reset();
        QCOMPARE(answerer.questions.size(), 1);
        QVERIFY2(answerer.messages.size() == 1 && answerer.messages[0].contains(c.cause), c.what);
        QVERIFY2(fixture::AsBefore(before, fixture::Generations::Of(running.disk.path)), c.what);
        QCOMPARE(running.Tips(), QString("修改成功!"));
        QCOMPARE(running.List()->currentRow(), 2);
        QCOMPARE(running.Edit(NameBoxId)->text(), QString("Charlie"));
        QVERIFY(running.dialog.isVisible());
      });
    }
  }

  void typingLimitsApplyToTypingOnly() {
    FixtureArchive archive = Three();
    archive.records.push_back(Map(4, "ABCDEFGHIJKLMNOPQRST", 1000));  // longer than the box takes
    RunningDialog running(archive);
    running.Run([&] {
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("ABCDEFGHIJKLMNOPQRST"));
      QCOMPARE(running.Edit(MusicBoxId)->text(), QString("1000"));
      running.Type(NameBoxId, "abcdefghijklmnopqrstuvwxyz");
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("abcdefghijklmnop"));
      running.Type(MusicBoxId, "1a2b34");
      QCOMPARE(running.Edit(MusicBoxId)->text(), QString("123"));
    });
  }

  void theClockTicksInItsFormat() {
    RunningDialog running(Three());
    running.Run([&] {
      QTRY_VERIFY_WITH_TIMEOUT(!running.Get<QLabel>(ClockLabelId)->text().isEmpty(), 2000);
      static const QRegularExpression format("^\\d{4}-\\d\\d-\\d\\d  \\d\\d:\\d\\d:\\d\\d$");
      QVERIFY(format.match(running.Get<QLabel>(ClockLabelId)->text()).hasMatch());
    });
  }

  void onlyTheTwoInputBoxesAreRedOnGreenInKai() {
    RunningDialog running(Three());
    running.Run([&] {
      for (int id : {NameBoxId, MusicBoxId, MarkerBoxId, TipsBoxId}) {
        QWidget* box = running.dialog.Control(id);
        const bool input = id == NameBoxId || id == MusicBoxId;
        QCOMPARE(box->palette().color(QPalette::Text) == QColor(255, 0, 0), input);
        QCOMPARE(box->palette().color(QPalette::Base) == QColor(0, 255, 0), input);
        QCOMPARE(QFontInfo(box->font()).family() == "AR PL UKai CN", input);
        // The whole box is green, not only behind the text.
        const QImage image = box->grab().toImage();
        QCOMPARE(image.pixelColor(image.width() - 4, image.height() / 2) == QColor(0, 255, 0), input);
      }
    });
  }

  // Under a high-contrast theme the two input boxes keep the theme's own
  // colours (and still their Kai face); every other box already does.
  void underAHighContrastThemeTheInputBoxesKeepTheThemesColours() {
    for (const char* theme : {"HighContrast", "HighContrastInverse", "highcontrast"}) {
      qputenv("GTK_THEME", theme);
      RunningDialog running(Three());
      running.Run([&] {
        for (int id : {NameBoxId, MusicBoxId}) {
          QWidget* box = running.dialog.Control(id);
          QCOMPARE(box->palette().color(QPalette::Text), QApplication::palette(box).color(QPalette::Text));
          QCOMPARE(box->palette().color(QPalette::Base), QApplication::palette(box).color(QPalette::Base));
          QCOMPARE(QFontInfo(box->font()).family(), QString("AR PL UKai CN"));
        }
      });
    }
    qunsetenv("GTK_THEME");
  }

  // A screen reader reads each box by the text of its label, the list and the
  // results box by what they hold, the check box by its own text; each label
  // that is seen is tied to its box.
  void everyBoxCarriesItsLabelsTextForScreenReaders() {
    RunningDialog running(Three());
    running.Run([&] {
      const std::pair<int, const char*> names[] = {
          {MapListId, "地图列表"},       {NameBoxId, "名字编号:"},     {MarkerBoxId, "标记字符:"},
          {StoryModeBoxId, "剧情模式:"}, {StoryOrderBoxId, "剧情排号:"}, {ByteSizeBoxId, "占用字节:"},
          {MusicBoxId, "音乐编号:"},     {VisibleCheckId, "(显示/隐藏) 地图:"}, {TipsBoxId, "操作提示"},
      };
      for (const auto& [id, name] : names) {
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(running.dialog.Control(id));
        QVERIFY2(box, name);
        QCOMPARE(box->text(QAccessible::Name), QString::fromUtf8(name));
      }
      for (const auto& [box, label] : {std::pair{NameBoxId, 1010}, {MusicBoxId, 1015}, {ByteSizeBoxId, 1014}}) {
        QCOMPARE(running.Get<QLabel>(label)->buddy(), running.dialog.Control(box));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(running.dialog.Control(box));
        bool labelled = false;
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
          labelled |= other->object() == running.dialog.Control(label);
        QVERIFY2(labelled, "the label is the box's label for a screen reader");
      }
      for (const QLabel* label : running.dialog.findChildren<QLabel*>())
        QVERIFY2(label->text() != "地图列表" && label->text() != "操作提示", "no label shows what only Windows needs");
    });
  }
};

}  // namespace quelvo::test

QTEST_MAIN(quelvo::test::QuelvoDlgTest)
#include "quelvo_dlg_test.moc"
