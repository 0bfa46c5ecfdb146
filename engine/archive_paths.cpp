/*
 * Builds the paths of the archive and its copy from the folder of the running executable, not from
 * the current directory.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "engine/map_table.h"

namespace quelvo {
// Empty when the path holds no separator at all.
std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length <= 0) return std::string();
  // readlink writes no terminating zero, so the returned length bounds the string.
  std::string path(buffer, static_cast<std::size_t>(length));
  std::size_t cut = path.rfind('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::filesystem::path ArchivePath() { return ExecutableDirectory() + "//Korvel.res"; }

std::filesystem::path CopyPath() { return ExecutableDirectory() + "//buf.res"; }

}  // namespace quelvo
