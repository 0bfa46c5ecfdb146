#include "engine/archive_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <span>

#include "engine/byte_order.h"
#include "engine/code_page.h"
#include "engine/file_layer.h"
#include "engine/map_edits.h"

namespace quelvo {
namespace {

// How far past the 200 maps a check looks for more records.
constexpr std::size_t CheckedRecords = 10000;

struct SeenRecord {
  int line = 0;
  std::uint64_t offset = 0;
  MapRecord record;
  std::string name;    // up to its zero
  std::string marker;  // up to its zero
};

std::string TextAt(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), TextLength(bytes));
}

std::string Hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

std::string Lines(const std::vector<int>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  return text;
}

std::string LimitText(ScanStop stop) {
  switch (stop) {
    case ScanStop::NameTooLong: return "a name of 30 bytes or more before its zero";
    case ScanStop::MarkerTooLong: return "a marker of 20 bytes or more before its zero";
    case ScanStop::NegativeLength: return "a text length below zero";
    case ScanStop::RecordTooLarge: return "more than the 256 bytes a record may have";
    case ScanStop::CutShort: return "the file ends inside it";
    default: return "";
  }
}

// Maps that share a text or an id, found as one finding per shared value.
template <typename Key>
void ReportShared(const std::vector<SeenRecord>& seen, FindingKind kind, const char* what,
                  Key (*keyOf)(const SeenRecord&), std::string (*show)(const Key&),
                  std::vector<Finding>& findings) {
  std::map<Key, std::vector<int>> lines;
  for (const SeenRecord& record : seen) lines[keyOf(record)].push_back(record.line);
  for (const auto& [key, shared] : lines)
    if (shared.size() > 1)
      findings.push_back({kind, std::nullopt, shared, "maps " + Lines(shared) + " share the " + what + " " + show(key)});
}

std::string Quoted(const std::string& stored) {
  return "\"" + Utf8FromUtf16(ArchiveCodePage().Decode(stored).text) + "\"";
}

}  // namespace

ArchiveReport CheckArchive(const ReadableFile& archive) {
  ArchiveReport report;
  report.size = archive.size();
  std::vector<Finding>& findings = report.findings;
  if (report.size < LeadingBlock)
    findings.push_back({FindingKind::ArchiveTooShort, std::nullopt, {},
                        "the archive has " + std::to_string(report.size) + " bytes, fewer than the " +
                            std::to_string(LeadingBlock) +
                            " of its leading block: it lists no maps, and no edit changes it"});
  std::array<std::byte, 4> word{};
  if (archive.ReadAt(CountOffset, word) == word.size()) report.countWord = read_s4le(word, 0);

  const std::size_t wanted = CheckedRecords * ImageSlotSize + 12;
  const std::uint64_t available = report.size > TableOffset ? report.size - TableOffset : 0;
  std::vector<std::byte> region(static_cast<std::size_t>(std::min<std::uint64_t>(available, wanted)));
  region.resize(archive.ReadAt(TableOffset, region));

  std::vector<SeenRecord> seen;
  std::size_t at = 0;
  ScannedRecord scanned;
  for (;;) {
    scanned = ScanRecord(region, at);
    if (scanned.scan != Scan::Record || seen.size() >= CheckedRecords) break;
    const std::span<const std::byte> bytes = std::span(region).subspan(at, static_cast<std::size_t>(scanned.record.byteSize));
    SeenRecord record{static_cast<int>(seen.size()) + 1, TableOffset + at, scanned.record,
                      TextAt(bytes.subspan(RecordLayout::NameOffset, static_cast<std::size_t>(scanned.layout.nameLength))),
                      TextAt(bytes.subspan(scanned.layout.MarkerOffset(),
                                           RecordLayout::Bytes(scanned.layout.markerLength)))};
    seen.push_back(std::move(record));
    at += bytes.size();
  }
  report.records = static_cast<int>(seen.size());
  report.maps = std::min(report.records, MaxLoadedMaps);
  report.tableEnd = TableOffset + at;
  report.endedBy = scanned.stop;

  if (report.countWord && *report.countWord != report.records)
    findings.push_back({FindingKind::CountWordDiffers, CountOffset, {},
                        "the count word (at byte 52) says " + std::to_string(*report.countWord) +
                            ", the table holds " + std::to_string(report.records) +
                            (report.records == 1 ? " record" : " records")});
  if (scanned.scan == Scan::Unreadable)
    findings.push_back({FindingKind::RecordBeyondLimits, report.tableEnd, {},
                        "the table stops at byte " + std::to_string(report.tableEnd) +
                            " at a record beyond the tool's limits (" + LimitText(scanned.stop) +
                            "): the maps before it are read, and no edit may move it"});
  if (report.records > MaxLoadedMaps)
    findings.push_back({FindingKind::MoreThanTwoHundred, seen[MaxLoadedMaps].offset, {},
                        "the table holds " + std::to_string(report.records) +
                            " records: the tool reads the first 200, and no edit may move the rest (from byte " +
                            std::to_string(seen[MaxLoadedMaps].offset) + ")"});

  ReportShared<std::uint32_t>(
      seen, FindingKind::DuplicateId, "record id", [](const SeenRecord& r) { return r.record.recordId; },
      [](const std::uint32_t& id) { return std::to_string(id); }, findings);
  ReportShared<std::string>(
      seen, FindingKind::DuplicateMarker, "marker", [](const SeenRecord& r) { return r.marker; }, Quoted, findings);
  ReportShared<std::string>(
      seen, FindingKind::DuplicateName, "name", [](const SeenRecord& r) { return r.name; }, Quoted, findings);
  for (const SeenRecord& record : seen) {
    const std::int32_t visibility = record.record.visibility();
    if (visibility != ShownVisibility && visibility != HiddenVisibility)
      findings.push_back({FindingKind::UnusualVisibility, record.offset, {record.line},
                          "map " + std::to_string(record.line) + " has the visibility word " +
                              std::to_string(visibility) + ": neither shown (11) nor hidden (10)"});
    const std::int32_t music = record.record.musicId();
    if (!MusicNumberAllowed(music))
      findings.push_back({FindingKind::MusicOutOfRange, record.offset, {record.line},
                          "map " + std::to_string(record.line) + " has the music number " + std::to_string(music) +
                              ": the window allows 0 to " + std::to_string(MaxMusicNumber)});
    if (!ArchiveCodePage().Decode(record.name).clean)
      findings.push_back({FindingKind::NameNotClean, record.offset, {record.line},
                          "the name of map " + std::to_string(record.line) + " is no clean text in code page " +
                              ArchiveCodePage().name() + " (bytes " + Hex(record.name) + ")"});
  }
  if (report.tableEnd < report.size && report.size >= LeadingBlock)
    findings.push_back({FindingKind::BytesAfterTable, report.tableEnd, {},
                        std::to_string(report.size - report.tableEnd) + " bytes follow the table, from byte " +
                            std::to_string(report.tableEnd)});
  return report;
}

