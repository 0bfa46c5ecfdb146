// The edit's primitives on Windows: full wide paths in the folder resolved
// once (rule 3), CreateHardLinkW for second names, MoveFileExW written
// through to the disk for every move, every call through the Win32Calls
// table. A file open in this process cannot be replaced or removed, so the
// protocol lets go of what it reads before it moves anything (LetGoOf).
#include <algorithm>

#include "engine/edit_folder.h"
#include "engine/file_error.h"
#include "engine/win32/win32_files.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

// The attributes a new file takes over from the one it replaces.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                 FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring At(const fs::path& folder, const fs::path& name) { return folder.wstring() + L"\\" + name.wstring(); }

bool Taken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// A file that another program holds, or one being removed, cannot be moved
// over: both are refused with "access denied" as well.
bool MoveBlocked(DWORD error) { return Busy(error) || error == ERROR_ACCESS_DENIED; }

// Errors of CreateHardLinkW that mean the file system takes no second name
// for a file (FAT and exFAT drives, network shares that answer "access
// denied"), or no more of them.
bool LinksNotPossible(DWORD error) {
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION || error == ERROR_TOO_MANY_LINKS ||
         error == ERROR_CALL_NOT_IMPLEMENTED || error == ERROR_ACCESS_DENIED;
}

