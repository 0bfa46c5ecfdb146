// Mod patches on the engine's side: a patch made of two tables and applied
// to the first gives the second; what a patch removes, and what it never
// removes unseen; entries that name one map.
#include <memory>

#include "engine/apply_patch.h"
#include "engine/archive_diff.h"
#include "engine/code_page.h"
#include "engine/planner/patch_plan.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace apply_patch_test {

struct Patching {
  ArchiveOnDisk disk;
  std::unique_ptr<MapTable> table = FreshTable();
  explicit Patching(const FixtureArchive& archive) : disk(archive) { LoadMapTable(*table, disk.path); }
  PatchResult Apply(const ModPatch& patch, StaleEntries stale = StaleEntries::Refuse) {
    FileProblem problem;
    auto edit = FileEdit::Begin(disk.path, problem);
    EXPECT_TRUE(edit.has_value());
    return ApplyModPatch(*table, *edit, patch, false, stale);
  }
};

// Maps with what a real archive may hold: a third text, value words nobody
// wrote as defaults.
FixtureArchive Odd() {
  FixtureRecord tail = Map(501, "Tailed");
  tail.extra = Stored("abcdefghijklmnopqrstuvwxy");
  tail.values = {99, 11, -5, -7, 12, 4, 8, 1, 77, 123456, -1};
  return FixtureArchive{{tail, Map(502, "Oddvalues", 6, 10), Map(503, "Thirdmap")}};
}

ModPatch AMod() {
  ModPatch patch;
  patch.changed.push_back({.map = {502, u"SN502", 2}, .name = u"Oddvalues", .musicId = FieldEdit<std::int32_t>{6, 40}});
  patch.changed.push_back(
      {.map = {503, u"SN503", 3}, .name = u"Thirdmap", .newName = FieldEdit<std::u16string>{u"Thirdmap", u"Renamed"},
       .visibility = FieldEdit<std::int32_t>{11, 10}});
  patch.added.push_back({u"Added map", u"MOD1", u"x", {1, 10, 31, 2, 12, 77, 0, 1, 5, 0, 9}});
  return patch;
}

ArchiveDiff Compare(const Bytes& older, const Bytes& newer) {
  ArchiveOnDisk a(older), b(newer);
  FileProblem problem;
  return CompareArchives(*ReadableFile::Open(a.path, problem), *ReadableFile::Open(b.path, problem));
}

// Applied, the patch is what diff --patch makes of the two archives, and its
// reverse gives back the first byte for byte.
TEST(ApplyModPatch, APatchMadeOfItsOwnEditIsItselfAndItsReverseUndoesIt) {
  Patching patching(Odd());
  const Bytes before = patching.disk.Read();
  const PatchResult applied = patching.Apply(AMod());
  ASSERT_EQ(applied.status, ListingOutcome::Written);
  EXPECT_EQ(applied.changes.size(), 3u);
  const auto older = FreshTable();
  ArchiveOnDisk first(before);
  LoadMapTable(*older, first.path);
  const PatchMade made = MakeModPatch(*older, *patching.table, Compare(before, patching.disk.Read()));
  EXPECT_EQ(made.patch, AMod());
  EXPECT_EQ(made.leftOut, 0);

  const PatchResult reversed = patching.Apply(ReversedPatch(AMod()));
  ASSERT_EQ(reversed.status, ListingOutcome::Written);
  EXPECT_EQ(reversed.removed, (std::vector<MapRemoved>{{4, u"Added map"}}));
  EXPECT_TRUE(SameBytes(patching.disk.Read(), before));
}

