#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quelvo {

// A new folder of the process's own in the system's folder for temporary
// files, for a library that writes its files by name; removed with all in it
// when this ends.
class ScratchFolder {
 public:
  // Nullopt, why saying what the system answered, when none can be made.
  static std::optional<ScratchFolder> Make(std::string& why);

  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }

  // The folder as C's fopen takes a name in it: its path on Linux, "." on
  // Windows, where fopen takes names in the ANSI code page, which a user's
  // own folder may not fit in: there the folder is the current one while
  // this lasts.
  std::string ForFopen() const;

 private:
  ScratchFolder(std::filesystem::path path, std::filesystem::path left);
  std::filesystem::path path_;
  std::filesystem::path left_;  // Windows: the current folder before
};

}  // namespace quelvo
