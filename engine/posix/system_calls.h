#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quelvo {

// Every system call that touches a file goes through this one interface, so
// that a test can make any single call fail, count the calls, or act between
// two of them, without a special file system. The default forwards to the
// operating system and retries on EINTR; each call returns what the system
// call returns and leaves errno as the system call left it.
//
// An edit names its files relative to an open folder (the *At calls), so
// that nothing done to the path while it runs can redirect it.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int Open(const char* path, int flags, mode_t mode);
  virtual int OpenAt(int folder, const char* name, int flags, mode_t mode);
  virtual ssize_t PRead(int fd, void* buffer, size_t size, off_t offset);
  virtual ssize_t Write(int fd, const void* buffer, size_t size);
  virtual int Fsync(int fd);
  virtual int Close(int fd);
  virtual int RenameAt(int fromFolder, const char* from, int toFolder, const char* to);
  // A rename that fails with EEXIST where something has the name to; EINVAL
  // where the file system cannot say so in one step.
  virtual int RenameNoReplaceAt(int fromFolder, const char* from, int toFolder, const char* to);
  virtual int LinkAt(int fromFolder, const char* from, int toFolder, const char* to);
  virtual int UnlinkAt(int folder, const char* name);
  virtual int Fstat(int fd, struct stat* info);
  // Never follows a link at name.
  virtual int FstatAt(int folder, const char* name, struct stat* info);
  virtual int AccessAt(int folder, const char* name, int mode);
  virtual int Flock(int fd, int operation);
  virtual int Fchmod(int fd, mode_t mode);
  virtual int Fchown(int fd, uid_t owner, gid_t group);
  // Extended attributes of an open file: the names (nullopt with errno on
  // failure), one value, and setting one.
  virtual std::optional<std::vector<std::string>> ListAttributes(int fd);
  virtual std::optional<std::string> GetAttribute(int fd, const char* name);
  virtual int SetAttribute(int fd, const char* name, const std::string& value);
  // The names in an open folder; nullopt (with errno) when it cannot be listed.
  virtual std::optional<std::vector<std::string>> ListDirectory(int folder);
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
