#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "cli/command_table.h"
#include "engine/edit_outcome.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_table.h"

namespace quelvo {

// One run of a command: the person's language, the command line read, the
// archive it works on, and how each kind of outcome is said.
class Session {
 public:
  Session(const Words& words, std::string program, CommandLine line);

  const Words& words() const { return words_; }
  const CommandLine& line() const { return line_; }
  // The archive, named as messages show it: as given with --archive, else
  // Korvel.res beside quelvo-cli, without the doubled separator that
  // finding it leaves in its path.
  const std::string& archiveName() const { return archive_; }
  std::filesystem::path archive() const { return PathFromUtf8(archive_); }

  // Prints text and a line end on standard output when done, on standard
  // error else; returns status.
  int Print(const std::string& text, int status) const;
  // What a person should know about an edit that succeeded, on standard error.
  void PrintNotes(const EditNotes& notes) const;
  // An edit's outcome: what was written, or why it was refused.
  int Report(const EditOutcome& outcome) const;
  int NotAnArchive() const;

  // A file error as one line: the file, what could not be done, why. Before
  // it, when the archive beside quelvo-cli is not there, where the tool
  // belongs.
  int ReportFileError(const FileError& error) const;
  std::string FileProblemText(const std::filesystem::path& path, FileAction action, const FileProblem& problem,
                              const std::filesystem::path& detail = {}) const;

  // The archive opened to read, or to edit under its lock; FileError
  // (FileAction::Open) when it cannot be opened at all.
  ReadableFile OpenArchive() const;
  FileEdit BeginEdit() const;
  // Loads the table for a command that only reads it; the exit status when
  // the archive is too short to be one.
  std::optional<int> Load(MapTable& table) const;
  // LINE as a slot of the loaded table, or the exit status of the refusal:
  // like the window with no map selected, nothing is done.
  std::optional<int> LineRefusal(const MapTable& table, int& slot) const;

 private:
  const Words& words_;
  std::string program_;
  CommandLine line_;
  std::string archive_;
};

}  // namespace quelvo
