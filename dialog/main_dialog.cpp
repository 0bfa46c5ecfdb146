#include "dialog/main_dialog.h"

#include <utility>

#include "dialog/file_messages.h"
#include "dialog/tips_text.h"
#include "dialog/window_texts.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "engine/map_edits.h"

namespace quelvo {

MainDialog::MainDialog(MapTable& table, DialogView& view, std::filesystem::path archivePath,
                       std::filesystem::path copyPath)
    : table_(table), view_(view), archivePath_(std::move(archivePath)), copyPath_(std::move(copyPath)) {}

// A file error ends the command where it happened and is shown with the file
// and its cause; the list and the panel stay as they were.
template <typename Command>
void MainDialog::RunReportingFileErrors(Command command) {
  try {
    command();
  } catch (const FileError& error) {
    view_.ShowMessage(FileErrorMessage(error));
  }
}

void MainDialog::ShowNotes(const EditNotes& notes) {
  if (const std::u16string text = EditNotesMessage(notes); !text.empty()) view_.ShowMessage(text);
}

void MainDialog::ShowSelectedMap() {
  if (auto details = ShowMapDetails(table_, view_.SelectedLine())) view_.ShowDetails(*details);
}

// Whether the error is the archive's, which could not be opened at all.
bool MainDialog::NotOpened(const FileError& error) const {
  return error.action() == FileAction::Open && error.path() == archivePath_;
}

// The tool can do nothing without its archive: it says why and ends.
void MainDialog::ReportArchiveNotOpened(const FileProblem& problem) {
  view_.ShowMessage(ArchiveNotOpenedMessage(archivePath_, problem));
  view_.RequestClose();
}

// Every view of the table comes from these four steps, in this order. An
// archive that cannot be opened is reported and the dialog asked to close;
// the steps still run, on the table as it was. So do they when the load
// fails: the table is then as it was too, but a written edit has moved it on
// before the load, and the window must show the table that a later command
// works on.
void MainDialog::Refresh(bool selectLast) {
  try {
    LoadMapTable(table_, archivePath_);
  } catch (const FileError& error) {
    if (NotOpened(error)) {
      ReportArchiveNotOpened(error.problem());
    } else {
      ShowTable(selectLast);
      throw;
    }
  }
  ShowTable(selectLast);
}

void MainDialog::ShowTable(bool selectLast) {
  const auto lines = FillMapList(table_);
  view_.SetMapLines(lines);
  view_.SelectLine(selectLast ? table_.count - 1 : 0);
  ShowSelectedMap();
}

void MainDialog::Open() { RunReportingFileErrors([&] { Refresh(true); }); }

void MainDialog::Reload() { RunReportingFileErrors([&] { Refresh(true); }); }

void MainDialog::SelectionChanged() { ShowSelectedMap(); }

void MainDialog::AddMap() {
  RunReportingFileErrors([&] {
    const std::u16string name = view_.NameText();
    const bool shown = view_.VisibleChecked();
    const std::u16string music = view_.MusicText();
    EditOutcome outcome;
    try {
      outcome = quelvo::AppendMap(table_, archivePath_, name, music, shown);
    } catch (const FileError& error) {
      if (!NotOpened(error)) throw;
      return ReportArchiveNotOpened(error.problem());
    }
    view_.SetTips(TipsText(outcome));
    const auto* written = std::get_if<EditWritten>(&outcome);
    if (!written) return;
    ShowNotes(written->notes);
    Refresh(true);
  });
}

void MainDialog::ModifyMap() {
  RunReportingFileErrors([&] {
    const int selected = view_.SelectedLine();
    const std::u16string music = view_.MusicText();
    const bool shown = view_.VisibleChecked();
    const std::u16string name = view_.NameText();
    const EditOutcome outcome = quelvo::ModifyMap(table_, archivePath_, selected, name, music, shown);
    view_.SetTips(TipsText(outcome));
    const auto* written = std::get_if<EditWritten>(&outcome);
    if (!written) return;
    ShowNotes(written->notes);
    Refresh(false);
  });
}

// The copy says only whether it could begin: the archive could not be
// opened, or the copy not made; a failure once it was being written is
// reported whole, as every command's is.
void MainDialog::DeleteMap() {
  RunReportingFileErrors([&] {
    CopyOutcome outcome;
    try {
      outcome = WriteCopyWithoutMap(table_, archivePath_, copyPath_, view_.SelectedLine());
    } catch (const FileError& error) {
      if (NotOpened(error)) return view_.ShowMessage(texts::CopyArchiveMissing);
      if (error.action() == FileAction::WriteCopy) return view_.ShowMessage(texts::CopyNotCreated);
      throw;
    }
    if (const auto* refusal = std::get_if<MapRefusal>(&outcome)) view_.ShowMessage(TipsText(*refusal));
  });
}

void MainDialog::UndoLastEdit() {
  GoBackTo(Backup::Previous, texts::UndoQuestion, texts::Undone, texts::NothingToUndo);
}

void MainDialog::RestoreOriginal() {
  GoBackTo(Backup::Original, texts::RestoreOriginalQuestion, texts::OriginalRestored, texts::NoOriginal);
}

bool MainDialog::CanGoBackTo(Backup which) const { return BackupExists(archivePath_, which); }

// Without the backup there is nothing to ask. A restore that is refused or
// fails changes no file and leaves the window as it was; one that is done is
// shown as an edit's result is, the table reloaded from the archive.
void MainDialog::GoBackTo(Backup which, std::u16string_view question, std::u16string_view done,
                          std::u16string_view nothing) {
  RunReportingFileErrors([&] {
    if (!BackupExists(archivePath_, which)) return view_.SetTips(nothing);
    if (!view_.Confirm(question)) return;
    RestoreOutcome outcome;
    try {
      outcome = RestoreArchive(archivePath_, which);
    } catch (const FileError& error) {
      if (!NotOpened(error)) throw;
      return ReportArchiveNotOpened(error.problem());
    }
    const auto* restored = std::get_if<ArchiveRestored>(&outcome);
    if (!restored) return view_.SetTips(nothing);
    view_.SetTips(done);
    ShowNotes(restored->notes);
    Refresh(false);
  });
}

std::u16string ClockText(std::time_t moment) {
  std::tm local{};
  if (!localtime_r(&moment, &local)) return std::u16string();
  char buffer[128];
  const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d  %H:%M:%S", &local);
  return std::u16string(buffer, buffer + length);
}

}  // namespace quelvo
