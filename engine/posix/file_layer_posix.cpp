// The file layer on Linux and other POSIX systems: descriptors, flock, and
// every name of an edit taken relative to the folder it resolved at the start.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/posix/system_calls.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

constexpr int LockAttempts = 8;

// A descriptor closed when the object goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void Reset() {
    if (fd_ >= 0) CurrentSystemCalls().Close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

// Makes ReadableFiles of descriptors the layer opened itself.
struct FileLayerAccess {
  static ReadableFile Adopt(const fs::path& reportedAs, int fd, const struct stat& info) {
    return ReadableFile(reportedAs, fd, static_cast<std::uint64_t>(info.st_size), IdentityOf(info));
  }
};

namespace {

std::string TemporaryPrefix(const std::string& name) { return "." + name + ".quelvo-"; }

// A name for a temporary file beside target that no other process and no
// earlier call of ours has used.
std::string NewTemporaryName(const std::string& target) {
  static unsigned counter = 0;
  return TemporaryPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// A folder opened for the names of one edit, with the path it was found at
// (for messages only).
struct Folder {
  Descriptor fd;
  fs::path path;
};

std::optional<Folder> OpenFolder(const fs::path& path, int& error) {
  const int fd = CurrentSystemCalls().Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return std::nullopt;
  }
  return Folder{Descriptor(fd), path};
}

// nullopt when we may write the file, else why not. A file without any write
// bit counts as read-only even for root, who passes access(W_OK) whatever the
// bits say: a file made read-only on purpose stays so for us too.
std::optional<FileProblem> WriteAccessProblem(const Folder& folder, const std::string& name,
                                              const struct stat& info) {
  if ((info.st_mode & 0222) == 0) return FileProblem{FileCause::ReadOnly};
  if (CurrentSystemCalls().AccessAt(folder.fd.get(), name.c_str(), W_OK) != 0)
    return FileProblem::OfSystem(errno);
  return std::nullopt;
}

void SyncFolder(const Folder& folder, const fs::path& reportedAs) {
  if (CurrentSystemCalls().Fsync(folder.fd.get()) != 0)
    throw FileError(reportedAs, FileAction::SyncFolder, FileProblem::OfSystem(errno));
}

// A name under the temporary pattern for a file that is there already (a
// second name of another file, or a finished copy), removed unless it is
// moved to be something.
class TemporaryName {
 public:
  TemporaryName(const Folder& folder, std::string name) : folder_(&folder), name_(std::move(name)) {}
  TemporaryName(TemporaryName&& other) noexcept
      : folder_(other.folder_), name_(std::move(other.name_)), moved_(std::exchange(other.moved_, true)) {}
  TemporaryName& operator=(TemporaryName&&) = delete;
  ~TemporaryName() {
    if (!moved_) CurrentSystemCalls().UnlinkAt(folder_->fd.get(), name_.c_str());
  }

  // Renames it to target (replacing what has that name); errno on failure.
  // Where target is already another name of the same file, rename() does
  // nothing: the temporary name then just goes.
  bool MoveTo(const std::string& target) {
    SystemCalls& calls = CurrentSystemCalls();
    if (calls.RenameAt(folder_->fd.get(), name_.c_str(), folder_->fd.get(), target.c_str()) != 0) return false;
    moved_ = true;
    struct stat left {};
    if (calls.FstatAt(folder_->fd.get(), name_.c_str(), &left) == 0) calls.UnlinkAt(folder_->fd.get(), name_.c_str());
    return true;
  }

