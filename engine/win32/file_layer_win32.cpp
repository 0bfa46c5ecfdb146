// The file layer on Windows: reading through handles, and the edit's lock.
//
// A file cannot be replaced while any handle is open on it, so the lock that
// keeps edits apart cannot be a handle on the archive: it is a mutex named
// after the archive's resolved path, which dies with its process. The edit
// lets go of the archive's read handle before it moves anything; another
// program that opens the archive without sharing in that moment makes the
// move fail, and the edit is refused, archive unchanged.
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "engine/edit_folder.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/win32/win32_calls.h"
#include "engine/win32/win32_files.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

constexpr int LockAttempts = 8;

// The mutex that keeps edits of one file apart, named after its resolved
// path (case does not matter to Windows, so neither to the name).
std::wstring LockName(std::wstring resolved) {
  ::CharUpperBuffW(resolved.data(), static_cast<DWORD>(resolved.size()));
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : resolved) hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  wchar_t digits[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789abcdef"[hash & 15];
  digits[16] = L'\0';
  return std::wstring(L"Local\\Quelvo-edit-") + digits;
}

// The edit lock, held while the object lives. A mutex may be taken again by
// the thread that holds it; the names held in this process keep a second
// edit here out as well.
class EditLock {
 public:
  static EditLock Take(const std::wstring& resolved, const fs::path& reportedAs) {
    Win32Calls& calls = CurrentWin32Calls();
    std::wstring name = LockName(resolved);
    {
      std::lock_guard guard(HeldMutex());
      if (!Held().insert(name).second)
        throw FileError(reportedAs, FileAction::OpenForEditing, FileProblem{FileCause::BeingEdited});
    }
    EditLock lock(std::move(name));
    lock.mutex_ = Handle(calls.NamedMutex(lock.name_));
    if (!lock.mutex_) throw FileError(reportedAs, FileAction::OpenForEditing, LastProblem());
    const DWORD waited = calls.Wait(lock.mutex_.get(), 0);
    // An abandoned lock belonged to an editor that was killed: ours now.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      lock.owned_ = true;
      return lock;
    }
    if (waited == WAIT_TIMEOUT)
      throw FileError(reportedAs, FileAction::OpenForEditing, FileProblem{FileCause::BeingEdited});
    throw FileError(reportedAs, FileAction::OpenForEditing, LastProblem());
  }
  EditLock(EditLock&& other) noexcept
      : name_(std::move(other.name_)), mutex_(std::move(other.mutex_)), owned_(std::exchange(other.owned_, false)) {}
  EditLock& operator=(EditLock&&) = delete;
  ~EditLock() {
    if (owned_) CurrentWin32Calls().ReleaseLock(mutex_.get());
    if (!name_.empty()) {
      std::lock_guard guard(HeldMutex());
      Held().erase(name_);
    }
  }

 private:
  explicit EditLock(std::wstring name) : name_(std::move(name)) {}
  static std::set<std::wstring>& Held() {
    static std::set<std::wstring> names;
    return names;
  }
  static std::mutex& HeldMutex() {
    static std::mutex guard;
    return guard;
  }
  std::wstring name_;
  Handle mutex_;
  bool owned_ = false;
};

}  // namespace

// ---------------------------------------------------------------------------
// ReadableFile

// Others may go on reading while we read; one that writes without letting
// others read makes the open fail.
std::optional<ReadableFile> ReadableFile::Open(const fs::path& path, FileProblem& why) {
  BY_HANDLE_FILE_INFORMATION information{};
  auto file = OpenRegular(path.wstring(), FILE_SHARE_READ, why, information);
  if (!file) return std::nullopt;
  return ReadableFile(path, reinterpret_cast<std::intptr_t>(file->release()), SizeOf(information),
                      IdentityOf(information));
}

void ReadableFile::Close() {
  if (handle_ != -1) CurrentWin32Calls().Close(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
}

std::size_t ReadableFile::ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - total, 1u << 30));
    DWORD got = 0;
    if (!CurrentWin32Calls().ReadAt(reinterpret_cast<HANDLE>(handle_), buffer.data() + total, piece,
                                    offset + total, &got))
      throw FileError(path_, FileAction::Read, LastProblem());
    if (got == 0) break;
    total += got;
  }
  return total;
}

// ---------------------------------------------------------------------------
// FileEdit

struct FileEdit::State {
  EditLock lock;
  EditTarget target;
};

EditTarget& TargetOf(FileEdit::State& state) { return state.target; }

FileEdit::FileEdit(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileEdit::FileEdit(FileEdit&&) noexcept = default;
FileEdit& FileEdit::operator=(FileEdit&&) noexcept = default;
FileEdit::~FileEdit() = default;

const ReadableFile& FileEdit::file() const { return state_->target.file; }

std::optional<FileEdit> FileEdit::Begin(const fs::path& path, FileProblem& openProblem) {
  for (int attempt = 0; attempt < LockAttempts; ++attempt) {
    // Rule 3: resolved once; every name from here on is taken in its folder.
    std::wstring resolved;
    BY_HANDLE_FILE_INFORMATION found{};
    {
      auto named = OpenRegular(path.wstring(), ShareAll, openProblem, found);
      if (!named && openProblem.cause == FileCause::InUse)
        throw FileError(path, FileAction::OpenForEditing, openProblem);
      if (!named) return std::nullopt;
      resolved = ResolvedPath(named->get(), path.wstring());
      if (resolved.empty()) throw FileError(path, FileAction::ResolvePath, LastProblem());
    }
    // Rule 6.
    EditLock lock = EditLock::Take(resolved, path);
    auto folder = EditFolder::Open(FolderOf(resolved), openProblem);
    if (!folder) return std::nullopt;
    const fs::path name = NameOf(resolved);
    // Rule 5.
    FileProblem problem;
    auto look = folder->Look(name, false, problem);
    if (!look) throw FileError(path, FileAction::Examine, problem);
    if (auto readOnly = folder->WriteAccessProblem(name, *look))
      throw FileError(path, FileAction::OpenForEditing, *readOnly);
    // Rule 10, while no handle of ours is open on any file here.
    RecoverLeftovers(*folder, name, path, std::nullopt);
    auto file = folder->OpenToRead(name, problem, path);
    if (!file && problem.cause == FileCause::InUse) throw FileError(path, FileAction::OpenForEditing, problem);
    if (!file) {
      openProblem = problem;
      return std::nullopt;
    }
    // Another editor may have moved its new file into place between our look
    // and our lock; then we hold the old file's name and must start again.
    if (file->identity() != IdentityOf(found)) continue;
    return FileEdit(std::make_unique<State>(
        State{std::move(lock), EditTarget{std::move(*folder), name, std::move(*file), found.nNumberOfLinks}}));
  }
  throw FileError(path, FileAction::OpenForEditing, FileProblem{FileCause::KeepsChanging});
}

}  // namespace quelvo
