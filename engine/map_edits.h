#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/code_page.h"
#include "engine/map_table.h"

namespace quelvo {

enum class EditStatus {
  Written,           // the archive holds the change
  Refused,           // nothing was written; text says why
  ArchiveNotOpened,  // the archive could not be opened at all; text is texts::ArchiveMissing
};

struct EditResult {
  EditStatus status = EditStatus::Refused;
  std::u16string text;  // for tipsBox
  int openError = 0;    // with ArchiveNotOpened: why (an errno)
};

// The music number as the window's digits box gives it: leading blanks, an
// optional sign, the digits up to the first other character; no digits is 0,
// and a number beyond 32 bits stops at the nearest limit.
std::int32_t ReadMusicNumber(std::u16string_view musicText);

// Why a name cannot be stored, or nullopt when it can: its code-page form must
// have 4 to 29 bytes (fewer ends the table on the next load, more overflows
// its slot) and hold every character typed, and no zero byte (which would cut
// it short).
std::optional<std::u16string_view> NameRefusal(const EncodedText& name);

// What the window's three inputs become in a new record.
struct NewMapFields {
  std::string nameBytes;  // code page, no terminating zero
  std::int32_t musicId = 0;
  bool shown = true;
};

// Fills slot count of records, nameTable, markerTable and extraTable with the
// new map; count itself is not changed.
void BuildNewMapRecord(MapTable& table, const NewMapFields& fields);

enum class AppendWrite { Written, ArchiveNotOpened, TableFull, TableNotWhole };

// Reloads the table from the archive (locked for the edit), builds the new
// record in the slot after the last map found, writes the table back with the
// record after it and raises the count word by one, then raises count. Raises
// FileError when the archive cannot be written; the archive is unchanged then.
AppendWrite WriteNewMapRecord(MapTable& table, const std::filesystem::path& archivePath,
                              const NewMapFields& fields, int* openError = nullptr);

// The 添加地图 command's engine side.
EditResult AppendMap(MapTable& table, const std::filesystem::path& archivePath,
                     std::u16string_view nameText, std::u16string_view musicText, bool shown);

// Re-encodes images[slot] from records[slot], the given name bytes (the
// record's nameLength of them, zero included) and the marker and third text
// exactly as the old image holds them. Sets imageLengths[slot] and byteSize.
void RebuildRecordImage(MapTable& table, int slot, std::span<const std::byte> nameBytes);

// The 数据修改 command's engine side. Raises FileError when the archive cannot
// be written; the archive is unchanged then, slot selectedIndex keeps the
// change in memory until the next load.
EditResult ModifyMap(MapTable& table, const std::filesystem::path& archivePath, int selectedIndex,
                     std::u16string_view nameText, std::u16string_view musicText, bool shown);

// The same with the visibility word given as a number, so that a caller can
// keep a value other than shown (11) or hidden (10) as it is.
EditResult ModifyMapVisibility(MapTable& table, const std::filesystem::path& archivePath,
                               int selectedIndex, std::u16string_view nameText,
                               std::u16string_view musicText, std::int32_t visibility);

enum class CopyOutcome {
  Written,
  ArchiveNotOpened,  // shown as texts::CopyArchiveMissing
  CopyNotCreated,    // shown as texts::CopyNotCreated
};

// The 删除地图 command's engine side: the archive's first 59934 bytes, then
// every loaded map's image but the one at selectedIndex, into copyPath.
// Raises FileError when reading or writing fails after the files were opened.
CopyOutcome WriteCopyWithoutMap(const MapTable& table, const std::filesystem::path& archivePath,
                                const std::filesystem::path& copyPath, int selectedIndex);

}  // namespace quelvo