 private:
  const Folder* folder_;
  std::string name_;
  bool moved_ = false;
};

// A temporary file beside its target, locked while it exists, removed unless
// it was moved into place.
class TemporaryFile {
 public:
  static std::optional<TemporaryFile> Create(const Folder& folder, const std::string& target,
                                             mode_t mode, int& error) {
    SystemCalls& calls = CurrentSystemCalls();
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = NewTemporaryName(target);
      const int fd = calls.OpenAt(folder.fd.get(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) {
        TemporaryFile file(folder, std::move(name), fd);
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
      : folder_(other.folder_), name_(std::move(other.name_)), fd_(std::move(other.fd_)),
        published_(std::exchange(other.published_, true)) {}
  TemporaryFile& operator=(TemporaryFile&&) = delete;

  ~TemporaryFile() {
    fd_.Reset();
    if (!published_) CurrentSystemCalls().UnlinkAt(folder_->fd.get(), name_.c_str());
  }

  int descriptor() const { return fd_.get(); }

  // The finished file as a name only: closed, no longer locked, kept until
  // the name is moved or goes.
  TemporaryName Release() {
    fd_.Reset();
    published_ = true;
    return TemporaryName(*folder_, name_);
  }

  // Short writes are resumed; a write that makes no progress is a full disk.
  void WriteAll(std::span<const std::byte> bytes, const fs::path& reportedAs) {
    while (!bytes.empty()) {
      const ssize_t written = CurrentSystemCalls().Write(fd_.get(), bytes.data(), bytes.size());
      if (written < 0) throw FileError(reportedAs, FileAction::WriteNewFile, FileProblem::OfSystem(errno));
      if (written == 0) throw FileError(reportedAs, FileAction::WriteNewFile, FileProblem::OfSystem(ENOSPC));
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
  }

  void Sync(const fs::path& reportedAs) {
    if (CurrentSystemCalls().Fsync(fd_.get()) != 0)
      throw FileError(reportedAs, FileAction::SyncNewFile, FileProblem::OfSystem(errno));
  }

  // Moves the synced file over the target in the same folder.
  void Replace(const std::string& target, const fs::path& reportedAs) {
    const int folder = folder_->fd.get();
    if (CurrentSystemCalls().RenameAt(folder, name_.c_str(), folder, target.c_str()) != 0)
      throw FileError(reportedAs, FileAction::Replace, FileProblem::OfSystem(errno));
    published_ = true;
    // The data is synced and in place: a failing close can no longer lose it.
    fd_.Reset();
  }

  // Replace, then the folder synced so that the move itself survives a
  // power cut.
  void Publish(const std::string& target, const fs::path& reportedAs) {
    Replace(target, reportedAs);
    SyncFolder(*folder_, reportedAs);
  }

 private:
  TemporaryFile(const Folder& folder, std::string name, int fd)
      : folder_(&folder), name_(std::move(name)), fd_(fd) {}
  const Folder* folder_;
  std::string name_;
  Descriptor fd_;
  bool published_ = false;
};

// Errors of link() that mean the file system takes no second name for a
// file (or no more of them), rather than that something went wrong.
bool LinksNotPossible(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV || error == EMLINK ||
         error == ENOSYS;
}

// The bytes of the file called source, kept under a temporary name: a second
// name of the same file where the file system allows (no copy), else a synced
// copy with its permission bits. nullopt with errno when neither can be made.
std::optional<TemporaryName> KeepCopyOf(const Folder& folder, const std::string& source, const std::string& target,
                                        const fs::path& reportedAs) {
  SystemCalls& calls = CurrentSystemCalls();
  std::string name = NewTemporaryName(target);
  if (calls.LinkAt(folder.fd.get(), source.c_str(), folder.fd.get(), name.c_str()) == 0)
    return TemporaryName(folder, std::move(name));
  if (!LinksNotPossible(errno)) return std::nullopt;
  Descriptor from(calls.OpenAt(folder.fd.get(), source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  struct stat info {};
  if (!from || calls.Fstat(from.get(), &info) != 0) return std::nullopt;
  auto sourceFile = FileLayerAccess::Adopt(reportedAs, from.release(), info);
  int error = 0;
  auto copy = TemporaryFile::Create(folder, target, info.st_mode & 07777, error);
  if (!copy) {
    errno = error;
    return std::nullopt;
  }
  try {
    CopyWithPatches(sourceFile, {}, [&](std::span<const std::byte> bytes) { copy->WriteAll(bytes, reportedAs); });
    copy->Sync(reportedAs);
  } catch (const FileError& failure) {
    errno = failure.problem().systemError;
    return std::nullopt;
  }
  return copy->Release();
}

// Removes the temporary files that a killed writer left beside target. Only
// a regular file that nobody holds locked is removed: one still locked
// belongs to a writer at work, and anything else (a pipe, a device planted
// under such a name) is none of ours and is never opened in a way that waits.
void RemoveStaleTemporaryFiles(const Folder& folder, const std::string& target,
                               std::optional<FileIdentity> lockedByUs = std::nullopt) {
  SystemCalls& calls = CurrentSystemCalls();
  auto names = calls.ListDirectory(folder.fd.get());
  if (!names) return;
  const std::string prefix = TemporaryPrefix(target);
  for (const std::string& name : *names) {
    if (!name.starts_with(prefix)) continue;
    Descriptor fd(calls.OpenAt(folder.fd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (!fd) continue;
    struct stat info {};
    if (calls.Fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // A second name of the file whose edit lock we hold was left by a
    // killed edit: nobody else makes such names while we hold the lock.
    if ((lockedByUs && IdentityOf(info) == *lockedByUs) || calls.Flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
      calls.UnlinkAt(folder.fd.get(), name.c_str());
  }
}

// Gives the new file the archive's owner, attributes and permissions, in the
// order that keeps each: the owner first (a change of owner clears the
// set-user and set-group bits), the attributes next (an access control list
// sets the group bits), the permission bits last.
EditNotes KeepMetadata(int from, int to, const struct stat& info, const fs::path& reportedAs) {
  SystemCalls& calls = CurrentSystemCalls();
  EditNotes notes;
  if (::geteuid() == 0) {
    if (calls.Fchown(to, info.st_uid, info.st_gid) != 0)
      throw FileError(reportedAs, FileAction::SetOwner, FileProblem::OfSystem(errno));
  } else if (calls.Fchown(to, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // We own the archive but are not in its group: the file gets ours.
    notes.groupNotKept = true;
  }
  if (auto names = calls.ListAttributes(from)) {
    for (const std::string& name : *names) {
      auto value = calls.GetAttribute(from, name.c_str());
      if (!value || calls.SetAttribute(to, name.c_str(), *value) != 0)
        throw FileError(reportedAs, FileAction::CopyAttributes, FileProblem::OfSystem(errno));
    }
  } else if (errno != ENOTSUP) {
    throw FileError(reportedAs, FileAction::CopyAttributes, FileProblem::OfSystem(errno));
  }
  if (calls.Fchmod(to, info.st_mode & 07777) != 0)
    throw FileError(reportedAs, FileAction::SetPermissions, FileProblem::OfSystem(errno));
  return notes;
}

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
  Folder folder;        // where the archive really lies, resolved once
  std::string name;     // its name there
  ReadableFile file;    // open and locked; reported under the path given
  struct stat info {};
};

FileEdit::FileEdit(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileEdit::FileEdit(FileEdit&&) noexcept = default;
FileEdit& FileEdit::operator=(FileEdit&&) noexcept = default;
FileEdit::~FileEdit() = default;

const ReadableFile& FileEdit::file() const { return state_->file; }

std::optional<FileEdit> FileEdit::Begin(const fs::path& path, FileProblem& openProblem) {
  SystemCalls& calls = CurrentSystemCalls();
  for (int attempt = 0; attempt < LockAttempts; ++attempt) {
    auto resolved = calls.RealPath(path.c_str());
    if (!resolved) {
      openProblem = FileProblem::OfSystem(errno);
      return std::nullopt;
    }
    const fs::path real(*resolved);
    int folderError = 0;
    auto folder = OpenFolder(real.parent_path(), folderError);
    if (!folder) {
      openProblem = FileProblem::OfSystem(folderError);
      return std::nullopt;
    }
    const std::string name = real.filename().string();
    Descriptor fd(calls.OpenAt(folder->fd.get(), name.c_str(),
                               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!fd && errno == ELOOP) continue;  // made a link since we resolved it: resolve again
    if (!fd) {
      openProblem = FileProblem::OfSystem(errno);
      return std::nullopt;
    }
    struct stat info {};
    if (calls.Fstat(fd.get(), &info) != 0)
      throw FileError(path, FileAction::Examine, FileProblem::OfSystem(errno));
    if (!S_ISREG(info.st_mode)) {
      openProblem = FileProblem{FileCause::NotRegularFile};
      return std::nullopt;
    }
    if (auto problem = WriteAccessProblem(*folder, name, info))
      throw FileError(path, FileAction::OpenForEditing, *problem);
    if (calls.Flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        throw FileError(path, FileAction::OpenForEditing, FileProblem{FileCause::BeingEdited});
      throw FileError(path, FileAction::OpenForEditing, FileProblem::OfSystem(errno));
    }
    // Another editor may have moved its new file into place between our open
    // and our lock; then we hold the old file and must start again.
    struct stat now {};
    if (calls.FstatAt(folder->fd.get(), name.c_str(), &now) != 0 || IdentityOf(now) != IdentityOf(info))
      continue;
    auto state = std::make_unique<State>(State{std::move(*folder), name, FileLayerAccess::Adopt(path, fd.release(), info), info});
    return FileEdit(std::move(state));
  }
  throw FileError(path, FileAction::OpenForEditing, FileProblem{FileCause::KeepsChanging});
}

namespace {

std::string BackupName(const std::string& name, Backup which) {
  return PathText(BackupPath(fs::path(name), which));
}

// How many of the file's names are its own backups (after a restore, ".orig"
// may be another name of the archive itself).
nlink_t NamesThatAreBackups(const Folder& folder, const std::string& name, const struct stat& info) {
  nlink_t ours = 0;
  for (Backup which : {Backup::Original, Backup::Previous}) {
    struct stat backup {};
    if (CurrentSystemCalls().FstatAt(folder.fd.get(), BackupName(name, which).c_str(), &backup) == 0 &&
        IdentityOf(backup) == IdentityOf(info))
      ++ours;
  }
  return ours;
}

// Whether name is in the folder; a failure to tell is no "no": a backup
// that exists must never be taken for missing and replaced.
bool Exists(const Folder& folder, const std::string& name, const fs::path& reportedAs) {
  struct stat info {};
  if (CurrentSystemCalls().FstatAt(folder.fd.get(), name.c_str(), &info) == 0) return true;
  if (errno == ENOENT) return false;
  throw FileError(reportedAs, FileAction::MakeBackup, FileProblem::OfSystem(errno), folder.path / name);
}

// Removes a ".orig" made by an edit that then failed: the archive it keeps
// a copy of stays the archive.
class UndoneIfFailed {
 public:
  UndoneIfFailed(const Folder& folder, std::string name) : folder_(folder), name_(std::move(name)) {}
  ~UndoneIfFailed() {
    if (!done_) CurrentSystemCalls().UnlinkAt(folder_.fd.get(), name_.c_str());
  }
  void Done() { done_ = true; }

 private:
  const Folder& folder_;
  std::string name_;
  bool done_ = false;
};

}  // namespace

EditNotes FileEdit::Commit(std::span<const FilePatch> patches, std::optional<std::uint64_t> newLength) {
  State& state = *state_;
  const fs::path& reportedAs = state.file.path();
  // A new file we create belongs to us; only root may give it to another
  // user. Replacing another user's archive with one of ours would take it
  // from them.
  if (::geteuid() != 0 && state.info.st_uid != ::geteuid())
    throw FileError(reportedAs, FileAction::SetOwner, FileProblem{FileCause::OwnerNotKept});
  RemoveStaleTemporaryFiles(state.folder, state.name, IdentityOf(state.info));
  const nlink_t otherNames = state.info.st_nlink - 1 - NamesThatAreBackups(state.folder, state.name, state.info);

  int createError = 0;
  auto temporary = TemporaryFile::Create(state.folder, state.name, 0600, createError);
  if (!temporary)
    throw FileError(reportedAs, FileAction::CreateNewFile, FileProblem::OfSystem(createError),
                    state.folder.path);
  EditNotes notes = KeepMetadata(static_cast<int>(state.file.handle()), temporary->descriptor(),
                                 state.info, reportedAs);
  CopyWithPatches(
      state.file, patches, [&](std::span<const std::byte> bytes) { temporary->WriteAll(bytes, reportedAs); },
      newLength);
  temporary->Sync(reportedAs);

  // The backups: the old file itself under a second name each, made before
  // the new file takes its place, so that a kill leaves every name either
  // as it was or as it becomes.
  const auto backupFailed = [&](Backup which) {
    return FileError(reportedAs, FileAction::MakeBackup, FileProblem::OfSystem(errno),
                     BackupPath(state.folder.path / state.name, which));
  };
  const std::string original = BackupName(state.name, Backup::Original);
  std::optional<UndoneIfFailed> madeOriginal;
  if (!Exists(state.folder, original, reportedAs)) {
    auto kept = KeepCopyOf(state.folder, state.name, state.name, reportedAs);
    if (!kept || !kept->MoveTo(original)) throw backupFailed(Backup::Original);
    madeOriginal.emplace(state.folder, original);
  }
  auto previous = KeepCopyOf(state.folder, state.name, state.name, reportedAs);
  if (!previous || !previous->MoveTo(BackupName(state.name, Backup::Previous))) throw backupFailed(Backup::Previous);

  temporary->Replace(state.name, reportedAs);
  if (madeOriginal) madeOriginal->Done();
  SyncFolder(state.folder, reportedAs);
  notes.otherNamesKeepOldBytes = otherNames > 0;
  return notes;
}

bool FileEdit::Restore(Backup which) {
  State& state = *state_;
  SystemCalls& calls = CurrentSystemCalls();
  const fs::path& reportedAs = state.file.path();
  const std::string source = BackupName(state.name, which);
  const std::string previous = BackupName(state.name, Backup::Previous);
  const fs::path sourcePath = BackupPath(state.folder.path / state.name, which);
  struct stat info {};
  if (calls.FstatAt(state.folder.fd.get(), source.c_str(), &info) != 0) {
    if (errno == ENOENT) return false;
    throw FileError(reportedAs, FileAction::RestoreBackup, FileProblem::OfSystem(errno), sourcePath);
  }
  if (!S_ISREG(info.st_mode))
    throw FileError(reportedAs, FileAction::RestoreBackup, FileProblem{FileCause::NotRegularFile}, sourcePath);
  RemoveStaleTemporaryFiles(state.folder, state.name, IdentityOf(state.info));
  const auto failed = [&] {
    return FileError(reportedAs, FileAction::RestoreBackup, FileProblem::OfSystem(errno), sourcePath);
  };

  // ".bak" and the file trade places in one step where the file system can.
  if (which == Backup::Previous) {
    if (calls.ExchangeAt(state.folder.fd.get(), state.name.c_str(), previous.c_str()) == 0) {
      SyncFolder(state.folder, reportedAs);
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) throw failed();
  }
  // Elsewhere, and for ".orig" (which stays as it is): second names of the
  // backup and of the file first, then two moves, each whole.
  auto restored = KeepCopyOf(state.folder, source, state.name, reportedAs);
  if (!restored) throw failed();
  auto replaced = KeepCopyOf(state.folder, state.name, state.name, reportedAs);
  if (!replaced) throw failed();
  if (!restored->MoveTo(state.name)) throw failed();
  if (!replaced->MoveTo(previous))
    throw FileError(reportedAs, FileAction::MakeBackup, FileProblem::OfSystem(errno),
                    BackupPath(state.folder.path / state.name, Backup::Previous));
  SyncFolder(state.folder, reportedAs);
  return true;
}

// ---------------------------------------------------------------------------
// WriteWholeFile

std::optional<FileProblem> WriteWholeFile(const fs::path& path,
                                          std::span<const std::span<const std::byte>> pieces,
                                          std::optional<FileIdentity> notOver) {
  SystemCalls& calls = CurrentSystemCalls();
  // An existing file is replaced where it really lies (a link stays a link);
  // a new one is made in the folder named, the current one for a bare name.
  fs::path real;
  if (auto resolved = calls.RealPath(path.c_str())) {
    real = *resolved;
  } else if (errno == ENOENT) {
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    auto folder = calls.RealPath(parent.c_str());
    if (!folder) return FileProblem::OfSystem(errno);
    real = fs::path(*folder) / path.filename();
  } else {
    return FileProblem::OfSystem(errno);
  }
  int folderError = 0;
  auto folder = OpenFolder(real.parent_path(), folderError);
  if (!folder) return FileProblem::OfSystem(folderError);
  const std::string name = real.filename().string();

  struct stat existing {};
  const bool exists = calls.FstatAt(folder->fd.get(), name.c_str(), &existing) == 0;
  if (exists) {
    if (!S_ISREG(existing.st_mode)) return FileProblem{FileCause::NotRegularFile};
    if (notOver && IdentityOf(existing) == *notOver) return FileProblem{FileCause::IsTheArchive};
    if (auto problem = WriteAccessProblem(*folder, name, existing)) return problem;
  }
  RemoveStaleTemporaryFiles(*folder, name);

  int createError = 0;
  auto temporary = TemporaryFile::Create(*folder, name, 0666, createError);
  if (!temporary) return FileProblem::OfSystem(createError);
  if (exists && calls.Fchmod(temporary->descriptor(), existing.st_mode & 07777) != 0)
    throw FileError(path, FileAction::SetPermissions, FileProblem::OfSystem(errno));
  for (std::span<const std::byte> piece : pieces) temporary->WriteAll(piece, path);
  temporary->Sync(path);
  temporary->Publish(name, path);
  return std::nullopt;
}

}  // namespace quelvo
