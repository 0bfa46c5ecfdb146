// The parts of the file layer that are the same on every system.
#include "engine/file_layer.h"

#include "engine/edit_folder.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quelvo {
namespace {

constexpr std::size_t CopyChunkSize = 1 << 20;

}  // namespace

// The -1 left in other keeps its destructor from closing the handle taken over here.
ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)), size_(other.size_),
      identity_(other.identity_), written_(other.written_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    // Our own handle is closed first, as overwriting handle_ would leave it open; the check above
    // keeps a self-move from closing the handle it must keep.
    Close();
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
    identity_ = other.identity_;
    written_ = other.written_;
  }
  return *this;
}

ReadableFile::~ReadableFile() { Close(); }

NewFile::NewFile(NewFile&& other) noexcept
    : name_(std::move(other.name_)), handle_(std::exchange(other.handle_, -1)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
  if (this != &other) {
    Close();
    name_ = std::move(other.name_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

NewFile::~NewFile() { Close(); }

EditLock::EditLock(EditLock&& other) noexcept
    : name_(std::move(other.name_)), handle_(std::exchange(other.handle_, -1)) {}

EditLock& EditLock::operator=(EditLock&& other) noexcept {
  if (this != &other) {
    // A lock already held here is let go before the other one is taken over.
    Close();
    name_ = std::move(other.name_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

EditLock::~EditLock() { Close(); }

std::filesystem::path BackupPath(const std::filesystem::path& file, Backup which) {
  std::filesystem::path backup = file;
  // Appended to the whole name, not put in place of its extension: "a.res" gives "a.res.bak".
  backup += which == Backup::Original ? ".orig" : ".bak";
  return backup;
}

std::filesystem::path BackupOfFile(const std::filesystem::path& path, Backup which) {
  std::error_code failed;
  // An error here reads as "no link", and a link whose target is missing makes canonical fail;
  // both fall back to the name beside path itself.
  if (!std::filesystem::is_symlink(path, failed)) return BackupPath(path, which);
  const std::filesystem::path target = std::filesystem::canonical(path, failed);
  return BackupPath(failed ? path : target, which);
}

void CopyWithPatches(const ReadableFile& from, std::span<const FilePatch> patches,
                     const std::function<void(std::span<const std::byte>)>& write,
                     std::optional<std::uint64_t> newLength) {
  const std::uint64_t oldSize = from.size();
  std::uint64_t newSize = oldSize;
  // With 100 old bytes, a patch of 10 bytes at offset 120 makes the new size 130.
  for (const FilePatch& patch : patches) newSize = std::max(newSize, patch.offset + patch.bytes.size());
  if (newLength) {
    // A patch cut off at the new end would be a half-written change.
    for (const FilePatch& patch : patches)
      if (patch.offset + patch.bytes.size() > *newLength)
        throw std::logic_error("CopyWithPatches " + std::to_string(patch.offset + patch.bytes.size()) + "/" +
                               std::to_string(*newLength));
    newSize = *newLength;
  }
  std::vector<std::byte> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(CopyChunkSize, newSize)));
  // An empty result never enters the loop; otherwise chunk holds at least one byte, so start moves
  // on each time.
  for (std::uint64_t start = 0; start < newSize; start += chunk.size()) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), newSize - start));
    std::span<std::byte> window(chunk.data(), length);
    const std::size_t got = start < oldSize ? from.ReadAt(start, window) : 0;
    // Zeros the part past the old end, which would otherwise still hold the previous chunk's
    // bytes.
    std::fill(window.begin() + static_cast<std::ptrdiff_t>(got), window.end(), std::byte{0});
    // Lays on the part of each patch that falls in this window; where patches overlap, the later
    // one wins. Ten bytes at offset 1048570 are split: the first window takes 6 of them at its
    // end, the next one the other 4 at its start.
    for (const FilePatch& patch : patches) {
      const std::uint64_t first = std::max(start, patch.offset);
      const std::uint64_t last = std::min(start + length, patch.offset + patch.bytes.size());
      if (first >= last) continue;
      std::copy_n(patch.bytes.begin() + static_cast<std::ptrdiff_t>(first - patch.offset), last - first,
                  window.begin() + static_cast<std::ptrdiff_t>(first - start));
    }
    write(window);
  }
}

}  // namespace quelvo