// Whether another program holds the file at path so that it can be neither
// moved nor replaced: asking only to remove it fails then.
bool HeldByAnother(const std::wstring& path) {
  Handle probe(CurrentWin32Calls().Open(path, DELETE, ShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  return !probe && Busy(::GetLastError());
}

// Whether anything has the name: a folder may answer a create with "access
// denied" rather than "exists".
bool SomethingAt(const std::wstring& path) { return CurrentWin32Calls().Attributes(path) != INVALID_FILE_ATTRIBUTES; }

}  // namespace


void NewFile::Close() {
  if (handle_ != -1) CurrentWin32Calls().Close(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
}

std::optional<EditFolder> EditFolder::OpenOf(const fs::path& path, fs::path& name, FileProblem& why) {
  BY_HANDLE_FILE_INFORMATION found{};
  auto named = OpenRegular(path.wstring(), ShareAll, why, found);
  if (!named) return std::nullopt;
  const std::wstring resolved = ResolvedPath(named->get(), path.wstring());
  if (resolved.empty()) {
    why = LastProblem();
    return std::nullopt;
  }
  name = NameOf(resolved);
  return EditFolder(PlainPath(FolderOf(resolved)), -1);
}

// The folder is kept as a person knows it; each call gives the system the
// long form where it needs one.
std::optional<EditFolder> EditFolder::Open(const fs::path& path, FileProblem&) {
  return EditFolder(PlainPath(path.wstring()), -1);
}

// An existing file is replaced where it really lies (a link stays a link);
// a new one is made in the folder named, the current one for a bare name.
std::optional<EditFolder> EditFolder::OpenFor(const fs::path& path, fs::path& name, FileProblem& why) {
  Win32Calls& calls = CurrentWin32Calls();
  std::error_code error;
  const std::wstring absolute = fs::absolute(path, error).wstring();
  if (error) {
    why = FileProblem::OfSystem(error.value());
    return std::nullopt;
  }
  std::wstring target = absolute;
  if (calls.Attributes(absolute) != INVALID_FILE_ATTRIBUTES) {
    BY_HANDLE_FILE_INFORMATION information{};
    auto existing = OpenRegular(absolute, ShareAll, why, information);
    if (!existing) return std::nullopt;
    target = ResolvedPath(existing->get(), absolute);
    if (target.empty()) {
      why = LastProblem();
      return std::nullopt;
    }
  }
  name = NameOf(target);
  return EditFolder(PlainPath(FolderOf(target)), -1);
}

EditFolder::EditFolder(EditFolder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

EditFolder& EditFolder::operator=(EditFolder&& other) noexcept {
  path_ = std::move(other.path_);
  handle_ = std::exchange(other.handle_, -1);
  return *this;
}

EditFolder::~EditFolder() = default;

std::uint64_t EditFolder::ProcessNumber() { return ::GetCurrentProcessId(); }

std::optional<std::vector<fs::path>> EditFolder::List(const std::string& prefix, FileProblem& why) const {
  // The pattern also matches short (8.3) names: the long name decides.
  auto names = CurrentWin32Calls().List(At(path_, PathFromUtf8(prefix + "*")));
  if (!names) {
    why = LastProblem();
    return std::nullopt;
  }
  std::vector<fs::path> found;
  for (const std::wstring& name : *names)
    if (PathText(fs::path(name)).starts_with(prefix)) found.emplace_back(name);
  return found;
}

std::optional<NameLook> EditFolder::Look(const fs::path& name, bool identify, FileProblem& why) const {
  Win32Calls& calls = CurrentWin32Calls();
  const std::wstring path = At(path_, name);
  const DWORD attributes = calls.Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (SystemErrorMeansNoSuchFile(static_cast<int>(::GetLastError()))) return NameLook{};
    why = LastProblem();
    return std::nullopt;
  }
  NameLook look;
  look.kind = attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT) ? NameLook::Kind::Other
                                                                                    : NameLook::Kind::RegularFile;
  look.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  look.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  look.permissions = attributes & KeptAttributes;
  if (identify && look.kind == NameLook::Kind::RegularFile) {
    // Asking for no access: no program's sharing stands in the way.
    Handle file(calls.Open(path, 0, ShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!file || !calls.Information(file.get(), &information)) {
      why = LastProblem();
      return std::nullopt;
    }
    look.identity = IdentityOf(information);
    look.links = information.nNumberOfLinks;
    look.size = SizeOf(information);
    look.written = WrittenAt(information);
  }
  return look;
}

std::optional<FileProblem> EditFolder::WriteAccessProblem(const fs::path&, const NameLook& look) const {
  if (look.readOnly) return FileProblem{FileCause::ReadOnly};
  return std::nullopt;
}

// A folder this user may not write (a game under Program Files, the tool
// not run as administrator) refuses the new file with "access denied".
Making EditFolder::Create(const fs::path& name, NewFileAccess, NewFile& file) {
  const std::wstring path = At(path_, name);
  Handle created = Retrying(
      [&] { return Handle(CurrentWin32Calls().Open(path, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL)); });
  if (!created) {
    const DWORD error = ::GetLastError();
    FileProblem problem = LastProblemWith(path);
    if (Taken(error) || (error == ERROR_ACCESS_DENIED && SomethingAt(path)))
      return {Making::Status::NameTaken, problem};
    if (error == ERROR_ACCESS_DENIED) problem.cause = FileCause::FolderProtected;
    return {Making::Status::Failed, problem};
  }
  file = NewFile(name, reinterpret_cast<std::intptr_t>(created.release()));
  return {};
}

std::optional<FileProblem> EditFolder::Write(NewFile& file, std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!CurrentWin32Calls().Write(reinterpret_cast<HANDLE>(file.handle()), bytes.data(), piece, &written))
      return LastProblem();
    if (written == 0) return ProblemOf(ERROR_DISK_FULL);
    bytes = bytes.subspan(written);
  }
  return std::nullopt;
}

// A file must be closed before it can be moved.
std::optional<FileProblem> EditFolder::Finish(NewFile& file) {
  if (!CurrentWin32Calls().Flush(reinterpret_cast<HANDLE>(file.handle()))) return LastProblem();
  file.Close();
  return std::nullopt;
}

// The attributes; the owner and the access control list are the folder's,
// as for any new file there.
std::optional<Failure> EditFolder::KeepMetadata(const ReadableFile& from, NewFile& to, EditNotes&) {
  Win32Calls& calls = CurrentWin32Calls();
  BY_HANDLE_FILE_INFORMATION information{};
  if (!calls.Information(reinterpret_cast<HANDLE>(from.handle()), &information))
    return Failure{FileAction::Examine, LastProblem()};
  NameLook look;
  look.permissions = information.dwFileAttributes & KeptAttributes;
  if (auto problem = KeepPermissions(to, look)) return Failure{FileAction::SetPermissions, *problem};
  return std::nullopt;
}

