#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/file_layer.h"
#include "engine/record_scan.h"

namespace quelvo {

// What a check of an archive finds that a modder should know before shipping
// it: each a kind, where (a byte offset, the lines of the maps concerned)
// and the values that make it one.
enum class FindingKind {
  ArchiveTooShort,     // shorter than the leading block
  CountWordDiffers,    // the count word against the records in the table
  RecordBeyondLimits,  // the table stops at a record the tool cannot hold
  MoreThanTwoHundred,  // records after the 200 the tool reads
  DuplicateId,
  DuplicateMarker,
  DuplicateName,
  UnusualVisibility,   // neither shown (11) nor hidden (10)
  MusicOutOfRange,     // a music number the window cannot give (0 to 999)
  NameNotClean,        // a name that is no clean text in the code page
  BytesAfterTable,
};

// The facts of a finding, not its words: quelvo-cli words them in the user's
// language. What `number` and `shown` hold depends on the kind:
//   ArchiveTooShort     number: the archive's size
//   CountWordDiffers    number: the count word
//   RecordBeyondLimits  stop: the limit the record is beyond
//   MoreThanTwoHundred  number: the records in the table
//   DuplicateId         number: the shared id
//   DuplicateMarker     text: the shared marker as stored, up to its zero
//   DuplicateName       text: the shared name as stored, up to its zero
//   UnusualVisibility   number: the visibility word
//   MusicOutOfRange     number: the music number
//   NameNotClean        text: the name as stored, up to its zero
//   BytesAfterTable     number: how many bytes follow the table
struct Finding {
  FindingKind kind = FindingKind::ArchiveTooShort;
  std::optional<std::uint64_t> offset = std::nullopt;  // in the archive
  std::vector<int> lines = {};                         // the maps concerned, from 1
  std::int64_t number = 0;
  std::string text = {};  // bytes in the archive's code page
  ScanStop stop = ScanStop::None;
};

struct ArchiveReport {
  std::uint64_t size = 0;           // of the archive
  std::optional<std::int32_t> countWord;  // nullopt when the archive is too short to hold one
  int records = 0;                  // in the table, past the 200 the tool reads too
  int maps = 0;                     // the tool reads at most 200
  std::uint64_t tableEnd = 0;       // the offset where the table ends
  ScanStop endedBy = ScanStop::EndOfData;
  std::vector<Finding> findings;
  // What killed or failed edits left beside the archive (FindLeftovers), and
  // what the next edit does with each.
  std::vector<LeftoverName> leftovers;
  bool empty() const { return findings.empty() && leftovers.empty(); }
};

// Reads the archive's count word and map table as a load reads them, and
// past them, and says what is worth knowing. Raises FileError on an I/O
// error. Never writes.
ArchiveReport CheckArchive(const ReadableFile& archive);

}  // namespace quelvo
