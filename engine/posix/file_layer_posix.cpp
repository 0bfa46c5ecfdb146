// The file layer on Linux and other POSIX systems: reading through
// descriptors, and the edit's lock, which is an flock on the archive's own
// descriptor, held until the edit ends.
#include <fcntl.h>
#include <sys/file.h>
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

constexpr int LockAttempts = 8;

}  // namespace

// ---------------------------------------------------------------------------
// ReadableFile

std::optional<ReadableFile> ReadableFile::Open(const fs::path& path, FileProblem& why) {
  SystemCalls& calls = CurrentSystemCalls();
  // Never waits: opening a pipe for reading would block until a writer came.
  Descriptor fd(calls.Open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd) {
    why = FileProblem::OfSystem(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (calls.Fstat(fd.get(), &info) != 0) {
    why = FileProblem::OfSystem(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  return ReadableFile(path, fd.release(), static_cast<std::uint64_t>(info.st_size), IdentityOf(info));
}

void ReadableFile::Close() {
  if (handle_ >= 0) CurrentSystemCalls().Close(static_cast<int>(std::exchange(handle_, -1)));
}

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

// ---------------------------------------------------------------------------
// FileEdit

struct FileEdit::State {
  EditTarget target;  // the archive's descriptor holds the lock
};

EditTarget& TargetOf(FileEdit::State& state) { return state.target; }

FileEdit::FileEdit(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileEdit::FileEdit(FileEdit&&) noexcept = default;
FileEdit& FileEdit::operator=(FileEdit&&) noexcept = default;
FileEdit::~FileEdit() = default;

const ReadableFile& FileEdit::file() const { return state_->target.file; }

std::optional<FileEdit> FileEdit::Begin(const fs::path& path, FileProblem& openProblem) {
  SystemCalls& calls = CurrentSystemCalls();
  for (int attempt = 0; attempt < LockAttempts; ++attempt) {
    // Rule 3: resolved once; every name from here on is taken in its folder.
    auto resolved = calls.RealPath(path.c_str());
    if (!resolved) {
      openProblem = FileProblem::OfSystem(errno);
      return std::nullopt;
    }
    const fs::path real(*resolved);
    auto folder = EditFolder::Open(real.parent_path(), openProblem);
    if (!folder) return std::nullopt;
    const fs::path name = real.filename();
    FileProblem problem;
    auto file = folder->OpenToRead(name, problem, path);
    if (!file && problem == FileProblem::OfSystem(ELOOP)) continue;  // made a link since we resolved it
    if (!file) {
      openProblem = problem;
      return std::nullopt;
    }
    // Rule 6.
    if (calls.Flock(static_cast<int>(file->handle()), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        throw FileError(path, FileAction::OpenForEditing, FileProblem{FileCause::BeingEdited});
      throw FileError(path, FileAction::OpenForEditing, FileProblem::OfSystem(errno));
    }
    // Another editor may have moved its new file into place between our open
    // and our lock; then we hold the old file and must start again.
    auto look = folder->Look(name, true, problem);
    if (!look || look->identity != file->identity()) continue;
    // Rule 5.
    if (auto readOnly = folder->WriteAccessProblem(name, *look))
      throw FileError(path, FileAction::OpenForEditing, *readOnly);
    // Rule 10, before anything is read for the edit.
    RecoverLeftovers(*folder, name, path, file->identity());
    return FileEdit(std::make_unique<State>(State{EditTarget{std::move(*folder), name, std::move(*file), look->links}}));
  }
  throw FileError(path, FileAction::OpenForEditing, FileProblem{FileCause::KeepsChanging});
}

}  // namespace quelvo
