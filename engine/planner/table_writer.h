#pragma once

#include <cstddef>
#include <optional>

#include "engine/apply_listing.h"
#include "engine/file_layer.h"
#include "engine/map_refusal.h"
#include "engine/map_table.h"

namespace quelvo {

// Where a table that grows from oldTableSize to newTableSize bytes would
// write over bytes after it that are not zero: how many and where the first
// is; nullopt when it writes only over zeros or past the end of the file.
std::optional<DataAfterTable> DataInTheWay(const ReadableFile& archive, std::size_t oldTableSize,
                                           std::size_t newTableSize);

// The one writer of every edit of the table: next's maps in the place of
// the archive's table (oldTableSize bytes as read under the edit's lock),
// the count word raised by added when maps were added (lowered when
// added is below zero: maps were removed), committed as one
// all-or-nothing edit with its backups. Refused, nothing written, when the
// longer table would write over data after it. Raises FileError when the
// archive cannot be written, unchanged then.
std::variant<EditNotes, MapRefusal> WriteTable(FileEdit& edit, MapTable& next, std::size_t oldTableSize, int added);

// How a planned edit of the table ended: Planned (a dry run), Written, or
// Refused with the refusal, nothing written.
struct TableEditEnd {
  ListingOutcome status = ListingOutcome::Planned;
  std::optional<MapRefusal> refusal{};
  EditNotes notes{};
};

// The last steps of every planned edit of the table, once each entry is
// planned into next: refused when the longer table would write over data
// after it (a dry run says so too), planned only in a dry run, else written
// by WriteTable; table becomes next once the archive holds it.
TableEditEnd FinishTableEdit(FileEdit& edit, MapTable& table, MapTable& next, std::size_t oldTableSize, int added,
                             bool dryRun);

}  // namespace quelvo
