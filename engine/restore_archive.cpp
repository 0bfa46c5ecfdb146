/*
 * Puts a chosen backup of an archive back through a FileEdit, and tells whether that backup is
 * there. An archive that can't be opened throws, while a missing backup is an ordinary outcome.
 */
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_edits.h"

namespace quelvo {

RestoreOutcome RestoreArchive(const std::filesystem::path& archivePath, Backup which) {
  FileProblem openProblem;
  auto edit = FileEdit::Begin(archivePath, openProblem);
  if (!edit) throw FileError(archivePath, FileAction::Open, openProblem);
  const std::optional<EditNotes> notes = edit->Restore(which);
  if (!notes) return NoBackupToRestore{};
  return ArchiveRestored{*notes};
}

bool BackupExists(const std::filesystem::path& archivePath, Backup which) {
  FileProblem problem;
  // A backup that fails to open for a reason other than absence still counts as existing.
  return ReadableFile::Open(BackupPath(archivePath, which), problem) || !IsNoSuchFile(problem);
}

}  // namespace quelvo
