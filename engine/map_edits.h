#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/code_page.h"
#include "engine/edit_outcome.h"
#include "engine/file_layer.h"
#include "engine/map_refusal.h"
#include "engine/map_table.h"

namespace quelvo {

// The music number as the window's digits box gives it: leading blanks, an
// optional sign, the digits up to the first other character; no digits is 0,
// and a number beyond 32 bits stops at the nearest limit.
std::int32_t ReadMusicNumber(std::u16string_view musicText);

// The music numbers the window's three-digit box can give. Whatever else
// types a number (quelvo-cli, a listing) is held to the same range, so that
// no tool writes a number the window could not.
inline constexpr std::int32_t MaxMusicNumber = 999;
constexpr bool MusicNumberAllowed(std::int64_t number) { return number >= 0 && number <= MaxMusicNumber; }

// Why a name cannot be stored, or nullopt when it can. First, text may hold
// no control character, and its form in page (name, the encoding of text)
// must store every character typed as itself; then that form must have 4 to
// 29 bytes. A character refused is named: the first control character, or
// else the first character that page does not store as itself.
std::optional<MapRefusal> NameRefusal(std::u16string_view text, const EncodedText& name,
                                      const CodePage& page = ArchiveCodePage());

// What the window's three inputs become in a new record.
struct NewMapFields {
  std::string nameBytes;  // code page, no terminating zero
  std::int32_t musicId = 0;
  bool shown = true;
  // A map a patch adds is the map its author added, whole: its marker and
  // third text (code page, no terminating zero) and its value words, which
  // then hold the music number and visibility.
  std::optional<std::string> markerBytes = std::nullopt;
  std::optional<std::string> extraBytes = std::nullopt;
  std::optional<std::array<std::int32_t, ValueCount>> values = std::nullopt;
};

// Fills slot count of records, nameTable, markerTable, extraTable, images and
// imageLengths with the new map, whole as a reload would find it; count
// itself is not changed. Raises std::length_error, writing nothing, for a
// name longer than its slot or a table with no slot left.
void BuildNewMapRecord(MapTable& table, const NewMapFields& fields);

// The 添加地图 command's engine side. Reloads the table from the archive
// (locked for the edit) into a copy of table, builds the new record in the
// slot after the last map found, writes the table back with the record after
// it and raises the count word by one; only then does table become that copy,
// count raised. An append that is refused or fails leaves table as it was,
// whatever the archive holds now. Raises FileError when the archive cannot be
// opened (FileAction::Open) or written; the archive is unchanged then.
EditOutcome AppendMap(MapTable& table, const std::filesystem::path& archivePath, std::u16string_view nameText,
                      std::u16string_view musicText, bool shown);

// The 数据修改 command's engine side. The change is written only when the
// archive's map table is still the one table was loaded from (checked under
// the edit's lock); otherwise it is refused and nothing changes. Raises
// FileError when the archive cannot be opened or written; the archive and
// table are unchanged then, so that the same change can be made again. table
// holds the change only once the archive does.
EditOutcome ModifyMap(MapTable& table, const std::filesystem::path& archivePath, int selectedIndex,
                      std::u16string_view nameText, std::u16string_view musicText, bool shown);

// The same with the visibility word given as a number, so that a caller can
// keep a value other than shown (11) or hidden (10) as it is.
EditOutcome ModifyMapVisibility(MapTable& table, const std::filesystem::path& archivePath, int selectedIndex,
                                std::u16string_view nameText, std::u16string_view musicText,
                                std::int32_t visibility);

// The same within an edit that the caller began, typically after loading
// table from edit.file() under the edit's lock.
EditOutcome ModifyMapVisibility(MapTable& table, FileEdit& edit, int selectedIndex, std::u16string_view nameText,
                                std::u16string_view musicText, std::int32_t visibility);

// A backup put in the archive's place.
struct ArchiveRestored {
  EditNotes notes;
  bool operator==(const ArchiveRestored&) const = default;
};

// There is no such backup: nothing changed.
struct NoBackupToRestore {
  bool operator==(const NoBackupToRestore&) const = default;
};

using RestoreOutcome = std::variant<ArchiveRestored, NoBackupToRestore>;

// Puts a copy of a backup of the archive in its place, committed as an edit
// is: the archive it replaces becomes Korvel.res.bak, so that a second
// restore of the previous backup undoes the first; Korvel.res.orig stays as
// it is. Raises FileError when it cannot be done (FileAction::Open when the
// archive cannot be opened), nothing changed.
RestoreOutcome RestoreArchive(const std::filesystem::path& archivePath, Backup which);

// Whether the archive has such a backup to restore: false only when there is
// no file of that name. A backup that is there but cannot be read is there:
// restoring it says why it cannot be done.
bool BackupExists(const std::filesystem::path& archivePath, Backup which);

// A copy of the archive written without one map.
struct CopyWritten {
  int leftOut = 0;  // the line of the map left out (from 1); 0 when none was
  int maps = 0;     // the maps the copy holds
  bool operator==(const CopyWritten&) const = default;
};

// Written, or refused (TableNotWhole) with nothing read or written.
using CopyOutcome = std::variant<CopyWritten, MapRefusal>;

// The 删除地图 command's engine side: the archive's first 59934 bytes, then
// every loaded map's image but the one at selectedIndex, into copyPath. When
// a map is left out, the copy's count word is one lower than the archive's,
// so that the copy counts the records it holds. A table that the last load
// did not read to its end is refused: the copy would silently lack every map
// after it. Raises FileError when the archive cannot be opened
// (FileAction::Open), when the copy cannot be made at copyPath
// (FileAction::WriteCopy; a copy over the archive or one of its backups is
// never made), or when reading or writing fails after that.
CopyOutcome WriteCopyWithoutMap(const MapTable& table, const std::filesystem::path& archivePath,
                                const std::filesystem::path& copyPath, int selectedIndex);

}  // namespace quelvo
