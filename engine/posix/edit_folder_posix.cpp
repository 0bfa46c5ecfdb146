// The edit's primitives on Linux and other POSIX systems: every name taken
// relative to the folder's descriptor, so that nothing done to the folder's
// path while an edit runs can redirect it (rule 3); new files locked while
// they are written, so that a writer at work is told from a leftover.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "engine/edit_folder.h"
#include "engine/posix/descriptor.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

FileProblem LastProblem() { return FileProblem::OfSystem(errno); }

// Opening never waits, not even on a pipe (rule 4), and never follows a
// link put where a file of ours was.
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// Errors of link() that mean the file system takes no second name for a
// file (or no more of them), rather than that something went wrong.
bool LinksNotPossible(int error) {
  return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EXDEV || error == EMLINK ||
         error == ENOSYS;
}

}  // namespace


void NewFile::Close() {
  if (handle_ >= 0) CurrentSystemCalls().Close(static_cast<int>(std::exchange(handle_, -1)));
}

std::optional<EditFolder> EditFolder::OpenOf(const fs::path& path, fs::path& name, FileProblem& why) {
  auto resolved = CurrentSystemCalls().RealPath(path.c_str());
  if (!resolved) {
    why = LastProblem();
    return std::nullopt;
  }
  const fs::path real(*resolved);
  name = real.filename();
  return Open(real.parent_path(), why);
}

std::optional<EditFolder> EditFolder::Open(const fs::path& path, FileProblem& why) {
  const int fd = CurrentSystemCalls().Open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) {
    why = LastProblem();
    return std::nullopt;
  }
  return EditFolder(path, fd);
}

// An existing file is replaced where it really lies (a link stays a link);
// a new one is made in the folder named, the current one for a bare name.
std::optional<EditFolder> EditFolder::OpenFor(const fs::path& path, fs::path& name, FileProblem& why) {
  SystemCalls& calls = CurrentSystemCalls();
  fs::path real;
  if (auto resolved = calls.RealPath(path.c_str())) {
    real = *resolved;
  } else if (errno == ENOENT) {
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    auto folder = calls.RealPath(parent.c_str());
    if (!folder) {
      why = LastProblem();
      return std::nullopt;
    }
    real = fs::path(*folder) / path.filename();
  } else {
    why = LastProblem();
    return std::nullopt;
  }
  name = real.filename();
  return Open(real.parent_path(), why);
}

