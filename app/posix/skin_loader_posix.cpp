/*
 * Finds LoadSkin in the skin library through dlopen and calls it with the skin file's name, so
 * Load must run before ApplySkin can do anything.
 */
#include "app/skin_loader.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "engine/code_page.h"

namespace quelvo {

void CSkinLoader::Load(const std::filesystem::path& libraryPath) {
  if (!libraryPath.is_absolute()) return;
  // RTLD_NOW makes an unresolved function fail the load here, not a later call.
  libraryHandle = ::dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (libraryHandle)
    loadSkinEntry = reinterpret_cast<LoadSkinFunction>(::dlsym(libraryHandle, "LoadSkin"));
}

int CSkinLoader::ApplySkin() const {
  if (!loadSkinEntry || skinFile.empty()) return 0;
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::path(Utf8FromUtf16(skinFile)), ignored)) return 0;
  std::array<char, 260> buffer{};
  const std::string ansi = ArchiveCodePage().Encode(skinFile).bytes;
  // At most 259 bytes are copied, so the last byte stays zero.
  std::copy_n(ansi.begin(), std::min(ansi.size(), buffer.size() - 1), buffer.begin());
  return loadSkinEntry(buffer.data());
}

void CSkinLoader::Release() {
  if (libraryHandle) ::dlclose(libraryHandle);
  // Cleared so that the destructor's second Release does nothing.
  libraryHandle = nullptr;
  loadSkinEntry = nullptr;
}

}  // namespace quelvo
