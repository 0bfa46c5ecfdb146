#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quelvo {

// Every Windows call that touches a file goes through this one interface, so
// that a test can make any single call fail, count the calls, or act between
// two of them. The default forwards to Windows, a path too long for the
// plain form in the "\\?\" form (long_paths.h); each call returns what the
// Windows call returns and leaves GetLastError() as that call left it.
class Win32Calls {
 public:
  virtual ~Win32Calls() = default;

  virtual HANDLE Open(const std::wstring& path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
  // ReadFile at an offset; got receives the bytes read.
  virtual BOOL ReadAt(HANDLE file, void* buffer, DWORD size, std::uint64_t offset, DWORD* got);
  virtual BOOL Write(HANDLE file, const void* buffer, DWORD size, DWORD* written);
  virtual BOOL Flush(HANDLE file);
  virtual BOOL Close(HANDLE handle);
  virtual BOOL Move(const std::wstring& from, const std::wstring& to, DWORD flags);
  virtual BOOL Delete(const std::wstring& path);
  virtual BOOL Link(const std::wstring& link, const std::wstring& existing);
  virtual DWORD Attributes(const std::wstring& path);
  virtual BOOL SetAttributes(const std::wstring& path, DWORD attributes);
  virtual BOOL Information(HANDLE file, BY_HANDLE_FILE_INFORMATION* information);
  virtual DWORD Type(HANDLE file);
  // The path of an open file with every link resolved; empty on failure.
  virtual std::wstring FinalPath(HANDLE file);
  // The names in a folder that match a pattern; nullopt when it cannot be listed.
  virtual std::optional<std::vector<std::wstring>> List(const std::wstring& pattern);
};

// The calls in force. Tests swap them with ScopedWin32Calls.
Win32Calls& CurrentWin32Calls();

class ScopedWin32Calls {
 public:
  explicit ScopedWin32Calls(Win32Calls& replacement);
  ~ScopedWin32Calls();
  ScopedWin32Calls(const ScopedWin32Calls&) = delete;
  ScopedWin32Calls& operator=(const ScopedWin32Calls&) = delete;

 private:
  Win32Calls* previous_;
};

}  // namespace quelvo
