#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/edit_outcome.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_table.h"
#include "tests/fixture/archive_builder.h"
#include "tests/fixture/same_bytes.h"
#include "tests/fixture/temp_dir.h"

namespace quelvo::test {

using fixture::Bytes;
using fixture::FixtureArchive;
using fixture::FixtureRecord;
using fixture::Map;
using fixture::Stored;
using fixture::SameBytes;

// A fresh map table for one test (the program's own lives in static storage).
inline std::unique_ptr<MapTable> FreshTable() { return std::make_unique<MapTable>(); }

// An archive in its own temporary folder.
struct ArchiveOnDisk {
  fixture::TempDir dir;
  std::filesystem::path path = dir / "Korvel.res";

  explicit ArchiveOnDisk(const Bytes& bytes) { fixture::WriteFile(path, bytes); }
  explicit ArchiveOnDisk(const FixtureArchive& archive) : ArchiveOnDisk(archive.Encode()) {}
  Bytes Read() const { return fixture::ReadFile(path); }
};

// An archive on disk, loaded into a fresh table, with its bytes as they were.
struct LoadedArchive {
  ArchiveOnDisk disk;
  std::unique_ptr<MapTable> table = FreshTable();
  Bytes before = disk.Read();
  explicit LoadedArchive(const FixtureArchive& archive) : disk(archive) { LoadMapTable(*table, disk.path); }
};

inline FixtureArchive Maps(int n) {
  FixtureArchive archive;
  for (int i = 1; i <= n; ++i) archive.records.push_back(Map(100 + i, "Map" + std::to_string(i) + "abc"));
  return archive;
}

// archive with a last record the tool cannot hold (a third text longer than
// a record may be): the table is not wholly read.
inline FixtureArchive WithUnreadableLastRecord(FixtureArchive archive) {
  FixtureRecord broken = Map(77, "Broken");
  broken.extraLength = 300;
  archive.records.push_back(broken);
  return archive;
}

inline std::string Name(const MapTable& table, int slot) { return std::string(SlotText(table.nameTable[slot])); }

// Whether two tables hold the same in every member: what a failed or refused
// edit must leave of the table it was given.
inline bool SameTable(const MapTable& a, const MapTable& b) {
  return a.count == b.count && a.countWord == b.countWord && a.wholeTableLoaded == b.wholeTableLoaded &&
         a.lastRecord == b.lastRecord && a.records == b.records && a.images == b.images &&
         a.imageLengths == b.imageLengths && a.nameTable == b.nameTable && a.markerTable == b.markerTable &&
         a.extraTable == b.extraTable;
}

// Makes every write of the archive fail at its last step: Korvel.res.bak is
// a folder that is not empty, so no edit can keep its backup. Korvel.res.orig
// is there already, with bytes of its own, so that a failure can be seen to
// leave it alone.
inline void BlockTheBackup(const std::filesystem::path& archive) {
  std::filesystem::remove(BackupPath(archive, Backup::Previous));
  std::filesystem::create_directories(BackupPath(archive, Backup::Previous) / "kept");
  if (!std::filesystem::exists(BackupPath(archive, Backup::Original)))
    fixture::WriteFile(BackupPath(archive, Backup::Original), Bytes(7, std::byte{0x0F}));
}

inline void UnblockTheBackup(const std::filesystem::path& archive) {
  std::filesystem::remove_all(BackupPath(archive, Backup::Previous));
}

inline bool Written(const EditOutcome& outcome) { return std::holds_alternative<EditWritten>(outcome); }

// The rule that refused the edit; nullopt when it was written.
inline std::optional<MapRefusal> RefusalOf(const EditOutcome& outcome) {
  if (const auto* refusal = std::get_if<MapRefusal>(&outcome)) return *refusal;
  return std::nullopt;
}

// Why call could not open its file: the problem of the FileError it raised
// (FileAction::Open). A call that raised none fails the test.
template <typename Call>
FileProblem NotOpened(Call call) {
  try {
    call();
  } catch (const FileError& error) {
    EXPECT_EQ(error.action(), FileAction::Open);
    return error.problem();
  }
  ADD_FAILURE() << "the file was opened";
  return {};
}

inline Bytes ImageOf(const MapTable& table, int slot) {
  return Bytes(table.images[slot].begin(), table.images[slot].begin() + table.imageLengths[slot]);
}

}  // namespace quelvo::test
