/*
 * Forwards file calls to the operating system and holds the one process-wide pointer that decides
 * which SystemCalls object is in force. CurrentSystemCalls reads that pointer at each call, and a
 * ScopedSystemCalls changes it for its lifetime. Some calls go through a retry loop for EINTR,
 * while the others pass straight through.
 */
#include "engine/system_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace quelvo {
namespace {

template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    // errno means something only after a failure, so the result is tested first: a success with an
    // old EINTR still in errno must not run the call twice.
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

SystemCalls& OperatingSystem() {
  static SystemCalls calls;
  return calls;
}

// Null stands for the operating system's own calls.
SystemCalls* current = nullptr;

}  // namespace

int SystemCalls::Open(const char* path, int flags, mode_t mode) {
  return RetryOnInterrupt([&] { return ::open(path, flags, mode); });
}

ssize_t SystemCalls::PRead(int fd, void* buffer, size_t size, off_t offset) {
  return RetryOnInterrupt([&] { return ::pread(fd, buffer, size, offset); });
}

ssize_t SystemCalls::Write(int fd, const void* buffer, size_t size) {
  // A short write is a success here: the caller gets the smaller count and has to write the rest
  // itself.
  return RetryOnInterrupt([&] { return ::write(fd, buffer, size); });
}

int SystemCalls::Fsync(int fd) { return RetryOnInterrupt([&] { return ::fsync(fd); }); }

// close() is not retried: on Linux the descriptor is gone even after EINTR.
int SystemCalls::Close(int fd) { return ::close(fd); }

int SystemCalls::Rename(const char* from, const char* to) { return ::rename(from, to); }

int SystemCalls::Unlink(const char* path) { return ::unlink(path); }

int SystemCalls::Fstat(int fd, struct stat* info) { return ::fstat(fd, info); }

int SystemCalls::Stat(const char* path, struct stat* info) { return ::stat(path, info); }

int SystemCalls::Access(const char* path, int mode) { return ::access(path, mode); }

int SystemCalls::Flock(int fd, int operation) {
  return RetryOnInterrupt([&] { return ::flock(fd, operation); });
}

int SystemCalls::Fchmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int SystemCalls::Fchown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }

std::optional<std::vector<std::string>> SystemCalls::ListDirectory(const char* path) {
  // closedir runs on every way out, but not for a null directory, as unique_ptr skips its deleter
  // then.
  std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(path), ::closedir);
  if (!directory) return std::nullopt;
  // The names come in directory order, unsorted, with "." and ".." among them.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory.get())) names.emplace_back(entry->d_name);
  return names;
}

std::optional<std::string> SystemCalls::RealPath(const char* path) {
  // Given a null buffer, realpath allocates the result with malloc, so it has to go back through
  // free.
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(path, nullptr), std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

SystemCalls& CurrentSystemCalls() { return current ? *current : OperatingSystem(); }

// Keeps the address alone, so the replacement must outlive this object. Nested scopes must end in
// reverse order, since each puts back what it found.
ScopedSystemCalls::ScopedSystemCalls(SystemCalls& replacement) : previous_(current) {
  current = &replacement;
}

ScopedSystemCalls::~ScopedSystemCalls() { current = previous_; }

}  // namespace quelvo