// Setting attributes asks for no access to the data: the new file's own
// handle, which shares nothing, does not stand in the way.
std::optional<FileProblem> EditFolder::KeepPermissions(NewFile& file, const NameLook& of) {
  const std::wstring path = At(path_, file.name());
  if (of.permissions && !Retrying([&] { return CurrentWin32Calls().SetAttributes(path, of.permissions); }))
    return LastProblemWith(path);
  return std::nullopt;
}

// The attribute asks for no access to the data: the new file's own handle
// goes on writing.
std::optional<FileProblem> EditFolder::MakeReadOnly(NewFile& file) {
  Win32Calls& calls = CurrentWin32Calls();
  const std::wstring path = At(path_, file.name());
  const DWORD attributes = calls.Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !Retrying([&] { return calls.SetAttributes(path, (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY); }))
    return LastProblemWith(path);
  return std::nullopt;
}

// The lock is the lock's file opened sharing nothing, hidden, and removed by
// the system when its handle closes: when the lock is let go, or when its
// process ends, killed or not. Nothing stays beside the archive, and a
// network share keeps editors of two machines apart as well.
Locking EditFolder::TryLock(const fs::path& name, EditLock& lock, FileProblem& why) {
  const std::wstring path = At(path_, name);
  Handle opened(CurrentWin32Calls().Open(path, GENERIC_READ | DELETE, 0, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE));
  if (!opened) {
    const DWORD error = ::GetLastError();
    // Held, or being removed as its holder let it go.
    if (Busy(error) || (error == ERROR_ACCESS_DENIED && SomethingAt(path))) return Locking::Held;
    why = LastProblemWith(path);
    if (error == ERROR_ACCESS_DENIED) why.cause = FileCause::FolderProtected;
    return Locking::Failed;
  }
  lock.name_ = name;
  lock.handle_ = reinterpret_cast<std::intptr_t>(opened.release());
  return Locking::Taken;
}

void EditFolder::Unlock(EditLock& lock) { lock.Close(); }

void EditLock::Close() {
  if (handle_ != -1) CurrentWin32Calls().Close(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
}

// A program that opened the file without letting others remove it (the game
// reading the archive) keeps it from being replaced; a virus scanner's
// moment is waited out.
std::optional<FileProblem> EditFolder::HeldOpen(const fs::path& name) const {
  const std::wstring path = At(path_, name);
  Handle probe = Retrying(
      [&] { return Handle(CurrentWin32Calls().Open(path, DELETE, ShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL)); });
  if (probe || !Busy(::GetLastError())) return std::nullopt;
  return FileProblem{FileCause::InUse, static_cast<int>(::GetLastError()), PlainPath(path)};
}

Making EditFolder::SecondName(const fs::path& existing, const fs::path& name) {
  const std::wstring from = At(path_, existing);
  if (Retrying([&] { return CurrentWin32Calls().Link(At(path_, name), from); })) return {};
  const DWORD error = ::GetLastError();
  const FileProblem problem = LastProblemWith(from);
  if (Taken(error)) return {Making::Status::NameTaken, problem};
  return {LinksNotPossible(error) ? Making::Status::NotPossible : Making::Status::Failed, problem};
}

// A file that another program holds open cannot be moved or replaced. A
// virus scanner or another editor resolving the path holds it for a moment
// only, so the move is tried again for a second first; when the hold lasts,
// the file held is named, the one replaced when it cannot be told. A move
// written through may be made and its flush fail: whether it was made, the
// names tell.
Moved EditFolder::Move(const fs::path& from, const fs::path& to, FileProblem& why, Replacing replacing) {
  Win32Calls& calls = CurrentWin32Calls();
  const std::wstring source = At(path_, from);
  const std::wstring target = At(path_, to);
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing == Replacing::Yes ? MOVEFILE_REPLACE_EXISTING : 0);
  if (Retrying([&] { return calls.Move(source, target, flags); }, MoveBlocked)) return Moved::Yes;
  const DWORD error = ::GetLastError();
  if (Taken(error)) {
    why = ProblemOf(error);
    return Moved::No;
  }
  if (MoveBlocked(error)) {
    why = {FileCause::InUse, static_cast<int>(error), PlainPath(HeldByAnother(source) ? source : target)};
  } else {
    why = ProblemOf(error);
  }
  if (calls.Attributes(source) != INVALID_FILE_ATTRIBUTES) return Moved::No;
  if (SystemErrorMeansNoSuchFile(static_cast<int>(::GetLastError())) && SomethingAt(target)) return Moved::YesNotFlushed;
  return Moved::MaybeNot;
}

