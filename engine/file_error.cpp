#include "engine/file_error.h"

#include <utility>

namespace quelvo {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string ActionText(FileAction action, const std::string& detail) {
  switch (action) {
    case FileAction::Open: return "cannot open";
    case FileAction::OpenForEditing: return "cannot open for writing";
    case FileAction::Examine: return "cannot examine";
    case FileAction::Read: return "cannot read";
    case FileAction::ResolvePath: return "cannot resolve the path";
    case FileAction::CreateNewFile: return "cannot create a new file in " + detail;
    case FileAction::SetOwner: return "cannot give the new file the archive's owner";
    case FileAction::SetPermissions: return "cannot set the permissions of the new file";
    case FileAction::CopyAttributes: return "cannot copy the extended attributes to the new file";
    case FileAction::WriteNewFile: return "cannot write the new file";
    case FileAction::SyncNewFile: return "cannot sync the new file";
    case FileAction::MakeBackup: return "cannot keep the old file as " + detail;
    case FileAction::RestoreBackup: return "cannot restore " + detail;
    case FileAction::Replace: return "cannot replace the file";
    case FileAction::SyncFolder: return "cannot sync its folder";
    case FileAction::WriteCopy: return "cannot write the copy";
  }
  return "cannot use the file";
}

std::string ProblemText(const FileProblem& problem) {
  switch (problem.cause) {
    case FileCause::System: return SystemErrorText(problem.systemError);
    case FileCause::ReadOnly: return "the file is read-only";
    case FileCause::BeingEdited: return "the file is being edited by another program";
    case FileCause::KeepsChanging: return "the file keeps changing under us";
    case FileCause::NotRegularFile: return "not a regular file";
    case FileCause::InUse: return "the file is open in another program";
    case FileCause::OwnerNotKept:
      return "the archive belongs to another user, and the new file could not be given to them";
    case FileCause::IsTheArchive: return "it is the archive itself";
    case FileCause::NothingToRestore: return "there is no such backup";
  }
  return "unknown cause";
}

FileError::FileError(std::filesystem::path path, FileAction action, FileProblem problem,
                     std::filesystem::path detail)
    : std::runtime_error(PathText(path) + ": " + ActionText(action, PathText(detail)) + ": " +
                         ProblemText(problem)),
      path_(std::move(path)),
      action_(action),
      problem_(problem),
      detail_(std::move(detail)) {}

}  // namespace quelvo
