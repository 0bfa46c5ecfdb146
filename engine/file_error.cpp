/*
 * Converts paths to and from UTF-8 and builds the one-line what() text of a FileError. PathText is
 * the common step: ShownPathText first collapses the separators and then goes through it, and
 * Facts puts its result before the numbers of the action, the cause and the system error. Nothing
 * is kept between calls.
 */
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

std::string ShownPathText(const std::filesystem::path& path) {
  using Path = std::filesystem::path;
  const auto isSeparator = [](Path::value_type c) { return c == '/' || c == Path::preferred_separator; };
  // On Windows a path that starts with two separators names a server.
  constexpr std::size_t keptLead = Path::preferred_separator == '\\' ? 2 : 1;
  const Path::string_type& text = path.native();
  Path::string_type shown;
  std::size_t i = 0;
  for (; i < text.size() && isSeparator(text[i]); ++i)
    if (i < keptLead) shown += Path::preferred_separator;
  for (; i < text.size(); ++i) {
    // text[i - 1] exists here, since the loop above leaves i at 0 only when text[0] is no
    // separator. On Linux "//a//b/" comes out as "/a/b/".
    if (!isSeparator(text[i]))
      shown += text[i];
    else if (!isSeparator(text[i - 1]))
      shown += Path::preferred_separator;
  }
  return PathText(Path(shown));
}

bool IsNoSuchFile(const FileProblem& problem) {
  return problem.cause == FileCause::System && SystemErrorMeansNoSuchFile(problem.systemError);
}

namespace {

// The error's facts for whoever prints what() without knowing its type; a
// speaker words them from the parts instead.
std::string Facts(const std::filesystem::path& path, FileAction action, const FileProblem& problem) {
  return PathText(path) + " (file action " + std::to_string(static_cast<int>(action)) + ", cause " +
         std::to_string(static_cast<int>(problem.cause)) + ", system error " + std::to_string(problem.systemError) +
         ")";
}

}  // namespace

// The base is initialized before the members, so Facts still reads the whole path before it is
// moved into path_.
FileError::FileError(std::filesystem::path path, FileAction action, FileProblem problem,
                     std::filesystem::path detail)
    : std::runtime_error(Facts(path, action, problem)),
      path_(std::move(path)),
      action_(action),
      problem_(problem),
      detail_(std::move(detail)) {}

}  // namespace quelvo
