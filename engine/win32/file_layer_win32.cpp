// The file layer on Windows: wide-character paths, handles, a named mutex
// as the edit lock, and MoveFileExW to put a new file in place.
//
// Two things differ from the POSIX side. A file cannot be replaced while any
// handle is open on it, so the lock that keeps edits apart cannot be a handle
// on the archive: it is a mutex named after the archive's resolved path,
// which dies with its process. And the read handle is closed just before the
// move; another program that opens the archive without sharing in that
// moment makes the move fail, and the edit is refused, archive unchanged.
#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/win32/win32_calls.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

constexpr int LockAttempts = 8;
constexpr int MoveAttempts = 20;
constexpr DWORD MoveRetryMilliseconds = 50;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes a new file takes over from the one it replaces.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

FileProblem LastProblem() { return FileProblem::OfSystem(static_cast<int>(::GetLastError())); }

// A handle closed when the object goes.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    }
    return *this;
  }
  ~Handle() { Reset(); }
  HANDLE get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  void Reset() {
    if (*this) CurrentWin32Calls().Close(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& information) {
  return (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
}

}  // namespace

// Makes ReadableFiles of handles the layer opened itself.
struct FileLayerAccess {
  static ReadableFile Adopt(const fs::path& reportedAs, Handle file, const BY_HANDLE_FILE_INFORMATION& information) {
    return ReadableFile(reportedAs, reinterpret_cast<std::intptr_t>(file.release()), SizeOf(information),
                        IdentityOf(information));
  }
};

namespace {

// Opens a regular file on a disk for reading, with the given sharing; why
// says what stood in the way. A folder, a pipe, a device is no regular file.
std::optional<Handle> OpenRegular(const std::wstring& path, DWORD share, FileProblem& why,
                                  BY_HANDLE_FILE_INFORMATION& information) {
  Win32Calls& calls = CurrentWin32Calls();
  const DWORD attributes = calls.Attributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  Handle file(calls.Open(path, GENERIC_READ, share, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!file) {
    why = ::GetLastError() == ERROR_SHARING_VIOLATION ? FileProblem{FileCause::InUse} : LastProblem();
    return std::nullopt;
  }
  if (calls.Type(file.get()) != FILE_TYPE_DISK) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  if (!calls.Information(file.get(), &information)) {
    why = LastProblem();
    return std::nullopt;
  }
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  return file;
}

std::wstring FolderOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

std::wstring NameOf(const std::wstring& path) {
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring TemporaryPrefix(const std::wstring& name) { return L"." + name + L".quelvo-"; }

// A path for a temporary file in folder, beside target, that no other
// process and no earlier call of ours has used.
std::wstring NewTemporaryPath(const std::wstring& folder, const std::wstring& target) {
  static unsigned counter = 0;
  return folder + L"\\" + TemporaryPrefix(target) + std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

// Where a backup of the file at path is kept.
std::wstring BackupOf(const std::wstring& path, Backup which) { return BackupPath(fs::path(path), which).wstring(); }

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

bool InUse(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Moves from over to in one step, flushed through to the disk; the problem
// when it cannot. A target that another program holds open cannot be
// replaced. A virus scanner or another editor resolving the path holds it
// for a moment only, so the move is tried again for a second first.
std::optional<FileProblem> MoveReplacing(const std::wstring& from, const std::wstring& to) {
  for (int attempt = 0;; ++attempt) {
    if (CurrentWin32Calls().Move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return std::nullopt;
    const DWORD error = ::GetLastError();
    if (InUse(error) && attempt < MoveAttempts) {
      ::Sleep(MoveRetryMilliseconds);
      continue;
    }
    return InUse(error) ? FileProblem{FileCause::InUse} : FileProblem::OfSystem(static_cast<int>(error));
  }
}

// A name under the temporary pattern for a file that is there already (a
// second name of another file, or a finished copy), removed unless it is
// moved to be something.
class TemporaryName {
 public:
  explicit TemporaryName(std::wstring path) : path_(std::move(path)) {}
  TemporaryName(TemporaryName&& other) noexcept
      : path_(std::move(other.path_)), moved_(std::exchange(other.moved_, true)) {}
  TemporaryName& operator=(TemporaryName&&) = delete;
  ~TemporaryName() {
    if (!moved_) CurrentWin32Calls().Delete(path_);
  }

  // Moves it over target; the problem when it cannot. Where target is
  // already another name of the same file, the move may leave this name:
  // it then just goes.
  std::optional<FileProblem> MoveTo(const std::wstring& target) {
    if (auto problem = MoveReplacing(path_, target)) return problem;
    moved_ = true;
    if (CurrentWin32Calls().Attributes(path_) != INVALID_FILE_ATTRIBUTES) CurrentWin32Calls().Delete(path_);
    return std::nullopt;
  }

 private:
  std::wstring path_;
  bool moved_ = false;
};

// A temporary file beside its target, removed unless it was moved into place.
class TemporaryFile {
 public:
  static std::optional<TemporaryFile> Create(const std::wstring& folder, const std::wstring& target,
                                             FileProblem& why) {
    Win32Calls& calls = CurrentWin32Calls();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::wstring path = NewTemporaryPath(folder, target);
      Handle file(calls.Open(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
      if (file) return TemporaryFile(path, std::move(file));
      if (::GetLastError() != ERROR_FILE_EXISTS) {
        why = LastProblem();
        return std::nullopt;
      }
    }
    why = FileProblem::OfSystem(ERROR_FILE_EXISTS);
    return std::nullopt;
  }

  TemporaryFile(TemporaryFile&& other) noexcept
      : path_(std::move(other.path_)), file_(std::move(other.file_)),
        published_(std::exchange(other.published_, true)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;
  ~TemporaryFile() {
    file_.Reset();
    if (!published_) CurrentWin32Calls().Delete(path_);
  }

  const std::wstring& path() const { return path_; }

  void WriteAll(std::span<const std::byte> bytes, const fs::path& reportedAs) {
    while (!bytes.empty()) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      DWORD written = 0;
      if (!CurrentWin32Calls().Write(file_.get(), bytes.data(), piece, &written))
        throw FileError(reportedAs, FileAction::WriteNewFile, LastProblem());
      if (written == 0) throw FileError(reportedAs, FileAction::WriteNewFile, FileProblem::OfSystem(ERROR_DISK_FULL));
      bytes = bytes.subspan(written);
    }
  }

  // Flushes the data to the disk and closes the file, which must be closed
  // before it can be moved.
  void Finish(const fs::path& reportedAs) {
    if (!CurrentWin32Calls().Flush(file_.get()))
      throw FileError(reportedAs, FileAction::SyncNewFile, LastProblem());
    file_.Reset();
  }

  // Moves the file over target in one step, flushed through to the disk.
  void Publish(const std::wstring& target, const fs::path& reportedAs) {
    if (auto problem = MoveReplacing(path_, target))
      throw FileError(reportedAs, FileAction::Replace, *problem);
    published_ = true;
  }

  // The finished file as a name only, kept until the name is moved or goes.
  TemporaryName Release() {
    file_.Reset();
    published_ = true;
    return TemporaryName(path_);
  }

 private:
  TemporaryFile(std::wstring path, Handle file) : path_(std::move(path)), file_(std::move(file)) {}
  std::wstring path_;
  Handle file_;
  bool published_ = false;
};

// Removes the temporary files that a killed writer left beside target. One
// that a writer at work holds open (without sharing) cannot be deleted and
// is left alone.
void RemoveStaleTemporaryFiles(const std::wstring& folder, const std::wstring& target,
                               const std::wstring& ours = std::wstring()) {
  Win32Calls& calls = CurrentWin32Calls();
  auto names = calls.List(folder + L"\\" + TemporaryPrefix(target) + L"*");
  if (!names) return;
  for (const std::wstring& name : *names) {
    const std::wstring path = folder + L"\\" + name;
    if (path == ours) continue;
    const DWORD attributes = calls.Attributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    calls.Delete(path);
  }
}

// Errors of CreateHardLinkW that mean the file system takes no second name
// for a file (FAT, a network share), or no more of them.
bool LinksNotPossible(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_TOO_MANY_LINKS ||
         error == ERROR_CALL_NOT_IMPLEMENTED;
}

// The bytes of the file at source, kept under a temporary name beside
// target: a second name of the same file where the file system allows (no
// copy), else a flushed copy. The problem when neither can be made.
std::optional<TemporaryName> KeepCopyOf(const std::wstring& source, const std::wstring& target,
                                        const fs::path& reportedAs, FileProblem& why) {
  Win32Calls& calls = CurrentWin32Calls();
  const std::wstring folder = FolderOf(target);
  std::wstring name = NewTemporaryPath(folder, NameOf(target));
  if (calls.Link(name, source)) return TemporaryName(std::move(name));
  if (!LinksNotPossible(::GetLastError())) {
    why = LastProblem();
    return std::nullopt;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  auto from = OpenRegular(source, FILE_SHARE_READ, why, information);
  if (!from) return std::nullopt;
  const ReadableFile sourceFile = FileLayerAccess::Adopt(reportedAs, std::move(*from), information);
  auto copy = TemporaryFile::Create(folder, NameOf(target), why);
  if (!copy) return std::nullopt;
  try {
    CopyWithPatches(sourceFile, {}, [&](std::span<const std::byte> bytes) { copy->WriteAll(bytes, reportedAs); });
    copy->Finish(reportedAs);
  } catch (const FileError& failure) {
    why = failure.problem();
    return std::nullopt;
  }
  return copy->Release();
}

// Whether path names anything; a failure to tell is no "no": a backup that
// exists must never be taken for missing and replaced.
bool Exists(const std::wstring& path, const fs::path& reportedAs) {
  if (CurrentWin32Calls().Attributes(path) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  throw FileError(reportedAs, FileAction::MakeBackup, FileProblem::OfSystem(static_cast<int>(error)), fs::path(path));
}

// The identity of the file at path, when there is one.
std::optional<FileIdentity> IdentityAt(const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION information{};
  FileProblem ignored;
  if (!OpenRegular(path, ShareAll, ignored, information)) return std::nullopt;
  return IdentityOf(information);
}

}  // namespace

// ---------------------------------------------------------------------------
// ReadableFile

// Others may go on reading while we read; one that writes without letting
// others read makes the open fail.
std::optional<ReadableFile> ReadableFile::Open(const fs::path& path, FileProblem& why) {
  BY_HANDLE_FILE_INFORMATION information{};
  auto file = OpenRegular(path.wstring(), FILE_SHARE_READ, why, information);
  if (!file) return std::nullopt;
  return FileLayerAccess::Adopt(path, std::move(*file), information);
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
  std::wstring resolved;  // the archive's path with every link resolved, taken once
  EditLock lock;
  ReadableFile file;      // open, reported under the path given
  BY_HANDLE_FILE_INFORMATION information{};
};

FileEdit::FileEdit(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileEdit::FileEdit(FileEdit&&) noexcept = default;
FileEdit& FileEdit::operator=(FileEdit&&) noexcept = default;
FileEdit::~FileEdit() = default;

const ReadableFile& FileEdit::file() const { return state_->file; }

std::optional<FileEdit> FileEdit::Begin(const fs::path& path, FileProblem& openProblem) {
  Win32Calls& calls = CurrentWin32Calls();
  for (int attempt = 0; attempt < LockAttempts; ++attempt) {
    std::wstring resolved;
    BY_HANDLE_FILE_INFORMATION found{};
    {
      auto named = OpenRegular(path.wstring(), ShareAll, openProblem, found);
      if (!named && openProblem.cause == FileCause::InUse)
        throw FileError(path, FileAction::OpenForEditing, openProblem);
      if (!named) return std::nullopt;
      resolved = calls.FinalPath(named->get());
      if (resolved.empty()) throw FileError(path, FileAction::ResolvePath, LastProblem());
    }
    EditLock lock = EditLock::Take(resolved, path);
    BY_HANDLE_FILE_INFORMATION information{};
    FileProblem problem;
    auto file = OpenRegular(resolved, FILE_SHARE_READ, problem, information);
    if (!file && problem.cause == FileCause::InUse) throw FileError(path, FileAction::OpenForEditing, problem);
    if (!file) {
      openProblem = problem;
      return std::nullopt;
    }
    // Another editor may have moved its new file into place between our look
    // and our lock; then we hold the old file's name and must start again.
    if (IdentityOf(information) != IdentityOf(found)) continue;
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
      throw FileError(path, FileAction::OpenForEditing, FileProblem{FileCause::ReadOnly});
    auto state = std::make_unique<State>(State{
        resolved, std::move(lock),
        FileLayerAccess::Adopt(path, std::move(*file), information),
        information});
    return FileEdit(std::move(state));
  }
  throw FileError(path, FileAction::OpenForEditing, FileProblem{FileCause::KeepsChanging});
}

EditNotes FileEdit::Commit(std::span<const FilePatch> patches, std::optional<std::uint64_t> newLength) {
  State& state = *state_;
  const fs::path reportedAs = state.file.path();
  const std::wstring folder = FolderOf(state.resolved);
  const std::wstring name = NameOf(state.resolved);
  const std::wstring original = BackupOf(state.resolved, Backup::Original);
  const std::wstring previous = BackupOf(state.resolved, Backup::Previous);
  // The archive's names that are not its own backups (after a restore,
  // ".orig" may be another name of the archive itself).
  DWORD otherNames = state.information.nNumberOfLinks - 1;
  for (const std::wstring* backup : {&original, &previous})
    if (IdentityAt(*backup) == IdentityOf(state.information)) --otherNames;

  FileProblem createProblem;
  auto temporary = TemporaryFile::Create(folder, name, createProblem);
  if (!temporary) throw FileError(reportedAs, FileAction::CreateNewFile, createProblem, fs::path(folder));
  CopyWithPatches(
      state.file, patches, [&](std::span<const std::byte> bytes) { temporary->WriteAll(bytes, reportedAs); },
      newLength);
  temporary->Finish(reportedAs);
  const DWORD kept = state.information.dwFileAttributes & KeptAttributes;
  if (kept && !CurrentWin32Calls().SetAttributes(temporary->path(), kept))
    throw FileError(reportedAs, FileAction::SetPermissions, LastProblem());
  // No handle of ours may stay open on the file that is replaced (nor on one
  // whose second name, left by a killed edit, is to be removed).
  state.file.Close();
  RemoveStaleTemporaryFiles(folder, name, temporary->path());

  // The backups: the old file itself under a second name each, made before
  // the new file takes its place, so that a kill leaves every name either
  // as it was or as it becomes.
  const auto backupFailed = [&](const std::wstring& backup, const FileProblem& problem) {
    return FileError(reportedAs, FileAction::MakeBackup, problem, fs::path(backup));
  };
  bool madeOriginal = false;
  if (!Exists(original, reportedAs)) {
    FileProblem problem;
    auto copy = KeepCopyOf(state.resolved, state.resolved, reportedAs, problem);
    if (!copy) throw backupFailed(original, problem);
    if (auto moved = copy->MoveTo(original)) throw backupFailed(original, *moved);
    madeOriginal = true;
  }
  try {
    FileProblem problem;
    auto copy = KeepCopyOf(state.resolved, state.resolved, reportedAs, problem);
    if (!copy) throw backupFailed(previous, problem);
    if (auto moved = copy->MoveTo(previous)) throw backupFailed(previous, *moved);
    temporary->Publish(state.resolved, reportedAs);
  } catch (const FileError&) {
    // The edit failed: the ".orig" it made would keep no earlier file.
    if (madeOriginal) CurrentWin32Calls().Delete(original);
    throw;
  }
  EditNotes notes;
  notes.otherNamesKeepOldBytes = otherNames > 0;
  return notes;
}

// Windows cannot trade two names in one step: second names of the backup and
// of the file come first, then two moves, each whole.
bool FileEdit::Restore(Backup which) {
  State& state = *state_;
  const fs::path reportedAs = state.file.path();
  const std::wstring source = BackupOf(state.resolved, which);
  const std::wstring previous = BackupOf(state.resolved, Backup::Previous);
  const auto failed = [&](const FileProblem& problem) {
    return FileError(reportedAs, FileAction::RestoreBackup, problem, fs::path(source));
  };
  const DWORD attributes = CurrentWin32Calls().Attributes(source);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
    throw failed(FileProblem::OfSystem(static_cast<int>(error)));
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw failed(FileProblem{FileCause::NotRegularFile});
  state.file.Close();
  RemoveStaleTemporaryFiles(FolderOf(state.resolved), NameOf(state.resolved));

  FileProblem problem;
  auto restored = KeepCopyOf(source, state.resolved, reportedAs, problem);
  if (!restored) throw failed(problem);
  auto replaced = KeepCopyOf(state.resolved, state.resolved, reportedAs, problem);
  if (!replaced) throw failed(problem);
  if (auto moved = restored->MoveTo(state.resolved)) throw failed(*moved);
  if (auto moved = replaced->MoveTo(previous))
    throw FileError(reportedAs, FileAction::MakeBackup, *moved, fs::path(previous));
  return true;
}

// ---------------------------------------------------------------------------
// WriteWholeFile

std::optional<FileProblem> WriteWholeFile(const fs::path& path,
                                          std::span<const std::span<const std::byte>> pieces,
                                          std::optional<FileIdentity> notOver) {
  Win32Calls& calls = CurrentWin32Calls();
  std::error_code error;
  const std::wstring absolute = fs::absolute(path, error).wstring();
  if (error) return FileProblem::OfSystem(error.value());
  // An existing file is replaced where it really lies (a link stays a link);
  // a new one is made in the folder named, the current one for a bare name.
  std::wstring target = absolute;
  DWORD attributes = calls.Attributes(absolute);
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    BY_HANDLE_FILE_INFORMATION information{};
    FileProblem problem;
    auto existing = OpenRegular(absolute, ShareAll, problem, information);
    if (!existing) return problem;
    if (notOver && IdentityOf(information) == *notOver) return FileProblem{FileCause::IsTheArchive};
    if (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return FileProblem{FileCause::ReadOnly};
    target = calls.FinalPath(existing->get());
    if (target.empty()) return LastProblem();
    attributes = information.dwFileAttributes;
  }
  const std::wstring folder = FolderOf(target);
  const std::wstring name = NameOf(target);
  RemoveStaleTemporaryFiles(folder, name);

  FileProblem createProblem;
  auto temporary = TemporaryFile::Create(folder, name, createProblem);
  if (!temporary) return createProblem;
  for (std::span<const std::byte> piece : pieces) temporary->WriteAll(piece, path);
  temporary->Finish(path);
  if (exists && (attributes & KeptAttributes) &&
      !calls.SetAttributes(temporary->path(), attributes & KeptAttributes))
    throw FileError(path, FileAction::SetPermissions, LastProblem());
  temporary->Publish(target, path);
  return std::nullopt;
}

}  // namespace quelvo
