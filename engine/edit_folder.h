#pragma once

// The primitives each system supplies to the file layer: the few things an
// edit does in the folder that holds the archive. The protocol that makes
// an edit all or nothing (edit_protocol.cpp) is written once over them;
// engine/posix/edit_folder_posix.cpp and engine/win32/edit_folder_win32.cpp
// implement them. None of them decides anything: each does one thing and
// says how it went, and the protocol chooses what follows and what a
// failure is called.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/file_error.h"
#include "engine/file_layer.h"

namespace quelvo {

// What a name in the folder holds, looked at without following a link.
struct NameLook {
  enum class Kind { Missing, RegularFile, Other };
  Kind kind = Kind::Missing;
  bool readOnly = false;         // no write permission (the read-only attribute)
  std::uint32_t permissions = 0; // the system's permission bits or attributes
  bool link = false;             // a symbolic link (Kind::Other), not followed
  FileIdentity identity;         // asked for, or free on this system
  std::uint64_t links = 0;       // names of the file; with identity
  std::uint64_t size = 0;        // with identity
  std::int64_t written = 0;      // the time of the last write, as ReadableFile::written(); with identity
};

// A file being written under a temporary name, not yet anything else.
class NewFile {
 public:
  NewFile() = default;
  NewFile(std::filesystem::path name, std::intptr_t handle) : name_(std::move(name)), handle_(handle) {}
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  ~NewFile();  // closes, never removes: the protocol decides that
  const std::filesystem::path& name() const { return name_; }
  std::intptr_t handle() const { return handle_; }
  void Close();

 private:
  std::filesystem::path name_;
  std::intptr_t handle_ = -1;
};

// Who may use a new file until it is given its metadata: only we, or whoever
// a new file of the folder is usually for.
enum class NewFileAccess { Private, Usual };

// How making a name went.
struct Making {
  enum class Status { Made, NameTaken, NotPossible, Failed };
  Status status = Status::Made;
  FileProblem problem{};  // the system's error, unless Made
};

// How a move went. A system may report a move failed that it made (a move
// written through to the disk whose flush failed); it says so, or that it
// cannot tell.
enum class Moved { Yes, YesNotFlushed, No, MaybeNot };

// A failure together with what was being done.
struct Failure {
  FileAction action;
  FileProblem problem;
};

// A leftover under a temporary name, as found.
enum class Leftover { Opened, Missing, NotOurs, Busy, Failed };

// The edit lock of one file (rule 6), held while the object lives; the folder
// that took it lets it go (EditFolder::Unlock), removing its file. Dropped
// without that, it is let go as a killed process's is.
class EditLock {
 public:
  EditLock() = default;
  EditLock(EditLock&& other) noexcept;
  EditLock& operator=(EditLock&& other) noexcept;
  ~EditLock();
  bool held() const { return handle_ != -1; }

 private:
  friend class EditFolder;
  void Close();
  std::filesystem::path name_;
  std::intptr_t handle_ = -1;
};

// How trying the edit lock went: taken; held by another editor; gone (its
// file was removed by the editor that let it go, so it is tried again); or
// failed (why says how).
enum class Locking { Taken, Held, Gone, Failed };

// The folder an edit works in, resolved once (rule 3); names given to it are
// plain file names in it.
class EditFolder {
 public:
  // The folder at path, opened for the names of one edit.
  static std::optional<EditFolder> Open(const std::filesystem::path& path, FileProblem& why);
  // The folder of the existing file at path, resolved through links (rule
  // 3); name receives the file's name in it. A file that another program
  // holds so that it cannot even be looked at fails with FileCause::InUse.
  static std::optional<EditFolder> OpenOf(const std::filesystem::path& path, std::filesystem::path& name,
                                          FileProblem& why);
  // The folder of a whole file to be written at path, which need not exist,
  // resolved through links; name receives the file's name in it.
  static std::optional<EditFolder> OpenFor(const std::filesystem::path& path, std::filesystem::path& name,
                                           FileProblem& why);
  EditFolder(EditFolder&& other) noexcept;
  EditFolder& operator=(EditFolder&& other) noexcept;
  ~EditFolder();

