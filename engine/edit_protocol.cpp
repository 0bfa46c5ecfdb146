// How every edit of the archive begins and is committed: written once, over
// the primitives each system supplies (edit_folder.h), with the steps it
// shares with the clearing up of what killed edits left (edit_steps.h). The
// numbered rules are those of file_layer.h.
//
// An edit, in order:
//   1. (FileEdit::Begin) the path is resolved once; the edit lock is taken,
//      waiting a moment for another editor; what killed edits left is
//      removed or completed (RecoverLeftovers); the archive is opened, and
//      must be the file that was looked at;
//   2. the new version is written under a temporary name, with the archive's
//      owner, permissions and attributes, and flushed; on the first edit, a
//      read-only copy of the archive for ".orig" too;
//   3. ".bak" is checked to be replaceable, and the archive as it is gets a
//      second name (or a flushed copy) under a pending name; the archive is
//      checked to be still the file that was read, unchanged;
//   4. the new version is moved over the archive: from here the edit has
//      happened; the copy becomes ".orig", and the pending name is moved over
//      ".bak". When either fails, the pending name is moved back over the
//      archive and the edit reported failed; only when even that fails does
//      the edit stand, with a note, for the next edit to complete;
//   5. the folder is synced; a failure there is a note; the lock is let go.
#include <chrono>
#include <thread>

#include "engine/edit_steps.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

constexpr int BeginAttempts = 8;
// How long a second editor waits for the first before it is refused: long
// enough for an edit of a large archive, short enough that a person who
// clicked does not wonder.
constexpr auto LockWait = std::chrono::milliseconds(1500);
constexpr auto LockPoll = std::chrono::milliseconds(20);
constexpr int LockGoneAttempts = 100;

// Rule 6: the edit lock of the archive called name, waiting a moment for
// another editor to finish.
EditLock TakeLock(EditFolder& folder, const fs::path& name, const fs::path& reportedAs) {
  const auto deadline = std::chrono::steady_clock::now() + LockWait;
  for (int gone = 0; gone < LockGoneAttempts;) {
    EditLock lock;
    FileProblem why;
    switch (folder.TryLock(LockName(name), lock, why)) {
      case Locking::Taken: return lock;
      case Locking::Gone: ++gone; continue;
      // The lock's file is the first file an edit makes: a folder that takes
      // none refuses here, as it would the new version.
      case Locking::Failed: Fail(reportedAs, FileAction::CreateNewFile, why, folder.path());
      case Locking::Held:
        if (std::chrono::steady_clock::now() >= deadline)
          Fail(reportedAs, FileAction::OpenForEditing, {FileCause::BeingEdited});
        std::this_thread::sleep_for(LockPoll);
        continue;
    }
  }
  Fail(reportedAs, FileAction::OpenForEditing, {FileCause::KeepsChanging});
}

}  // namespace

struct FileEdit::State {
  EditTarget target;
  EditLock lock;
  State(EditTarget target, EditLock lock) : target(std::move(target)), lock(std::move(lock)) {}
  State(const State&) = delete;
  ~State() { target.folder.Unlock(lock); }
};

