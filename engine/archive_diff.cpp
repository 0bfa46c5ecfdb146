/*
 * Reports how two archives differ, first map by map, then byte by byte outside the tables.
 * CompareArchives checks the count words, reads both tables, has CompareMaps pair the maps and
 * append their differences, and then walks the leading block and whatever follows the tables. Byte
 * differences all pass through one Ranges object, which joins neighbours and caps the list, so
 * they must arrive in ascending order and end with a Close. Bytes that lie inside the table in
 * both files are not compared as bytes; the map comparison stands for them.
 */
#include "engine/archive_diff.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <span>

#include "engine/byte_order.h"
#include "engine/file_layer.h"
#include "engine/map_table.h"
#include "engine/record_scan.h"

namespace quelvo {
namespace {

// Bytes read from each file at a time (1 MiB), so the buffers stay this size however long the
// range is.
constexpr std::size_t Chunk = 1 << 20;

// Copies the stored bytes undecoded, so two texts are equal only when their bytes are. The record
// must hold the whole run, as subspan checks no bounds.
std::string Text(std::span<const std::byte> record, std::size_t offset, std::int32_t length) {
  const auto bytes = record.subspan(offset, RecordLayout::Bytes(length));
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct Texts {
  std::string name, marker, extra;
};

// Cuts the texts out by the layout found when the table was scanned. i counts from 0, while
// reported lines count from 1.
Texts TextsOf(const ArchiveTable& table, std::size_t i) {
  const RecordLayout& layout = table.scanned.records[i].layout;
  const auto record = table.Record(i);
  return {Text(record, RecordLayout::NameOffset, layout.nameLength), Text(record, layout.MarkerOffset(), layout.markerLength),
          Text(record, layout.ExtraOffset(), layout.extraLength)};
}

// What a map is known by across two versions of one archive: its record id
// and marker. Appended ids can repeat, so maps with the same identity are
// paired in the order of their lines.
struct MapIdentity {
  std::uint32_t recordId = 0;
  std::string marker;
  // Makes the identity usable as a std::map key: ordered by record id, then by marker.
  auto operator<=>(const MapIdentity&) const = default;
};

// The newer file's map for each of the older file's (nullopt: removed).
std::vector<std::optional<std::size_t>> PairMaps(const ArchiveTable& older, const ArchiveTable& newer) {
  // Each queue holds the newer indexes of one identity in ascending order, which keeps repeated
  // identities in line order.
  std::map<MapIdentity, std::deque<std::size_t>> newerByIdentity;
  for (std::size_t i = 0; i < newer.scanned.records.size(); ++i)
    newerByIdentity[{newer.scanned.records[i].record.recordId, TextsOf(newer, i).marker}].push_back(i);
  std::vector<std::optional<std::size_t>> pairs(older.scanned.records.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    auto found = newerByIdentity.find({older.scanned.records[i].record.recordId, TextsOf(older, i).marker});
    if (found == newerByIdentity.end() || found->second.empty()) continue;
    pairs[i] = found->second.front();
    found->second.pop_front();
  }
  return pairs;
}

// Appends differences in the older file's line order, then the maps only the newer has. A pair
// that merely moved to another line adds nothing, since line numbers are reported but not
// compared.
void CompareMaps(const ArchiveTable& older, const ArchiveTable& newer, std::vector<MapDifference>& out) {
  const std::vector<std::optional<std::size_t>> pairs = PairMaps(older, newer);
  std::vector<bool> paired(newer.scanned.records.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const int line = static_cast<int>(i) + 1;
    if (!pairs[i]) {
      out.push_back({.kind = MapDifferenceKind::Missing, .line = line, .oldText = TextsOf(older, i).name});
      continue;
    }
    const std::size_t j = *pairs[i];
    paired[j] = true;
    const int newLine = static_cast<int>(j) + 1;
    const MapRecord& a = older.scanned.records[i].record;
    const MapRecord& b = newer.scanned.records[j].record;
    const Texts oldTexts = TextsOf(older, i), newTexts = TextsOf(newer, j);
    const std::string& name = oldTexts.name;
    // Pointers to members let one loop compare both texts. The marker is absent because paired
    // maps have the same one.
    const std::pair<MapDifferenceKind, const std::string Texts::*> texts[] = {
        {MapDifferenceKind::Name, &Texts::name}, {MapDifferenceKind::Extra, &Texts::extra}};
    for (const auto& [kind, text] : texts)
      if (oldTexts.*text != newTexts.*text)
        out.push_back({.kind = kind, .line = line, .newLine = newLine, .mapName = name, .oldText = oldTexts.*text,
                       .newText = newTexts.*text});
    for (int word = 0; word < ValueCount; ++word)
      if (a.values[word] != b.values[word])
        out.push_back({.kind = MapDifferenceKind::Value, .line = line, .newLine = newLine, .word = word,
                       .mapName = name, .oldNumber = a.values[word], .newNumber = b.values[word]});
  }
  for (std::size_t j = 0; j < paired.size(); ++j)
    if (!paired[j])
      out.push_back({.kind = MapDifferenceKind::Added, .line = static_cast<int>(j) + 1, .newLine = static_cast<int>(j) + 1,
                     .newText = TextsOf(newer, j).name});
}

// Collects byte ranges, joining one that continues the last of its kind.
class Ranges {
 public:
  explicit Ranges(ArchiveDiff& diff) : diff_(diff) {}

  // Extends the open range when the new one has its kind and starts right where it ends; otherwise
  // closes it and opens another. Single bytes at 100, 101 and 103 become one range of 2 at 100 and
  // one of 1 at 103.
  void Add(ByteDifferenceKind kind, std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    if (open_ && open_->kind == kind && open_->offset + open_->length == offset) {
      open_->length += length;
      return;
    }
    Close();
    open_ = ByteDifference{kind, offset, length};
  }

  // Lists the open range, or only counts it once the list is full: with 1000 listed, a further
  // range of 8 bytes adds 1 to unlistedRanges and 8 to unlistedBytes. It must follow the last Add,
  // or that range is lost.
  void Close() {
    if (!open_) return;
    if (diff_.bytes.size() < ListedByteRanges) {
      diff_.bytes.push_back(*open_);
    } else {
      ++diff_.unlistedRanges;
      diff_.unlistedBytes += open_->length;
    }
    open_.reset();
  }

 private:
  ArchiveDiff& diff_;
  // The range still growing; it is in neither the list nor the counts until Close.
  std::optional<ByteDifference> open_;
};

// The bytes from..to that differ between the two files, as ranges of kind.
void CompareBytes(const ReadableFile& older, const ReadableFile& newer, std::uint64_t from, std::uint64_t to,
                  ByteDifferenceKind kind, Ranges& ranges) {
  std::vector<std::byte> a(Chunk), b(Chunk);
  for (std::uint64_t at = from; at < to; at += Chunk) {
    // The minimum is taken in 64 bits before narrowing, so a long range is not cut short where
    // size_t has 32 bits.
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(Chunk, to - at));
    const std::size_t gotA = older.ReadAt(at, std::span(a).first(size));
    const std::size_t gotB = newer.ReadAt(at, std::span(b).first(size));
    for (std::size_t i = 0; i < size; ++i) {
      // A byte that either read did not deliver counts as different; testing that first also keeps
      // bytes left from the previous chunk out of the comparison.
      const bool differs = i >= gotA || i >= gotB || a[i] != b[i];
      if (differs) ranges.Add(kind, at + i, 1);
    }
  }
}

}  // namespace

ArchiveDiff CompareArchives(const ReadableFile& older, const ReadableFile& newer) {
  ArchiveDiff diff;
  diff.oldSize = older.size();
  diff.newSize = newer.size();
  std::array<std::byte, 4> oldCount{}, newCount{};
  older.ReadAt(CountOffset, oldCount);
  newer.ReadAt(CountOffset, newCount);
  // Done before the maps are compared, so a CountWord entry, if there is one, comes first in maps.
  if (oldCount != newCount)
    diff.maps.push_back({.kind = MapDifferenceKind::CountWord, .oldNumber = read_s4le(oldCount, 0),
                         .newNumber = read_s4le(newCount, 0)});
  const ArchiveTable oldTable = ReadArchiveTable(older), newTable = ReadArchiveTable(newer);
  CompareMaps(oldTable, newTable, diff.maps);
  diff.oldTableEnd = oldTable.End();
  diff.newTableEnd = newTable.End();

  Ranges ranges(diff);
  CompareBytes(older, newer, 0, CountOffset, ByteDifferenceKind::LeadingBlock, ranges);
  // Resumes after the count word, whose difference is already reported above.
  CompareBytes(older, newer, CountOffset + 4, LeadingBlock, ByteDifferenceKind::LeadingBlock, ranges);

  // After the tables: cut at every place where a byte changes what it is in
  // one of the files, so that each piece is one thing in each.
  const std::uint64_t oldEnd = diff.oldTableEnd, newEnd = diff.newTableEnd;
  // With tables ending at 70000 (older) and 70020 (newer) and sizes 70050 and 70040, the cuts are
  // 70000, 70020, 70040 and 70050. The pieces are then UnderNewTable, a compared AfterTables
  // piece, and PastNewEnd.
  std::vector<std::uint64_t> cuts{std::min(oldEnd, newEnd), oldEnd, newEnd, diff.oldSize, diff.newSize,
                                  std::max(diff.oldSize, diff.newSize)};
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const std::uint64_t from = cuts[i], to = cuts[i + 1];
    // Testing from alone is enough, since no table or file end lies inside a piece.
    const bool afterOld = from >= oldEnd && from < diff.oldSize;
    const bool afterNew = from >= newEnd && from < diff.newSize;
    if (afterOld && afterNew) {
      CompareBytes(older, newer, from, to, ByteDifferenceKind::AfterTables, ranges);
    } else if (afterOld) {
      // The other file has no bytes after its table here to compare with, so the whole piece is
      // reported without reading it.
      ranges.Add(from < newEnd ? ByteDifferenceKind::UnderNewTable : ByteDifferenceKind::PastNewEnd, from, to - from);
    } else if (afterNew) {
      ranges.Add(from < oldEnd ? ByteDifferenceKind::FreedByNewTable : ByteDifferenceKind::PastOldEnd, from, to - from);
    }
  }
  ranges.Close();
  return diff;
}

}  // namespace quelvo
