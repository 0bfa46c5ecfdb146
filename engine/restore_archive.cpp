#include "engine/file_layer.h"
#include "engine/map_edits.h"

namespace quelvo {

RestoreResult RestoreArchive(const std::filesystem::path& archivePath, Backup which) {
  FileProblem openProblem;
  auto edit = FileEdit::Begin(archivePath, openProblem);
  if (!edit) return {.status = RestoreOutcome::ArchiveNotOpened, .openProblem = openProblem};
  const std::optional<EditNotes> notes = edit->Restore(which);
  if (!notes) return {.status = RestoreOutcome::NothingToRestore};
  return {.status = RestoreOutcome::Restored, .notes = *notes};
}

}  // namespace quelvo
