#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

inline std::string Name(const MapTable& table, int slot) { return std::string(SlotText(table.nameTable[slot])); }

inline Bytes ImageOf(const MapTable& table, int slot) {
  return Bytes(table.images[slot].begin(), table.images[slot].begin() + table.imageLengths[slot]);
}

}  // namespace quelvo::test