FileEdit::FileEdit(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileEdit::FileEdit(FileEdit&&) noexcept = default;
FileEdit& FileEdit::operator=(FileEdit&&) noexcept = default;
FileEdit::~FileEdit() = default;

const ReadableFile& FileEdit::file() const { return state_->target.file; }

std::optional<FileEdit> FileEdit::Begin(const fs::path& path, FileProblem& openProblem) {
  for (int attempt = 0; attempt < BeginAttempts; ++attempt) {
    // Rule 3: resolved once; every name from here on is taken in its folder.
    fs::path name;
    auto folder = EditFolder::OpenOf(path, name, openProblem);
    if (!folder && openProblem.cause == FileCause::InUse) Fail(path, FileAction::OpenForEditing, openProblem);
    if (!folder) {
      // A file that opens when its folder does not (a folder that may be
      // searched, not listed): the folder is the one to name.
      FileProblem fileProblem;
      if (ReadableFile::Open(path, fileProblem)) Fail(path, FileAction::OpenFolder, openProblem, path.has_parent_path() ? path.parent_path() : fs::path("."));
      return std::nullopt;
    }
    // Let go on every way out but the edit's start, which takes it over.
    struct Held {
      EditFolder& folder;
      EditLock lock;
      ~Held() { folder.Unlock(lock); }
    } held{*folder, TakeLock(*folder, name, path)};
    QUELVO_RULE(6, held.lock.held());
    const NameLook look = LookAt(*folder, name, true, path, FileAction::Examine);
    // Gone, or made a link, since it was resolved: resolved again.
    if (look.kind == NameLook::Kind::Missing || look.link) continue;
    if (look.kind == NameLook::Kind::RegularFile) {
      // Rule 5.
      if (auto readOnly = folder->WriteAccessProblem(name, look)) Fail(path, FileAction::OpenForEditing, *readOnly);
      // Rule 10, before anything is read for the edit, while no file here
      // is open in this process.
      RecoverLeftovers(*folder, name, path);
    }
    FileProblem problem;
    auto file = folder->OpenToRead(name, problem, path);
    if (!file && problem.cause == FileCause::InUse) Fail(path, FileAction::OpenForEditing, problem);
    if (!file) {
      openProblem = problem;
      return std::nullopt;
    }
    // Replaced between the look and the open (by a program that is none of
    // ours): the file looked at is not the file read.
    if (file->identity() != look.identity) {
      folder->LetGoOf(*file);
      continue;
    }
    EditLock lock = std::move(held.lock);
    EditTarget target{std::move(*folder), name, std::move(*file), look.links};
    return FileEdit(std::make_unique<State>(std::move(target), std::move(lock)));
  }
  Fail(path, FileAction::OpenForEditing, {FileCause::KeepsChanging});
}

namespace {

// Whether a name of ours stands for the archive's own file.
bool IsTheArchive(const NameLook& look, const EditTarget& target) {
  return look.kind == NameLook::Kind::RegularFile && look.identity == target.file.identity();
}

// Rule 2: the archive as it is, under a pending name, before anything is
// replaced: a second name of it, or a flushed copy where the folder takes
// none, or where its file is a backup's too (an older version, or a person,
// made it so), so that ".bak" never shares its file with another (rule 9).
fs::path KeepPending(EditTarget& target, bool sharedWithABackup, const fs::path& reportedAs) {
  EditFolder& folder = target.folder;
  const fs::path previous = folder.path() / BackupPath(target.name, Backup::Previous);
  const auto copy = [&] {
    Draft draft(folder, CopyToDraft(folder, target.name, target.name, target.file.identity(), CopyFor::Pending,
                                    reportedAs, previous));
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path name = TemporaryName(target.name, true);
      FileProblem why;
      const Moved moved = folder.Move(draft.file.name(), name, why, EditFolder::Replacing::No);
      if (Made(moved)) {
        draft.keep = true;
        return name;
      }
      if (moved == Moved::MaybeNot) draft.keep = true;
      if (LookAt(folder, name, false, reportedAs, FileAction::MakeBackup).kind == NameLook::Kind::Missing)
        Fail(reportedAs, FileAction::MakeBackup, why, previous);
    }
    Fail(reportedAs, FileAction::MakeBackup, {FileCause::KeepsChanging}, previous);
  };
  if (sharedWithABackup) return copy();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path name = TemporaryName(target.name, true);
    const Making made = folder.SecondName(target.name, name);
    switch (made.status) {
      case Making::Status::NameTaken: continue;
      case Making::Status::Failed: Fail(reportedAs, FileAction::MakeBackup, made.problem, previous);
      case Making::Status::NotPossible: return copy();
      case Making::Status::Made: {
        // Rule 3: the name must still be the file that was read.
        Transient second(folder, name);
        if (!IsTheArchive(LookAt(folder, name, true, reportedAs, FileAction::MakeBackup), target))
          Fail(reportedAs, FileAction::MakeBackup, {FileCause::KeepsChanging}, previous);
        second.Keep();
        return name;
      }
    }
  }
  Fail(reportedAs, FileAction::MakeBackup, {FileCause::KeepsChanging}, previous);
}

// Rule 6: under the lock, just before the swap, the archive is the file that
// was read, as it was read: another program that wrote it meanwhile (an
// append during a long edit) would lose its write to the swap.
void CheckUnchanged(EditTarget& target, const fs::path& reportedAs) {
  const NameLook now = LookAt(target.folder, target.name, true, reportedAs, FileAction::Replace);
  const ReadableFile& read = target.file;
  if (!IsTheArchive(now, target) || now.size != read.size() || now.written != read.written())
    Fail(reportedAs, FileAction::Replace, {FileCause::ChangedByAnother});
}

// Whether the archive has names that a person made, beyond its own, its
// backups' and our leftovers' (an older version's undo made ".orig" another
// name of the archive). A failure to tell says nothing.
bool HasOtherNames(EditTarget& target) {
  if (target.links <= 1) return false;
  EditFolder& folder = target.folder;
  FileProblem why;
  const auto now = folder.Look(target.name, true, why);
  const auto leftovers = folder.List(TemporaryPrefix(target.name), why);
  if (!now || !leftovers) return false;
  std::vector<fs::path> ours = *leftovers;
  ours.push_back(BackupPath(target.name, Backup::Previous));
  ours.push_back(BackupPath(target.name, Backup::Original));
  std::uint64_t names = 1;
  for (const fs::path& name : ours) {
    const auto look = folder.Look(name, true, why);
    if (look && look->kind == NameLook::Kind::RegularFile && look->identity == now->identity) ++names;
  }
  return now->links > names;
}

