#include "engine/win32/long_paths.h"

#include <windows.h>

namespace quelvo {
namespace {

constexpr std::wstring_view LongPrefix = L"\\\\?\\";
constexpr std::wstring_view LongNetworkPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view DevicePrefix = L"\\\\.\\";

// One backslash between names ("dir//Korvel.res" is how the tool names its
// archive), keeping the two that open a network path.
std::wstring WithSingleBackslashes(std::wstring_view path) {
  std::wstring single;
  single.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const wchar_t c = path[i] == L'/' ? L'\\' : path[i];
    if (c == L'\\' && i > 1 && !single.empty() && single.back() == L'\\') continue;
    single.push_back(c);
  }
  return single;
}

// The absolute form of a path, resolved against the current folder and its
// "." and ".." taken out, as Windows does for a short path; empty on failure.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(path.size() + MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return std::wstring();
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length + 1);
  }
}

}  // namespace

std::wstring SystemPath(std::wstring_view path) {
  if (path.starts_with(LongPrefix) || path.starts_with(DevicePrefix)) return std::wstring(path);
  // A short path may be long once resolved against the current folder; one
  // short enough for every call (MAX_PATH counts the closing zero) goes as
  // it was given.
  const std::wstring full = FullPath(WithSingleBackslashes(path));
  if (full.empty() || full.size() < MAX_PATH) return std::wstring(path);
  if (full.starts_with(LongPrefix) || full.starts_with(DevicePrefix)) return full;
  if (full.starts_with(L"\\\\")) return std::wstring(LongNetworkPrefix) + full.substr(2);
  return std::wstring(LongPrefix) + full;
}

std::wstring AbsolutePath(std::wstring_view path) { return PlainPath(FullPath(WithSingleBackslashes(path))); }

std::wstring PlainPath(std::wstring_view path) {
  if (path.starts_with(LongNetworkPrefix)) return L"\\\\" + std::wstring(path.substr(LongNetworkPrefix.size()));
  if (path.starts_with(LongPrefix)) return std::wstring(path.substr(LongPrefix.size()));
  return std::wstring(path);
}

}  // namespace quelvo
