// quelvo-cli apply's engine side: a whole edited listing, checked first and
// written in one edit, or not at all.
#include <functional>

#include "engine/apply_listing.h"
#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/record_hash.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace apply_listing_test {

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

// The same with what identifies each map's record, as `list` gives it.
MapListing StampedListingOf(const MapTable& table) {
  MapListing listing = ListingOf(table);
  for (int i = 0; i < table.count; ++i) listing.maps[i].recordHash = RecordHash(table, i);
  return listing;
}

struct Applying {
  ArchiveOnDisk disk;
  std::unique_ptr<MapTable> table = FreshTable();
  Bytes before = disk.Read();
  explicit Applying(const FixtureArchive& archive) : disk(archive) { LoadMapTable(*table, disk.path); }
  ListingResult Apply(const MapListing& listing, bool dryRun = false, StaleEntries stale = StaleEntries::Refuse) {
    FileProblem problem;
    auto edit = FileEdit::Begin(disk.path, problem);
    EXPECT_TRUE(edit.has_value());
    return ApplyMapListing(*table, *edit, listing, dryRun, stale);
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

// A new row that copies a map the listing's table already held (its name,
// music and visibility) is another map, added; only a map added after that
// table can be the row's add made before, and applied again the listing
// finds it there and writes nothing.
TEST(ApplyMapListing, ANewRowLikeAListedMapIsAddedAndFoundOnceAdded) {
  Applying applying(Maps(3));
  MapListing listing = StampedListingOf(*applying.table);
  listing.origin = ListedTable{3, TableHash(*applying.table)};
  listing.added.push_back({u"Map1abc", 3, true});
  ASSERT_EQ(ArchiveCodePage().Decode(SlotText(applying.table->nameTable[0])).text, listing.added[0].name);

  const ListingResult first = applying.Apply(listing);
  ASSERT_EQ(first.status, ListingOutcome::Written);
  EXPECT_TRUE(first.addedBefore.empty());
  EXPECT_EQ(applying.table->count, 4);
  const Bytes added = applying.disk.Read();
  EXPECT_FALSE(SameBytes(added, applying.before));

  const ListingResult again = applying.Apply(listing);
  EXPECT_EQ(again.status, ListingOutcome::Unchanged);
  EXPECT_EQ(again.addedBefore, (std::vector<AddedBefore>{{1, 4}}));
  EXPECT_TRUE(SameBytes(applying.disk.Read(), added));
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
  auto rule = [](int line, bool added, MapRefusal why) { return ListingRefusal{line, added, why}; };
  FixtureArchive farMusic = Maps(3);
  farMusic.records[0].values[5] = 5000;
  const Case cases[] = {
      {"from another archive", Maps(3), {{{2, 999, u"Renamed", {}, {}}}, {}},
       {2, false, FromAnotherArchive{999, 102}}},
      {"a line beyond the table", Maps(3), {{{4, 104, {}, 1, {}}}, {}}, {4, false, NoSuchLine{3}}},
      {"listed twice", Maps(3), {{{1, 101, {}, 1, {}}, {1, 101, {}, 2, {}}}, {}}, {1, false, ListedTwice{}}},
      {"a music number above 999", Maps(3), {{{1, 101, {}, 1000, {}}}, {}}, {1, false, MusicOutOfRange{1000}}},
      {"a negative music number", Maps(3), {{{2, 102, {}, -1, {}}}, {}}, {2, false, MusicOutOfRange{-1}}},
      {"an added map's music number", Maps(3), {{}, {{u"New map", 99999, true}}}, {1, true, MusicOutOfRange{99999}}},
      {"a number out of range, changed to another", farMusic, {{{1, 101, {}, 5001, {}}}, {}},
       {1, false, MusicOutOfRange{5001}}},
      {"a visibility word the window cannot give", Maps(3), {{{2, 102, {}, {}, 5}}, {}},
       {2, false, VisibilityNotShownOrHidden{5}}},
      {"a name too short", Maps(3), {{{1, 101, u"abc", {}, {}}}, {}}, rule(1, false, NameTooShort{3})},
      {"a name with a tab", Maps(3), {{{1, 101, u"ab\tcd", {}, {}}}, {}}, rule(1, false, ControlCharacterInName{9})},
      {"a name the code page lacks a character of", Maps(3), {{{1, 101, u"Caf\u00EB\u301C", {}, {}}}, {}},
       rule(1, false, CharacterNotInCodePage{0xEB})},
      {"an added name too long", Maps(3), {{}, {{std::u16string(30, u'x'), 1, true}}}, rule(1, true, NameTooLong{30})},
      {"an added map past 200", Maps(200), {{}, {{u"One more", 1, true}}}, rule(1, true, TableFull{})},
      {"a record that would outgrow its slot", full, {{{1, 101, u"Map1abcd", {}, {}}}, {}},
       rule(1, false, RecordTooLarge{257})},
      {"a longer name, table not wholly read", broken, {{{2, 102, u"Map2abcdef", {}, {}}}, {}},
       rule(2, false, TableNotWhole{})},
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

TEST(RecordHash, TellsRecordsApartByEveryStoredByte) {
  FixtureArchive archive = Maps(3);
  archive.records[2] = archive.records[1];
  archive.records[2].extra = Stored("x");
  LoadedArchive loaded(archive);
  EXPECT_EQ(RecordHash(*loaded.table, 0), RecordHash(*loaded.table, 0));
  EXPECT_NE(RecordHash(*loaded.table, 0), RecordHash(*loaded.table, 1));
  EXPECT_NE(RecordHash(*loaded.table, 1), RecordHash(*loaded.table, 2)) << "the third text, shown nowhere, counts too";
  // The form a listing carries: the hash's name, then 16 hex digits, which
  // no spreadsheet takes for a number.
  const std::string hash = RecordHash(*loaded.table, 0);
  ASSERT_EQ(hash.size(), 24u);
  EXPECT_EQ(hash.substr(0, 8), "fnv1a64:");
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef", 8), std::string::npos);
}

// A listing taken before another program changed map 2's music, applied
// after it: a row the user did not edit is never written nor refused (with
// the caller's leave to apply stale entries too); a field that both the user
// and the other program changed is a conflict, refused unless the caller
// says to apply it anyway, and then only that field is written; a field
// already as the user wants is written by nobody; a listing without hashes
// (written by hand) is applied as before.
TEST(ApplyMapListing, AListingOlderThanAMapWritesOnlyWhatTheUserChanged) {
  struct Case {
    const char* what;
    std::function<void(MapListing&)> edit;  // of the listing, after it was taken
    StaleEntries stale;
    ListingOutcome outcome;
    std::int32_t map2Music;  // in the archive afterwards (another program set 50)
    std::int32_t map3Music;
  };
  const Case cases[] = {
      {"another map edited, map 2 as listed", [](MapListing& l) { l.maps[2].musicId = 7; }, StaleEntries::Refuse,
       ListingOutcome::Written, 50, 7},
      {"map 2 edited itself", [](MapListing& l) { l.maps[1].musicId = 9; }, StaleEntries::Refuse,
       ListingOutcome::Refused, 50, 3},
      {"map 2 edited itself, applied anyway", [](MapListing& l) { l.maps[1].musicId = 9; }, StaleEntries::Apply,
       ListingOutcome::Written, 9, 3},
      {"applied anyway, map 2 untouched", [](MapListing& l) { l.maps[2].musicId = 7; }, StaleEntries::Apply,
       ListingOutcome::Written, 50, 7},
      {"nothing edited, applied anyway", [](MapListing&) {}, StaleEntries::Apply, ListingOutcome::Unchanged, 50, 3},
      {"map 2 as it is now", [](MapListing& l) { l.maps[1].musicId = 50; l.maps[2].musicId = 7; },
       StaleEntries::Refuse, ListingOutcome::Written, 50, 7},
      {"map 2 left out", [](MapListing& l) { l.maps.erase(l.maps.begin() + 1); l.maps[1].musicId = 7; },
       StaleEntries::Refuse, ListingOutcome::Written, 50, 7},
      {"written by hand, without hashes",
       [](MapListing& l) {
         for (MapWish& wish : l.maps) wish.recordHash.reset();
         l.maps[2].musicId = 7;
       },
       StaleEntries::Refuse, ListingOutcome::Written, 3, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Applying applying(Maps(3));
    MapListing listing = StampedListingOf(*applying.table);
    c.edit(listing);
    FixtureArchive theirs = Maps(3);
    theirs.records[1].values[5] = 50;
    fixture::WriteFile(applying.disk.path, theirs.Encode());
    const Bytes before = applying.disk.Read();

    const ListingResult result = applying.Apply(listing, false, c.stale);
    ASSERT_EQ(result.status, c.outcome);
    if (c.outcome != ListingOutcome::Written) {
      if (c.outcome == ListingOutcome::Refused) {
        ASSERT_EQ(result.refusals.size(), 1u);
        EXPECT_EQ(result.refusals[0],
                  (ListingRefusal{2, false, FieldConflict{MapField::Music, FieldValue(std::int32_t{3}),
                                                          FieldValue(std::int32_t{50}), FieldValue(std::int32_t{9})}}));
      }
      EXPECT_TRUE(SameBytes(applying.disk.Read(), before));
      EXPECT_EQ(applying.disk.dir.Names(), std::vector<std::string>{"Korvel.res"}) << "nothing written, no backup";
      continue;
    }
    FixtureArchive expected = Maps(3);
    expected.records[1].values[5] = c.map2Music;
    expected.records[2].values[5] = c.map3Music;
    EXPECT_TRUE(SameBytes(applying.disk.Read(), expected.Encode()));
  }
}

// What a listing shows but no listing changes: given other than the map has,
// the entry is refused and names the field, so that the edit is not lost
// unseen. Of a map changed since, the fields are judged against the map as
// listed where its base can be found from the row (a changed marker or size
// is then the user's); where it cannot (the user changed a value word, the
// other program the name), the name is a conflict whose base is unknown, and
// applied anyway only the name goes back: the fixed fields are not written.
TEST(ApplyMapListing, AFixedFieldGivenOtherThanTheMapHasRefusesTheEntry) {
  struct Case {
    const char* what;
    std::function<void(MapWish&)> edit;
    FixedFieldDiffers refusal;
    bool baseFound;  // after the other program's change
  };
  const Case cases[] = {
      {"marker", [](MapWish& w) { w.marker = u"SN9"; }, {FixedField::Marker, 0, "SN9", "SN102"}, true},
      {"byte size", [](MapWish& w) { w.byteSize = 80; }, {FixedField::ByteSize, 0, "80", "79"}, true},
      {"story mode", [](MapWish& w) { w.fixedValues[2] = 31; }, {FixedField::Value, 2, "31", "7"}, false},
      {"story order", [](MapWish& w) { w.fixedValues[8] = 4; }, {FixedField::Value, 8, "4", "0"}, false},
      {"a word nobody names", [](MapWish& w) { w.fixedValues[10] = -1; }, {FixedField::Value, 10, "-1", "0"}, false},
      {"the third text", [](MapWish& w) { w.extra = u"mine"; }, {FixedField::Extra, 0, "mine", ""}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Applying applying(Maps(3));
    MapListing listing = StampedListingOf(*applying.table);
    listing.maps[0].musicId = 8;
    MapWish& wish = listing.maps[1];
    wish.marker = u"SN102";
    wish.byteSize = 79;
    wish.fixedValues[2] = 7;
    c.edit(wish);
    const ListingResult result = applying.Apply(listing);
    ASSERT_EQ(result.status, ListingOutcome::Refused);
    ASSERT_EQ(result.refusals.size(), 1u);
    EXPECT_EQ(result.refusals[0], (ListingRefusal{2, false, c.refusal}));
    EXPECT_TRUE(SameBytes(applying.disk.Read(), applying.before));

    // The same listing after another program renamed map 2 and changed its
    // story mode.
    FixtureArchive theirs = Maps(3);
    theirs.records[1].name = Stored("Theirs2");
    theirs.records[1].values[2] = 12;
    fixture::WriteFile(applying.disk.path, theirs.Encode());
    const Bytes before = applying.disk.Read();
    const ListingResult stale = applying.Apply(listing);
    ASSERT_EQ(stale.status, ListingOutcome::Refused);
    ASSERT_EQ(stale.refusals.size(), 1u);
    if (c.baseFound) {
      FixedFieldDiffers refusal = c.refusal;
      EXPECT_EQ(stale.refusals[0].why, EntryRefusal{refusal}) << "the user's change, found against the base";
      EXPECT_EQ(applying.Apply(listing, false, StaleEntries::Apply).status, ListingOutcome::Refused);
      EXPECT_TRUE(SameBytes(applying.disk.Read(), before));
      continue;
    }
    EXPECT_EQ(stale.refusals[0].why,
              EntryRefusal{(FieldConflict{MapField::Name, std::nullopt, FieldValue(u"Theirs2"), FieldValue(u"Map2abc")})});
    ASSERT_EQ(applying.Apply(listing, false, StaleEntries::Apply).status, ListingOutcome::Written);
    FixtureArchive expected = Maps(3);
    expected.records[0].values[5] = 8;
    expected.records[1].values[2] = 12;
    EXPECT_TRUE(SameBytes(applying.disk.Read(), expected.Encode()));
  }
}

}  // namespace apply_listing_test
}  // namespace quelvo::test
