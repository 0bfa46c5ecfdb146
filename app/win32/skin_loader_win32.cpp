#include <windows.h>

#include <array>

#include "app/skin_loader.h"

namespace quelvo {

// By full path only: LoadLibraryExW with an absolute path never searches the
// current folder or PATH, and LOAD_WITH_ALTERED_SEARCH_PATH makes the
// library's own dependencies come from its folder first.
void CSkinLoader::Load(const std::filesystem::path& libraryPath) {
  if (!libraryPath.is_absolute()) return;
  HMODULE library = ::LoadLibraryExW(libraryPath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  libraryHandle = library;
  // FARPROC stands for any function: through void* it becomes the one LoadSkin is.
  if (library)
    loadSkinEntry = reinterpret_cast<LoadSkinFunction>(reinterpret_cast<void*>(::GetProcAddress(library, "LoadSkin")));
}

// The skin file is looked up in the current folder (it is data, not code)
// and handed over in the ANSI code page, zero-terminated, in a zero-filled
// buffer of 260 bytes.
int CSkinLoader::ApplySkin() const {
  if (!loadSkinEntry || skinFile.empty()) return 0;
  const std::wstring file(skinFile.begin(), skinFile.end());
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
  std::array<char, 260> buffer{};
  ::WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, buffer.data(), static_cast<int>(buffer.size() - 1), nullptr,
                        nullptr);
  return loadSkinEntry(buffer.data());
}

void CSkinLoader::Release() {
  if (libraryHandle) ::FreeLibrary(static_cast<HMODULE>(libraryHandle));
  libraryHandle = nullptr;
  loadSkinEntry = nullptr;
}

}  // namespace quelvo