EditFolder::EditFolder(EditFolder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

EditFolder& EditFolder::operator=(EditFolder&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) CurrentSystemCalls().Close(static_cast<int>(handle_));
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

EditFolder::~EditFolder() {
  if (handle_ >= 0) CurrentSystemCalls().Close(static_cast<int>(handle_));
}

std::uint64_t EditFolder::ProcessNumber() { return static_cast<std::uint64_t>(::getpid()); }

std::optional<std::vector<fs::path>> EditFolder::List(const std::string& prefix, FileProblem& why) const {
  auto names = CurrentSystemCalls().ListDirectory(static_cast<int>(handle_));
  if (!names) {
    why = LastProblem();
    return std::nullopt;
  }
  std::vector<fs::path> found;
  for (const std::string& name : *names)
    if (name.starts_with(prefix)) found.emplace_back(name);
  return found;
}

std::optional<NameLook> EditFolder::Look(const fs::path& name, bool, FileProblem& why) const {
  struct stat info {};
  if (CurrentSystemCalls().FstatAt(static_cast<int>(handle_), name.c_str(), &info) != 0) {
    if (errno == ENOENT) return NameLook{};
    why = LastProblem();
    return std::nullopt;
  }
  return NameLook{.kind = S_ISREG(info.st_mode) ? NameLook::Kind::RegularFile : NameLook::Kind::Other,
                  .readOnly = (info.st_mode & 0222) == 0,
                  .permissions = static_cast<std::uint32_t>(info.st_mode & 07777),
                  .link = S_ISLNK(info.st_mode),
                  .identity = IdentityOf(info),
                  .links = static_cast<std::uint64_t>(info.st_nlink),
                  .size = static_cast<std::uint64_t>(info.st_size),
                  .written = WrittenAt(info)};
}

// A file without any write bit counts as read-only even for root, who
// passes access(W_OK) whatever the bits say: a file made read-only on
// purpose stays so for us too.
std::optional<FileProblem> EditFolder::WriteAccessProblem(const fs::path& name, const NameLook& look) const {
  if (look.readOnly) return FileProblem{FileCause::ReadOnly};
  if (CurrentSystemCalls().AccessAt(static_cast<int>(handle_), name.c_str(), W_OK) != 0) return LastProblem();
  return std::nullopt;
}

Making EditFolder::Create(const fs::path& name, NewFileAccess access, NewFile& file) {
  SystemCalls& calls = CurrentSystemCalls();
  const int fd = calls.OpenAt(static_cast<int>(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              access == NewFileAccess::Private ? 0600 : 0666);
  if (fd < 0) return {errno == EEXIST ? Making::Status::NameTaken : Making::Status::Failed, LastProblem()};
  file = NewFile(name, fd);
  // Between the file's making and its lock, a `check` or a writer clearing
  // half-made files may have taken it for a leftover: it lets go at once,
  // so the lock is waited for rather than the edit failed; a file it then
  // removed is made again under another name.
  if (calls.Flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno != EWOULDBLOCK || calls.Flock(fd, LOCK_EX) != 0)) {
    const FileProblem problem = LastProblem();
    file.Close();
    Remove(name);
    return {Making::Status::Failed, problem};
  }
  struct stat info {};
  if (calls.Fstat(fd, &info) == 0 && info.st_nlink == 0) {
    file.Close();
    return {Making::Status::NameTaken, FileProblem::OfSystem(EEXIST)};
  }
  return {};
}

// Short writes are resumed; a write that makes no progress is a full disk.
std::optional<FileProblem> EditFolder::Write(NewFile& file, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = CurrentSystemCalls().Write(static_cast<int>(file.handle()), bytes.data(), bytes.size());
    if (written < 0) return LastProblem();
    if (written == 0) return FileProblem::OfSystem(ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return std::nullopt;
}

std::optional<FileProblem> EditFolder::Finish(NewFile& file) {
  if (CurrentSystemCalls().Fsync(static_cast<int>(file.handle())) != 0) return LastProblem();
  // The data is on the disk: a failing close can no longer lose it.
  file.Close();
  return std::nullopt;
}

// The owner first (a change of owner clears the set-user and set-group
// bits), the attributes next (an access control list sets the group bits),
// the permission bits last.
std::optional<Failure> EditFolder::KeepMetadata(const ReadableFile& from, NewFile& to, EditNotes& notes) {
  SystemCalls& calls = CurrentSystemCalls();
  const int source = static_cast<int>(from.handle());
  const int target = static_cast<int>(to.handle());
  struct stat info {};
  if (calls.Fstat(source, &info) != 0) return Failure{FileAction::Examine, LastProblem()};
  // A new file we create belongs to us; only root may give it to another
  // user. Replacing another user's archive with one of ours would take it
  // from them.
  if (::geteuid() == 0) {
    if (calls.Fchown(target, info.st_uid, info.st_gid) != 0) return Failure{FileAction::SetOwner, LastProblem()};
  } else if (info.st_uid != ::geteuid()) {
    return Failure{FileAction::SetOwner, {FileCause::OwnerNotKept}};
  } else if (calls.Fchown(target, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // We own the archive but are not in its group: the file gets ours.
    notes.groupNotKept = true;
  }
  if (auto names = calls.ListAttributes(source)) {
    for (const std::string& name : *names) {
      auto value = calls.GetAttribute(source, name.c_str());
      if (!value || calls.SetAttribute(target, name.c_str(), *value) != 0)
        return Failure{FileAction::CopyAttributes, LastProblem()};
    }
  } else if (errno != ENOTSUP) {
    return Failure{FileAction::CopyAttributes, LastProblem()};
  }
  if (calls.Fchmod(target, info.st_mode & 07777) != 0) return Failure{FileAction::SetPermissions, LastProblem()};
  return std::nullopt;
}

std::optional<FileProblem> EditFolder::KeepPermissions(NewFile& file, const NameLook& of) {
  if (CurrentSystemCalls().Fchmod(static_cast<int>(file.handle()), static_cast<mode_t>(of.permissions)) != 0)
    return LastProblem();
  return std::nullopt;
}

// A read-only file can still be written through a descriptor opened for
// writing before.
std::optional<FileProblem> EditFolder::MakeReadOnly(NewFile& file) {
  SystemCalls& calls = CurrentSystemCalls();
  struct stat info {};
  const int fd = static_cast<int>(file.handle());
  if (calls.Fstat(fd, &info) != 0 || calls.Fchmod(fd, info.st_mode & 07555) != 0) return LastProblem();
  return std::nullopt;
}

// The lock is an flock on a file of its own. It is let go by removing the
// file while holding it, so a second editor that opened the file before may
// lock a file that has no name any more: it sees that and tries again. A
// killed editor's lock dies with it; its file stays until the next edit
// takes it and removes it.
Locking EditFolder::TryLock(const fs::path& name, EditLock& lock, FileProblem& why) {
  SystemCalls& calls = CurrentSystemCalls();
  const int folder = static_cast<int>(handle_);
  // Readable by all, so that an editor of another user can lock it too; the
  // lock needs no write access.
  Descriptor fd(calls.OpenAt(folder, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
  struct stat opened {};
  if (!fd || calls.Fstat(fd.get(), &opened) != 0) {
    why = LastProblem();
    return Locking::Failed;
  }
  if (!S_ISREG(opened.st_mode)) {
    why = FileProblem{FileCause::NotRegularFile};
    return Locking::Failed;
  }
  if (calls.Flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Locking::Held;
    why = LastProblem();
    return Locking::Failed;
  }
  struct stat named {};
  if (calls.FstatAt(folder, name.c_str(), &named) != 0 || IdentityOf(named) != IdentityOf(opened))
    return Locking::Gone;
  lock.name_ = name;
  lock.handle_ = fd.release();
  return Locking::Taken;
}

void EditFolder::Unlock(EditLock& lock) {
  if (!lock.held()) return;
  SystemCalls& calls = CurrentSystemCalls();
  struct stat named {}, held {};
  // Removed only while it is still ours: the name may have been reused by
  // now only by someone who is none of ours.
  if (calls.FstatAt(static_cast<int>(handle_), lock.name_.c_str(), &named) == 0 &&
      calls.Fstat(static_cast<int>(lock.handle_), &held) == 0 && IdentityOf(named) == IdentityOf(held))
    calls.UnlinkAt(static_cast<int>(handle_), lock.name_.c_str());
  lock.Close();
}

void EditLock::Close() {
  if (handle_ >= 0) CurrentSystemCalls().Close(static_cast<int>(std::exchange(handle_, -1)));
}

// No system call here stands in a replacing rename's way.
std::optional<FileProblem> EditFolder::HeldOpen(const fs::path&) const { return std::nullopt; }

Making EditFolder::SecondName(const fs::path& existing, const fs::path& name) {
  const int folder = static_cast<int>(handle_);
  if (CurrentSystemCalls().LinkAt(folder, existing.c_str(), folder, name.c_str()) == 0) return {};
  if (errno == EEXIST) return {Making::Status::NameTaken, LastProblem()};
  return {LinksNotPossible(errno) ? Making::Status::NotPossible : Making::Status::Failed, LastProblem()};
}

// rename() is one step: made or not, never in between. Where the file
// system cannot refuse a taken name in the same step (EINVAL), the name is
// looked at first: the edit lock keeps every editor of ours away meanwhile.
Moved EditFolder::Move(const fs::path& from, const fs::path& to, FileProblem& why, Replacing replacing) {
  SystemCalls& calls = CurrentSystemCalls();
  const int folder = static_cast<int>(handle_);
  if (replacing == Replacing::No) {
    if (calls.RenameNoReplaceAt(folder, from.c_str(), folder, to.c_str()) == 0) return Moved::Yes;
    if (errno != EINVAL) {
      why = LastProblem();
      return Moved::No;
    }
    struct stat info {};
    if (calls.FstatAt(folder, to.c_str(), &info) == 0 || errno != ENOENT) {
      why = FileProblem::OfSystem(EEXIST);
      return Moved::No;
    }
  }
  if (calls.RenameAt(folder, from.c_str(), folder, to.c_str()) == 0) return Moved::Yes;
  why = LastProblem();
  return Moved::No;
}

std::optional<FileProblem> EditFolder::Remove(const fs::path& name) {
  if (CurrentSystemCalls().UnlinkAt(static_cast<int>(handle_), name.c_str()) == 0) return std::nullopt;
  return LastProblem();
}

// A leading dot hides a name here already.
void EditFolder::Hide(const fs::path&) {}

// Without it a rename may not survive a power failure.
std::optional<FileProblem> EditFolder::Sync() {
  if (CurrentSystemCalls().Fsync(static_cast<int>(handle_)) != 0) return LastProblem();
  return std::nullopt;
}

std::optional<ReadableFile> EditFolder::OpenToRead(const fs::path& name, FileProblem& why,
                                                   const fs::path& reportedAs) const {
  SystemCalls& calls = CurrentSystemCalls();
  Descriptor fd(calls.OpenAt(static_cast<int>(handle_), name.c_str(), ReadFlags, 0));
  struct stat info {};
  if (!fd || calls.Fstat(fd.get(), &info) != 0) {
    why = LastProblem();
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    why = FileProblem{FileCause::NotRegularFile};
    return std::nullopt;
  }
  return ReadableFile(reportedAs.empty() ? path_ / name : reportedAs, fd.release(),
                      static_cast<std::uint64_t>(info.st_size), IdentityOf(info), WrittenAt(info));
}

// A writer at work holds its file locked.
Leftover EditFolder::OpenLeftover(const fs::path& name, std::optional<ReadableFile>& file, FileProblem& why) const {
  SystemCalls& calls = CurrentSystemCalls();
  Descriptor fd(calls.OpenAt(static_cast<int>(handle_), name.c_str(), ReadFlags, 0));
  if (!fd) {
    if (errno == ENOENT) return Leftover::Missing;
    if (errno == ELOOP) return Leftover::NotOurs;
    why = LastProblem();
    return Leftover::Failed;
  }
  struct stat info {};
  if (calls.Fstat(fd.get(), &info) != 0) {
    why = LastProblem();
    return Leftover::Failed;
  }
  if (!S_ISREG(info.st_mode)) return Leftover::NotOurs;
  if (calls.Flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Leftover::Busy;
    why = LastProblem();
    return Leftover::Failed;
  }
  file = ReadableFile(path_ / name, fd.release(), static_cast<std::uint64_t>(info.st_size), IdentityOf(info),
                      WrittenAt(info));
  return Leftover::Opened;
}

// A file open here can be replaced and renamed: it stays open.
void EditFolder::LetGoOf(ReadableFile&) const {}

}  // namespace quelvo
