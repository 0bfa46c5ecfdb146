#include "engine/file_layer.h"
#include "engine/map_edits.h"

namespace quelvo {

RestoreResult RestoreArchive(const std::filesystem::path& archivePath, Backup which) {
  FileProblem openProblem;
  auto edit = FileEdit::Begin(archivePath, openProblem);
  if (!edit) return {.status = RestoreOutcome::ArchiveNotOpened, .openProblem = openProblem};
  return {.status = edit->Restore(which) ? RestoreOutcome::Restored : RestoreOutcome::NothingToRestore};
}

}  // namespace quelvo
