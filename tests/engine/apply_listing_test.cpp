// quelvo-cli apply's engine side: a whole edited listing, checked first and
// written in one edit, or not at all.
#include "engine/apply_listing.h"
#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/result_texts.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace {

// Records such as a real archive may hold: texts with bytes after their
// zero, a third text of 25 bytes, value words nobody wrote as defaults, a
// name that is no clean text.
FixtureArchive Odd() {
  FixtureRecord tail = Map(501, "Tailed");
  tail.name = std::string("Tail\0ed\0", 8);
  tail.marker = std::string("SN1\0junk", 8);
  tail.extra = Stored("abcdefghijklmnopqrstuvwxy");
  tail.values = {99, 11, -5, -7, 12, 4, 8, 1, 77, 123456, -1};
  FixtureRecord odd = Map(502, "Oddvalues", 6, 12);
  odd.values[0] = 0x7FFFFFFF;
  FixtureRecord unclean = Map(503, "Bad\x81\x7Fnam", 5, 10);
  return FixtureArchive{{tail, odd, unclean, Map(504, "\xC7\xE0\xC1\xFA\xC9\xBD\xB9\xC8")}};
}

// The listing that `list --json` gives of a table, as read back by apply.
MapListing ListingOf(const MapTable& table) {
  MapListing listing;
  for (int i = 0; i < table.count; ++i)
    listing.maps.push_back({i + 1, table.records[i].recordId,
                            ArchiveCodePage().Decode(SlotText(table.nameTable[i])).text,
                            table.records[i].musicId(), table.records[i].visibility()});
  return listing;
}

struct Applying {
  ArchiveOnDisk disk;
  std::unique_ptr<MapTable> table = FreshTable();
  Bytes before = disk.Read();
  explicit Applying(const FixtureArchive& archive) : disk(archive) { LoadMapTable(*table, disk.path); }
  ListingResult Apply(const MapListing& listing, bool dryRun = false) {
    FileProblem problem;
    auto edit = FileEdit::Begin(disk.path, problem);
    EXPECT_TRUE(edit.has_value());
    return ApplyMapListing(*table, *edit, listing, dryRun);
  }
};

TEST(ApplyMapListing, TheArchivesOwnListingChangesNothing) {
  Applying applying(Odd());
  const ListingResult result = applying.Apply(ListingOf(*applying.table));
  EXPECT_EQ(result.status, ListingOutcome::Unchanged);
  EXPECT_TRUE(result.changes.empty());
  EXPECT_TRUE(SameBytes(applying.disk.Read(), applying.before));
  EXPECT_EQ(applying.disk.dir.Names(), std::vector<std::string>{"Korvel.res"}) << "nothing written, no backup";
}

// A translation pass: every name changes, and every other byte of every
// record stays as it was.
TEST(ApplyMapListing, ATranslationPassChangesTheNamesAndNothingElse) {
  Applying applying(Odd());
  MapListing listing = ListingOf(*applying.table);
  const std::u16string translated[] = {u"尾巴地图", u"Odd values", u"Clean now", u"Azure Dragon Valley"};
  for (std::size_t i = 0; i < listing.maps.size(); ++i) listing.maps[i].name = translated[i];
  const ListingResult result = applying.Apply(listing);
  ASSERT_EQ(result.status, ListingOutcome::Written);
  EXPECT_EQ(result.changes.size(), 4u);

  FixtureArchive expected = Odd();
  for (std::size_t i = 0; i < expected.records.size(); ++i)
    expected.records[i].name = Stored(ArchiveCodePage().Encode(translated[i]).bytes);
  EXPECT_TRUE(SameBytes(applying.disk.Read(), expected.Encode()));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(applying.disk.path, Backup::Previous)), applying.before));
}

TEST(ApplyMapListing, ChangesMusicAndVisibilityAndAddsMapsInOneWrite) {
  Applying applying(Maps(3));
  MapListing listing;
  listing.maps.push_back({2, 102, std::nullopt, 42, std::nullopt});
  listing.maps.push_back({3, 103, std::nullopt, std::nullopt, HiddenVisibility});
  listing.added.push_back({u"星辰之海", 21, true});
  listing.added.push_back({u"Hidden one", 0, false});

  const ListingResult planned = applying.Apply(listing, true);
  EXPECT_EQ(planned.status, ListingOutcome::Planned);
  EXPECT_EQ(planned.changes.size(), 4u);
  EXPECT_TRUE(SameBytes(applying.disk.Read(), applying.before)) << "a dry run writes nothing";

  ASSERT_EQ(applying.Apply(listing).status, ListingOutcome::Written);
  FixtureArchive expected = Maps(3);
  expected.records[1].values[5] = 42;
  expected.records[2].values[1] = HiddenVisibility;
  for (auto [id, name, music, visibility] : {std::tuple<std::uint32_t, std::string, int, int>{104, "\xD0\xC7\xB3\xBD\xD6\xAE\xBA\xA3", 21, 11},
                                             {105, "Hidden one", 0, 10}}) {
    FixtureRecord added = Map(id, name, music, visibility);
    added.marker = Stored("SN" + std::to_string(id - 100));
    added.values[2] = 31;
    added.values[8] = 0;
    expected.records.push_back(added);
  }
  EXPECT_TRUE(SameBytes(applying.disk.Read(), expected.Encode()));
}

