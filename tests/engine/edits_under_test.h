#pragma once

#include <filesystem>
#include <functional>

#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {

// The two edits of the archive that the fault tests put under faults: an
// append, and a modify that changes the length of a name.
using Edit = std::function<EditResult(MapTable&, const std::filesystem::path&)>;

struct NamedEdit {
  const char* what;
  Edit run;
};

inline const NamedEdit Edits[] = {
    {"append", [](MapTable& t, const std::filesystem::path& p) { return AppendMap(t, p, u"Added", u"5", true); }},
    {"modify", [](MapTable& t, const std::filesystem::path& p) { return ModifyMap(t, p, 1, u"Renamed!", u"5", true); }},
};

// After an edit that kept its backups by copying: both hold the archive as
// it was, and nothing else is left beside it.
inline void ExpectBackupsOf(const LoadedArchive& loaded) {
  EXPECT_TRUE(fixture::SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Previous)), loaded.before));
  EXPECT_TRUE(fixture::SameBytes(fixture::ReadFile(BackupPath(loaded.disk.path, Backup::Original)), loaded.before));
  EXPECT_EQ(loaded.disk.dir.Names(), fixture::ArchiveAndBackups());
}

}  // namespace quelvo::test
