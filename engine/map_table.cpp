#include "engine/map_table.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/byte_order.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/record_layout.h"

namespace quelvo {
namespace {

enum class Scan {
  Record,      // a whole record that fits the table's slots
  TableEnd,    // the table ends here, as the archive intends
  Unreadable,  // a record head that promises more than can be held or read
};

// No text of a record that fits its image slot is longer than this.
constexpr std::int32_t LongestText = ImageSlotSize - RecordOverhead;

struct ScannedRecord {
  Scan scan = Scan::TableEnd;
  MapRecord record;
  RecordLayout layout;
};

std::size_t TextLength(std::span<const std::byte> bytes) {
  auto zero = std::find(bytes.begin(), bytes.end(), std::byte{0});
  return static_cast<std::size_t>(zero - bytes.begin());
}

void StoreText(std::span<const std::byte> bytes, std::size_t keep, std::span<char> slot) {
  std::size_t length = std::min(TextLength(bytes), keep);
  std::memcpy(slot.data(), bytes.data(), length);
  slot[length] = '\0';
}

ScannedRecord ScanRecord(std::span<const std::byte> region, std::size_t at) {
  ScannedRecord out;
  std::span<const std::byte> rest = region.subspan(std::min(at, region.size()));
  if (rest.size() < 4 || read_s4le(rest, RecordLayout::KindOffset) != MapRecordKind) return out;
  out.scan = Scan::Unreadable;
  if (rest.size() < 12) return out;
  MapRecord& record = out.record;
  RecordLayout& layout = out.layout;
  record.recordId = read_u4le(rest, RecordLayout::IdOffset);
  record.nameLength = layout.nameLength = read_s4le(rest, RecordLayout::NameLengthOffset);
  if (record.nameLength <= 4) {
    out.scan = Scan::TableEnd;
    return out;
  }
  // A text may be padded with zero bytes past its slot's width: only what
  // stands before its first zero must fit the slot, and the whole record its
  // image.
  if (record.nameLength > LongestText || rest.size() < layout.MarkerOffset()) return out;
  if (TextLength(rest.subspan(RecordLayout::NameOffset, layout.nameLength)) >= NameSlotSize) return out;

  record.markerLength = layout.markerLength = read_s4le(rest, layout.MarkerLengthOffset());
  if (record.markerLength < 0 || record.markerLength > LongestText) return out;
  if (rest.size() < layout.ExtraOffset()) return out;
  if (TextLength(rest.subspan(layout.MarkerOffset(), layout.markerLength)) >= MarkerSlotSize) return out;

  record.extraLength = layout.extraLength = read_s4le(rest, layout.ExtraLengthOffset());
  if (record.extraLength < 0) return out;
  // Summed in 64 bits: three length words near INT32_MAX must not wrap.
  const std::int64_t size = std::int64_t{record.nameLength} + record.markerLength +
                            record.extraLength + RecordOverhead;
  if (size > ImageSlotSize || rest.size() < static_cast<std::size_t>(size)) return out;

  for (int i = 0; i < ValueCount; ++i)
    record.values[i] = read_s4le(rest, layout.ValuesOffset() + 4 * static_cast<std::size_t>(i));
  record.byteSize = static_cast<std::int32_t>(size);
  out.scan = Scan::Record;
  return out;
}

}  // namespace

MapTable& TheMapTable() {
  static MapTable table;
  return table;
}

std::string_view SlotText(std::span<const char> slot) {
  return std::string_view(slot.data(), static_cast<std::size_t>(
      std::find(slot.begin(), slot.end(), '\0') - slot.begin()));
}

void ReadMapTable(MapTable& table, std::span<const std::byte> tableRegion) {
  tableRegion = tableRegion.first(std::min(tableRegion.size(), TableRegionSize));
  std::size_t at = 0;
  int n = 0;
  Scan stop = Scan::TableEnd;
  for (; n < MaxLoadedMaps; ++n) {
    ScannedRecord scanned = ScanRecord(tableRegion, at);
    if (scanned.scan != Scan::Record) {
      stop = scanned.scan;
      break;
    }
    const MapRecord& record = scanned.record;
    const RecordLayout& layout = scanned.layout;
    std::span<const std::byte> bytes = tableRegion.subspan(at, static_cast<std::size_t>(record.byteSize));
    StoreText(bytes.subspan(RecordLayout::NameOffset, layout.nameLength), NameSlotSize - 1,
              table.nameTable[n]);
    StoreText(bytes.subspan(layout.MarkerOffset(), RecordLayout::Bytes(layout.markerLength)),
              MarkerSlotSize - 1, table.markerTable[n]);
    StoreText(bytes.subspan(layout.ExtraOffset(), RecordLayout::Bytes(layout.extraLength)),
              ExtraBytesKept, table.extraTable[n]);
    table.records[n] = record;
    std::copy(bytes.begin(), bytes.end(), table.images[n].begin());
    table.imageLengths[n] = record.byteSize;
    at += bytes.size();
  }
  if (n > 0) table.lastRecord = table.records[n - 1];
  if (n == MaxLoadedMaps && ScanRecord(tableRegion, at).scan != Scan::TableEnd) stop = Scan::Unreadable;
  table.count = n;
  table.wholeTableLoaded = stop == Scan::TableEnd;
}

namespace {

std::int64_t ReadCountWord(const ReadableFile& archive) {
  std::array<std::byte, 4> word{};
  if (archive.ReadAt(CountOffset, word) < word.size()) return -1;
  return read_s4le(word, 0);
}

}  // namespace

void ReadMapTable(MapTable& table, const ReadableFile& archive) {
  const std::int64_t countWord = ReadCountWord(archive);
  // Read straight into memory that nothing else initialises: the region is
  // read in one call and only the bytes read are looked at.
  const auto region = std::make_unique_for_overwrite<std::byte[]>(TableRegionSize);
  const std::size_t got = archive.ReadAt(TableOffset, std::span(region.get(), TableRegionSize));
  ReadMapTable(table, std::span<const std::byte>(region.get(), got));
  table.countWord = countWord;
}

bool TableUnchangedSinceLoad(const MapTable& table, const ReadableFile& archive) {
  const auto now = std::make_unique<MapTable>();
  ReadMapTable(*now, archive);
  if (now->count != table.count || now->countWord != table.countWord ||
      now->wholeTableLoaded != table.wholeTableLoaded)
    return false;
  for (int i = 0; i < table.count; ++i) {
    const std::int32_t length = table.imageLengths[i];
    if (now->imageLengths[i] != length || length < 0 || length > ImageSlotSize ||
        !std::equal(table.images[i].begin(), table.images[i].begin() + length, now->images[i].begin()))
      return false;
  }
  return true;
}

LoadOutcome LoadMapTable(MapTable& table, const std::filesystem::path& archivePath,
                         FileProblem* openProblem) {
  FileProblem problem;
  auto archive = ReadableFile::Open(archivePath, problem);
  if (!archive) {
    if (openProblem) *openProblem = problem;
    return LoadOutcome::ArchiveNotOpened;
  }
  ReadMapTable(table, *archive);
  return LoadOutcome::Loaded;
}

}  // namespace quelvo
