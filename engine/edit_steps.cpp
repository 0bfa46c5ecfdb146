// The steps every edit and every clearing up share (edit_steps.h).
#include "engine/edit_steps.h"

#include <algorithm>
#include <atomic>

namespace quelvo {
namespace {

namespace fs = std::filesystem;

// When this many names in a row are taken, CreateNewFile hands back the last NameTaken result
// instead of trying forever.
constexpr int NameAttempts = 100;
constexpr std::size_t CompareChunkSize = 1 << 20;
const std::string PendingSuffix = ".previous";

}  // namespace

// For a target "maps.dat" this gives ".maps.dat.quelvo-". Listing a folder by this prefix finds
// the leftovers of that target; the lock's name has "." where this has the last "-", so it does
// not match.
std::string TemporaryPrefix(const fs::path& target) {
  std::string prefix = ".";
  prefix += PathText(target);
  return prefix += ".quelvo-";
}

// The third name drawn in process 412 for "maps.dat" is ".maps.dat.quelvo-412-3", with ".previous"
// after it when pending. The counter is atomic and shared by all targets, so threads never draw
// the same number; a file left by an earlier process may still hold the name, which is why callers
// try again.
fs::path TemporaryName(const fs::path& target, bool pending) {
  static std::atomic<unsigned> counter{0};
  std::string name = TemporaryPrefix(target) + std::to_string(EditFolder::ProcessNumber()) + "-" +
                     std::to_string(++counter);
  if (pending) name += PendingSuffix;
  fs::path made = PathFromUtf8(name);
  QUELVO_RULE(8, made != target && made != BackupPath(target, Backup::Previous) &&
                     made != BackupPath(target, Backup::Original));
  return made;
}

bool IsPending(const fs::path& name) { return PathText(name).ends_with(PendingSuffix); }

// Outside the temporary names: no clearing up ever takes it for a leftover
// file of a writer.
fs::path LockName(const fs::path& target) { return PathFromUtf8("." + PathText(target) + ".quelvo.lock"); }

// Never returns: callers go on to use a result, as LookAt does, without a further check.
void Fail(const fs::path& reportedAs, FileAction action, const FileProblem& problem, const fs::path& detail) {
  throw FileError(reportedAs, action, problem, detail);
}

void RemoveOrHide(EditFolder& folder, const fs::path& name) {
  if (!folder.Remove(name)) return;
  folder.Hide(name);
}

// Only a taken name is worth another attempt; any other failure goes back at once, so callers
// compare the status with Made.
Making CreateNewFile(EditFolder& folder, const fs::path& target, NewFileAccess access, NewFile& file) {
  Making made;
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    made = folder.Create(TemporaryName(target, false), access, file);
    if (made.status != Making::Status::NameTaken) break;
  }
  return made;
}

// A failed write throws out of the callback and so ends the copying. Finish comes after the last
// piece, so the draft is complete before a caller moves it into place.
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

NewFile CopyToDraft(EditFolder& folder, const fs::path& target, const fs::path& source,
                    std::optional<FileIdentity> mustBe, CopyFor use, const fs::path& reportedAs,
                    const fs::path& backup) {
  const auto failed = [&](const FileProblem& problem) { Fail(reportedAs, FileAction::MakeBackup, problem, backup); };
  FileProblem why;
  auto from = folder.OpenToRead(source, why);
  if (!from) failed(why);
  // The identity is taken from the opened file, not from another look at the name, so the file
  // checked is the file copied.
  if (mustBe && from->identity() != *mustBe) failed({FileCause::KeepsChanging});
  NewFile file;
  const Making made = CreateNewFile(folder, target, NewFileAccess::Private, file);
  if (made.status != Making::Status::Made) failed(made.problem);
  Draft copy(folder, std::move(file));
  EditNotes ignored;
  if (auto failure = folder.KeepMetadata(*from, copy.file, ignored)) failed(failure->problem);
  // Rule 9: read-only before it has a name anyone else would write to.
  if (use == CopyFor::Original)
    if (auto problem = folder.MakeReadOnly(copy.file)) failed(*problem);
  try {
    WriteVersion(folder, copy.file, *from, {}, std::nullopt, reportedAs);
  } catch (const FileError& failure) {
    // Reported again as a failure to make the backup, naming the backup, since WriteVersion would
    // call it a failure of the new version.
    failed(failure.problem());
  }
  folder.LetGoOf(*from);
  // From here the caller owns the file on disk: it must put the returned name in a Draft of its
  // own, or the copy stays behind.
  copy.keep = true;
  return NewFile(copy.file.name(), -1);
}

