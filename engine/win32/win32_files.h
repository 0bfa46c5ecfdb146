#pragma once

// What the Windows file layer and its edit primitives share: handles,
// identities, and opening a regular file without mistaking anything else
// for one.
#include <optional>
#include <string>
#include <utility>

#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/win32/long_paths.h"
#include "engine/win32/win32_calls.h"

namespace quelvo {

inline constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An error of the system, named by the tool where a person must act on it
// rather than read the system's words.
inline FileProblem ProblemOf(DWORD error) {
  const int code = static_cast<int>(error);
  switch (error) {
    case ERROR_WRITE_PROTECT: return {FileCause::WriteProtected, code};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return {FileCause::DiskFull, code};
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return {FileCause::InUse, code};
    default: return FileProblem::OfSystem(code);
  }
}

inline FileProblem LastProblem() { return ProblemOf(::GetLastError()); }

// Another program holds the file and lets us not do what we asked.
inline bool Busy(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// A virus scanner or an indexer opens a new or changed file for a moment,
// sharing it with nobody: a step it stands in the way of is tried again for
// a second before the file is said to be open in another program. step
// returns something that converts to false on failure, with GetLastError()
// set; busy says which errors are worth waiting out.
inline constexpr int BusyAttempts = 20;
inline constexpr DWORD BusyRetryMilliseconds = 50;

template <typename Step>
auto Retrying(Step step, bool (*busy)(DWORD) = Busy) {
  for (int attempt = 1;; ++attempt) {
    auto result = step();
    if (result || attempt == BusyAttempts || !busy(::GetLastError())) return result;
    ::Sleep(BusyRetryMilliseconds);
  }
}

// What the last error says of the file at path: when it is another
// program's hold, that program holds this file.
inline FileProblem LastProblemWith(const std::wstring& path) {
  FileProblem problem = LastProblem();
  if (problem.cause == FileCause::InUse) problem.file = PlainPath(path);
  return problem;
}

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

inline std::int64_t WrittenAt(const BY_HANDLE_FILE_INFORMATION& information) {
  return static_cast<std::int64_t>((std::uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32) |
                                   information.ftLastWriteTime.dwLowDateTime);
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
  Handle file =
      Retrying([&] { return Handle(calls.Open(path, GENERIC_READ, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL)); });
  if (!file) {
    why = LastProblem();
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

// The path of the file open as file, opened by the name path, with every
// link resolved; empty on failure. Wine cannot resolve a path past MAX_PATH
// (it answers "more data"): where the name is no link itself, its absolute
// form names the same file then. Whoever uses the path checks that it does.
inline std::wstring ResolvedPath(HANDLE file, const std::wstring& path) {
  Win32Calls& calls = CurrentWin32Calls();
  std::wstring resolved = calls.FinalPath(file);
  if (!resolved.empty() || ::GetLastError() != ERROR_MORE_DATA) return resolved;
  const DWORD attributes = calls.Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    ::SetLastError(ERROR_MORE_DATA);
    return std::wstring();
  }
  return AbsolutePath(path);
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
