/*
 * Reads the table once into a list of records with their places and texts, then runs each check
 * over that list and adds what it finds to the report. Findings about the whole file come first,
 * then values shared between maps, then oddities of single maps, and last the bytes after the
 * table. No finding ends the check, so one damaged archive can give many.
 */
#include "engine/archive_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <span>

#include "engine/code_page.h"
#include "engine/file_layer.h"
#include "engine/map_edits.h"
#include "engine/record_scan.h"

namespace quelvo {
namespace {

// One record as the checks need it: its line counts from 1, its offset from the start of the
// archive, and both texts are stored bytes, not decoded.
struct SeenRecord {
  int line = 0;
  std::uint64_t offset = 0;
  MapRecord record;
  std::string name;    // up to its zero
  std::string marker;  // up to its zero
};

// Copies the bytes, so the text does not depend on the buffer it was read from.
std::string TextAt(std::span<const std::byte> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), TextLength(bytes));
}


// Maps that share a text or an id, found as one finding per shared value.
template <typename Key>
void ReportShared(const std::vector<SeenRecord>& seen, FindingKind kind, Key (*keyOf)(const SeenRecord&),
                  void (*give)(const Key&, Finding&), std::vector<Finding>& findings) {
  std::map<Key, std::vector<int>> lines;
  for (const SeenRecord& record : seen) lines[keyOf(record)].push_back(record.line);
  for (const auto& [key, shared] : lines)
    if (shared.size() > 1) {
      Finding finding{.kind = kind, .lines = shared};
      give(key, finding);
      findings.push_back(std::move(finding));
    }
}

void GiveText(const std::string& text, Finding& finding) { finding.text = text; }

}  // namespace

ArchiveReport CheckArchive(const ReadableFile& archive) {
  ArchiveReport report;
  report.size = archive.size();
  std::vector<Finding>& findings = report.findings;
  // A short archive is reported and the checks go on. The one for bytes after the table tests the
  // size again, so that it stays silent for such an archive.
  if (report.size < LeadingBlock)
    findings.push_back({.kind = FindingKind::ArchiveTooShort, .number = static_cast<std::int64_t>(report.size)});
  report.countWord = ReadCountWord(archive);

  const ArchiveTable read = ReadArchiveTable(archive);
  const ScannedTable& table = read.scanned;
  std::vector<SeenRecord> seen;
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    const ScannedRecord& scanned = table.records[i];
    const std::span<const std::byte> bytes = read.Record(i);
    // The line comes from the size of seen before this record joins it, so the first is 1. The
    // scan's offsets count from the start of the table, hence the added TableOffset.
    SeenRecord record{static_cast<int>(seen.size()) + 1, TableOffset + table.offsets[i], scanned.record,
                      TextAt(bytes.subspan(RecordLayout::NameOffset, static_cast<std::size_t>(scanned.layout.nameLength))),
                      TextAt(bytes.subspan(scanned.layout.MarkerOffset(),
                                           RecordLayout::Bytes(scanned.layout.markerLength)))};
    seen.push_back(std::move(record));
  }
  // The scan's last record is where it stopped and is not one of those in seen. It tells why the
  // table ended.
  const std::size_t at = table.end;
  const ScannedRecord& scanned = table.last;
  report.records = static_cast<int>(seen.size());
  // With 203 records, records is 203 and maps is 200.
  report.maps = std::min(report.records, MaxLoadedMaps);
  report.tableEnd = TableOffset + at;
  report.endedBy = scanned.stop;

  // The count word is compared with all the records scanned, not with the maps a load would keep.
  if (report.countWord && *report.countWord != report.records)
    findings.push_back({.kind = FindingKind::CountWordDiffers, .offset = CountOffset, .number = *report.countWord});
  if (scanned.scan == Scan::Unreadable)
    findings.push_back({.kind = FindingKind::RecordBeyondLimits, .offset = report.tableEnd, .stop = scanned.stop});
  // The offset is that of the first record past the limit. The test guarantees that seen holds it.
  if (report.records > MaxLoadedMaps)
    findings.push_back(
        {.kind = FindingKind::MoreThanTwoHundred, .offset = seen[MaxLoadedMaps].offset, .number = report.records});

  // The key type must be spelled out, since it cannot be deduced from lambdas. These must capture
  // nothing, or they would not convert to function pointers.
  ReportShared<std::uint32_t>(
      seen, FindingKind::DuplicateId, [](const SeenRecord& r) { return r.record.recordId; },
      [](const std::uint32_t& id, Finding& finding) { finding.number = id; }, findings);
  ReportShared<std::string>(
      seen, FindingKind::DuplicateMarker, [](const SeenRecord& r) { return r.marker; }, GiveText, findings);
  ReportShared<std::string>(
      seen, FindingKind::DuplicateName, [](const SeenRecord& r) { return r.name; }, GiveText, findings);
  // The three tests are independent, so one map can give up to three findings.
  for (const SeenRecord& record : seen) {
    const std::int32_t visibility = record.record.visibility();
    if (visibility != ShownVisibility && visibility != HiddenVisibility)
      findings.push_back({.kind = FindingKind::UnusualVisibility, .offset = record.offset, .lines = {record.line},
                          .number = visibility});
    const std::int32_t music = record.record.musicId();
    if (!MusicNumberAllowed(music))
      findings.push_back(
          {.kind = FindingKind::MusicOutOfRange, .offset = record.offset, .lines = {record.line}, .number = music});
    // Decoding serves only to judge the name; the finding carries the stored bytes.
    const DecodedText name = ArchiveCodePage().Decode(record.name);
    if (!name.clean || HoldsControlCharacter(name.text))
      findings.push_back(
          {.kind = FindingKind::NameNotClean, .offset = record.offset, .lines = {record.line}, .text = record.name});
  }
  // The first test also keeps the unsigned subtraction from wrapping. A table ending at 5000 in an
  // archive of 5120 bytes gives 120.
  if (report.tableEnd < report.size && report.size >= LeadingBlock)
    findings.push_back({.kind = FindingKind::BytesAfterTable, .offset = report.tableEnd,
                        .number = static_cast<std::int64_t>(report.size - report.tableEnd)});
  return report;
}

}  // namespace quelvo
