/*
 * Makes a randomly named scratch folder, makes it the process's current folder and goes back when
 * the object ends. The current folder is shared by the whole process, so relative paths resolve
 * inside the scratch folder meanwhile, and ForFopen's "." holds only while nothing else changes
 * it.
 */
#include <windows.h>

#include <random>
#include <utility>

#include "cli/scratch_folder.h"
#include "engine/file_error.h"
#include "words/file_error_words.h"

namespace quelvo {

std::optional<ScratchFolder> ScratchFolder::Make(std::string& why) {
  wchar_t temporary[MAX_PATH + 1];
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temporary);
  // GetTempPathW gives 0 on failure, and the size it needs when the buffer is too small.
  if (length == 0 || length > MAX_PATH) {
    why = SystemErrorText(static_cast<int>(::GetLastError()));
    return std::nullopt;
  }
  // The user's own temporary folder; a name no other program has taken.
  std::random_device random;
  std::filesystem::path path;
  for (int attempt = 0;; ++attempt) {
    wchar_t name[32];
    ::swprintf(name, 32, L"quelvo-%08x", static_cast<unsigned>(random()));
    path = std::filesystem::path(temporary) / name;
    if (::CreateDirectoryW(path.c_str(), nullptr)) break;
    const DWORD error = ::GetLastError();
    // Only a name already taken is worth another try; attempts run from 0 to 16, so the
    // seventeenth clash gives up.
    if (error != ERROR_ALREADY_EXISTS || attempt == 16) {
      why = PathText(path) + ": " + SystemErrorText(static_cast<int>(error));
      return std::nullopt;
    }
  }
  std::error_code error;
  std::filesystem::path left = std::filesystem::current_path(error);
  // The folder to go back to must be known before leaving it. If either step fails, the new folder
  // is removed again, as no object will own it.
  if (error || !::SetCurrentDirectoryW(path.c_str())) {
    why = PathText(path) + ": " + (error ? error.message() : SystemErrorText(static_cast<int>(::GetLastError())));
    ::RemoveDirectoryW(path.c_str());
    return std::nullopt;
  }
  return ScratchFolder(std::move(path), std::move(left));
}

ScratchFolder::ScratchFolder(std::filesystem::path path, std::filesystem::path left)
    : path_(std::move(path)), left_(std::move(left)) {}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept
    : path_(std::exchange(other.path_, {})), left_(std::exchange(other.left_, {})) {}

ScratchFolder::~ScratchFolder() {
  // An empty path marks an object that was moved from: it must neither change the current folder
  // nor remove anything.
  if (path_.empty()) return;
  // A folder that is the current one cannot be removed.
  ::SetCurrentDirectoryW(left_.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::ForFopen() const { return "."; }

}  // namespace quelvo
