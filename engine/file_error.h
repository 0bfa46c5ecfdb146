#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace quelvo {

// The one error type of the file layer: raised when a file operation fails
// after the file could be named (open for editing, read, write, sync, rename).
// It always says which file and why, so that whoever shows it to a person
// needs nothing else.
class FileError : public std::runtime_error {
 public:
  FileError(std::filesystem::path path, std::string action, int errorNumber);
  FileError(std::filesystem::path path, std::string action, std::string cause);

  const std::filesystem::path& path() const { return path_; }
  const std::string& action() const { return action_; }
  const std::string& cause() const { return cause_; }
  // The errno behind the failure, or 0 when the cause is ours (a read-only
  // archive, an archive in use by another program).
  int errorNumber() const { return errorNumber_; }

 private:
  std::filesystem::path path_;
  std::string action_;
  std::string cause_;
  int errorNumber_ = 0;
};

}  // namespace quelvo
