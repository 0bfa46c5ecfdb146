#include "engine/file_layer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "engine/file_error.h"
#include "engine/system_calls.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t CopyChunkSize = 1 << 20;
constexpr int LockAttempts = 8;

std::string TemporaryPrefix(const fs::path& target) {
  std::string prefix = ".";
  prefix += target.filename().string();
  prefix += ".quelvo-";
  return prefix;
}

// 0 when we may write the file, else why not: EROFS for a file without any
// write bit (root passes access(W_OK) whatever the bits say, but a file made
// read-only on purpose stays so for us too), or access()'s own errno.
int WriteAccessError(const fs::path& path, const struct stat& info) {
  if ((info.st_mode & 0222) == 0) return EROFS;
  return CurrentSystemCalls().Access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

// A temporary file beside its target, locked while it exists, removed unless
// it was renamed into place.
class TemporaryFile {
 public:
  static std::optional<TemporaryFile> Create(const fs::path& target, mode_t mode, int& error) {
    static unsigned counter = 0;
    SystemCalls& calls = CurrentSystemCalls();
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = target.parent_path() /
                           (TemporaryPrefix(target) + std::to_string(::getpid()) + "-" +
                            std::to_string(++counter));
      int fd = calls.Open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) {
        TemporaryFile file(std::move(candidate), fd);
        if (calls.Flock(fd, LOCK_EX | LOCK_NB) != 0) {
          error = errno;
          return std::nullopt;
        }
        return file;
      }
      if (errno != EEXIST) {
        error = errno;
        return std::nullopt;
      }
    }
    error = EEXIST;
    return std::nullopt;
  }

  TemporaryFile(TemporaryFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)),
        published_(std::exchange(other.published_, true)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;

  ~TemporaryFile() {
    if (fd_ >= 0) CurrentSystemCalls().Close(fd_);
    if (!published_) CurrentSystemCalls().Unlink(path_.c_str());
  }

  int descriptor() const { return fd_; }

  // Short writes are resumed; a write that makes no progress is a full disk.
  void WriteAll(std::span<const std::byte> bytes, const fs::path& reportedAs) {
    while (!bytes.empty()) {
      ssize_t written = CurrentSystemCalls().Write(fd_, bytes.data(), bytes.size());
      if (written < 0) throw FileError(reportedAs, "cannot write the new file", errno);
      if (written == 0) throw FileError(reportedAs, "cannot write the new file", ENOSPC);
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
  }

  // Syncs the data, renames the file over the target and syncs the directory
  // so that the rename itself survives a power cut.
  void Publish(const fs::path& target, const fs::path& reportedAs) {
    SystemCalls& calls = CurrentSystemCalls();
    if (calls.Fsync(fd_) != 0) throw FileError(reportedAs, "cannot sync the new file", errno);
    if (calls.Rename(path_.c_str(), target.c_str()) != 0)
      throw FileError(reportedAs, "cannot replace the file", errno);
    published_ = true;
    // The data is synced and in place: a failing close can no longer lose it.
    calls.Close(std::exchange(fd_, -1));
    int directory = calls.Open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (directory < 0) throw FileError(reportedAs, "cannot sync its folder", errno);
    int synced = calls.Fsync(directory);
    int syncError = errno;
    calls.Close(directory);
    if (synced != 0) throw FileError(reportedAs, "cannot sync its folder", syncError);
  }

 private:
  TemporaryFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  fs::path path_;
  int fd_ = -1;
  bool published_ = false;
};

// Removes the temporary files that a killed writer left beside target. A file
// still locked belongs to a writer at work and is left alone.
void RemoveStaleTemporaryFiles(const fs::path& target) {
  SystemCalls& calls = CurrentSystemCalls();
  fs::path directory = target.parent_path();
  auto names = calls.ListDirectory(directory.empty() ? "." : directory.c_str());
  if (!names) return;
  const std::string prefix = TemporaryPrefix(target);
  for (const std::string& name : *names) {
    if (!name.starts_with(prefix)) continue;
    fs::path candidate = directory / name;
    int fd = calls.Open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
    if (fd < 0) continue;
    if (calls.Flock(fd, LOCK_EX | LOCK_NB) == 0) calls.Unlink(candidate.c_str());
    calls.Close(fd);
  }
}

fs::path ResolvedTarget(const fs::path& path) {
  auto resolved = CurrentSystemCalls().RealPath(path.c_str());
  if (!resolved) throw FileError(path, "cannot resolve the path", errno);
  return fs::path(*resolved);
}

}  // namespace

std::optional<ReadableFile> ReadableFile::Open(const fs::path& path, int& openError) {
  int fd = CurrentSystemCalls().Open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) {
    openError = errno;
    return std::nullopt;
  }
  return ReadableFile(path, fd);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) CurrentSystemCalls().Close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) CurrentSystemCalls().Close(fd_);
}

