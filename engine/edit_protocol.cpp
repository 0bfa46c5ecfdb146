// How every edit of the archive is committed, and how what a killed edit
// left is cleared up: written once, over the primitives each system supplies
// (edit_folder.h). The numbered rules are those of file_layer.h.
//
// An edit, in order:
//   1. (FileEdit::Begin, under the lock) what killed edits left is removed
//      or completed (RecoverLeftovers);
//   2. the new version is written under a temporary name, with the archive's
//      owner, permissions and attributes, and flushed;
//   3. ".bak" is checked to be replaceable, and the archive as it is gets a
//      second name (or a flushed copy) under a pending name;
//   4. the new version is moved over the archive: from here the edit has
//      happened; ".orig", when there is none, is made from the pending name,
//      which is then moved over ".bak". When either fails, the pending name
//      is moved back over the archive and the edit reported failed; only when
//      even that fails does the edit stand, with a note, for the next edit to
//      complete;
//   5. the folder is synced; a failure there is a note.
#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/edit_folder.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;

constexpr int NameAttempts = 100;
constexpr std::size_t CompareChunkSize = 1 << 20;
const std::string PendingSuffix = ".previous";

std::string TemporaryPrefix(const fs::path& target) {
  std::string prefix = ".";
  prefix += PathText(target);
  return prefix += ".quelvo-";
}

// Rule 8: a name that no other process and no earlier call of ours has used;
// pending names hold the archive as it was, waiting to become ".bak".
fs::path TemporaryName(const fs::path& target, bool pending) {
  static std::atomic<unsigned> counter{0};
  std::string name = TemporaryPrefix(target) + std::to_string(EditFolder::ProcessNumber()) + "-" +
                     std::to_string(++counter);
  if (pending) name += PendingSuffix;
  return PathFromUtf8(name);
}

bool IsPending(const fs::path& name) { return PathText(name).ends_with(PendingSuffix); }

[[noreturn]] void Fail(const fs::path& reportedAs, FileAction action, const FileProblem& problem,
                       const fs::path& detail = {}) {
  throw FileError(reportedAs, action, problem, detail);
}

bool Made(Moved moved) { return moved == Moved::Yes || moved == Moved::YesNotFlushed; }

// A new file under a temporary name, removed unless it is kept.
struct Draft {
  EditFolder& folder;
  NewFile file;
  bool keep = false;
  Draft(EditFolder& folder, NewFile file) : folder(folder), file(std::move(file)) {}
  Draft(const Draft&) = delete;
  ~Draft() {
    file.Close();
    if (!keep) folder.Remove(file.name());
  }
};

// A name removed unless it is kept.
class Transient {
 public:
  Transient(EditFolder& folder, fs::path name) : folder_(folder), name_(std::move(name)) {}
  Transient(const Transient&) = delete;
  ~Transient() {
    if (!kept_) folder_.Remove(name_);
  }
  const fs::path& name() const { return name_; }
  void Keep() { kept_ = true; }

 private:
  EditFolder& folder_;
  fs::path name_;
  bool kept_ = false;
};

// Rule 8: a fresh new file beside target, passing by names that are taken.
Making CreateNewFile(EditFolder& folder, const fs::path& target, NewFileAccess access, NewFile& file) {
  Making made;
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    made = folder.Create(TemporaryName(target, false), access, file);
    if (made.status != Making::Status::NameTaken) break;
  }
  return made;
}

NewFile CreatePrivateFile(EditFolder& folder, const fs::path& target, const fs::path& reportedAs) {
  NewFile file;
  const Making made = CreateNewFile(folder, target, NewFileAccess::Private, file);
  if (made.status != Making::Status::Made) Fail(reportedAs, FileAction::CreateNewFile, made.problem, folder.path());
  return file;
}

// Writes the bytes of from, with the patches laid over them, into the new
// file, and flushes it to the disk.
void WriteVersion(EditFolder& folder, NewFile& file, const ReadableFile& from, std::span<const FilePatch> patches,
                  std::optional<std::uint64_t> newLength, const fs::path& reportedAs) {
  CopyWithPatches(
      from, patches,
      [&](std::span<const std::byte> bytes) {
        if (auto problem = folder.Write(file, bytes)) Fail(reportedAs, FileAction::WriteNewFile, *problem);
      },
      newLength);
  if (auto problem = folder.Finish(file)) Fail(reportedAs, FileAction::SyncNewFile, *problem);
}

