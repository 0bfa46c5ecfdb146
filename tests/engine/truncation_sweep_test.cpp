#include <algorithm>
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace truncation_sweep_test {

// Every truncation of a small archive: the load keeps the maps before the cut
// and no edit writes over what it could not read.
TEST(TruncationSweep, EveryCutLoadsWhatLiesBeforeItAndNoEditOverwritesTheRest) {
  const FixtureArchive archive{{Map(1, "Alpha"), Map(2, "青龙山谷"), Map(3, "Charlie")}};
  const Bytes whole = archive.Encode();
  std::vector<std::size_t> boundaries{fixture::TableStart};
  for (const FixtureRecord& record : archive.records) boundaries.push_back(boundaries.back() + record.ByteSize());

  std::vector<std::size_t> cuts{0, fixture::CountWordAt + 2, fixture::TableStart - 1};
  for (std::size_t cut = fixture::TableStart; cut <= whole.size(); ++cut) cuts.push_back(cut);
  int tried = 0;
  for (std::size_t cut : cuts) {
    SCOPED_TRACE(cut);
    const Bytes truncated(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
    LoadedArchive loaded(truncated.size() == whole.size() ? archive : FixtureArchive{});
    fixture::WriteFile(loaded.disk.path, truncated);
    LoadMapTable(*loaded.table, loaded.disk.path);

    const int complete = static_cast<int>(std::count_if(boundaries.begin() + 1, boundaries.end(),
                                                        [&](std::size_t end) { return end <= cut; }));
    // Fewer than four bytes after the last whole record hold no kind word:
    // the table simply ends there.
    const bool atBoundary = cut < fixture::TableStart ||
                            cut - boundaries[static_cast<std::size_t>(complete)] < 4;
    ASSERT_EQ(loaded.table->count, complete);
    EXPECT_EQ(loaded.table->wholeTableLoaded, atBoundary);

    // The bytes of a record cut short after the last whole one are data
    // that a longer table would write over.
    const std::size_t tableEnd = boundaries[static_cast<std::size_t>(complete)];
    const bool strayData = atBoundary && cut > tableEnd &&
                           std::any_of(truncated.begin() + static_cast<std::ptrdiff_t>(tableEnd), truncated.end(),
                                       [](std::byte b) { return b != std::byte{0}; });
    if (complete > 0) {
      const EditOutcome renamed = ModifyMap(*loaded.table, loaded.disk.path, 0, u"Alpha, longer", u"3", true);
      EXPECT_EQ(Written(renamed), atBoundary && !strayData);
      if (!atBoundary) {
        EXPECT_EQ(RefusalOf(renamed), MapRefusal{TableNotWhole{}});
      } else if (strayData) {
        EXPECT_TRUE(std::holds_alternative<DataAfterTable>(*RefusalOf(renamed)));
      }
      fixture::WriteFile(loaded.disk.path, truncated);
      LoadMapTable(*loaded.table, loaded.disk.path);
    }
    const EditOutcome appended = AppendMap(*loaded.table, loaded.disk.path, u"Appended", u"1", true);
    const Bytes after = loaded.disk.Read();
    if (cut < fixture::TableStart) {
      // Too short to be an archive: an append would make one out of it.
      EXPECT_EQ(RefusalOf(appended), MapRefusal{ArchiveTooShort{cut}});
      EXPECT_TRUE(SameBytes(after, truncated));
    } else if (strayData) {
      EXPECT_TRUE(std::holds_alternative<DataAfterTable>(*RefusalOf(appended)));
      EXPECT_TRUE(SameBytes(after, truncated));
    } else if (atBoundary) {
      EXPECT_TRUE(Written(appended));
      // Everything before the end of the table is as it was, but the count word.
      const std::size_t kept = std::min(cut, boundaries[static_cast<std::size_t>(complete)]);
      Bytes expected(truncated.begin(), truncated.begin() + static_cast<std::ptrdiff_t>(kept));
      for (std::size_t i = fixture::CountWordAt; i < fixture::CountWordAt + 4 && i < kept; ++i) expected[i] = after[i];
      EXPECT_TRUE(SameBytes(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(kept)), expected));
    } else {
      EXPECT_EQ(RefusalOf(appended), MapRefusal{TableNotWhole{}});
      EXPECT_TRUE(SameBytes(after, truncated));
    }
    ++tried;
  }
  EXPECT_GT(tried, 200);
  std::cout << "truncations tried: " << tried << '\n';
}

}  // namespace truncation_sweep_test
}  // namespace quelvo::test
