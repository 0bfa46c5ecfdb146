#pragma once

#include <filesystem>

#include "app/skin_loader.h"

namespace quelvo {

// Where the application finds its files; all beside the executable.
struct AppPaths {
  std::filesystem::path archive;
  std::filesystem::path copy;
  std::filesystem::path skinLibrary;
};

AppPaths DefaultAppPaths();

// The application: loads the optional skin, runs the main dialog, releases the
// skin after the dialog has closed, in the same order on every system.
class CQuelvoApp {
 public:
  explicit CQuelvoApp(AppPaths paths = DefaultAppPaths()) : paths_(std::move(paths)) {}

  // Runs the dialog to its end; always false, there is nothing to run after it.
  bool InitInstance();
  // Releases the skin library; the process's exit status.
  int ExitInstance();

  CSkinLoader skinLoader;

 private:
  AppPaths paths_;
};

inline constexpr char16_t SkinFileName[] = u"Skin.skn";
// The skin library's name on this system ("Skin.so", "Skin.dll").
extern const char* const SkinLibraryName;

}  // namespace quelvo