std::size_t ReadableFile::ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const {
  std::size_t total = 0;
  while (total < buffer.size()) {
    ssize_t got = CurrentSystemCalls().PRead(fd_, buffer.data() + total, buffer.size() - total,
                                             static_cast<off_t>(offset + total));
    if (got < 0) throw FileError(path_, "cannot read", errno);
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

std::optional<FileEdit> FileEdit::Begin(const fs::path& path, int& openError) {
  SystemCalls& calls = CurrentSystemCalls();
  for (int attempt = 0; attempt < LockAttempts; ++attempt) {
    auto file = ReadableFile::Open(path, openError);
    if (!file) return std::nullopt;
    struct stat info {};
    if (calls.Fstat(file->descriptor(), &info) != 0) throw FileError(path, "cannot examine", errno);
    if (const int error = WriteAccessError(path, info); error == EROFS)
      throw FileError(path, "cannot open for writing", "the file is read-only");
    else if (error != 0)
      throw FileError(path, "cannot open for writing", error);
    if (calls.Flock(file->descriptor(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        throw FileError(path, "cannot open for writing",
                        "the file is being edited by another program");
      throw FileError(path, "cannot lock", errno);
    }
    // Another editor may have renamed its new file into place between our
    // open and our lock; then we hold the old file and must start again.
    struct stat now {};
    if (calls.Stat(path.c_str(), &now) == 0 && now.st_ino == info.st_ino &&
        now.st_dev == info.st_dev)
      return FileEdit(std::move(*file), info);
  }
  throw FileError(path, "cannot open for writing", "the file keeps changing under us");
}

void FileEdit::Commit(std::span<const FilePatch> patches) {
  const fs::path& reportedAs = file_.path();
  const fs::path target = ResolvedTarget(reportedAs);
  RemoveStaleTemporaryFiles(target);

  int createError = 0;
  auto temporary = TemporaryFile::Create(target, 0600, createError);
  if (!temporary)
    throw FileError(reportedAs, "cannot create a new file in " + target.parent_path().string(),
                    createError);
  SystemCalls& calls = CurrentSystemCalls();
  if (calls.Fchmod(temporary->descriptor(), info_.st_mode & 07777) != 0)
    throw FileError(reportedAs, "cannot set the permissions of the new file", errno);
  if (::geteuid() == 0 &&
      calls.Fchown(temporary->descriptor(), info_.st_uid, info_.st_gid) != 0)
    throw FileError(reportedAs, "cannot set the owner of the new file", errno);

  const std::uint64_t oldSize = size();
  std::uint64_t newSize = oldSize;
  for (const FilePatch& patch : patches) newSize = std::max(newSize, patch.offset + patch.bytes.size());

  std::vector<std::byte> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(CopyChunkSize, newSize)));
  for (std::uint64_t start = 0; start < newSize; start += chunk.size()) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), newSize - start));
    std::span<std::byte> window(chunk.data(), length);
    std::size_t got = start < oldSize ? file_.ReadAt(start, window) : 0;
    std::fill(window.begin() + static_cast<std::ptrdiff_t>(got), window.end(), std::byte{0});
    for (const FilePatch& patch : patches) {
      const std::uint64_t from = std::max(start, patch.offset);
      const std::uint64_t to = std::min(start + length, patch.offset + patch.bytes.size());
      if (from >= to) continue;
      std::copy_n(patch.bytes.begin() + static_cast<std::ptrdiff_t>(from - patch.offset), to - from,
                  window.begin() + static_cast<std::ptrdiff_t>(from - start));
    }
    temporary->WriteAll(window, reportedAs);
  }
  temporary->Publish(target, reportedAs);
}

bool WriteWholeFile(const fs::path& path, std::span<const std::span<const std::byte>> pieces) {
  SystemCalls& calls = CurrentSystemCalls();
  struct stat existing {};
  const bool exists = calls.Stat(path.c_str(), &existing) == 0;
  // Only a regular file can be replaced: a folder or a device of that name
  // means the copy cannot be made there.
  if (exists && (!S_ISREG(existing.st_mode) || WriteAccessError(path, existing) != 0)) return false;
  const fs::path target = exists ? ResolvedTarget(path) : path;
  RemoveStaleTemporaryFiles(target);

  int createError = 0;
  auto temporary = TemporaryFile::Create(target, 0666, createError);
  if (!temporary) return false;
  if (exists && calls.Fchmod(temporary->descriptor(), existing.st_mode & 07777) != 0)
    throw FileError(path, "cannot set the permissions of the new file", errno);
  for (std::span<const std::byte> piece : pieces) temporary->WriteAll(piece, path);
  temporary->Publish(target, path);
  return true;
}

}  // namespace quelvo
