#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

#include "dialog/dialog_template.h"
#include "dialog/qt/quelvo_dlg.h"
#include "tests/engine/engine_test_support.h"
#include "tests/qt_support/modal_catcher.h"

namespace quelvo::test {

// Runs the dialog as the application does, with the check (or the user's
// actions) happening while it runs; the check ends the dialog itself or the
// test closes it afterwards.
struct RunningDialog {
  ArchiveOnDisk disk;
  std::unique_ptr<MapTable> table = FreshTable();
  CQuelvoDlg dialog{*table, disk.path, disk.dir / "buf.res"};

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
  QLineEdit* Edit(int id) { return Get<QLineEdit>(id); }
  QListWidget* List() { return Get<QListWidget>(MapListId); }
  void Click(int id) { QTest::mouseClick(Get<QPushButton>(id), Qt::LeftButton); }
  void Type(int id, const QString& text) {
    Edit(id)->clear();
    QTest::keyClicks(Edit(id), text);
  }
};

FixtureArchive Three() {
  return FixtureArchive{{Map(1, "Alpha", 3, 11), Map(2, "Bravo", 0, 10), Map(3, "Charlie", 9, 11)}};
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
      running.List()->setCurrentRow(1);
      QVERIFY(!running.Get<QCheckBox>(VisibleCheckId)->isChecked());
      QCOMPARE(running.Edit(NameBoxId)->text(), QString("Bravo"));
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
      QCOMPARE(running.Edit(TipsBoxId)->text(), QString("Delta4 号成功添加!"));
      QCOMPARE(running.List()->count(), 4);
      QCOMPARE(running.List()->currentRow(), 3);
      QCOMPARE(running.Edit(MarkerBoxId)->text(), QString("SN4"));

      running.List()->setCurrentRow(1);
      running.Type(MusicBoxId, "5");
      running.Click(ModifyButtonId);
      QCOMPARE(running.Edit(TipsBoxId)->text(), QString("修改成功!"));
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
      QCOMPARE(running.Edit(TipsBoxId)->text(), QString("数据相同，更改失败!"));
      running.Type(NameBoxId, "abc");
      running.Click(AddButtonId);
      QCOMPARE(running.Edit(TipsBoxId)->text(), QString("名字过短(至少4字节)!"));
      QCOMPARE(running.List()->count(), 4);

      fixture::WriteFile(running.disk.path, Maps(2).Encode());
      running.Click(ReloadButtonId);
      QCOMPARE(running.List()->count(), 2);
      QCOMPARE(running.List()->currentRow(), 1);
      QCOMPARE(running.Edit(TipsBoxId)->text(), QString("名字过短(至少4字节)!"));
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
      QCOMPARE(running.Edit(TipsBoxId)->text(), QString());
      QCOMPARE(running.List()->currentRow(), 2);
    });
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
      QCOMPARE(running.Edit(TipsBoxId)->text(), QString());
    }
    {
      RunningDialog running(Three());
      QCOMPARE(running.Run([&] { QTest::keyClick(running.List(), Qt::Key_Escape); }), int(QDialog::Rejected));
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
        QLineEdit* box = running.Edit(id);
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
};

}  // namespace quelvo::test

QTEST_MAIN(quelvo::test::QuelvoDlgTest)
#include "quelvo_dlg_test.moc"