// A flushed copy of the file called source, with its owner, permissions and
// attributes (rule 7), put under the free name as, for a folder that takes
// no second names; written under a temporary name beside the archive called
// target first, so that a kill leaves no half copy under as. mustBe: the
// file source must still be (rule 3). backup: the backup it is made for.
void CopyAs(EditFolder& folder, const fs::path& target, const fs::path& source, const fs::path& as,
            std::optional<FileIdentity> mustBe, const fs::path& reportedAs, const fs::path& backup) {
  const auto failed = [&](const FileProblem& problem) { Fail(reportedAs, FileAction::MakeBackup, problem, backup); };
  FileProblem why;
  auto from = folder.OpenToRead(source, why);
  if (!from) failed(why);
  if (mustBe && from->identity() != *mustBe) failed({FileCause::KeepsChanging});
  NewFile file;
  const Making made = CreateNewFile(folder, target, NewFileAccess::Private, file);
  if (made.status != Making::Status::Made) failed(made.problem);
  Draft copy(folder, std::move(file));
  EditNotes ignored;
  if (auto failure = folder.KeepMetadata(*from, copy.file, ignored)) failed(failure->problem);
  try {
    WriteVersion(folder, copy.file, *from, {}, std::nullopt, reportedAs);
  } catch (const FileError& failure) {
    failed(failure.problem());
  }
  folder.LetGoOf(*from);
  const Moved moved = folder.Move(copy.file.name(), as, why);
  // Where it cannot tell, what was made is left for the next edit (rule 10).
  copy.keep = moved != Moved::No;
  if (!Made(moved)) failed(why);
}

// Whether anything stands at name; a failure to tell is no "no": a backup
// that exists must never be taken for missing and replaced.
NameLook LookAt(EditFolder& folder, const fs::path& name, bool identify, const fs::path& reportedAs,
                FileAction action) {
  FileProblem why;
  auto look = folder.Look(name, identify, why);
  if (!look) Fail(reportedAs, action, why, folder.path() / name);
  return *look;
}

// Rule 4: ".bak" is absent or a regular file we may replace, or the edit is
// refused before anything changed. What stands there.
NameLook CheckReplaceable(EditFolder& folder, const fs::path& previous, const fs::path& reportedAs) {
  const NameLook look = LookAt(folder, previous, false, reportedAs, FileAction::MakeBackup);
  if (look.kind == NameLook::Kind::Missing) return look;
  if (look.kind == NameLook::Kind::Other)
    Fail(reportedAs, FileAction::MakeBackup, {FileCause::NotRegularFile}, folder.path() / previous);
  if (auto problem = folder.WriteAccessProblem(previous, look))
    Fail(reportedAs, FileAction::MakeBackup, *problem, folder.path() / previous);
  return look;
}

// A free pending name, for a copy that is to take it.
fs::path FreePendingName(EditFolder& folder, const fs::path& target, const fs::path& reportedAs) {
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    fs::path name = TemporaryName(target, true);
    if (LookAt(folder, name, false, reportedAs, FileAction::MakeBackup).kind == NameLook::Kind::Missing) return name;
  }
  Fail(reportedAs, FileAction::CreateNewFile, {FileCause::KeepsChanging}, folder.path());
}

// Rule 2: the archive as it is, under a pending name, before anything is
// replaced: a second name of it, or where the folder takes none a copy.
fs::path KeepPending(EditTarget& target, const fs::path& reportedAs) {
  EditFolder& folder = target.folder;
  const fs::path previous = folder.path() / BackupPath(target.name, Backup::Previous);
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    fs::path name = TemporaryName(target.name, true);
    const Making made = folder.SecondName(target.name, name);
    switch (made.status) {
      case Making::Status::NameTaken: continue;
      case Making::Status::Failed: Fail(reportedAs, FileAction::MakeBackup, made.problem, previous);
      case Making::Status::NotPossible: {
        fs::path copy = FreePendingName(folder, target.name, reportedAs);
        CopyAs(folder, target.name, target.name, copy, target.file.identity(), reportedAs, previous);
        return copy;
      }
      case Making::Status::Made: {
        // Rule 3: the name must still be the file that was read.
        Transient second(folder, name);
        if (LookAt(folder, name, true, reportedAs, FileAction::MakeBackup).identity != target.file.identity())
          Fail(reportedAs, FileAction::MakeBackup, {FileCause::KeepsChanging}, previous);
        second.Keep();
        return name;
      }
    }
  }
  Fail(reportedAs, FileAction::MakeBackup, {FileCause::KeepsChanging}, previous);
}