// True only when this call placed the file, which tells RollBack whether ".orig" is its own to
// remove. An existing ".orig" is never replaced.
bool PlaceOriginal(EditFolder& folder, const fs::path& target, Draft& copy, const fs::path& reportedAs) {
  const fs::path original = BackupPath(target, Backup::Original);
  FileProblem why;
  const Moved moved = folder.Move(copy.file.name(), original, why, EditFolder::Replacing::No);
  if (Made(moved)) {
    copy.keep = true;
    return true;
  }
  if (moved == Moved::MaybeNot) copy.keep = true;  // the next edit settles it (rule 10)
  if (LookAt(folder, original, false, reportedAs, FileAction::MakeBackup).kind != NameLook::Kind::Missing &&
      moved == Moved::No)
    return false;  // another program made one meanwhile: it stays as it is
  Fail(reportedAs, FileAction::MakeBackup, why, folder.path() / original);
}

// A missing name is a normal answer, given as Kind::Missing; only a look that itself fails throws.
NameLook LookAt(EditFolder& folder, const fs::path& name, bool identify, const fs::path& reportedAs,
                FileAction action) {
  FileProblem why;
  auto look = folder.Look(name, identify, why);
  if (!look) Fail(reportedAs, action, why, folder.path() / name);
  return *look;
}

// Called before the swap, so a ".bak" that cannot be replaced stops the edit while the archive is
// untouched.
NameLook CheckReplaceable(EditFolder& folder, const fs::path& previous, const fs::path& reportedAs) {
  const NameLook look = LookAt(folder, previous, true, reportedAs, FileAction::MakeBackup);
  if (look.kind == NameLook::Kind::Missing) return look;
  if (look.kind == NameLook::Kind::Other)
    Fail(reportedAs, FileAction::MakeBackup, {FileCause::NotRegularFile}, folder.path() / previous);
  if (auto problem = folder.WriteAccessProblem(previous, look))
    Fail(reportedAs, FileAction::MakeBackup, *problem, folder.path() / previous);
  return look;
}

bool SameBytes(EditFolder& folder, const ReadableFile& file, const fs::path& name, const fs::path& reportedAs) {
  FileProblem why;
  const NameLook look = LookAt(folder, name, false, reportedAs, FileAction::RecoverLeftover);
  if (look.kind != NameLook::Kind::RegularFile) return false;
  auto other = folder.OpenToRead(name, why);
  if (!other) Fail(reportedAs, FileAction::CompareWithLeftover, why, folder.path() / name);
  bool same = other->size() == file.size();
  std::vector<std::byte> mine(CompareChunkSize), theirs(CompareChunkSize);
  // A file of 2.5 MiB is read at 0, 1 and 2 MiB; the last read gets 524288 bytes, and only those
  // are compared, because the rest of the buffer still holds the chunk before. Two empty files
  // skip the loop and count as the same.
  for (std::uint64_t at = 0; same && at < file.size(); at += CompareChunkSize) {
    const std::size_t got = file.ReadAt(at, mine);
    same = other->ReadAt(at, theirs) == got && std::equal(mine.begin(), mine.begin() + got, theirs.begin());
  }
  folder.LetGoOf(*other);
  return same;
}

void RemoveHalfMadeFiles(EditFolder& folder, const std::vector<fs::path>& names) {
  for (const fs::path& name : names) {
    // A pending name may be the only one left for the archive as it was before an edit, so it is
    // not removed here.
    if (IsPending(name)) continue;
    std::optional<ReadableFile> file;
    FileProblem ignored;
    if (folder.OpenLeftover(name, file, ignored) != Leftover::Opened) continue;
    // Closed before the removal, since Windows can refuse to delete a file that is still open.
    folder.LetGoOf(*file);
    file.reset();
    folder.Remove(name);  // what cannot be removed now, the next edit removes
  }
}

}  // namespace quelvo
