#include <algorithm>

#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace copy_without_map_test {

struct CopySetup {
  ArchiveOnDisk disk;
  std::unique_ptr<MapTable> table = FreshTable();
  std::filesystem::path copy = disk.dir / "buf.res";
  explicit CopySetup(const FixtureArchive& archive) : disk(archive) { LoadMapTable(*table, disk.path); }
  CopyOutcome Copy(int selected) { return WriteCopyWithoutMap(*table, disk.path, copy, selected); }
  // The copy's failure to begin: the FileError's action and cause.
  std::pair<FileAction, FileProblem> Failure(int selected) {
    try {
      Copy(selected);
    } catch (const FileError& error) {
      return {error.action(), error.problem()};
    }
    ADD_FAILURE() << "no FileError";
    return {};
  }
};

// The block of the archive, the kept maps, and the archive's count word
// lowered by the maps left out.
Bytes ExpectedCopy(const FixtureArchive& archive, std::vector<int> kept) {
  FixtureArchive copy = archive;
  copy.records.clear();
  copy.after.clear();
  for (int k : kept) copy.records.push_back(archive.records[static_cast<std::size_t>(k)]);
  copy.countWord = static_cast<std::int32_t>(fixture::WordAt(archive.Encode(), fixture::CountWordAt) -
                                             (archive.records.size() - kept.size()));
  return copy.Encode();
}

TEST(WriteCopyWithoutMap, HoldsTheBlockAndEveryMapButTheSelectedOne) {
  FixtureArchive archive = Maps(5);
  archive.after = Bytes(77, std::byte{0x99});  // never reaches the copy
  const std::pair<int, std::vector<int>> cases[] = {
      {2, {0, 1, 3, 4}}, {4, {0, 1, 2, 3}}, {0, {1, 2, 3, 4}}, {-1, {0, 1, 2, 3, 4}},
  };
  for (const auto& [selected, kept] : cases) {
    SCOPED_TRACE(selected);
    CopySetup setup(archive);
    fixture::WriteFile(setup.copy, Bytes(100000, std::byte{1}));  // longer than the new copy
    const int maps = static_cast<int>(kept.size());
    ASSERT_EQ(setup.Copy(selected), CopyOutcome(CopyWritten{maps < 5 ? selected + 1 : 0, maps}));
    EXPECT_TRUE(SameBytes(fixture::ReadFile(setup.copy), ExpectedCopy(archive, kept)));
    EXPECT_TRUE(SameBytes(setup.disk.Read(), archive.Encode())) << "the archive is only read";
  }
}

// The copy is an archive a check finds sound: its count word counts the
// records it holds, the archive's own count word one lower.
TEST(WriteCopyWithoutMap, CountsOneMapLessThanTheArchive) {
  CopySetup setup(Maps(5));
  ASSERT_TRUE(std::holds_alternative<CopyWritten>(setup.Copy(1)));
  EXPECT_EQ(fixture::WordAt(fixture::ReadFile(setup.copy), fixture::CountWordAt), 4u);

  // A count word that disagrees with the table is lowered from its own value,
  // and one of 0 (nothing counted) is not taken below 0.
  for (const std::uint32_t word : {9u, 0u}) {
    FixtureArchive archive = Maps(3);
    archive.countWord = word;
    CopySetup odd(archive);
    ASSERT_TRUE(std::holds_alternative<CopyWritten>(odd.Copy(2)));
    EXPECT_EQ(fixture::WordAt(fixture::ReadFile(odd.copy), fixture::CountWordAt), word == 0 ? 0u : word - 1);
  }
}

TEST(WriteCopyWithoutMap, AnEmptyTableGivesTheBlockAlone) {
  CopySetup setup(FixtureArchive{});
  ASSERT_TRUE(std::holds_alternative<CopyWritten>(setup.Copy(-1)));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(setup.copy), FixtureArchive{}.Encode()));
}

TEST(WriteCopyWithoutMap, FillsTheBlockOfAShortArchiveWithZeroBytes) {
  CopySetup setup(Maps(1));
  fixture::WriteFile(setup.disk.path, Bytes(100, std::byte{0x42}));
  ASSERT_TRUE(std::holds_alternative<CopyWritten>(setup.Copy(-1)));
  Bytes expected(fixture::TableStart, std::byte{0});
  std::fill_n(expected.begin(), 100, std::byte{0x42});
  Bytes image = Maps(1).records[0].Encode();
  expected.insert(expected.end(), image.begin(), image.end());
  EXPECT_TRUE(SameBytes(fixture::ReadFile(setup.copy), expected));
}

// A copy is made of the maps the load read: of a table read only in part it
// would lack every map after that part, its count word still counting them.
TEST(WriteCopyWithoutMap, RefusesATableNotReadToItsEnd) {
  const FixtureArchive archives[] = {Maps(MaxLoadedMaps + 1), WithUnreadableLastRecord(Maps(3))};
  for (const FixtureArchive& archive : archives) {
    SCOPED_TRACE(archive.records.size());
    CopySetup setup(archive);
    ASSERT_FALSE(setup.table->wholeTableLoaded);
    EXPECT_EQ(setup.Copy(1), CopyOutcome(MapRefusal{TableNotWhole{}}));
    EXPECT_EQ(setup.disk.dir.Names(), std::vector<std::string>{"Korvel.res"}) << "no copy written";
    EXPECT_TRUE(SameBytes(setup.disk.Read(), archive.Encode()));
  }
}

// Both raise FileError: the archive that cannot be opened, the copy that
// cannot be made, each with why.
TEST(WriteCopyWithoutMap, ReportsItsTwoFailuresAndLeavesTheOldCopy) {
  CopySetup missing(Maps(2));
  fixture::WriteFile(missing.copy, Bytes(3, std::byte{7}));
  std::filesystem::remove(missing.disk.path);
  const auto [opening, missingCause] = missing.Failure(1);
  EXPECT_EQ(opening, FileAction::Open);
  EXPECT_TRUE(IsNoSuchFile(missingCause));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(missing.copy), Bytes(3, std::byte{7})));

  CopySetup readOnly(Maps(2));
  fixture::WriteFile(readOnly.copy, Bytes(3, std::byte{7}));
  fixture::MakeReadOnly(readOnly.copy);
  EXPECT_EQ(readOnly.Failure(1), std::pair(FileAction::WriteCopy, FileProblem{FileCause::ReadOnly}));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(readOnly.copy), Bytes(3, std::byte{7})));
  EXPECT_EQ(readOnly.disk.dir.Names(), (std::vector<std::string>{"Korvel.res", "buf.res"}));

  CopySetup noFolder(Maps(2));
  noFolder.copy = noFolder.disk.dir / "missing-folder" / "buf.res";
  EXPECT_EQ(noFolder.Failure(1).first, FileAction::WriteCopy);
}

}  // namespace copy_without_map_test
}  // namespace quelvo::test