// Makes ".orig" (beside the archive called target) of the file under the
// name source, unless something has that name by now; whether it made it.
bool MakeOriginal(EditFolder& folder, const fs::path& target, const fs::path& source, const fs::path& reportedAs) {
  const fs::path original = BackupPath(target, Backup::Original);
  const Making made = folder.SecondName(source, original);
  switch (made.status) {
    case Making::Status::Made: return true;
    case Making::Status::NameTaken: return false;
    case Making::Status::Failed: Fail(reportedAs, FileAction::MakeBackup, made.problem, folder.path() / original);
    case Making::Status::NotPossible: break;
  }
  CopyAs(folder, target, source, original, std::nullopt, reportedAs, folder.path() / original);
  return true;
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

// Rule 2: a backup could not follow the new archive, so the archive as it was
// goes back in its place and the failure is reported. Where even that cannot
// be done, the edit stands, and the next one completes it (rule 10).
EditNotes RollBack(EditTarget& target, const fs::path& pending, bool madeOriginal, EditNotes notes,
                   const FileError& failure) {
  EditFolder& folder = target.folder;
  // Were the archive put back first, it would share its file with the
  // ".orig" made from it.
  const bool originalGone = !madeOriginal || !folder.Remove(BackupPath(target.name, Backup::Original));
  FileProblem ignored;
  if (originalGone && Made(folder.Move(pending, target.name, ignored))) {
    folder.Sync();
    throw failure;
  }
  notes.previousArchiveKept = {folder.path() / pending, folder.path() / BackupPath(target.name, Backup::Previous)};
  return notes;
}

// The whole commit: the file under target.name becomes the bytes of from
// with the patches laid over them, and the backups move on with it.
EditNotes CommitVersion(EditTarget& target, ReadableFile& from, std::span<const FilePatch> patches,
                        std::optional<std::uint64_t> newLength) {
  EditFolder& folder = target.folder;
  const fs::path reportedAs = target.file.path();
  const fs::path previous = BackupPath(target.name, Backup::Previous);
  const fs::path original = BackupPath(target.name, Backup::Original);  // looked at only

  // Rule 1: the new version, whole and flushed, under a temporary name; it
  // is the archive's in all but its name (rule 7).
  Draft draft(folder, CreatePrivateFile(folder, target.name, reportedAs));
  EditNotes notes;
  if (auto failure = folder.KeepMetadata(target.file, draft.file, notes))
    Fail(reportedAs, failure->action, failure->problem);
  WriteVersion(folder, draft.file, from, patches, newLength, reportedAs);
  folder.LetGoOf(from);
  folder.LetGoOf(target.file);

  const NameLook backup = CheckReplaceable(folder, previous, reportedAs);
  const bool hasOriginal =
      LookAt(folder, original, false, reportedAs, FileAction::MakeBackup).kind != NameLook::Kind::Missing;
  notes.otherNamesKeepOldBytes = HasOtherNames(target);
  Transient pending(folder, KeepPending(target, reportedAs));

  // The point of no return.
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
  if (!hasOriginal) {
    try {
      madeOriginal = MakeOriginal(folder, target.name, pending.name(), reportedAs);
    } catch (const FileError& failure) {
      return RollBack(target, pending.name(), false, notes, failure);
    }
  }
  const Moved moved = folder.Move(pending.name(), previous, why);
  if (!Made(moved))
    return RollBack(target, pending.name(), madeOriginal, notes,
                    FileError(reportedAs, FileAction::MakeBackup, why, folder.path() / previous));
  // A ".bak" made another name of the archive by hand took the move as done
  // without it (rename() between two names of one file does nothing).
  if (backup.kind == NameLook::Kind::RegularFile && backup.identity == target.file.identity())
    folder.Remove(pending.name());
  const bool synced = !folder.Sync();
  if (moved == Moved::YesNotFlushed || !synced) notes.mayNotSurvivePowerFailure = true;
  return notes;
}

// Whether the file holds the same bytes as the file under name.
bool SameBytes(EditFolder& folder, const ReadableFile& file, const fs::path& name, const fs::path& reportedAs) {
  FileProblem why;
  const NameLook look = LookAt(folder, name, false, reportedAs, FileAction::RecoverLeftover);
  if (look.kind != NameLook::Kind::RegularFile) return false;
  auto other = folder.OpenToRead(name, why);
  if (!other) Fail(reportedAs, FileAction::RecoverLeftover, why, folder.path() / name);
  bool same = other->size() == file.size();
  std::vector<std::byte> mine(CompareChunkSize), theirs(CompareChunkSize);
  for (std::uint64_t at = 0; same && at < file.size(); at += CompareChunkSize) {
    const std::size_t got = file.ReadAt(at, mine);
    same = other->ReadAt(at, theirs) == got && std::equal(mine.begin(), mine.begin() + got, theirs.begin());
  }
  folder.LetGoOf(*other);
  return same;
}

// Half-made files of killed writers beside target: never anything yet, so
// they go, unless a writer still holds them or they are none of ours.
void RemoveHalfMadeFiles(EditFolder& folder, const std::vector<fs::path>& names,
                         std::optional<FileIdentity> lockedByUs) {
  for (const fs::path& name : names) {
    if (IsPending(name)) continue;
    std::optional<ReadableFile> file;
    FileProblem ignored;
    if (folder.OpenLeftover(name, lockedByUs, file, ignored) != Leftover::Opened) continue;
    folder.LetGoOf(*file);
    file.reset();
    folder.Remove(name);  // what cannot be removed now, the next edit removes
  }
}

// Completes the edit that left the archive as it was under pending: it
// becomes ".bak" (and ".orig" when there is none, as the edit would have).
void Complete(EditFolder& folder, const fs::path& name, const fs::path& pending, const NameLook& original,
              const fs::path& reportedAs) {
  const fs::path previous = BackupPath(name, Backup::Previous);
  CheckReplaceable(folder, previous, reportedAs);
  const fs::path originalName = BackupPath(name, Backup::Original);
  const bool madeOriginal =
      original.kind == NameLook::Kind::Missing && MakeOriginal(folder, name, pending, reportedAs);
  FileProblem why;
  const Moved moved = folder.Move(pending, previous, why);
  if (!Made(moved)) {
    if (madeOriginal && moved == Moved::No) folder.Remove(originalName);
    Fail(reportedAs, FileAction::MakeBackup, why, folder.path() / previous);
  }
  folder.Sync();
}

}  // namespace

