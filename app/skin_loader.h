#pragma once

#include <filesystem>
#include <string>

namespace quelvo {

// The optional skin library (Skin.so on Linux, Skin.dll on Windows) and its
// one entry point, LoadSkin, which receives the skin file's name in the ANSI
// code page. One implementation per system.
class CSkinLoader {
 public:
  using LoadSkinFunction = int (*)(const char* skinFile);

  CSkinLoader() = default;
  CSkinLoader(const CSkinLoader&) = delete;
  CSkinLoader& operator=(const CSkinLoader&) = delete;
  ~CSkinLoader() { Release(); }

  // Loads the library by its full path, never through the library search path
  // or the current folder: a library planted where the tool happens to be
  // started must never run. A relative path loads nothing. The library's own
  // dependencies are looked up beside it first.
  void Load(const std::filesystem::path& libraryPath);

  // Calls LoadSkin with skinFile when the library has it and the file exists
  // (looked up in the current folder: it is data, not code); 0 otherwise.
  int ApplySkin() const;

  void Release();

  LoadSkinFunction loadSkinEntry = nullptr;
  void* libraryHandle = nullptr;
  std::u16string skinFile;
};

}  // namespace quelvo
