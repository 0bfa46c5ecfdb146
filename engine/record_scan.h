#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "engine/map_table.h"
#include "engine/record_layout.h"

namespace quelvo {

// Reading the table one record at a time, as the load and the archive check
// both do.
enum class Scan {
  Record,      // a whole record that fits the table's slots
  TableEnd,    // the table ends here, as the archive intends
  Unreadable,  // a record head that promises more than can be held or read
};

// Why a record is not read: the way the archive ends its table (with
// TableEnd), or the limit the record is beyond (with Unreadable).
enum class ScanStop {
  None,
  EndOfData,      // no kind word left
  NotAMapRecord,  // a kind word other than 5
  NameTooShort,   // a name length of 4 or less
  NameTooLong,    // 30 bytes or more before the name's zero
  MarkerTooLong,  // 20 bytes or more before the marker's zero
  NegativeLength, // a marker or third-text length below zero
  RecordTooLarge, // more than the 256 bytes of an image slot
  CutShort,       // the data ends inside the record
};

struct ScannedRecord {
  Scan scan = Scan::TableEnd;
  ScanStop stop = ScanStop::EndOfData;
  MapRecord record;
  RecordLayout layout;
};

// The record at offset at of region (which starts at the table's start).
ScannedRecord ScanRecord(std::span<const std::byte> region, std::size_t at);

// Every record of a table, past the 200 a load reads but at most limit of
// them, each with its offset in region, and the scan that ended the table.
struct ScannedTable {
  std::vector<ScannedRecord> records;
  std::vector<std::size_t> offsets;
  std::size_t end = 0;  // where the table ends in region
  ScannedRecord last;   // the scan at end: Record when limit stopped it
};
ScannedTable ScanTable(std::span<const std::byte> region, std::size_t limit);

class ReadableFile;

// An archive's table as a check or a diff reads it: far past the 200 maps a
// load reads (at most ScannedRecords records), so that they also see what a
// mod did beyond them.
inline constexpr std::size_t ScannedRecords = 10000;
struct ArchiveTable {
  std::vector<std::byte> region;  // the bytes read from TableOffset
  ScannedTable scanned;

  std::uint64_t End() const { return TableOffset + scanned.end; }
  std::span<const std::byte> Record(std::size_t i) const {
    return std::span(region).subspan(scanned.offsets[i], static_cast<std::size_t>(scanned.records[i].record.byteSize));
  }
};
ArchiveTable ReadArchiveTable(const ReadableFile& archive);

// The bytes of a text up to its first zero byte (all of them without one).
std::size_t TextLength(std::span<const std::byte> bytes);

}  // namespace quelvo