  // Where the folder is, for messages.
  const std::filesystem::path& path() const { return path_; }
  // This process's number, for names no other process uses.
  static std::uint64_t ProcessNumber();

  // The names that begin with prefix.
  std::optional<std::vector<std::filesystem::path>> List(const std::string& prefix, FileProblem& why) const;
  // What stands at name; identity and links filled when identify is set
  // (some systems must open the file for them). nullopt when it cannot tell.
  std::optional<NameLook> Look(const std::filesystem::path& name, bool identify, FileProblem& why) const;
  // Why we may not write or replace the regular file at name, if so (rule 5).
  std::optional<FileProblem> WriteAccessProblem(const std::filesystem::path& name, const NameLook& look) const;

  // A new file at name, made only if nothing has that name.
  Making Create(const std::filesystem::path& name, NewFileAccess access, NewFile& file);
  std::optional<FileProblem> Write(NewFile& file, std::span<const std::byte> bytes);
  // Flushes the file to the disk and closes it.
  std::optional<FileProblem> Finish(NewFile& file);
  // Gives a new file the owner, attributes and permissions of from (rule 7).
  std::optional<Failure> KeepMetadata(const ReadableFile& from, NewFile& to, EditNotes& notes);
  // Gives a new file the permissions of the file it will replace.
  std::optional<FileProblem> KeepPermissions(NewFile& file, const NameLook& of);
  // Takes every write permission from a new file (sets its read-only
  // attribute); it can still be written through its handle, and removed.
  std::optional<FileProblem> MakeReadOnly(NewFile& file);

  // Tries the edit lock whose file is called name, once, never waiting.
  Locking TryLock(const std::filesystem::path& name, EditLock& lock, FileProblem& why);
  // Lets go of the lock and removes its file.
  void Unlock(EditLock& lock);
  // Why another program's hold on the file at name would keep it from being
  // replaced, if one does (only where the system enforces such holds).
  std::optional<FileProblem> HeldOpen(const std::filesystem::path& name) const;

  // A second name for the file at existing, made only if nothing has that
  // name; NotPossible where the folder takes no second names.
  Making SecondName(const std::filesystem::path& existing, const std::filesystem::path& name);
  // Moves from over to in one step: replacing what has that name, or, with
  // Replacing::No, only where nothing has it (Moved::No, why the system's
  // "exists" error, otherwise).
  enum class Replacing { Yes, No };
  Moved Move(const std::filesystem::path& from, const std::filesystem::path& to, FileProblem& why,
             Replacing replacing = Replacing::Yes);
  // Removes a name of ours (a read-only one too).
  std::optional<FileProblem> Remove(const std::filesystem::path& name);
  // Hides a leftover that could not be removed, where names are not hidden
  // by a leading dot (Windows); only for a file of its own, as the
  // attribute belongs to every name of a file.
  void Hide(const std::filesystem::path& name);
  // Makes the moves made so far survive a power failure.
  std::optional<FileProblem> Sync();

  // A regular file at name opened for reading, without waiting (rule 4);
  // reportedAs: the path its errors name, when not its own.
  std::optional<ReadableFile> OpenToRead(const std::filesystem::path& name, FileProblem& why,
                                         const std::filesystem::path& reportedAs = {}) const;
  // A leftover under a temporary name opened for reading, when it is a
  // regular file that no live writer holds. Never waits (rule 10).
  Leftover OpenLeftover(const std::filesystem::path& name, std::optional<ReadableFile>& file,
                        FileProblem& why) const;
  // Lets go of a file we hold open, where a file open in this process
  // cannot be replaced, removed or given another name's place.
  void LetGoOf(ReadableFile& file) const;

 private:
  EditFolder(std::filesystem::path path, std::intptr_t handle) : path_(std::move(path)), handle_(handle) {}
  std::filesystem::path path_;
  std::intptr_t handle_ = -1;  // where the system names files relative to an open folder
};

// What an edit holds while it runs: the folder the archive lies in, its
// name there, and the archive opened for reading.
struct EditTarget {
  EditFolder folder;
  std::filesystem::path name;
  ReadableFile file;
  std::uint64_t links = 1;  // the archive's names when the edit began
};

}  // namespace quelvo
