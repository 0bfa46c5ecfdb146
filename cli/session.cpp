/*
 * Holds what one command run needs and turns outcomes into messages and exit statuses. Opening
 * raises FileError, which ReportFileError later words as a line. Load and LineRefusal instead
 * return a status when the command should stop, with the message already printed, and nullopt when
 * it may go on; LineRefusal needs a table that has been loaded.
 */
#include "cli/session.h"

#include "cli/argument_reader.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/outcome_words.h"
#include "words/file_error_words.h"

namespace quelvo {

// The archive name is taken from line_, not from the parameter, which has been moved from by then;
// this relies on line_ being declared before archive_. The words are held by reference and must
// outlive the session.
Session::Session(const Words& words, std::string program, CommandLine line)
    : words_(words),
      program_(std::move(program)),
      line_(std::move(line)),
      archive_(line_.archive ? *line_.archive : ShownPathText(ArchivePath())) {}

int Session::Print(const std::string& text, int status) const {
  (status == Done ? PrintOut : PrintErr)(text + '\n');
  return status;
}

void Session::PrintNotes(const EditNotes& notes) const {
  if (notes.groupNotKept) PrintErr(words_(Text::NoteGroup, {archive_}) + "\n");
  if (notes.otherNamesKeepOldBytes) PrintErr(words_(Text::NoteHardLinks, {archive_}) + "\n");
  if (notes.mayNotSurvivePowerFailure) PrintErr(words_(Text::NoteNotSynced, {archive_}) + "\n");
  // The note about the original is printed only together with the one about the kept archive,
  // since it is part of that record.
  if (const auto& kept = notes.previousArchiveKept) {
    PrintErr(words_(Text::NotePreviousKept, {archive_, PathText(kept->backup), PathText(kept->keptAs)}) + "\n");
    if (kept->original) PrintErr(words_(Text::NoteOriginalLater, {archive_, PathText(*kept->original)}) + "\n");
  }
}

int Session::Report(const EditOutcome& outcome) const {
  if (const auto* written = std::get_if<EditWritten>(&outcome)) {
    PrintNotes(written->notes);
    return Print(WrittenWords(*written, words_), Done);
  }
  return Print(RefusalWords(std::get<MapRefusal>(outcome), archive_, words_), Refused);
}

int Session::NotAnArchive() const { return Print(words_(Text::NotAnArchive, {archive_}), Refused); }

std::string Session::FileProblemText(const std::filesystem::path& path, FileAction action, const FileProblem& problem,
                                     const std::filesystem::path& detail) const {
  std::string doing = ActionWords(action, words_.language(), PathText(detail));
  // The Chinese words leave the second file to a line of its own in the
  // window; on one line it follows them.
  if (words_.language() == Language::Chinese && !detail.empty()) doing += "（" + PathText(detail) + "）";
  return words_(Text::FileProblemLine, {PathText(path), doing, CauseWords(problem, words_.language())});
}

// The hint about the tool's place comes first, and the line about the file follows in either case.
int Session::ReportFileError(const FileError& error) const {
  // Only the archive looked for beside quelvo-cli, as the window looks for
  // its own, can be missing because the tool is in the wrong place; for one
  // named with --archive, or one that is there but cannot be read, it would
  // mislead.
  const bool archiveMissing = error.path() == archive() &&
                              (error.action() == FileAction::Open || error.action() == FileAction::OpenForEditing) &&
                              IsNoSuchFile(error.problem());
  if (archiveMissing && !line_.archive) Print(words_(Text::ArchiveNotBeside), Failed);
  return Print(FileProblemText(error.path(), error.action(), error.problem(), error.detail()), Failed);
}

// A failed Open leaves its reason in problem, which goes into the error with the path.
ReadableFile Session::OpenArchive() const {
  FileProblem problem;
  auto file = ReadableFile::Open(archive(), problem);
  if (!file) throw FileError(archive(), FileAction::Open, problem);
  return std::move(*file);
}

// Failure is raised as FileAction::Open here too, so a missing archive gets the same report
// whether a command reads or edits.
FileEdit Session::BeginEdit() const {
  FileProblem problem;
  auto edit = FileEdit::Begin(archive(), problem);
  if (!edit) throw FileError(archive(), FileAction::Open, problem);
  return std::move(*edit);
}

std::optional<int> Session::Load(MapTable& table) const {
  const ReadableFile file = OpenArchive();
  // The size is tested before ReadMapTable is given the file, so a file shorter than LeadingBlock
  // is never read as a table.
  if (file.size() < LeadingBlock) return NotAnArchive();
  ReadMapTable(table, file);
  return std::nullopt;
}

std::optional<int> Session::LineRefusal(const MapTable& table, int& slot) const {
  const long long line = *WholeNumber(*line_.line);
  if (line >= 1 && line <= table.count) {
    slot = static_cast<int>(line) - 1;
    return std::nullopt;
  }
  return Print(words_(Text::LineNamesNoMap, {*line_.line, words_.Count(Text::MapsOne, Text::MapsMany, table.count)}),
               Refused);
}

}  // namespace quelvo
