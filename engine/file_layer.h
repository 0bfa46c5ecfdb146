#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace quelvo {

// The file layer. Everything the engine does to a file is one of the few
// operations below, each built on SystemCalls and each raising FileError when
// a call fails. Edits follow these rules, which together make an edit all or
// nothing:
//
//  1. The archive is never written in place. Its new bytes go to a temporary
//     file in the archive's own directory, which is synced and then renamed
//     over the archive; the directory is synced after the rename. A reader
//     (the game, another copy of this tool) sees the old file or the new one,
//     never a mixture.
//  2. Success is reported only after rule 1 completed. Any failure before the
//     rename removes the temporary file and leaves the archive untouched.
//  3. The temporary file carries the archive's permission bits (and, when we
//     may, its owner), and the rename replaces the target of a symbolic link,
//     never the link.
//  4. An archive without write permission is refused, even for root, although
//     a rename would get around it: the owner made it read-only on purpose.
//  5. One edit at a time: the archive is locked (flock) from the moment its
//     bytes are read for an edit until the new file is in place; a second
//     editor fails at once instead of waiting or interleaving.
//  6. Temporary files are named ".<file>.quelvo-<pid>-<n>" and locked by
//     their writer while they exist. One left behind by a killed process is
//     unlocked, and the next write beside that file removes it. It never has
//     the archive's name, so it is never taken for the archive.

// A file opened for reading, closed when the object goes.
class ReadableFile {
 public:
  // nullopt when the file cannot be opened; openError receives errno then.
  static std::optional<ReadableFile> Open(const std::filesystem::path& path, int& openError);

  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ~ReadableFile();

  // Reads up to buffer.size() bytes from offset; fewer only at the end of the
  // file. Raises FileError on an I/O error.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const;
  const std::filesystem::path& path() const { return path_; }
  int descriptor() const { return fd_; }

 private:
  ReadableFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;
};

// Bytes that replace the file's bytes from an offset; a patch may reach past
// the old end, and the gap before it (if any) is filled with zero bytes.
struct FilePatch {
  std::uint64_t offset = 0;
  std::span<const std::byte> bytes;
};

// One all-or-nothing edit of an existing file (rules 1 to 6 above).
class FileEdit {
 public:
  // nullopt when the file cannot be opened at all (missing, unreadable);
  // openError receives errno then. Raises FileError when it is read-only or
  // being edited by another program.
  static std::optional<FileEdit> Begin(const std::filesystem::path& path, int& openError);

  // The file as it stands while the edit holds the lock.
  const ReadableFile& file() const { return file_; }
  std::uint64_t size() const { return static_cast<std::uint64_t>(info_.st_size); }

  // Replaces the file by its old bytes with the patches laid over them. The
  // file keeps at least its old length. Raises FileError, archive unchanged.
  void Commit(std::span<const FilePatch> patches);

 private:
  FileEdit(ReadableFile file, struct stat info) : file_(std::move(file)), info_(info) {}
  ReadableFile file_;
  struct stat info_ {};
};

// Writes a whole new file (created, or replacing an existing one), all or
// nothing. Returns false, having written nothing, when the file cannot be
// created there (directory not writable, existing file read-only); raises
// FileError when writing fails afterwards, the old file unchanged.
bool WriteWholeFile(const std::filesystem::path& path,
                    std::span<const std::span<const std::byte>> pieces);

}  // namespace quelvo