// A read-only file is removed once its attribute is taken away: only names
// of ours come here (".orig" a failed first edit made is read-only).
std::optional<FileProblem> EditFolder::Remove(const fs::path& name) {
  Win32Calls& calls = CurrentWin32Calls();
  const std::wstring path = At(path_, name);
  if (Retrying([&] { return calls.Delete(path); })) return std::nullopt;
  const DWORD attributes = calls.Attributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
      calls.SetAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY)) {
    if (Retrying([&] { return calls.Delete(path); })) return std::nullopt;
    const DWORD error = ::GetLastError();
    calls.SetAttributes(path, attributes);
    ::SetLastError(error);
  }
  return LastProblemWith(path);
}

// The attribute is the file's, not the name's: a second name of the archive
// stays as it is, or the archive would be hidden too.
void EditFolder::Hide(const fs::path& name) {
  Win32Calls& calls = CurrentWin32Calls();
  FileProblem ignored;
  const auto look = Look(name, true, ignored);
  if (!look || look->kind != NameLook::Kind::RegularFile || look->links != 1) return;
  const std::wstring path = At(path_, name);
  const DWORD attributes = calls.Attributes(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) calls.SetAttributes(path, attributes | FILE_ATTRIBUTE_HIDDEN);
}

// Every move was written through to the disk already.
std::optional<FileProblem> EditFolder::Sync() { return std::nullopt; }

// Others may go on reading while we read; one that writes without letting
// others read makes the open fail.
std::optional<ReadableFile> EditFolder::OpenToRead(const fs::path& name, FileProblem& why,
                                                   const fs::path& reportedAs) const {
  BY_HANDLE_FILE_INFORMATION information{};
  auto file = OpenRegular(At(path_, name), FILE_SHARE_READ, why, information);
  if (!file) {
    // A backup or a leftover is not the file the error is about: name it.
    if (why.cause == FileCause::InUse && reportedAs.empty()) why.file = path_ / name;
    return std::nullopt;
  }
  return ReadableFile(reportedAs.empty() ? path_ / name : reportedAs, reinterpret_cast<std::intptr_t>(file->release()),
                      SizeOf(information), IdentityOf(information), WrittenAt(information));
}

// A writer at work holds its file open sharing nothing.
Leftover EditFolder::OpenLeftover(const fs::path& name, std::optional<ReadableFile>& file, FileProblem& why) const {
  Win32Calls& calls = CurrentWin32Calls();
  const std::wstring path = At(path_, name);
  const DWORD attributes = calls.Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    if (SystemErrorMeansNoSuchFile(static_cast<int>(::GetLastError()))) return Leftover::Missing;
    why = LastProblem();
    return Leftover::Failed;
  }
  if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return Leftover::NotOurs;
  Handle opened(calls.Open(path, GENERIC_READ, ShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
  if (!opened) {
    if (::GetLastError() == ERROR_SHARING_VIOLATION) return Leftover::Busy;
    why = LastProblem();
    return Leftover::Failed;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (calls.Type(opened.get()) != FILE_TYPE_DISK) return Leftover::NotOurs;
  if (!calls.Information(opened.get(), &information)) {
    why = LastProblem();
    return Leftover::Failed;
  }
  file = ReadableFile(path_ / name, reinterpret_cast<std::intptr_t>(opened.release()), SizeOf(information),
                      IdentityOf(information), WrittenAt(information));
  return Leftover::Opened;
}

void EditFolder::LetGoOf(ReadableFile& file) const { file.Close(); }

}  // namespace quelvo
