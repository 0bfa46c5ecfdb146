#include "engine/file_error.h"

#include "engine/file_error_words.h"

#include <utility>

namespace quelvo {

std::string PathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

FileError::FileError(std::filesystem::path path, FileAction action, FileProblem problem,
                     std::filesystem::path detail)
    : std::runtime_error(PathText(path) + ": " + ActionWords(action, Language::English, PathText(detail)) + ": " +
                         CauseWords(problem, Language::English)),
      path_(std::move(path)),
      action_(action),
      problem_(problem),
      detail_(std::move(detail)) {}

}  // namespace quelvo