// Whether the archive and its backups are three files of their own (rule
// 9), for a debug build's check; what cannot be looked at passes.
[[maybe_unused]] bool ThreeFilesOfTheirOwn(EditFolder& folder, const fs::path& name) {
  FileProblem why;
  const auto archive = folder.Look(name, true, why);
  const auto previous = folder.Look(BackupPath(name, Backup::Previous), true, why);
  const auto original = folder.Look(BackupPath(name, Backup::Original), true, why);
  const auto same = [](const std::optional<NameLook>& a, const std::optional<NameLook>& b) {
    return a && b && a->kind == NameLook::Kind::RegularFile && b->kind == NameLook::Kind::RegularFile &&
           a->identity == b->identity;
  };
  return !same(archive, previous) && !same(archive, original) && !same(previous, original);
}

// Rule 2: a backup could not follow the new archive, so the archive as it was
// goes back in its place and the failure is reported. Where even that cannot
// be done, the edit stands, and the next one completes it (rule 10), making
// ".orig" too where this first edit could not (originalMissing).
EditNotes RollBack(EditTarget& target, const fs::path& pending, bool madeOriginal, bool originalMissing,
                   EditNotes notes, const FileError& failure) {
  EditFolder& folder = target.folder;
  FileProblem ignored;
  if (Made(folder.Move(pending, target.name, ignored))) {
    // A first edit that fails leaves no ".orig": it was made from the
    // archive that went back. Only once that is back: an edit that must
    // stand keeps the ".orig" it made, which is what a first edit promises.
    if (madeOriginal) folder.Remove(BackupPath(target.name, Backup::Original));
    folder.Sync();
    throw failure;
  }
  notes.previousArchiveKept = {folder.path() / pending, folder.path() / BackupPath(target.name, Backup::Previous)};
  if (originalMissing) notes.previousArchiveKept->original = folder.path() / BackupPath(target.name, Backup::Original);
  return notes;
}

// The whole commit: the file under target.name becomes the bytes of from
// with the patches laid over them, and the backups move on with it.
EditNotes CommitVersion(EditTarget& target, ReadableFile& from, std::span<const FilePatch> patches,
                        std::optional<std::uint64_t> newLength) {
  EditFolder& folder = target.folder;
  const fs::path reportedAs = target.file.path();
  const fs::path previous = BackupPath(target.name, Backup::Previous);
  const fs::path original = BackupPath(target.name, Backup::Original);

  // Rule 1: the new version, whole and flushed, under a temporary name; it
  // is the archive's in all but its name (rule 7).
  NewFile file;
  const Making made = CreateNewFile(folder, target.name, NewFileAccess::Private, file);
  if (made.status != Making::Status::Made) Fail(reportedAs, FileAction::CreateNewFile, made.problem, folder.path());
  Draft draft(folder, std::move(file));
  EditNotes notes;
  if (auto failure = folder.KeepMetadata(target.file, draft.file, notes))
    Fail(reportedAs, failure->action, failure->problem);
  WriteVersion(folder, draft.file, from, patches, newLength, reportedAs);
  folder.LetGoOf(from);
  folder.LetGoOf(target.file);

  const NameLook backup = CheckReplaceable(folder, previous, reportedAs);
  const NameLook originalNow = LookAt(folder, original, true, reportedAs, FileAction::MakeBackup);
  // Rule 9: on the first edit, ".orig" is a read-only copy of the archive as
  // it is, made before anything is replaced, put in place after.
  std::optional<Draft> originalCopy;
  if (originalNow.kind == NameLook::Kind::Missing)
    originalCopy.emplace(folder, CopyToDraft(folder, target.name, target.name, target.file.identity(),
                                             CopyFor::Original, reportedAs, folder.path() / original));
  notes.otherNamesKeepOldBytes = HasOtherNames(target);
  // Where another program's hold would keep the archive from being
  // replaced, nothing is made that the hold would keep from being removed.
  if (auto held = folder.HeldOpen(target.name)) Fail(reportedAs, FileAction::Replace, *held);
  Transient pending(folder,
                    KeepPending(target, IsTheArchive(backup, target) || IsTheArchive(originalNow, target), reportedAs));
  CheckUnchanged(target, reportedAs);

  // The point of no return.
  QUELVO_RULE(1, draft.file.name() != target.name);
  FileProblem why;
  switch (folder.Move(draft.file.name(), target.name, why)) {
    case Moved::No: Fail(reportedAs, FileAction::Replace, why);
    case Moved::MaybeNot:
      // Rule 10 settles it: the pending name is the archive or it is not.
      draft.keep = true;
      pending.Keep();
      Fail(reportedAs, FileAction::Replace, why);
    case Moved::YesNotFlushed: notes.mayNotSurvivePowerFailure = true; break;
    case Moved::Yes: break;
  }
  draft.keep = true;
  pending.Keep();

  // Rule 2: the backups follow the new archive, or it goes back.
  bool madeOriginal = false;
  if (originalCopy) {
    try {
      madeOriginal = PlaceOriginal(folder, target.name, *originalCopy, reportedAs);
    } catch (const FileError& failure) {
      return RollBack(target, pending.name(), false, true, notes, failure);
    }
  }
  const Moved moved = folder.Move(pending.name(), previous, why);
  if (!Made(moved))
    return RollBack(target, pending.name(), madeOriginal, false, notes,
                    FileError(reportedAs, FileAction::MakeBackup, why, folder.path() / previous));
  QUELVO_RULE(9, ThreeFilesOfTheirOwn(folder, target.name));
  const bool synced = !folder.Sync();
  if (moved == Moved::YesNotFlushed || !synced) notes.mayNotSurvivePowerFailure = true;
  return notes;
}

}  // namespace

