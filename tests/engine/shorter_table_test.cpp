// An edit that makes the map table shorter: a table that ran to the end of
// the file ends the file with it, so that no old bytes are left to be read
// as a cut record; bytes that followed the table stay where they were, with
// zeros where the table no longer reaches. Both commands that rewrite the
// table follow the same rule.
#include <functional>

#include "engine/apply_listing.h"
#include "engine/map_edits.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace shorter_table_test {

// The middle map loses 4 bytes of its name. The last map's last value word
// is 5, so the 4 bytes an edit left behind would read as the kind word of a
// record cut short, and every later edit would be refused.
FixtureArchive Before(Bytes after) {
  FixtureArchive archive{{Map(1, "Alpha"), Map(2, "Bravo123"), Map(3, "Charlie")}};
  archive.records[2].values[10] = 5;
  archive.after = std::move(after);
  return archive;
}

FixtureArchive Renamed(Bytes after) {
  FixtureArchive archive = Before(std::move(after));
  archive.records[1].name = Stored("Brav");
  return archive;
}

struct Command {
  const char* what;
  std::function<bool(LoadedArchive&)> renameTheMiddleMap;  // true when written
};

const Command Commands[] = {
    {"modify",
     [](LoadedArchive& loaded) {
       return Written(ModifyMap(*loaded.table, loaded.disk.path, 1, u"Brav", u"3", true));
     }},
    {"apply",
     [](LoadedArchive& loaded) {
       FileProblem problem;
       auto edit = FileEdit::Begin(loaded.disk.path, problem);
       MapListing listing;
       listing.maps.push_back({2, 2, u"Brav", std::nullopt, std::nullopt});
       return ApplyMapListing(*loaded.table, *edit, listing, false).status == ListingOutcome::Written;
     }},
};

TEST(ShorterTable, ATableThatRanToTheEndOfTheFileEndsTheFile) {
  for (const Command& command : Commands) {
    SCOPED_TRACE(command.what);
    LoadedArchive loaded(Before({}));
    ASSERT_TRUE(command.renameTheMiddleMap(loaded));
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), Renamed({}).Encode()));

    // The next add finds the whole table and writes after it.
    LoadMapTable(*loaded.table, loaded.disk.path);
    EXPECT_TRUE(loaded.table->wholeTableLoaded);
    EXPECT_TRUE(Written(AppendMap(*loaded.table, loaded.disk.path, u"Delta", u"1", true)));
    EXPECT_EQ(loaded.table->count, 4);
  }
}

TEST(ShorterTable, BytesAfterTheTableStayWhereTheyWereAfterZeros) {
  const Bytes after(40, std::byte{0xAB});
  for (const Command& command : Commands) {
    SCOPED_TRACE(command.what);
    LoadedArchive loaded(Before(after));
    ASSERT_TRUE(command.renameTheMiddleMap(loaded));
    Bytes table = fixture::TableBytes(Renamed({}).records);
    table.resize(table.size() + 4, std::byte{0});
    EXPECT_TRUE(SameBytes(loaded.disk.Read(), fixture::Overlay(loaded.before, fixture::TableStart, table)));
    EXPECT_EQ(loaded.disk.Read().size(), loaded.before.size());
  }
}

}  // namespace shorter_table_test
}  // namespace quelvo::test
