#pragma once

// The steps the edit protocol (edit_protocol.cpp) and the clearing up of
// what killed edits left (leftover_recovery.cpp) share, written once over
// the primitives each system supplies (edit_folder.h). The numbered rules
// are those of file_layer.h.
#include <cassert>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/edit_folder.h"

namespace quelvo {

// A rule of file_layer.h checked where it is enforced: a debug build stops
// at the first place that breaks it.
#define QUELVO_RULE(number, condition) assert((condition) && "rule " #number " of engine/file_layer.h")

// Rule 8: the names an edit gives its files beside the archive called target.
std::string TemporaryPrefix(const std::filesystem::path& target);
// A name that no other process and no earlier call of ours has used; pending
// names hold the archive as it was, waiting to become ".bak".
std::filesystem::path TemporaryName(const std::filesystem::path& target, bool pending);
bool IsPending(const std::filesystem::path& name);
// Rule 6: the file of the edit lock beside target.
std::filesystem::path LockName(const std::filesystem::path& target);

[[noreturn]] void Fail(const std::filesystem::path& reportedAs, FileAction action, const FileProblem& problem,
                       const std::filesystem::path& detail = {});

inline bool Made(Moved moved) { return moved == Moved::Yes || moved == Moved::YesNotFlushed; }

// Removes a name of ours; where the system will not (another program holds
// it), hides it when it is a file of its own, for the next edit to remove.
void RemoveOrHide(EditFolder& folder, const std::filesystem::path& name);

// A new file under a temporary name, removed unless it is kept.
struct Draft {
  EditFolder& folder;
  NewFile file;
  bool keep = false;
  Draft(EditFolder& folder, NewFile file) : folder(folder), file(std::move(file)) {}
  Draft(const Draft&) = delete;
  ~Draft() {
    file.Close();
    if (!keep) RemoveOrHide(folder, file.name());
  }
};

// A name removed unless it is kept.
class Transient {
 public:
  Transient(EditFolder& folder, std::filesystem::path name) : folder_(folder), name_(std::move(name)) {}
  Transient(const Transient&) = delete;
  ~Transient() {
    if (!kept_) RemoveOrHide(folder_, name_);
  }
  const std::filesystem::path& name() const { return name_; }
  void Keep() { kept_ = true; }

 private:
  EditFolder& folder_;
  std::filesystem::path name_;
  bool kept_ = false;
};

// Rule 8: a fresh new file beside target, passing by names that are taken.
Making CreateNewFile(EditFolder& folder, const std::filesystem::path& target, NewFileAccess access, NewFile& file);

// Writes the bytes of from, with the patches laid over them, into the new
// file, and flushes it to the disk.
void WriteVersion(EditFolder& folder, NewFile& file, const ReadableFile& from, std::span<const FilePatch> patches,
                  std::optional<std::uint64_t> newLength, const std::filesystem::path& reportedAs);

// What a copy is for: the archive's pending name where the folder takes no
// second name, or ".orig" (read-only, rule 9).
enum class CopyFor { Pending, Original };

// A flushed copy of the file called source, with its owner, permissions and
// attributes (rule 7), under a temporary name beside the archive called
// target, for the edit to move where it belongs. mustBe: the file source
// must still be (rule 3). backup: the backup it is made for, which a failure
// names.
NewFile CopyToDraft(EditFolder& folder, const std::filesystem::path& target, const std::filesystem::path& source,
                    std::optional<FileIdentity> mustBe, CopyFor use, const std::filesystem::path& reportedAs,
                    const std::filesystem::path& backup);

// Puts the copy made for ".orig" under that name, unless something has that
// name by now (rule 9: ".orig" is never written over); whether it did.
bool PlaceOriginal(EditFolder& folder, const std::filesystem::path& target, Draft& copy,
                   const std::filesystem::path& reportedAs);

// Whether anything stands at name; a failure to tell is no "no": a backup
// that exists must never be taken for missing and replaced.
NameLook LookAt(EditFolder& folder, const std::filesystem::path& name, bool identify,
                const std::filesystem::path& reportedAs, FileAction action);

// Rule 4: ".bak" is absent or a regular file we may replace, or the edit is
// refused before anything changed. What stands there.
NameLook CheckReplaceable(EditFolder& folder, const std::filesystem::path& previous,
                          const std::filesystem::path& reportedAs);

// Whether the file holds the same bytes as the file under name.
bool SameBytes(EditFolder& folder, const ReadableFile& file, const std::filesystem::path& name,
               const std::filesystem::path& reportedAs);

// Half-made files of killed writers beside target: never anything yet, so
// they go, unless a writer still holds them or they are none of ours.
void RemoveHalfMadeFiles(EditFolder& folder, const std::vector<std::filesystem::path>& names);

// Clears up what killed edits left beside the archive called name (rule 10);
// FileEdit::Begin runs it under the lock, before the archive is read.
// Raises FileError, nothing changed, when a leftover that must be completed
// or removed cannot be.
void RecoverLeftovers(EditFolder& folder, const std::filesystem::path& name, const std::filesystem::path& reportedAs);

}  // namespace quelvo
