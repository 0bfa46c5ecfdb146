/*
 * Reads map records out of raw archive bytes without trusting any length found there.
 * ReadArchiveTable loads the region, ScanTable walks it record by record, and ScanRecord decodes
 * one record or says why it stopped. TableEnd means that no further record begins here, Unreadable
 * that one begins but cannot be taken.
 */
#include "engine/record_scan.h"

#include <algorithm>

#include "engine/byte_order.h"
#include "engine/file_layer.h"

namespace quelvo {
namespace {

// No text of a record that fits its image slot is longer than this.
constexpr std::int32_t LongestText = ImageSlotSize - RecordOverhead;

// Fields decoded before the stop stay in the result, but byteSize is assigned only for a whole
// record.
ScannedRecord Stopped(ScannedRecord out, Scan scan, ScanStop why) {
  out.scan = scan;
  out.stop = why;
  return out;
}

}  // namespace

// Without a zero byte the whole span counts as text.
std::size_t TextLength(std::span<const std::byte> bytes) {
  auto zero = std::find(bytes.begin(), bytes.end(), std::byte{0});
  return static_cast<std::size_t>(zero - bytes.begin());
}

ScannedRecord ScanRecord(std::span<const std::byte> region, std::size_t at) {
  ScannedRecord out;
  // An offset past the end gives an empty rest, which ends the table, instead of an invalid
  // subspan.
  std::span<const std::byte> rest = region.subspan(std::min(at, region.size()));
  if (rest.size() < 4) return Stopped(out, Scan::TableEnd, ScanStop::EndOfData);
  if (read_s4le(rest, RecordLayout::KindOffset) != MapRecordKind)
    return Stopped(out, Scan::TableEnd, ScanStop::NotAMapRecord);
  if (rest.size() < 12) return Stopped(out, Scan::Unreadable, ScanStop::CutShort);
  MapRecord& record = out.record;
  RecordLayout& layout = out.layout;
  record.recordId = read_u4le(rest, RecordLayout::IdOffset);
  record.nameLength = layout.nameLength = read_s4le(rest, RecordLayout::NameLengthOffset);
  // Negative lengths end the table here too, whereas a negative marker or extra length makes the
  // record unreadable.
  if (record.nameLength <= 4) return Stopped(out, Scan::TableEnd, ScanStop::NameTooShort);
  // A text may be padded with zero bytes past its slot's width: only what
  // stands before its first zero must fit the slot, and the whole record its
  // image.
  if (record.nameLength > LongestText) return Stopped(out, Scan::Unreadable, ScanStop::RecordTooLarge);
  // MarkerOffset lies just past the marker's length word, so this one test covers the name and
  // that word: a name of 5 needs 21 bytes.
  if (rest.size() < layout.MarkerOffset()) return Stopped(out, Scan::Unreadable, ScanStop::CutShort);
  // A text exactly as long as its slot is refused as well.
  if (TextLength(rest.subspan(RecordLayout::NameOffset, layout.nameLength)) >= NameSlotSize)
    return Stopped(out, Scan::Unreadable, ScanStop::NameTooLong);

  record.markerLength = layout.markerLength = read_s4le(rest, layout.MarkerLengthOffset());
  if (record.markerLength < 0) return Stopped(out, Scan::Unreadable, ScanStop::NegativeLength);
  if (record.markerLength > LongestText) return Stopped(out, Scan::Unreadable, ScanStop::RecordTooLarge);
  if (rest.size() < layout.ExtraOffset()) return Stopped(out, Scan::Unreadable, ScanStop::CutShort);
  if (TextLength(rest.subspan(layout.MarkerOffset(), layout.markerLength)) >= MarkerSlotSize)
    return Stopped(out, Scan::Unreadable, ScanStop::MarkerTooLong);

  record.extraLength = layout.extraLength = read_s4le(rest, layout.ExtraLengthOffset());
  if (record.extraLength < 0) return Stopped(out, Scan::Unreadable, ScanStop::NegativeLength);
  // Summed in 64 bits: three length words near INT32_MAX must not wrap.
  const std::int64_t size = std::int64_t{record.nameLength} + record.markerLength +
                            record.extraLength + RecordOverhead;
  if (size > ImageSlotSize) return Stopped(out, Scan::Unreadable, ScanStop::RecordTooLarge);
  // This also covers the values read below, so RecordOverhead must equal RecordLayout::Size with
  // three empty texts.
  if (rest.size() < static_cast<std::size_t>(size)) return Stopped(out, Scan::Unreadable, ScanStop::CutShort);

  for (int i = 0; i < ValueCount; ++i)
    record.values[i] = read_s4le(rest, layout.ValuesOffset() + 4 * static_cast<std::size_t>(i));
  record.byteSize = static_cast<std::int32_t>(size);
  return Stopped(out, Scan::Record, ScanStop::None);
}

// Collects records until one fails to scan or limit is reached; offsets[i] belongs to records[i].
// With limit 2 and three good records, last holds the third, still marked Scan::Record, and end is
// its offset.
ScannedTable ScanTable(std::span<const std::byte> region, std::size_t limit) {
  ScannedTable table;
  for (;;) {
    table.last = ScanRecord(region, table.end);
    if (table.last.scan != Scan::Record || table.records.size() >= limit) break;
    table.records.push_back(table.last);
    table.offsets.push_back(table.end);
    table.end += static_cast<std::size_t>(table.last.record.byteSize);
  }
  return table;
}

// Offsets in the result count from TableOffset, not from the start of the file.
ArchiveTable ReadArchiveTable(const ReadableFile& archive) {
  ArchiveTable table;
  // Subtracting from a shorter file's size would wrap around to a huge number.
  const std::uint64_t available = archive.size() > TableOffset ? archive.size() - TableOffset : 0;
  // The 12 extra bytes hold the first three words of whatever follows a table of full-sized
  // records, so its end can still be judged.
  table.region.resize(
      static_cast<std::size_t>(std::min<std::uint64_t>(available, ScannedRecords * ImageSlotSize + 12)));
  // Cut to what was really read, so a file that has shrunk leaves no zero bytes to be scanned.
  table.region.resize(archive.ReadAt(TableOffset, table.region));
  table.scanned = ScanTable(table.region, ScannedRecords);
  return table;
}

}  // namespace quelvo
