/*
 * Wraps a POSIX file descriptor in a move-only owner and turns stat results into a file's identity
 * and write time. A moved-from or released Descriptor holds -1 and closes nothing.
 */
#pragma once

#include <sys/stat.h>

#include <utility>

#include "engine/file_layer.h"
#include "engine/posix/system_calls.h"

namespace quelvo {

// A descriptor closed when the object goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    // Without this test, a self-move would close the descriptor it should keep.
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // The caller must close the returned descriptor.
  int release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) CurrentSystemCalls().Close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

// Inode numbers are unique only within one device, so both are needed.
inline FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// The time of the last write, in nanoseconds.
inline std::int64_t WrittenAt(const struct stat& info) {
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace quelvo
