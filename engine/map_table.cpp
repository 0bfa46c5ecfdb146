/*
 * Turns the archive's bytes into the in-memory map table, and tells later whether the archive
 * still matches it. A load from a path opens the file, reads the count word and one block of table
 * bytes, and hands that block to the span parser, which walks it record by record. Both reads come
 * before the first write to the table, which is how an I/O error leaves it untouched. The change
 * check repeats the load into a scratch table and compares the two.
 */
#include "engine/map_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/byte_order.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/record_layout.h"
#include "engine/record_scan.h"

namespace quelvo {
namespace {

// A text up to its first zero, at most keep bytes of it and never more than
// its slot holds with a zero after it.
void StoreText(std::span<const std::byte> bytes, std::size_t keep, std::span<char> slot) {
  // With a 30-byte slot and keep 20, a 25-byte text without a zero gives min(25, 20, 29) = 20, and
  // the zero goes to slot[20]. Bytes after that zero stay from an earlier load.
  const std::size_t length = std::min({TextLength(bytes), keep, slot.size() - 1});
  std::memcpy(slot.data(), bytes.data(), length);
  slot[length] = '\0';
}

void StoreImage(std::span<const std::byte> bytes, RecordImage& image) {
  // A shorter image leaves the slot's old tail in place, so imageLengths decides how many bytes
  // count.
  if (bytes.size() > image.size()) throw std::length_error("StoreImage " + std::to_string(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), image.begin());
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
  // Holds unless the loop breaks; a loop that runs to the limit is settled by the extra scan
  // below.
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
    StoreImage(bytes, table.images[n]);
    table.imageLengths[n] = record.byteSize;
    at += bytes.size();
  }
  // An empty table keeps the lastRecord of the load before.
  if (n > 0) table.lastRecord = table.records[n - 1];
  // After 200 records one more scan looks past them: anything but the table's end means the load
  // is partial.
  if (n == MaxLoadedMaps && ScanRecord(tableRegion, at).scan != Scan::TableEnd) stop = Scan::Unreadable;
  table.count = n;
  table.wholeTableLoaded = stop == Scan::TableEnd;
}

namespace {

}  // namespace

std::optional<std::int32_t> ReadCountWord(const ReadableFile& archive) {
  std::array<std::byte, 4> word{};
  if (archive.ReadAt(CountOffset, word) < word.size()) return std::nullopt;
  return read_s4le(word, 0);
}

void ReadMapTable(MapTable& table, const ReadableFile& archive) {
  const std::optional<std::int32_t> countWord = ReadCountWord(archive);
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
  // Equal counts come first, so the loop below indexes entries that both loads filled.
  if (now->count != table.count || now->countWord != table.countWord ||
      now->wholeTableLoaded != table.wholeTableLoaded)
    return false;
  for (int i = 0; i < table.count; ++i) {
    const std::int32_t length = table.imageLengths[i];
    // The range test must precede the pointer arithmetic, and only length bytes are compared
    // because the rest may be stale.
    if (now->imageLengths[i] != length || length < 0 || length > ImageSlotSize ||
        !std::equal(table.images[i].begin(), table.images[i].begin() + length, now->images[i].begin()))
      return false;
  }
  return true;
}

void LoadMapTable(MapTable& table, const std::filesystem::path& archivePath) {
  FileProblem problem;
  auto archive = ReadableFile::Open(archivePath, problem);
  if (!archive) throw FileError(archivePath, FileAction::Open, problem);
  ReadMapTable(table, *archive);
}

}  // namespace quelvo
