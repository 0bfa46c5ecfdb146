#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quelvo {

// Where the archive keeps what this tool edits. All other bytes are the game's
// and are carried through unchanged.
inline constexpr std::uint64_t CountOffset = 52;      // the map count word
inline constexpr std::uint64_t TableOffset = 59934;   // the first map record
inline constexpr std::size_t LeadingBlock = 59934;    // the bytes before the table

inline constexpr int TableCapacity = 999;
inline constexpr int MaxLoadedMaps = 200;
inline constexpr int ImageSlotSize = 256;
inline constexpr int NameSlotSize = 30;
inline constexpr int MarkerSlotSize = 20;
inline constexpr int ExtraSlotSize = 30;
// A load keeps at most this many bytes of a record's third text in extraTable.
inline constexpr int ExtraBytesKept = 20;

inline constexpr std::int32_t MapRecordKind = 5;
inline constexpr std::int32_t ShownVisibility = 11;
inline constexpr std::int32_t HiddenVisibility = 10;
// The fixed part of a record: kind, id, three length words and eleven values.
inline constexpr std::int32_t RecordOverhead = 64;
inline constexpr int ValueCount = 11;

// One map record as the archive stores it; the three texts live in the
// table's text slots and are referred to from here.
struct MapRecord {
  std::int32_t kind = MapRecordKind;
  std::uint32_t recordId = 0xF0000000;
  std::int32_t nameLength = 0;
  const char* name = nullptr;
  std::int32_t markerLength = 0;
  const char* marker = nullptr;
  std::int32_t extraLength = 1;
  const char* extra = nullptr;
  std::array<std::int32_t, ValueCount> values{3, 11, 0x111111, 0, 12, 3, 0, 1, 0, 0, 0};
  std::int32_t byteSize = 0;

  std::int32_t& visibility() { return values[1]; }
  std::int32_t visibility() const { return values[1]; }
  std::int32_t& storyMode() { return values[2]; }
  std::int32_t storyMode() const { return values[2]; }
  std::int32_t& musicId() { return values[5]; }
  std::int32_t musicId() const { return values[5]; }
  std::int32_t& storyOrder() { return values[8]; }
  std::int32_t storyOrder() const { return values[8]; }

  bool operator==(const MapRecord&) const = default;
};

// One record's bytes exactly as the archive holds them, from the first byte.
using RecordImage = std::array<std::byte, ImageSlotSize>;
using NameSlot = std::array<char, NameSlotSize>;
using MarkerSlot = std::array<char, MarkerSlotSize>;
using ExtraSlot = std::array<char, ExtraSlotSize>;

// The in-memory map table. Entry i of every member is the archive's i-th map.
// A load overwrites the entries it reads and sets count; it never clears the
// entries above count.
struct MapTable {
  std::array<MapRecord, TableCapacity> records{};
  std::array<RecordImage, TableCapacity> images{};
  std::array<std::int32_t, TableCapacity> imageLengths{};
  std::array<NameSlot, TableCapacity> nameTable{};
  std::array<MarkerSlot, TableCapacity> markerTable{};
  std::array<ExtraSlot, TableCapacity> extraTable{};
  std::int32_t count = 0;
  MapRecord lastRecord{};
  // False when the last load stopped before the end of the table (at the
  // 200-map limit with maps after it, or at a record it could not hold):
  // what follows was not read, so nothing may be written that moves it.
  bool wholeTableLoaded = true;
  // The archive's count word as the last load found it, any value it holds;
  // nullopt when the archive was too short to hold one. An edit compares it,
  // with the records, to the archive it is about to replace.
  std::optional<std::int32_t> countWord;
};

// The program's one map table.
MapTable& TheMapTable();

// Text of a slot up to its first zero byte.
std::string_view SlotText(std::span<const char> slot);

// Reads the map table of the archive at archivePath into table. Raises
// FileError when the archive cannot be opened (or is not a regular file:
// FileAction::Open) or read; the table is then left as it was.
void LoadMapTable(MapTable& table, const std::filesystem::path& archivePath);

// How many bytes from TableOffset a load reads at most: 200 records of a full
// slot each, and the head of the record after them.
inline constexpr std::size_t TableRegionSize = MaxLoadedMaps * ImageSlotSize + 12;

// Fills table from the bytes that start at TableOffset (at most
// TableRegionSize of them are looked at).
void ReadMapTable(MapTable& table, std::span<const std::byte> tableRegion);

class ReadableFile;
// The archive's count word, or nullopt when the file is too short to hold one.
std::optional<std::int32_t> ReadCountWord(const ReadableFile& archive);

// Fills table from an open archive, reading its count word and its table
// region in one go each. Raises FileError on an I/O error, the table left as
// it was.
void ReadMapTable(MapTable& table, const ReadableFile& archive);

// Whether the archive's map table is still, byte for byte, the one table was
// loaded from: the same count word, the same records, ending at the same
// place for the same reason. Raises FileError on an I/O error.
bool TableUnchangedSinceLoad(const MapTable& table, const ReadableFile& archive);

// The running executable's whole path, however long; empty when the system
// does not tell.
std::filesystem::path ExecutablePath();

// The folder of the running executable: its path cut before the last
// separator ('/' on Linux, '\\' on Windows); empty when it has none.
std::filesystem::path ExecutableDirectory();

// The archive beside the running executable, and the copy written beside it.
std::filesystem::path ArchivePath();
std::filesystem::path CopyPath();

}  // namespace quelvo
