#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/file_error.h"

namespace quelvo {

// The file layer. Everything the engine does to a file is one of the few
// operations below, every failure raises FileError or returns a FileProblem,
// and every edit (a change of the map table, and an undo) is committed by
// one protocol (edit_protocol.cpp) over small primitives that each system
// supplies (edit_folder.h). These rules, cited where they are enforced, make
// a command all or nothing for the archive and its two backups together:
//
//  1. The archive is never written in place. Its new bytes go to a temporary
//     file in the archive's own folder, which is flushed to the disk and then
//     moved over the archive in one step. A reader (the game, another copy of
//     this tool) sees the old file or the new one, never a mixture.
//  2. The archive, ".bak" and ".orig" move on together or not at all. A
//     reported failure leaves each exactly as it was (its bytes, and which
//     file holds them); a reported success means that the archive is new,
//     ".bak" holds the archive as it was just before, and ".orig" is as it
//     was (or, on the first edit, the archive as it was). What fails once
//     the archive was replaced (the folder's sync, the flush of a move) is a
//     success with a note, never a failure: the change is in place.
//  3. The path is resolved once, when the edit begins; the file found there
//     is the file locked, read and replaced, whatever happens to the path
//     while the edit runs. A link stays a link; its target is replaced.
//  4. Only a regular file is an archive. Opening never waits: a pipe or a
//     device is refused, never read from or replaced; so is a ".bak" that is
//     no regular file we may replace.
//  5. An archive without write permission is refused, even for an
//     administrator: its owner made it read-only on purpose.
//  6. One edit at a time: an edit holds the archive's edit lock from before
//     the archive is read until its last move is made. The lock is a file of
//     its own beside the archive (".<file>.quelvo.lock"), which no commit
//     replaces, and which goes when the lock is let go (or with the process
//     that held it, on Windows). A second editor waits a moment for it, then
//     is refused. Just before the swap, the archive is checked to be the file
//     that was read, as it was read (identity, size, time of last write).
//  7. Every new file (the archive's next version, a backup copied where the
//     folder takes no second names) keeps the archive's owner, permissions
//     and attributes, or the edit is refused and says which could not be kept.
//  8. Temporary files are named ".<file>.quelvo-<process>-<n>", and the old
//     archive waiting to become ".bak" ".<file>.quelvo-<process>-<n>.previous";
//     never the archive's name, so they are never taken for it. A name that
//     is taken is passed by for the next one.
//  9. The archive and its backups are three files: none shares its file
//     with another, so writing one in place, by any program, never changes
//     the others. ".orig" is a flushed copy, made read-only (no write bits;
//     the read-only attribute on Windows) and never written again; a backup
//     is put in the archive's place by copying its bytes into a new file.
// 10. A killed command never costs a generation: the next edit, under the
//     lock and before anything else, removes what the killed one left half
//     made and completes what it left half done. Nothing under a temporary
//     name that is not a regular file, or that a live writer holds, is ours:
//     it is left alone and never opened in a way that waits. A failed edit
//     removes what it made; what another program's hold keeps there (Windows)
//     is hidden where it is a file of its own, and left for the next edit.

// What identifies a file on its volume, whatever names it has.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A regular file opened for reading, closed when the object goes.
class ReadableFile {
 public:
  // nullopt when the file cannot be opened or is not a regular file; why
  // receives the reason then.
  static std::optional<ReadableFile> Open(const std::filesystem::path& path, FileProblem& why);

  ReadableFile(ReadableFile&& other) noexcept;
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ~ReadableFile();

  // Reads up to buffer.size() bytes from offset; fewer only at the end of the
  // file. Raises FileError on an I/O error.
  std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const;
  // The size when the file was opened.
  std::uint64_t size() const { return size_; }
  FileIdentity identity() const { return identity_; }
  // The time of the last write when the file was opened, in the system's
  // own units: only ever compared with another such time of the same file.
  std::int64_t written() const { return written_; }
  const std::filesystem::path& path() const { return path_; }
  // The system's handle (a descriptor, a HANDLE), for the file layer itself.
  std::intptr_t handle() const { return handle_; }

 private:
  friend class EditFolder;  // each system's primitives
  ReadableFile(std::filesystem::path path, std::intptr_t handle, std::uint64_t size,
               FileIdentity identity, std::int64_t written)
      : path_(std::move(path)), handle_(handle), size_(size), identity_(identity), written_(written) {}
  void Close();

  std::filesystem::path path_;
  std::intptr_t handle_ = -1;
  std::uint64_t size_ = 0;
  FileIdentity identity_;
  std::int64_t written_ = 0;
};

// Bytes that replace the file's bytes from an offset; a patch may reach past
// the old end, and the gap before it (if any) is filled with zero bytes.
struct FilePatch {
  std::uint64_t offset = 0;
  std::span<const std::byte> bytes;
};

// What a person should know about an edit that succeeded.
struct EditNotes {
  // The new file could not be given the archive's group (we are not in it);
  // it has our own group instead.
  bool groupNotKept = false;
  // The archive had other names (hard links), which still show the old bytes.
  bool otherNamesKeepOldBytes = false;
  // The archive was replaced, but the replacement could not be flushed to
  // the disk (the folder's sync failed): it may not survive a power failure.
  bool mayNotSurvivePowerFailure = false;
  // Set when ".bak" could not be replaced once the archive was, nor the
  // archive put back: the archive as it was is kept at keptAs until the
  // next edit moves it to backup.
  // When the edit was the first and ".orig" could not be made either,
  // original names it: the next edit makes it from keptAs too.
  struct PreviousArchiveKept {
    std::filesystem::path keptAs;
    std::filesystem::path backup;
    std::optional<std::filesystem::path> original = std::nullopt;
    bool operator==(const PreviousArchiveKept&) const = default;
  };
  std::optional<PreviousArchiveKept> previousArchiveKept;

