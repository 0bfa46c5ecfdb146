#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quelvo {

// Why a file could not be used: a cause the tool names itself, or an error
// of the operating system (an errno on Linux, a GetLastError code on
// Windows), whose own text the system supplies.
enum class FileCause {
  System,          // systemError says why
  ReadOnly,        // the file has no write permission: made read-only on purpose
  BeingEdited,     // another program holds the edit lock
  KeepsChanging,   // replaced by other programs again and again while we tried
  NotRegularFile,  // a folder, a device, a pipe...: nothing an edit may replace
  InUse,           // another program holds the file open and shares it with no writer
  OwnerNotKept,    // the new file could not belong to the archive's owner
  IsTheArchive,    // a copy would be written over the archive it is made from
  IsABackup,       // a copy would be written over a backup of that archive
  NothingToRestore,  // there is no backup to put back
  FolderProtected,   // this user may not make files in the folder (a program folder, without administrator rights)
  WriteProtected,    // the disk is write-protected or read-only media
  DiskFull,          // no room left on the disk
  ChangedByAnother,  // another program wrote the file while the edit ran
};

struct FileProblem {
  FileCause cause = FileCause::System;
  int systemError = 0;
  // The file another program holds (InUse), when it is known: the step that
  // failed may concern several.
  std::filesystem::path file{};

  static FileProblem OfSystem(int error) { return {FileCause::System, error}; }
  bool operator==(const FileProblem&) const = default;
};

// What was being done when a file operation failed.
enum class FileAction {
  Open,             // open to read
  OpenForEditing,   // open, check and lock for an edit
  OpenFolder,       // open the file's folder, for the names of an edit (the detail names it)
  Examine,          // read the file's type, size, owner
  Read,
  ResolvePath,      // find the file behind links and relative parts
  CreateNewFile,    // create the new file in the folder (the detail)
  SetOwner,
  SetPermissions,
  CopyAttributes,   // extended attributes, access control lists
  WriteNewFile,
  SyncNewFile,
  MakeBackup,       // keep the old file as a backup (the detail names it)
  RestoreBackup,    // put a backup back in the file's place (the detail names it)
  Replace,          // put the new file in place of the old one
  SyncFolder,
  WriteCopy,        // write a copy of the archive
  WriteListing,     // write a listing of the archive's maps (a workbook)
  RecoverLeftover,  // clear up what an interrupted edit left (the detail names it)
  CompareWithLeftover,  // read a file (the detail) to tell whether what an interrupted edit left is kept in it
};

// Whether the error says that the file (or a folder on its way) is not there.
bool SystemErrorMeansNoSuchFile(int systemError);

// Whether the problem is that the file is not there at all, as opposed to
// there but unusable (held by another program, no permission, a folder...).
bool IsNoSuchFile(const FileProblem& problem);

// A path as UTF-8 text, whatever the system's own path encoding, and back.
std::string PathText(const std::filesystem::path& path);
std::filesystem::path PathFromUtf8(std::string_view text);

// A path as a person should read it (UTF-8): every run of separators made
// one, in the system's own separator ("C:\Games//Korvel.res" shows as
// "C:\Games\Korvel.res"). The leading pair of a Windows network path stays.
std::string ShownPathText(const std::filesystem::path& path);

// The one error type of the file layer: raised when a file operation fails
// after the file could be named. It always says which file, what was being
// done and why, so that whoever shows it to a person needs nothing else; the
// parts are kept apart so that the window can say them in its own language.
class FileError : public std::runtime_error {
 public:
  FileError(std::filesystem::path path, FileAction action, FileProblem problem,
            std::filesystem::path detail = {});

  const std::filesystem::path& path() const { return path_; }
  FileAction action() const { return action_; }
  const FileProblem& problem() const { return problem_; }
  // The folder or second file the action concerned, when it names one.
  const std::filesystem::path& detail() const { return detail_; }

 private:
  std::filesystem::path path_;
  FileAction action_;
  FileProblem problem_;
  std::filesystem::path detail_;
};

}  // namespace quelvo
