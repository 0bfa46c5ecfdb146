/*
 * Loads small archives from disk into a map table, then checks the lines and the panel fields made
 * from that table. LoadMapTable has to run first, since both functions under test read only the
 * table.
 */
#include "dialog/map_list.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace map_list_test {

TEST(FillMapList, ShowsOneNumberedLinePerLoadedMapWithTheHiddenMark) {
  const std::string gbkName = "\xC7\xE0\xC1\xFA\xC9\xBD\xB9\xC8";  // 青龙山谷
  // Ids 7, 0, 9, 3 are out of order so that sorting would show; the line numbers are slot + 1, and
  // visibility 10 brings the hidden mark.
  ArchiveOnDisk disk(FixtureArchive{{Map(7, gbkName), Map(0, "IdZero", 3, 10), Map(9, "Other", 3, 12), Map(3, "Aaaa")}});
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);

  const std::vector<std::u16string> expected = {
      u"1 . 青龙山谷", u"2 . IdZero (隐藏)", u"3 . Other", u"4 . Aaaa"};
  EXPECT_EQ(FillMapList(*table), expected) << "slot order, no sorting, id 0 included";
  EXPECT_EQ(table->records[0].name, table->nameTable[0].data());
  EXPECT_EQ(table->records[199].marker, table->markerTable[199].data()) << "every slot up to 199 is bound";
}

TEST(FillMapList, ALoadWithFewerMapsLeavesNoLineBeyondThem) {
  ArchiveOnDisk disk(Maps(5));
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  ASSERT_EQ(FillMapList(*table).size(), 5u);
  // Same path and same table: records 3 to 5 of the first load would still be listed if the second
  // left them behind.
  fixture::WriteFile(disk.path, Maps(2).Encode());
  LoadMapTable(*table, disk.path);
  EXPECT_EQ(FillMapList(*table), (std::vector<std::u16string>{u"1 . Map1abc", u"2 . Map2abc"}));
}

TEST(ShowMapDetails, ShowsTheSelectedMapsFields) {
  FixtureRecord map = Map(7, "Fields", 42, 11);
  map.marker = Stored("MK7");
  map.values[2] = 1118481;
  map.values[8] = -1;
  FixtureArchive archive{{Map(1, "First", 3, 10), map, Map(3, "Third", 3, 12)}};
  ArchiveOnDisk disk(archive);
  auto table = FreshTable();
  LoadMapTable(*table, disk.path);
  FillMapList(*table);

  // 76 is 7 + 4 + 1 + 64, where "Fields" and "MK7" each count one byte beyond their letters.
  EXPECT_EQ(ShowMapDetails(*table, 1),
            (MapDetails{u"Fields", u"MK7", u"1118481", u"-1", u"76", u"42", true}));
  EXPECT_EQ(ShowMapDetails(*table, 0)->checked, false);
  EXPECT_EQ(ShowMapDetails(*table, 2)->checked, std::nullopt) << "visibility 12 leaves the box as it was";
  // With no row selected the whole result is empty, unlike row 2, where only checked is.
  EXPECT_EQ(ShowMapDetails(*table, -1), std::nullopt);
}

}  // namespace map_list_test
}  // namespace quelvo::test
