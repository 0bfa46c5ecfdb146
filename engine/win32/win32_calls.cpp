/*
 * Forwards file operations to Windows and picks the object that receives them. Methods that take a
 * path pass it through SystemPath at the moment of the call; those that take a handle pass it on
 * as it is. CurrentWin32Calls gives the replacement a ScopedWin32Calls has set, or else one shared
 * default object. The replacement is a plain global pointer, so it must not change while another
 * thread makes calls.
 */
#include "engine/win32/win32_calls.h"

#include "engine/win32/long_paths.h"

namespace quelvo {
namespace {

Win32Calls& OperatingSystem() {
  static Win32Calls calls;
  return calls;
}

// Null means the default object; a replacement is borrowed, not owned, and must outlive its scope.
Win32Calls* current = nullptr;

}  // namespace

HANDLE Win32Calls::Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
  return ::CreateFileW(SystemPath(path).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

BOOL Win32Calls::ReadAt(HANDLE file, void* buffer, DWORD size, std::uint64_t offset, DWORD* got) {
  // The offset travels in two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  *got = 0;
  if (::ReadFile(file, buffer, size, got, &at)) return TRUE;
  // Reading at or past the end is no error: it reads nothing.
  if (::GetLastError() == ERROR_HANDLE_EOF) {
    *got = 0;
    return TRUE;
  }
  return FALSE;
}

BOOL Win32Calls::Write(HANDLE file, const void* buffer, DWORD size, DWORD* written) {
  return ::WriteFile(file, buffer, size, written, nullptr);
}

BOOL Win32Calls::Flush(HANDLE file) { return ::FlushFileBuffers(file); }

BOOL Win32Calls::Close(HANDLE handle) { return ::CloseHandle(handle); }

BOOL Win32Calls::Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
  return ::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), flags);
}

BOOL Win32Calls::Delete(const std::wstring& path) { return ::DeleteFileW(SystemPath(path).c_str()); }

BOOL Win32Calls::Link(const std::wstring& link, const std::wstring& existing) {
  return ::CreateHardLinkW(SystemPath(link).c_str(), SystemPath(existing).c_str(), nullptr);
}

DWORD Win32Calls::Attributes(const std::wstring& path) { return ::GetFileAttributesW(SystemPath(path).c_str()); }

BOOL Win32Calls::SetAttributes(const std::wstring& path, DWORD attributes) {
  return ::SetFileAttributesW(SystemPath(path).c_str(), attributes);
}

BOOL Win32Calls::Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* information) {
  return ::GetFileInformationByHandle(file, information);
}

DWORD Win32Calls::Type(HANDLE file) { return ::GetFileType(file); }

std::wstring Win32Calls::FinalPath(HANDLE file) {
  std::wstring path(MAX_PATH, L'\0');
  // A result below the buffer's size is the path's length; any other means it did not fit. A path
  // of 300 characters overflows the first 260, and the next round cuts the larger buffer to 300.
  for (;;) {
    const DWORD length = ::GetFinalPathNameByHandleW(file, path.data(), static_cast<DWORD>(path.size()),
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(length + 1);
  }
}

std::optional<std::vector<std::wstring>> Win32Calls::List(const std::wstring& pattern) {
  WIN32_FIND_DATAW found{};
  HANDLE search = ::FindFirstFileW(SystemPath(pattern).c_str(), &found);
  std::vector<std::wstring> names;
  if (search == INVALID_HANDLE_VALUE) {
    // A folder without a match is an empty list, not a failure.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    return std::nullopt;
  }
  // FindFirstFileW has already delivered the first entry, so it is stored before the next is asked
  // for.
  do names.emplace_back(found.cFileName);
  while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

Win32Calls& CurrentWin32Calls() { return current ? *current : OperatingSystem(); }

// Keeping the previous pointer lets scopes nest; they must end in reverse order, or a replacement
// already gone could come back.
ScopedWin32Calls::ScopedWin32Calls(Win32Calls& replacement) : previous_(current) { current = &replacement; }

ScopedWin32Calls::~ScopedWin32Calls() { current = previous_; }

}  // namespace quelvo
