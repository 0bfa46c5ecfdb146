/*
 * Runs CQuelvoApp against real shared libraries and checks when a skin library is loaded, called
 * and released. A test sets up a temporary current folder, starts the app with InitInstance,
 * inspects the process while the library is still loaded, and then calls ExitInstance. Where the
 * main dialog is expected, a timer that closes it has to be started before InitInstance. The
 * recording library's own counters, read through Symbol, tell what the app passed to it.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <QtTest>

#include <cstring>
#include <filesystem>

#include "app/quelvo_app.h"
#include "dialog/qt/quelvo_dlg.h"
#include "tests/engine/engine_test_support.h"
#include "tests/qt_support/modal_catcher.h"

namespace quelvo::test {
namespace {

// Works in its own current folder for the time of a test.
struct InFolder {
  fixture::TempDir dir;
  // Initialised before the constructor body changes folder, so it holds the old one. The
  // destructor body goes back there before dir is destroyed.
  std::filesystem::path previous = std::filesystem::current_path();
  InFolder() { std::filesystem::current_path(dir.path()); }
  ~InFolder() { std::filesystem::current_path(previous); }
};

bool IsLoaded(const std::filesystem::path& library) {
  // RTLD_NOLOAD finds the library only if the process already has it, so asking never loads it. A
  // hit still adds a reference, which must be dropped or the later release checks would fail.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle) ::dlclose(handle);
  return handle != nullptr;
}

template <typename Function>
Function Symbol(const std::filesystem::path& library, const char* name) {
  // The library must already be loaded. The returned pointer outlives this handle only because the
  // app keeps its own, so call it before ExitInstance.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  Function function = reinterpret_cast<Function>(::dlsym(handle, name));
  ::dlclose(handle);
  return function;
}

// Closes the main dialog as soon as it is on screen.
void CloseTheDialogOnceShown() {
  // Polls every 5 ms from the event loop. The timer is deleted with deleteLater because this runs
  // inside its own timeout signal.
  auto* closer = new QTimer;
  closer->setInterval(5);
  QObject::connect(closer, &QTimer::timeout, [closer] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = qobject_cast<CQuelvoDlg*>(widget); dialog && dialog->isVisible()) {
        dialog->reject();
        closer->deleteLater();
      }
  });
  closer->start();
}

const std::filesystem::path RecordingSkin = RECORDING_SKIN_PATH;
const std::filesystem::path SkinWithoutEntry = SKIN_WITHOUT_ENTRY_PATH;

}  // namespace

class QuelvoAppTest : public QObject {
  Q_OBJECT

 private slots:
  void theSkinIsCalledOnceWithItsFileNameBeforeTheWindowExists() {
    InFolder folder;
    fixture::WriteFile("Skin.skn", {});
    ArchiveOnDisk disk(Map3());
    CQuelvoApp app({disk.path, disk.dir / "buf.res", RecordingSkin});
    CloseTheDialogOnceShown();
    QVERIFY(!app.InitInstance());
    QVERIFY(IsLoaded(RecordingSkin));
    QCOMPARE(Symbol<int (*)()>(RecordingSkin, "RecordedCalls")(), 1);
    // Nine bytes take in the terminating zero after the eight characters of the name.
    QCOMPARE(std::memcmp(Symbol<const char* (*)()>(RecordingSkin, "RecordedBytes")(), "Skin.skn\0", 9), 0);
    QCOMPARE(Symbol<int (*)()>(RecordingSkin, "RecordedDialogHidden")(), 1);
    app.ExitInstance();
    QVERIFY(!IsLoaded(RecordingSkin));
  }

  void theSkinIsNotCalledWithoutItsFileInTheCurrentFolder() {
    InFolder folder;
    ArchiveOnDisk disk(Map3());
    fixture::WriteFile(disk.dir / "Skin.skn", {});  // beside the archive is not enough
    CQuelvoApp app({disk.path, disk.dir / "buf.res", RecordingSkin});
    CloseTheDialogOnceShown();
    app.InitInstance();
    // Shows that the entry was found, so the zero calls below come from the missing Skin.skn and
    // not from a failed load.
    QVERIFY(app.skinLoader.loadSkinEntry != nullptr);
    QCOMPARE(Symbol<int (*)()>(RecordingSkin, "RecordedCalls")(), 0);
    app.ExitInstance();
  }

  void aLibraryWithoutLoadSkinIsLoadedAndReleased() {
    InFolder folder;
    fixture::WriteFile("Skin.skn", {});
    ArchiveOnDisk disk(Map3());
    CQuelvoApp app({disk.path, disk.dir / "buf.res", SkinWithoutEntry});
    CloseTheDialogOnceShown();
    app.InitInstance();
    QVERIFY(IsLoaded(SkinWithoutEntry));
    QVERIFY(app.skinLoader.loadSkinEntry == nullptr);
    app.ExitInstance();
    QVERIFY(!IsLoaded(SkinWithoutEntry));
  }

  void aLibraryPlantedInTheCurrentFolderNeverRuns() {
    InFolder folder;
    fixture::WriteFile("Skin.skn", {});
    std::filesystem::copy_file(RecordingSkin, "Skin.so");
    // The default paths: beside the test executable, where no Skin.so and no
    // archive lie.
    CQuelvoApp app;
    // Has to exist before InitInstance, which shows a message here instead of the main dialog;
    // hence no closing timer.
    ModalCatcher catcher;
    app.InitInstance();
    QCOMPARE(catcher.texts, QStringList{"请将工具放入Korvel.res同目录!"});
    QVERIFY(app.skinLoader.libraryHandle == nullptr);
    QVERIFY(!IsLoaded(folder.dir / "Skin.so"));
    // The loader on its own: a bare file name must leave the handle null even with a file of that
    // name in the current folder.
    CSkinLoader relative;
    relative.Load("Skin.so");
    QVERIFY(relative.libraryHandle == nullptr);
    app.ExitInstance();
  }

 private:
  // Kept out of the slots section, since Qt Test runs private slots as tests.
  static FixtureArchive Map3() {
    return FixtureArchive{{Map(1, "Alpha"), Map(2, "Bravo"), Map(3, "Charlie")}};
  }
};

}  // namespace quelvo::test

QTEST_MAIN(quelvo::test::QuelvoAppTest)
#include "quelvo_app_test.moc"