// A map the patch removes that someone changed since is a conflict; --force
// removes it, the patch knowing its id. A map the patch added that is no
// longer as added is kept even so: without an id of its own it may be
// another's that only looks like it.
TEST(ApplyModPatch, AMapChangedSinceIsRemovedOnlyWhenForcedAndKnownById) {
  const FixtureArchive archive = Odd();
  ModPatch removal;
  Patching reading(archive);
  removal.removed.push_back({{502, u"SN502", 2}, WholeMapAt(*reading.table, 1)});
  removal.removed.back().whole.values[5] = 7;  // the author saw music 7, the archive has 6
  {
    Patching patching(archive);
    const Bytes before = patching.disk.Read();
    const PatchResult refused = patching.Apply(removal);
    EXPECT_EQ(refused.status, ListingOutcome::Refused);
    ASSERT_EQ(refused.refusals.size(), 1u);
    EXPECT_EQ(refused.refusals[0].why, PatchEntryRefusal{MapNotAsRemoved{}});
    EXPECT_TRUE(SameBytes(patching.disk.Read(), before));
    const PatchResult forced = patching.Apply(removal, StaleEntries::Apply);
    EXPECT_EQ(forced.status, ListingOutcome::Written);
    EXPECT_EQ(forced.removed, (std::vector<MapRemoved>{{2, u"Oddvalues"}}));
  }
  {
    Patching patching(archive);
    ASSERT_EQ(patching.Apply(AMod()).status, ListingOutcome::Written);
    ModPatch edited;
    edited.added = AMod().added;
    edited.added[0].values[5] = 78;  // as if the map were changed by hand since
    const Bytes before = patching.disk.Read();
    for (const StaleEntries stale : {StaleEntries::Refuse, StaleEntries::Apply}) {
      const PatchResult result = patching.Apply(ReversedPatch(edited), stale);
      EXPECT_EQ(result.status, ListingOutcome::Unchanged);
      EXPECT_TRUE(result.removed.empty());
      EXPECT_TRUE(result.refusals.empty());
      EXPECT_EQ(result.kept.size(), 1u);
      EXPECT_TRUE(SameBytes(patching.disk.Read(), before));
    }
  }
}

// Two entries that find one map (the same id and marker at two lines, where
// the archive has one such map) cannot both be applied.
TEST(ApplyModPatch, TwoEntriesForOneMapAreRefused) {
  Patching patching(Odd());
  const Bytes before = patching.disk.Read();
  ModPatch patch;
  patch.changed.push_back({.map = {502, u"SN502", 2}, .name = u"Oddvalues", .musicId = FieldEdit<std::int32_t>{6, 40}});
  patch.changed.push_back({.map = {502, u"SN502", 7}, .name = u"Oddvalues", .visibility = FieldEdit<std::int32_t>{10, 11}});
  const PatchResult result = patching.Apply(patch);
  EXPECT_EQ(result.status, ListingOutcome::Refused);
  ASSERT_EQ(result.refusals.size(), 1u);
  EXPECT_EQ(result.refusals[0].why, PatchEntryRefusal{EntriesShareMap{1}});
  EXPECT_TRUE(SameBytes(patching.disk.Read(), before));
}

// A changed map whose id the archive does not hold is known by its marker
// and name only where one map has both: of two such maps neither is
// written, as nothing says which one the author meant.
TEST(ApplyModPatch, AMapKnownByMarkerAndNameAloneMustBeTheOnlyOneSo) {
  FixtureRecord one = Map(601, "Twin", 5), two = Map(602, "Twin", 5);
  one.marker = two.marker = Stored("TWIN");
  ModPatch patch;
  patch.changed.push_back({.map = {999, u"TWIN", 1}, .name = u"Twin", .musicId = FieldEdit<std::int32_t>{5, 40}});
  {
    Patching patching(FixtureArchive{{one, two}});
    const Bytes before = patching.disk.Read();
    const PatchResult refused = patching.Apply(patch, StaleEntries::Apply);
    EXPECT_EQ(refused.status, ListingOutcome::Refused);
    ASSERT_EQ(refused.refusals.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<PatchMapMissing>(refused.refusals[0].why));
    EXPECT_TRUE(SameBytes(patching.disk.Read(), before));
  }
  {
    Patching patching(FixtureArchive{{Map(601, "Other", 5), two}});
    ASSERT_EQ(patching.Apply(patch).status, ListingOutcome::Written);
    const auto reread = FreshTable();
    LoadMapTable(*reread, patching.disk.path);
    EXPECT_EQ(reread->records[0].musicId(), 5);
    EXPECT_EQ(reread->records[1].musicId(), 40);
  }
}

// A map's marker is printable ASCII, the same bytes in every code page.
TEST(ApplyModPatch, AMarkerIsPrintableAscii) {
  const std::pair<std::u16string, std::optional<MarkerNotPlain>> cases[] = {
      {u"SN13", std::nullopt},          {u" ", std::nullopt},
      {u"~", std::nullopt},             {u"", MarkerNotPlain{}},
      {u"A\x1F", MarkerNotPlain{0x1F}}, {u"\x7F", MarkerNotPlain{0x7F}},
      {u"\x80", MarkerNotPlain{0x80}},  {u"SN\u00E9", MarkerNotPlain{0xE9}},
  };
  for (const auto& [marker, refusal] : cases) {
    SCOPED_TRACE(Utf8FromUtf16(marker));
    EXPECT_EQ(MarkerRefusal(marker), refusal);
  }
}

}  // namespace apply_patch_test
}  // namespace quelvo::test
