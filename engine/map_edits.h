#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/code_page.h"
#include "engine/file_layer.h"
#include "engine/map_table.h"

namespace quelvo {

enum class EditStatus {
  Written,           // the archive holds the change
  Refused,           // nothing was written; text says why
  ArchiveNotOpened,  // the archive could not be opened at all; text is texts::ArchiveMissing
};

struct EditResult {
  EditStatus status = EditStatus::Refused;
  std::u16string text;      // for tipsBox
  FileProblem openProblem{};  // with ArchiveNotOpened: why
  EditNotes notes{};          // with Written: what else a person should know
};

inline EditResult EditRefused(std::u16string_view why) {
  return {.status = EditStatus::Refused, .text = std::u16string(why)};
}

// The music number as the window's digits box gives it: leading blanks, an
// optional sign, the digits up to the first other character; no digits is 0,
// and a number beyond 32 bits stops at the nearest limit.
std::int32_t ReadMusicNumber(std::u16string_view musicText);

// The music numbers the window's three-digit box can give. Whatever else
// types a number (quelvo-cli, a listing) is held to the same range, so that
// no tool writes a number the window could not.
inline constexpr std::int32_t MaxMusicNumber = 999;
constexpr bool MusicNumberAllowed(std::int64_t number) { return number >= 0 && number <= MaxMusicNumber; }

// Why a name cannot be stored, or nullopt when it can. First, its code-page
// form (name, the encoding of text) must store every character typed as
// itself, and text may hold no control character (a zero byte would cut it
// short, a tab or a line break would break every listing of the table); then
// that form must have 4 to 29 bytes (fewer ends the table on the next load,
// more overflows its slot).
std::optional<std::u16string_view> NameRefusal(std::u16string_view text, const EncodedText& name);

// What the window's three inputs become in a new record.
struct NewMapFields {
  std::string nameBytes;  // code page, no terminating zero
  std::int32_t musicId = 0;
  bool shown = true;
};

// Fills slot count of records, nameTable, markerTable, extraTable, images and
// imageLengths with the new map, whole as a reload would find it; count
// itself is not changed. Raises std::length_error, writing nothing, for a
// name longer than its slot or a table with no slot left.
void BuildNewMapRecord(MapTable& table, const NewMapFields& fields);

enum class AppendWrite { Written, ArchiveNotOpened, TableFull, TableNotWhole, ArchiveTooShort };

struct AppendOutcome {
  AppendWrite status = AppendWrite::Written;
  FileProblem openProblem{};  // with ArchiveNotOpened
  EditNotes notes{};          // with Written
};

// Reloads the table from the archive (locked for the edit) into a copy of
// table, builds the new record in the slot after the last map found, writes
// the table back with the record after it and raises the count word by one;
// only then does table become that copy, count raised. An append that is
// refused or fails leaves table as it was, whatever the archive holds now.
// Raises FileError when the archive cannot be written; the archive is
// unchanged then.
AppendOutcome WriteNewMapRecord(MapTable& table, const std::filesystem::path& archivePath,
                                const NewMapFields& fields);

// The 添加地图 command's engine side.
EditResult AppendMap(MapTable& table, const std::filesystem::path& archivePath,
                     std::u16string_view nameText, std::u16string_view musicText, bool shown);

// The 数据修改 command's engine side. The change is written only when the
// archive's map table is still the one table was loaded from (checked under
// the edit's lock); otherwise it is refused and nothing changes. Raises
// FileError when the archive cannot be opened or written; the archive and
// table are unchanged then, so that the same change can be made again. table
// holds the change only once the archive does.
EditResult ModifyMap(MapTable& table, const std::filesystem::path& archivePath, int selectedIndex,
                     std::u16string_view nameText, std::u16string_view musicText, bool shown);

// The same with the visibility word given as a number, so that a caller can
// keep a value other than shown (11) or hidden (10) as it is.
EditResult ModifyMapVisibility(MapTable& table, const std::filesystem::path& archivePath,
                               int selectedIndex, std::u16string_view nameText,
                               std::u16string_view musicText, std::int32_t visibility);

// The same within an edit that the caller began, typically after loading
// table from edit.file() under the edit's lock.
EditResult ModifyMapVisibility(MapTable& table, FileEdit& edit, int selectedIndex,
                               std::u16string_view nameText, std::u16string_view musicText,
                               std::int32_t visibility);

enum class RestoreOutcome { Restored, NothingToRestore, ArchiveNotOpened };

struct RestoreResult {
  RestoreOutcome status = RestoreOutcome::Restored;
  FileProblem openProblem{};  // with ArchiveNotOpened
  EditNotes notes{};          // with Restored
};

// Puts a copy of a backup of the archive in its place, committed as an edit
// is: the archive it replaces becomes Korvel.res.bak, so that a second
// restore of the previous backup undoes the first; Korvel.res.orig stays as
// it is. Raises FileError when it cannot be done, nothing changed.
RestoreResult RestoreArchive(const std::filesystem::path& archivePath, Backup which);

enum class CopyOutcome {
  Written,
  ArchiveNotOpened,  // shown as texts::CopyArchiveMissing
  CopyNotCreated,    // shown as texts::CopyNotCreated
};

struct CopyResult {
  CopyOutcome status = CopyOutcome::Written;
  FileProblem problem{};  // why, when not written

  bool operator==(CopyOutcome outcome) const { return status == outcome; }
};

// The 删除地图 command's engine side: the archive's first 59934 bytes, then
// every loaded map's image but the one at selectedIndex, into copyPath. When
// a map is left out, the copy's count word is one lower than the archive's,
// so that the copy counts the records it holds. A copyPath that names the
// archive itself is refused. Raises FileError when
// reading or writing fails after the files were opened.
CopyResult WriteCopyWithoutMap(const MapTable& table, const std::filesystem::path& archivePath,
                               const std::filesystem::path& copyPath, int selectedIndex);

}  // namespace quelvo
