// The file layer on Linux and other POSIX systems: reading through
// descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "engine/edit_folder.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/posix/descriptor.h"
#include "engine/posix/system_calls.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

}  // namespace

// ---------------------------------------------------------------------------
// ReadableFile

std::optional<ReadableFile> ReadableFile::Open(const fs::path& path, FileProblem& why) {
  SystemCalls& calls = CurrentSystemCalls();
  // Never waits: opening a pipe for reading would block until a writer came.
  Descriptor fd(calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
  // O_NOFOLLOW is absent here, unlike in EditFolder::OpenToRead, so a path that is a link opens
  // the file it leads to.
  if (!fd) {
    why = FileProblem::OfSystem(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (calls.Fstat(fd.get(), &info) != 0) {
    why = FileProblem::OfSystem(errno);
    return std::nullopt;
  }
  // Asked of the open descriptor, not of the path, so the file tested is the very one that will be
  // read.
  if (!S_ISREG(info.st_mode)) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  return ReadableFile(path, fd.release(), static_cast<std::uint64_t>(info.st_size), IdentityOf(info), WrittenAt(info));
}

void ReadableFile::Close() {
  // The handle becomes -1 before the call, so a second Close does nothing.
  if (handle_ >= 0) CurrentSystemCalls().Close(static_cast<int>(std::exchange(handle_, -1)));
}

// Repeats pread, which may return less than asked, until the buffer is full or the file ends. For
// 100 bytes at offset 50 of a 120-byte file it gets 70, then 0, and returns 70. An error throws
// even when some bytes have already arrived.
std::size_t ReadableFile::ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t got = CurrentSystemCalls().PRead(static_cast<int>(handle_), buffer.data() + total,
                                                   buffer.size() - total, static_cast<off_t>(offset + total));
    if (got < 0) throw FileError(path_, FileAction::Read, FileProblem::OfSystem(errno));
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

}  // namespace quelvo
