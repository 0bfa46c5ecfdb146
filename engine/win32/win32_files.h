#pragma once

// What the Windows file layer and its edit primitives share: handles,
// identities, and opening a regular file without mistaking anything else
// for one.
#include <optional>
#include <string>
#include <utility>

#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/win32/win32_calls.h"

namespace quelvo {

inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline FileProblem LastProblem() { return FileProblem::OfSystem(static_cast<int>(::GetLastError())); }

// A handle closed when the object goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~Handle() { Reset(); }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void Reset() {
    if (*this) CurrentWin32Calls().Close(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

inline FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

inline std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

// Opens a regular file on a disk for reading, with the given sharing; why
// says what stood in the way. A folder, a pipe, a device is no regular file.
inline std::optional<Handle> OpenRegular(const std::wstring& path, DWORD share, FileProblem& why,
                                         BY_HANDLE_FILE_INFORMATION& information) {
  Win32Calls& calls = CurrentWin32Calls();
  const DWORD attributes = calls.Attributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  Handle file(calls.Open(path, GENERIC_READ, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!file) {
    why = ::GetLastError() == ERROR_SHARING_VIOLATION ? FileProblem{FileCause::InUse} : LastProblem();
    return std::nullopt;
  }
  if (calls.Type(file.get()) != FILE_TYPE_DISK) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  if (!calls.Information(file.get(), &information)) {
    why = LastProblem();
    return std::nullopt;
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  return file;
}

inline std::wstring FolderOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

inline std::wstring NameOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

}  // namespace quelvo
