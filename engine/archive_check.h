#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/record_scan.h"

namespace quelvo {

class ReadableFile;

// What a check of an archive finds that a modder should know before shipping
// it: each a kind, where (a byte offset, the lines of the maps concerned)
// and a sentence.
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

struct Finding {
  FindingKind kind;
  std::optional<std::uint64_t> offset;  // in the archive
  std::vector<int> lines;               // the maps concerned, from 1
  std::string message;                  // English, one line
};

struct ArchiveReport {
  std::uint64_t size = 0;           // of the archive
  std::optional<std::int32_t> countWord;  // nullopt when the archive is too short to hold one
  int records = 0;                  // in the table, past the 200 the tool reads too
  int maps = 0;                     // the tool reads at most 200
  std::uint64_t tableEnd = 0;       // the offset where the table ends
  ScanStop endedBy = ScanStop::EndOfData;
  std::vector<Finding> findings;
};

// Reads the archive's count word and map table as a load reads them, and
// past them, and says what is worth knowing. Raises FileError on an I/O
// error. Never writes.
ArchiveReport CheckArchive(const ReadableFile& archive);

// Why the table ends, in English: "at the end of the file", "at a record of
// kind 7"...
std::string TableEndText(const ArchiveReport& report);

// Short names for the JSON output: "end-of-file", "duplicate-id"...
const char* ScanStopName(ScanStop stop);
const char* FindingKindName(FindingKind kind);

}  // namespace quelvo
