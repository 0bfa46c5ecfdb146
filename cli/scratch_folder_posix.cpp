/*
 * Makes the scratch folder with mkdtemp and removes it in the destructor. The current folder stays
 * as it was, so left_ is empty here and fopen gets the full path.
 */
#include <stdlib.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "cli/scratch_folder.h"
#include "engine/file_error.h"
#include "words/file_error_words.h"

namespace quelvo {

std::optional<ScratchFolder> ScratchFolder::Make(std::string& why) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) {
    why = error.message();
    return std::nullopt;
  }
  // mkdtemp makes it for the user alone, under a name no other program
  // could have taken first.
  std::string pattern = (base / "quelvo-XXXXXX").string();
  // mkdtemp writes the real name over the six X's, so pattern afterwards holds the path to keep.
  if (::mkdtemp(pattern.data()) == nullptr) {
    why = pattern + ": " + SystemErrorText(errno);
    return std::nullopt;
  }
  return ScratchFolder(pattern, {});
}

ScratchFolder::ScratchFolder(std::filesystem::path path, std::filesystem::path left)
    : path_(std::move(path)), left_(std::move(left)) {}

// The source's path is emptied explicitly, because its destructor removes whatever folder it still
// names.
ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), left_(std::move(other.left_)) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::ForFopen() const { return path_.string(); }

}  // namespace quelvo