  bool operator==(const EditNotes&) const = default;
};

// Hands write the file's old bytes from the start, with the patches laid
// over them, a chunk at a time: the bytes of the file's new version. It ends
// at newLength when one is given (no patch may reach past it), else it is at
// least as long as the old one; a gap before a patch past the end is zeros.
void CopyWithPatches(const ReadableFile& from, std::span<const FilePatch> patches,
                     const std::function<void(std::span<const std::byte>)>& write,
                     std::optional<std::uint64_t> newLength = std::nullopt);

// The two backups every edit keeps beside the file it replaces, under the
// file's own name: ".orig", the file as the first edit found it, a read-only
// copy never touched again; ".bak", the file as it was just before the latest
// edit. The old file itself becomes ".bak" where the file system takes a
// second name for it (and it is no other backup's file), so that it costs no
// copy; elsewhere it is copied.
enum class Backup { Previous, Original };
std::filesystem::path BackupPath(const std::filesystem::path& file, Backup which);
// The backup that an edit of the file at path keeps: beside the file the
// path leads to, through a link as an edit resolves it, so that a link to
// the archive names the real file's backups and never a name beside the
// link. The path's own backup when it is no link or cannot be resolved.
std::filesystem::path BackupOfFile(const std::filesystem::path& path, Backup which);

// One all-or-nothing edit of an existing file (rules 1 to 10 above).
class FileEdit {
 public:
  // nullopt when the file cannot be opened at all (missing, unreadable, not a
  // regular file); openProblem says why then. Raises FileError when it is
  // read-only, being edited by another program (after a moment's wait), or
  // cannot be locked, or when what a killed edit left cannot be cleared up
  // (rule 10).
  static std::optional<FileEdit> Begin(const std::filesystem::path& path, FileProblem& openProblem);

  FileEdit(FileEdit&& other) noexcept;
  FileEdit& operator=(FileEdit&& other) noexcept;
  ~FileEdit();

  // The file as it stands while the edit holds the lock.
  const ReadableFile& file() const;
  std::uint64_t size() const { return file().size(); }

  // Replaces the file by its old bytes with the patches laid over them. The
  // new file ends at newLength when one is given, else it keeps at least its
  // old length. The old file becomes the ".bak" backup, and a copy of it the
  // ".orig" one when there is none yet; a backup that cannot be kept refuses
  // the edit, and so does a file that another program changed since the edit
  // began. Raises FileError, the file and the backups unchanged (rule 2).
  EditNotes Commit(std::span<const FilePatch> patches, std::optional<std::uint64_t> newLength = std::nullopt);

  // An edit whose new bytes are a backup's: the file gets a copy of them
  // (rule 9), with its own owner, permissions and attributes, and the file
  // it replaces becomes the ".bak" backup (so that restoring ".bak" twice
  // undoes the first); ".orig" stays as it is. nullopt, nothing changed,
  // when there is no such backup. Raises FileError, nothing changed.
  std::optional<EditNotes> Restore(Backup which);

  struct State;

 private:
  explicit FileEdit(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// A name left beside a file by an edit that was killed (or that failed where
// another program's hold kept it from clearing up), and what the next edit
// of the file does with it (rule 10).
struct LeftoverName {
  enum class Kind {
    UnfinishedFile,   // a new file an edit was writing: never anything yet
    PreviousArchive,  // the file as it was before an edit, on its way to ".bak"
    EditLock,         // the edit lock of a killed editor
  };
  enum class NextEdit {
    Removes,      // nothing is lost: the file or ".bak" holds it, or it never was anything
    Completes,    // it becomes ".bak" (and ".orig" when there is none), as the edit would have made it
    LeavesAlone,  // see why
  };
  enum class Why {
    None,
    Held,           // a live editor or another program holds it: an edit may be running
    NotOurs,        // no regular file: something else made it
    OneOfSeveral,   // several such files, and which is the newer cannot be told
    CannotOpen,     // it cannot be opened (another user's, say)
  };
  std::filesystem::path name;  // in the file's folder
  Kind kind = Kind::UnfinishedFile;
  NextEdit next = NextEdit::Removes;
  Why why = Why::None;
  bool operator==(const LeftoverName&) const = default;
};

// What the next edit of the file at path would find beside it and do with
// it; looks only, never changes anything. Raises FileError when the folder
// cannot be listed or a leftover cannot be examined.
std::vector<LeftoverName> FindLeftovers(const std::filesystem::path& path);

// Writes a whole new file (created, or replacing an existing one), all or
// nothing. Returns the problem, having written nothing, when the file cannot
// be made there (folder not writable, existing file read-only or not a
// regular file, or the file is one of notOver: first the file a copy is
// taken from, then its backups); raises FileError when writing fails
// afterwards, the old file unchanged.
std::optional<FileProblem> WriteWholeFile(const std::filesystem::path& path,
                                          std::span<const std::span<const std::byte>> pieces,
                                          std::span<const FileIdentity> notOver = {});

}  // namespace quelvo