// A music number outside what the window gives, already in the archive,
// is kept as it is by an entry that changes something else.
TEST(ApplyMapListing, KeepsAMusicNumberTheWindowCannotGive) {
  FixtureArchive archive = Maps(2);
  archive.records[1].values[5] = 5000;
  Applying applying(archive);
  MapListing listing = ListingOf(*applying.table);
  listing.maps[1].name = u"Renamed map";
  ASSERT_EQ(applying.Apply(listing).status, ListingOutcome::Written);
  archive.records[1].name = Stored("Renamed map");
  EXPECT_TRUE(SameBytes(applying.disk.Read(), archive.Encode()));
}

// One refused entry refuses the listing: nothing is written, and each
// refused entry is named with its reason.
TEST(ApplyMapListing, RefusesTheWholeListingForOneBadEntry) {
  FixtureArchive broken = Maps(3);
  FixtureRecord beyond = Map(9, "Broken");
  beyond.extraLength = 300;
  broken.records.push_back(beyond);
  FixtureArchive full = Maps(3);
  full.records[0].extra = Stored(std::string(256 - full.records[0].ByteSize(), 'e'));  // 256 bytes
  struct Case {
    const char* what;
    FixtureArchive archive;
    MapListing listing;
    ListingRefusal refusal;  // of the first entry refused
  };
  auto rule = [](int line, bool added, std::u16string_view text) {
    return ListingRefusal{.line = line, .added = added, .problem = ListingProblem::WindowRule, .rule = std::u16string(text)};
  };
  FixtureArchive farMusic = Maps(3);
  farMusic.records[0].values[5] = 5000;
  const Case cases[] = {
      {"from another archive", Maps(3), {{{2, 999, u"Renamed", {}, {}}}, {}},
       {2, false, ListingProblem::OtherArchive, {}, 999, 102}},
      {"a line beyond the table", Maps(3), {{{4, 104, {}, 1, {}}}, {}}, {4, false, ListingProblem::NoSuchLine, {}, 0, 3}},
      {"listed twice", Maps(3), {{{1, 101, {}, 1, {}}, {1, 101, {}, 2, {}}}, {}},
       {1, false, ListingProblem::ListedTwice, {}, 0, 0}},
      {"a music number above 999", Maps(3), {{{1, 101, {}, 1000, {}}}, {}},
       {1, false, ListingProblem::MusicOutOfRange, {}, 1000, 0}},
      {"a negative music number", Maps(3), {{{2, 102, {}, -1, {}}}, {}},
       {2, false, ListingProblem::MusicOutOfRange, {}, -1, 0}},
      {"an added map's music number", Maps(3), {{}, {{u"New map", 99999, true}}},
       {1, true, ListingProblem::MusicOutOfRange, {}, 99999, 0}},
      {"a number out of range, changed to another", farMusic, {{{1, 101, {}, 5001, {}}}, {}},
       {1, false, ListingProblem::MusicOutOfRange, {}, 5001, 0}},
      {"a name too short", Maps(3), {{{1, 101, u"abc", {}, {}}}, {}}, rule(1, false, texts::NameTooShort)},
      {"a name with a tab", Maps(3), {{{1, 101, u"ab\tcd", {}, {}}}, {}}, rule(1, false, texts::NameNotStorable)},
      {"an added name too long", Maps(3), {{}, {{std::u16string(30, u'x'), 1, true}}},
       rule(1, true, texts::NameTooLong)},
      {"an added map past 200", Maps(200), {{}, {{u"One more", 1, true}}}, rule(1, true, texts::TableFull)},
      {"a record that would outgrow its slot", full, {{{1, 101, u"Map1abcd", {}, {}}}, {}},
       rule(1, false, texts::RecordTooLarge)},
      {"a longer name, table not wholly read", broken, {{{2, 102, u"Map2abcdef", {}, {}}}, {}},
       rule(2, false, texts::TableNotWhole)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Applying applying(c.archive);
    MapListing listing = c.listing;
    listing.maps.push_back({3, 103, std::nullopt, 77, std::nullopt});  // a good change, held back too
    if (c.archive.records.size() < 3) listing.maps.pop_back();
    const auto shown = std::make_unique<MapTable>(*applying.table);
    const ListingResult result = applying.Apply(listing);
    EXPECT_TRUE(SameTable(*applying.table, *shown)) << "the table as it was";
    EXPECT_EQ(result.status, ListingOutcome::Refused);
    ASSERT_FALSE(result.refusals.empty());
    EXPECT_EQ(result.refusals[0], c.refusal);
    EXPECT_TRUE(SameBytes(applying.disk.Read(), applying.before));
  }
}

// The listing is applied to the archive as it stands under the edit's lock:
// a map another program added since the table was loaded stays.
TEST(ApplyMapListing, AppliesToTheArchiveAsItStandsUnderTheLock) {
  Applying applying(Maps(3));
  FixtureArchive theirs = Maps(3);
  theirs.records.push_back(Map(104, "Theirs"));
  fixture::WriteFile(applying.disk.path, theirs.Encode());
  MapListing listing;
  listing.maps.push_back({1, 101, u"Renamed map", std::nullopt, std::nullopt});
  ASSERT_EQ(applying.Apply(listing).status, ListingOutcome::Written);
  theirs.records[0].name = Stored("Renamed map");
  EXPECT_TRUE(SameBytes(applying.disk.Read(), theirs.Encode()));
}

}  // namespace
}  // namespace quelvo::test
