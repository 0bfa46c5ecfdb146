/*
 * Derives the archive's and its copy's paths from the folder of the running executable, not the
 * working directory, reading the /proc/self/exe link anew on each call.
 */
#include <unistd.h>

#include <climits>
#include <string>

#include "engine/map_table.h"

namespace quelvo {
namespace {

std::string ExecutablePathText() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminating zero, so the returned length alone bounds the text.
  if (length <= 0) return std::string();
  return std::string(buffer, static_cast<std::size_t>(length));
}

// The running executable's path cut before its last '/'; empty when it has
// none.
std::string ExecutableFolderText() {
  const std::string path = ExecutablePathText();
  const std::size_t cut = path.rfind('/');
  // "/opt/app/tool" gives "/opt/app".
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

}  // namespace

std::filesystem::path ExecutablePath() { return ExecutablePathText(); }

std::filesystem::path ExecutableDirectory() { return ExecutableFolderText(); }

std::filesystem::path ArchivePath() { return ExecutableFolderText() + "//Korvel.res"; }

std::filesystem::path CopyPath() { return ExecutableFolderText() + "//buf.res"; }

}  // namespace quelvo
