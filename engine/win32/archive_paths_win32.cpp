#include <windows.h>

#include <string>

#include "engine/map_table.h"

namespace quelvo {
namespace {

// The running executable's path; empty when the system does not tell.
std::wstring ExecutablePathText() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: a deep folder
  }
}

// The running executable's path cut before its last backslash; empty when
// it has none.
std::wstring ExecutableFolderText() {
  const std::wstring path = ExecutablePathText();
  const std::size_t cut = path.rfind(L'\\');
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

}  // namespace

std::filesystem::path ExecutablePath() { return ExecutablePathText(); }

std::filesystem::path ExecutableDirectory() { return ExecutableFolderText(); }

std::filesystem::path ArchivePath() { return ExecutableFolderText() + L"//Korvel.res"; }

std::filesystem::path CopyPath() { return ExecutableFolderText() + L"//buf.res"; }

}  // namespace quelvo
