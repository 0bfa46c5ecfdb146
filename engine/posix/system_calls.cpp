/*
 * Forwards each file operation to the operating system, through virtual methods that a replacement
 * object can override. Callers fetch the object in force from CurrentSystemCalls, which gives the
 * one set by ScopedSystemCalls or else a shared default. Failures come back as -1 or nullopt with
 * the reason in errno, so a caller must read errno before it makes another call.
 */
#include "engine/posix/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace quelvo {
namespace {

// Runs the call again with the same arguments while a signal interrupts it; any other result,
// failure included, goes straight back. A blocking Flock therefore goes on waiting through
// signals.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// Built on first use, so it also works for code that runs during static initialisation.
SystemCalls& OperatingSystem() {
  static SystemCalls calls;
  return calls;
}

// Null means the operating system. The pointer has no lock, so swap it only while no other thread
// makes file calls.
SystemCalls* current = nullptr;

}  // namespace

int SystemCalls::Open(const char* path, int flags, mode_t mode) {
  return RetryOnInterrupt([&] { return ::open(path, flags, mode); });
}

int SystemCalls::OpenAt(int folder, const char* name, int flags, mode_t mode) {
  return RetryOnInterrupt([&] { return ::openat(folder, name, flags, mode); });
}

ssize_t SystemCalls::PRead(int fd, void* buffer, size_t size, off_t offset) {
  return RetryOnInterrupt([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t SystemCalls::Write(int fd, const void* buffer, size_t size) {
  return RetryOnInterrupt([&] { return ::write(fd, buffer, size); });
}

int SystemCalls::Fsync(int fd) { return RetryOnInterrupt([&] { return ::fsync(fd); }); }

// close() is not retried: on Linux the descriptor is gone even after EINTR.
int SystemCalls::Close(int fd) { return ::close(fd); }

int SystemCalls::RenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
  return ::renameat(fromFolder, from, toFolder, to);
}

// The kernel checks the target name and renames in one step. EditFolder::Move takes EINVAL as its
// cue to look at the name first and then use RenameAt.
int SystemCalls::RenameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to) {
  return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

// With flags 0 a symbolic link at from is not followed: the new name is given to the link itself.
int SystemCalls::LinkAt(int fromFolder, const char* from, int toFolder, const char* to) {
  return ::linkat(fromFolder, from, toFolder, to, 0);
}

int SystemCalls::UnlinkAt(int folder, const char* name) { return ::unlinkat(folder, name, 0); }

int SystemCalls::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int SystemCalls::FstatAt(int folder, const char* name, struct stat* info) {
  return ::fstatat(folder, name, info, AT_SYMLINK_NOFOLLOW);
}

// Flags 0 checks against the real user and group, not the effective ones.
int SystemCalls::AccessAt(int folder, const char* name, int mode) {
  return ::faccessat(folder, name, mode, 0);
}

int SystemCalls::Flock(int fd, int operation) {
  return RetryOnInterrupt([&] { return ::flock(fd, operation); });
}

int SystemCalls::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int SystemCalls::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

std::optional<std::vector<std::string>> SystemCalls::ListAttributes(int fd) {
  // The list may grow between the size query and the read: ask again then.
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string names(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return std::nullopt;
    std::vector<std::string> list;
    // Names arrive one after another, each ended by a zero byte: for "user.a" and "user.b" got is
    // 14, the zeros are at 6 and 13, and at goes 0, 7, 14. Only got bytes are walked, as the list
    // may have shrunk since the size query.
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      const std::size_t end = names.find('\0', at);
      list.emplace_back(names.substr(at, end - at));
      at = end + 1;
    }
    return list;
  }
}

std::optional<std::string> SystemCalls::GetAttribute(int fd, const char* name) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got < 0 && errno == ERANGE) continue;
    if (got < 0) return std::nullopt;
    // A value that shrank after the size query would otherwise keep zero bytes at its end.
    value.resize(static_cast<std::size_t>(got));
    return value;
  }
}

int SystemCalls::SetAttribute(int fd, const char* name, const std::string& value) {
  return ::fsetxattr(fd, name, value.data(), value.size(), 0);
}

// The duplicate shares its read position with folder, so without the rewind a second listing would
// start where the first one ended.
std::optional<std::vector<std::string>> SystemCalls::ListDirectory(int folder) {
  // fdopendir takes the descriptor over; give it its own.
  const int own = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (own < 0) return std::nullopt;
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::fdopendir(own), ::closedir);
  // When fdopendir fails it has not taken the descriptor over, so it is closed here.
  if (!directory) {
    ::close(own);
    return std::nullopt;
  }
  ::rewinddir(directory.get());
  // The entries "." and ".." are included; EditFolder::List narrows the names by prefix.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory.get())) names.emplace_back(entry->d_name);
  return names;
}

// Given a null buffer, realpath allocates the result with malloc, hence std::free. A path that
// does not exist fails with ENOENT, by which EditFolder::OpenFor recognises a new file.
std::optional<std::string> SystemCalls::RealPath(const char* path) {
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path, nullptr), std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

SystemCalls& CurrentSystemCalls() { return current ? *current : OperatingSystem(); }

// The replacement is not owned and must outlive this object. Scopes may nest, provided they end in
// the reverse order of their making, since each puts back what it found.
ScopedSystemCalls::ScopedSystemCalls(SystemCalls& replacement) : previous_(current) {
  current = &replacement;
}

ScopedSystemCalls::~ScopedSystemCalls() { current = previous_; }

}  // namespace quelvo