EditNotes FileEdit::Commit(std::span<const FilePatch> patches, std::optional<std::uint64_t> newLength) {
  QUELVO_RULE(6, state_->lock.held());
  EditTarget& target = state_->target;
  return CommitVersion(target, target.file, patches, newLength);
}

std::optional<EditNotes> FileEdit::Restore(Backup which) {
  QUELVO_RULE(6, state_->lock.held());
  EditTarget& target = state_->target;
  const fs::path backup = BackupPath(target.name, which);
  const fs::path reportedAs = target.file.path();
  FileProblem why;
  auto source = target.folder.OpenToRead(backup, why);
  if (!source) {
    if (LookAt(target.folder, backup, false, reportedAs, FileAction::RestoreBackup).kind == NameLook::Kind::Missing)
      return std::nullopt;
    Fail(reportedAs, FileAction::RestoreBackup, why, target.folder.path() / backup);
  }
  // Rule 9: the backup's bytes in a new file of the archive's own.
  try {
    return CommitVersion(target, *source, {}, std::nullopt);
  } catch (const FileError& failure) {
    // The backup could not be read: a failure of the undo, about the backup.
    if (failure.path() != source->path()) throw;
    Fail(reportedAs, FileAction::RestoreBackup, failure.problem(), source->path());
  }
}

std::optional<FileProblem> WriteWholeFile(const fs::path& path, std::span<const std::span<const std::byte>> pieces,
                                          std::span<const FileIdentity> notOver) {
  fs::path name;
  FileProblem why;
  auto folder = EditFolder::OpenFor(path, name, why);
  if (!folder) return why;
  const auto look = folder->Look(name, !notOver.empty(), why);
  if (!look) return why;
  if (look->kind == NameLook::Kind::Other) return FileProblem{FileCause::NotRegularFile};
  const bool exists = look->kind == NameLook::Kind::RegularFile;
  if (exists) {
    // A copy holds less than the archive, and the backups are the only way
    // back to what the archive was: a copy over any of them would lose maps.
    for (std::size_t i = 0; i < notOver.size(); ++i)
      if (look->identity == notOver[i]) return FileProblem{i == 0 ? FileCause::IsTheArchive : FileCause::IsABackup};
    if (auto problem = folder->WriteAccessProblem(name, *look)) return problem;
  }
  if (const auto leftovers = folder->List(TemporaryPrefix(name), why))
    RemoveHalfMadeFiles(*folder, *leftovers);

  NewFile file;
  const Making made = CreateNewFile(*folder, name, exists ? NewFileAccess::Private : NewFileAccess::Usual, file);
  if (made.status != Making::Status::Made) return made.problem;
  Draft draft(*folder, std::move(file));
  if (exists)
    if (auto problem = folder->KeepPermissions(draft.file, *look)) Fail(path, FileAction::SetPermissions, *problem);
  for (std::span<const std::byte> piece : pieces)
    if (auto problem = folder->Write(draft.file, piece)) Fail(path, FileAction::WriteNewFile, *problem);
  if (auto problem = folder->Finish(draft.file)) Fail(path, FileAction::SyncNewFile, *problem);
  const Moved moved = folder->Move(draft.file.name(), name, why);
  draft.keep = moved != Moved::No;
  if (!Made(moved)) Fail(path, FileAction::Replace, why);
  if (auto problem = folder->Sync()) Fail(path, FileAction::SyncFolder, *problem);
  return std::nullopt;
}

}  // namespace quelvo