std::string TableEndText(const ArchiveReport& report) {
  switch (report.endedBy) {
    case ScanStop::EndOfData: return "at the end of the file";
    case ScanStop::NotAMapRecord: return "at a record that is not a map record (its kind word is not 5)";
    case ScanStop::NameTooShort: return "at a record whose name has 4 bytes or fewer";
    case ScanStop::None: return "after the records the check reads";
    default: return "at a record beyond the tool's limits (" + LimitText(report.endedBy) + ")";
  }
}

const char* ScanStopName(ScanStop stop) {
  switch (stop) {
    case ScanStop::None: return "not-reached";
    case ScanStop::EndOfData: return "end-of-file";
    case ScanStop::NotAMapRecord: return "not-a-map-record";
    case ScanStop::NameTooShort: return "name-too-short";
    case ScanStop::NameTooLong: return "name-too-long";
    case ScanStop::MarkerTooLong: return "marker-too-long";
    case ScanStop::NegativeLength: return "negative-length";
    case ScanStop::RecordTooLarge: return "record-too-large";
    case ScanStop::CutShort: return "cut-short";
  }
  return "";
}

const char* FindingKindName(FindingKind kind) {
  switch (kind) {
    case FindingKind::ArchiveTooShort: return "archive-too-short";
    case FindingKind::CountWordDiffers: return "count-word-differs";
    case FindingKind::RecordBeyondLimits: return "record-beyond-limits";
    case FindingKind::MoreThanTwoHundred: return "more-than-200-maps";
    case FindingKind::DuplicateId: return "duplicate-id";
    case FindingKind::DuplicateMarker: return "duplicate-marker";
    case FindingKind::DuplicateName: return "duplicate-name";
    case FindingKind::UnusualVisibility: return "unusual-visibility";
    case FindingKind::MusicOutOfRange: return "music-out-of-range";
    case FindingKind::NameNotClean: return "name-not-clean";
    case FindingKind::BytesAfterTable: return "bytes-after-table";
  }
  return "";
}

}  // namespace quelvo
