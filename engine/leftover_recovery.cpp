// What killed or failed edits left beside the archive (rule 10), what the
// next edit does with each, and doing it: planned once, so that `check`
// says exactly what FileEdit::Begin then does.
#include <algorithm>

#include "engine/edit_steps.h"

namespace quelvo {
namespace {

namespace fs = std::filesystem;
using Kind = LeftoverName::Kind;
using NextEdit = LeftoverName::NextEdit;
using Why = LeftoverName::Why;

// What to do with each name under the temporary prefix. listFailure: what a
// folder that cannot be listed is called.
std::vector<LeftoverName> PlanRecovery(EditFolder& folder, const fs::path& name, const fs::path& reportedAs,
                                       FileAction listFailure) {
  FileProblem why;
  const auto names = folder.List(TemporaryPrefix(name), why);
  if (!names) Fail(reportedAs, listFailure, why);

  std::vector<LeftoverName> plan;
  struct Pending {
    std::size_t at;  // in plan
    ReadableFile file;
  };
  std::vector<Pending> pending;
  for (const fs::path& leftover : *names) {
    const Kind kind = IsPending(leftover) ? Kind::PreviousArchive : Kind::UnfinishedFile;
    const auto leftAlone = [&](Why because) { plan.push_back({leftover, kind, NextEdit::LeavesAlone, because}); };
    std::optional<ReadableFile> file;
    switch (folder.OpenLeftover(leftover, file, why)) {
      case Leftover::Missing: continue;
      case Leftover::NotOurs: leftAlone(Why::NotOurs); continue;
      case Leftover::Busy: leftAlone(Why::Held); continue;
      case Leftover::Failed:
        // The archive as it was may be the only copy of a generation: what
        // cannot be looked at stops the edit, naming it.
        if (kind == Kind::PreviousArchive)
          Fail(reportedAs, FileAction::RecoverLeftover, why, folder.path() / leftover);
        leftAlone(Why::CannotOpen);
        continue;
      case Leftover::Opened: break;
    }
    plan.push_back({leftover, kind, NextEdit::Removes});
    if (kind == Kind::PreviousArchive) {
      pending.push_back({plan.size() - 1, std::move(*file)});
    } else {
      folder.LetGoOf(*file);
    }
  }
  if (pending.empty()) return plan;

  const fs::path previous = BackupPath(name, Backup::Previous);
  const NameLook archive = LookAt(folder, name, true, reportedAs, FileAction::RecoverLeftover);
  const NameLook backup = LookAt(folder, previous, true, reportedAs, FileAction::RecoverLeftover);
  const auto isFileOf = [](const NameLook& look, const FileIdentity& identity) {
    return look.kind == NameLook::Kind::RegularFile && look.identity == identity;
  };
  std::vector<std::size_t> unfinished;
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
      plan[leftover.at].next = NextEdit::Completes;
      unfinished.push_back(leftover.at);
    }
  }
  // Only one edit at a time can have been killed past its point of no
  // return. Several such files were made by hand: which is the newer cannot
  // be told, so none of them is put anywhere (and none removed).
  if (unfinished.size() > 1)
    for (std::size_t at : unfinished) plan[at] = {plan[at].name, Kind::PreviousArchive, NextEdit::LeavesAlone, Why::OneOfSeveral};
  return plan;
}

// Completes the edit that left the archive as it was under pending: it
// becomes ".bak" (and a copy of it ".orig" when there is none, as the edit
// would have made it). A pending name that is ".orig"'s file too (an older
// version made ".orig" a second name of it) goes to ".bak" as a copy, so
// that the two stay files of their own (rule 9).
void Complete(EditFolder& folder, const fs::path& name, const fs::path& pending, const fs::path& reportedAs) {
  const fs::path previous = BackupPath(name, Backup::Previous);
  const fs::path original = BackupPath(name, Backup::Original);
  CheckReplaceable(folder, previous, reportedAs);
  const NameLook originalLook = LookAt(folder, original, true, reportedAs, FileAction::RecoverLeftover);
  const NameLook pendingLook = LookAt(folder, pending, true, reportedAs, FileAction::RecoverLeftover);
  fs::path toBackup = pending;
  std::optional<Draft> pendingCopy;
  if (originalLook.kind == NameLook::Kind::RegularFile && originalLook.identity == pendingLook.identity) {
    pendingCopy.emplace(folder, CopyToDraft(folder, name, pending, pendingLook.identity, CopyFor::Pending, reportedAs,
                                            folder.path() / previous));
    toBackup = pendingCopy->file.name();
  }
  bool madeOriginal = false;
  if (originalLook.kind == NameLook::Kind::Missing) {
    Draft copy(folder, CopyToDraft(folder, name, pending, pendingLook.identity, CopyFor::Original, reportedAs,
                                   folder.path() / original));
    madeOriginal = PlaceOriginal(folder, name, copy, reportedAs);
  }
  FileProblem why;
  const Moved moved = folder.Move(toBackup, previous, why);
  if (!Made(moved)) {
    if (madeOriginal && moved == Moved::No) folder.Remove(original);
    Fail(reportedAs, FileAction::MakeBackup, why, folder.path() / previous);
  }
  if (pendingCopy) {
    pendingCopy->keep = true;
    folder.Remove(pending);
  }
  folder.Sync();
}

}  // namespace

void RecoverLeftovers(EditFolder& folder, const fs::path& name, const fs::path& reportedAs) {
  const std::vector<LeftoverName> plan = PlanRecovery(folder, name, reportedAs, FileAction::OpenForEditing);
  for (const LeftoverName& leftover : plan) {
    if (leftover.next != NextEdit::Removes) continue;
    const auto problem = folder.Remove(leftover.name);
    // A half-made file that cannot be removed now, the next edit removes;
    // the archive as it was is removed only where another file holds it.
    if (problem && leftover.kind == Kind::PreviousArchive)
      Fail(reportedAs, FileAction::RecoverLeftover, *problem, folder.path() / leftover.name);
  }
  for (const LeftoverName& leftover : plan)
    if (leftover.next == NextEdit::Completes) Complete(folder, name, leftover.name, reportedAs);
}

std::vector<LeftoverName> FindLeftovers(const fs::path& path) {
  fs::path name;
  FileProblem why;
  auto folder = EditFolder::OpenOf(path, name, why);
  if (!folder) Fail(path, FileAction::Examine, why);
  // The edit lock first: while an edit runs, what lies under the temporary
  // names is its own, and looking into its files (which takes their locks
  // for a moment) would only get in its way.
  const fs::path lock = LockName(name);
  std::optional<ReadableFile> held;
  const Leftover lockFound = folder->OpenLeftover(lock, held, why);
  if (held) folder->LetGoOf(*held);
  held.reset();
  if (lockFound != Leftover::Missing && lockFound != Leftover::Opened) {
    const auto names = folder->List(TemporaryPrefix(name), why);
    if (!names) Fail(path, FileAction::Examine, why);
    std::vector<LeftoverName> plan;
    for (const fs::path& leftover : *names)
      plan.push_back({leftover, IsPending(leftover) ? Kind::PreviousArchive : Kind::UnfinishedFile,
                      NextEdit::LeavesAlone, Why::Held});
    plan.push_back({lock, Kind::EditLock, NextEdit::LeavesAlone, Why::Held});
    return plan;
  }
  std::vector<LeftoverName> plan = PlanRecovery(*folder, name, path, FileAction::Examine);
  if (lockFound == Leftover::Opened) plan.push_back({lock, Kind::EditLock, NextEdit::Removes});
  return plan;
}

}  // namespace quelvo