void RecoverLeftovers(EditFolder& folder, const fs::path& name, const fs::path& reportedAs,
                      std::optional<FileIdentity> lockedByUs) {
  FileProblem why;
  const auto names = folder.List(TemporaryPrefix(name), why);
  if (!names) Fail(reportedAs, FileAction::RecoverLeftover, why, folder.path());
  RemoveHalfMadeFiles(folder, *names, lockedByUs);

  // The archive as it was before a killed edit, waiting to become ".bak".
  struct Pending {
    fs::path name;
    ReadableFile file;
  };
  std::vector<Pending> pending;
  for (const fs::path& leftover : *names) {
    if (!IsPending(leftover)) continue;
    std::optional<ReadableFile> file;
    switch (folder.OpenLeftover(leftover, lockedByUs, file, why)) {
      case Leftover::Missing:
      case Leftover::NotOurs:
      case Leftover::Busy: continue;
      case Leftover::Failed: Fail(reportedAs, FileAction::RecoverLeftover, why, folder.path() / leftover);
      case Leftover::Opened: pending.push_back({leftover, std::move(*file)}); break;
    }
  }
  if (pending.empty()) return;

  const fs::path previous = BackupPath(name, Backup::Previous);
  const NameLook archive = LookAt(folder, name, true, reportedAs, FileAction::RecoverLeftover);
  const NameLook backup = LookAt(folder, previous, true, reportedAs, FileAction::RecoverLeftover);
  const NameLook original =
      LookAt(folder, BackupPath(name, Backup::Original), false, reportedAs, FileAction::RecoverLeftover);
  const auto isFileOf = [](const NameLook& look, const FileIdentity& identity) {
    return look.kind == NameLook::Kind::RegularFile && look.identity == identity;
  };
  std::vector<fs::path> unfinished;
  for (Pending& leftover : pending) {
    const FileIdentity identity = leftover.file.identity();
    // The edit never got past its point of no return (the leftover is the
    // archive, or a copy of it), or ".bak" holds it already: nothing is lost
    // by removing it. (".orig" made from it does not count: ".bak" must
    // still follow.)
    const bool keptElsewhere = isFileOf(archive, identity) || isFileOf(backup, identity) ||
                               SameBytes(folder, leftover.file, name, reportedAs) ||
                               SameBytes(folder, leftover.file, previous, reportedAs);
    folder.LetGoOf(leftover.file);
    if (!keptElsewhere) {
      unfinished.push_back(leftover.name);
    } else if (auto problem = folder.Remove(leftover.name)) {
      Fail(reportedAs, FileAction::RecoverLeftover, *problem, folder.path() / leftover.name);
    }
  }
  // Only one edit at a time can have been killed past its point of no
  // return. Several such files were made by hand: which is the newer cannot
  // be told, so none of them is put anywhere (and none removed).
  if (unfinished.size() == 1) Complete(folder, name, unfinished.front(), original, reportedAs);
}

EditNotes FileEdit::Commit(std::span<const FilePatch> patches, std::optional<std::uint64_t> newLength) {
  EditTarget& target = TargetOf(*state_);
  return CommitVersion(target, target.file, patches, newLength);
}

std::optional<EditNotes> FileEdit::Restore(Backup which) {
  EditTarget& target = TargetOf(*state_);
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
    RemoveHalfMadeFiles(*folder, *leftovers, std::nullopt);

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
