// A skin library for the window tests on Windows: writes to the file named by
// QUELVO_SKIN_LOG when it is loaded, when LoadSkin is called (the bytes it
// got, and whether the main window existed yet) and when it is released.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

void Record(const std::string& line) {
  wchar_t path[MAX_PATH] = {};
  if (!::GetEnvironmentVariableW(L"QUELVO_SKIN_LOG", path, MAX_PATH)) return;
  if (std::FILE* log = ::_wfopen(path, L"ab")) {
    std::fputs((line + "\n").c_str(), log);
    std::fclose(log);
  }
}

BOOL CALLBACK IsTheMainWindow(HWND window, LPARAM found) {
  wchar_t caption[64] = {};
  ::GetWindowTextW(window, caption, 64);
  if (std::wstring(caption) == L"Tarnwick(v4.07)") *reinterpret_cast<bool*>(found) = true;
  return TRUE;
}

}  // namespace

extern "C" __declspec(dllexport) int LoadSkin(const char* skinFile) {
  std::string bytes;
  for (const char* c = skinFile;; ++c) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(*c));
    bytes += hex;
    if (*c == '\0') break;
  }
  bool windowExists = false;
  ::EnumThreadWindows(::GetCurrentThreadId(), IsTheMainWindow, reinterpret_cast<LPARAM>(&windowExists));
  Record("LoadSkin " + bytes + (windowExists ? " after the window" : " before the window"));
  return 7;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) Record("loaded");
  if (reason == DLL_PROCESS_DETACH) Record("released");
  return TRUE;
}
