#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quelvo {

// Every system call that touches a file goes through this one interface, so
// that a test can make any single call fail (or count the calls) without a
// special file system. The default forwards to the operating system and
// retries on EINTR; each call returns what the system call returns and leaves
// errno as the system call left it.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t PRead(int fd, void* buffer, size_t size, off_t offset);
  virtual ssize_t Write(int fd, const void* buffer, size_t size);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Fstat(int fd, struct stat* info);
  virtual int Stat(const char* path, struct stat* info);
  virtual int Access(const char* path, int mode);
  virtual int Flock(int fd, int operation);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  // The names in a directory; nullopt (with errno) when it cannot be listed.
  virtual std::optional<std::vector<std::string>> ListDirectory(const char* path);
  // The path with every symbolic link resolved; nullopt (with errno) on failure.
  virtual std::optional<std::string> RealPath(const char* path);
};

// The calls in force. Tests swap them with ScopedSystemCalls.
SystemCalls& CurrentSystemCalls();

class ScopedSystemCalls {
 public:
  explicit ScopedSystemCalls(SystemCalls& replacement);
  ~ScopedSystemCalls();
  ScopedSystemCalls(const ScopedSystemCalls&) = delete;
  ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

 private:
  SystemCalls* previous_;
};

}  // namespace quelvo
