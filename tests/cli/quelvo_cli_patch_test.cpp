// Mod patches as modders share them, end to end through quelvo-cli on each
// system: the author's diff --patch, the friend's patch, applied twice,
// reversed after another mod, in conflict, and patches from strangers.
#include <nlohmann/json.hpp>

#include <functional>

#include "tests/cli/listing_test_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {
namespace quelvo_cli_patch_test {

using fixture::ProcessResult;
using Json = nlohmann::json;

// The author's mod: the edits made on a copy of Maps(3), as diff --patch
// writes them, saved beside the friend's archive.
std::string MakeMod(const ArchiveOnDisk& friendly, const std::string& name,
                    const std::vector<std::vector<std::string>>& edits, const FixtureArchive& from = Maps(3)) {
  ArchiveOnDisk author(from);
  for (const auto& edit : edits) {
    ProcessResult done = RunCli(author, edit);
    EXPECT_EQ(done.status, 0) << done.err;
  }
  ProcessResult made = RunCli(author, {"diff", "--patch"});
  EXPECT_EQ(made.status, 1) << made.err;
  EXPECT_EQ(made.err, "");
  const auto file = friendly.dir / name;
  fixture::WriteFile(file, BytesOf(made.out));
  return PathText(file);
}

std::string WritePatch(const ArchiveOnDisk& disk, const Json& patch) {
  const auto file = disk.dir / "mod.json";
  fixture::WriteFile(file, BytesOf(patch.dump(2)));
  return PathText(file);
}

const std::vector<std::vector<std::string>> TheMod = {
    {"modify", "2", "--music", "44"}, {"modify", "3", "--name", "Renamed three"}, {"add", "Mod map", "--music", "5"}};

// The friend's archive has a map of its own added after the same three. The
// patch's map is another map: it is added after the friend's, which stays as
// it is. Applied again, the patch writes nothing; reversed, the archive is
// byte for byte as it was before the patch.
TEST(QuelvoCliPatch, APatchIsAppliedOnceAndReversed) {
  ArchiveOnDisk friendly(Maps(3));
  ASSERT_EQ(RunCli(friendly, {"add", "Friend map", "--music", "5"}).status, 0);
  const std::string mod = MakeMod(friendly, "mod.json", TheMod);
  const Bytes beforePatch = friendly.Read();
  const fixture::Generations before = fixture::Generations::Of(friendly.path);

  ProcessResult dryRun = RunCli(friendly, {"patch", "--dry-run", mod});
  EXPECT_EQ(dryRun.status, 0) << dryRun.err;
  const std::string changes =
      "map 2 (Map2abc): music 3 -> 44\nmap 3 (Map3abc): name -> Renamed three\nadded map 5: Mod map, music 5, shown\n";
  EXPECT_EQ(dryRun.out, changes + "dry run: 3 changes, nothing written\n");
  EXPECT_TRUE(fixture::AsBefore(before, fixture::Generations::Of(friendly.path)));

  ProcessResult applied = RunCli(friendly, {"patch", mod});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out, changes + "wrote 3 changes in one edit\n");
  const std::string list = RunCli(friendly, {"list"}).out;
  EXPECT_NE(list.find("4\tFriend map\tSN4\t"), std::string::npos) << list;
  EXPECT_NE(list.find("5\tMod map\tSN4\t"), std::string::npos) << "the author's map, marker and all\n" << list;
  const fixture::Generations once = fixture::Generations::Of(friendly.path);

  for (const char* dryRunToo : {"--dry-run", ""}) {
    std::vector<std::string> arguments{"patch", mod};
    if (*dryRunToo) arguments.push_back(dryRunToo);
    ProcessResult again = RunCli(friendly, arguments);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "new map 1 (Mod map) is map 5 already: not added again\n"
                         "already applied: the archive holds every change of the patch; nothing written\n");
    EXPECT_TRUE(fixture::AsBefore(once, fixture::Generations::Of(friendly.path)));
  }

  ProcessResult reversed = RunCli(friendly, {"patch", "--reverse", mod});
  ASSERT_EQ(reversed.status, 0) << reversed.err;
  EXPECT_EQ(reversed.out, "map 2 (Map2abc): music 44 -> 3\nmap 3 (Renamed three): name -> Map3abc\n"
                          "map 5 (Mod map): removed\nwrote 3 changes in one edit\n");
  EXPECT_TRUE(SameBytes(friendly.Read(), beforePatch));
  ProcessResult twice = RunCli(friendly, {"patch", "--reverse", mod});
  EXPECT_EQ(twice.status, 0) << twice.err;
  EXPECT_EQ(twice.out, "already undone: the archive holds none of the patch's changes; nothing written\n");
  EXPECT_TRUE(SameBytes(friendly.Read(), beforePatch));
}

// Mod A is installed, then mod B; uninstalling A leaves the maps as B alone
// would have made them (B's added map keeps the id it was given after A's).
TEST(QuelvoCliPatch, AModIsReversedAfterAnotherWasInstalled) {
  ArchiveOnDisk friendly(Maps(3));
  const std::string a = MakeMod(friendly, "a.json", {{"modify", "1", "--music", "9"}, {"add", "Mod A map"}});
  const std::string b = MakeMod(friendly, "b.json", TheMod);
  ArchiveOnDisk onlyB(Maps(3));
  ASSERT_EQ(RunCli(onlyB, {"patch", b}).status, 0);

  ASSERT_EQ(RunCli(friendly, {"patch", a}).status, 0);
  ASSERT_EQ(RunCli(friendly, {"patch", b}).status, 0);
  ProcessResult reversed = RunCli(friendly, {"patch", "--reverse", a});
  ASSERT_EQ(reversed.status, 0) << reversed.err;
  EXPECT_EQ(reversed.out, "map 1 (Map1abc): music 9 -> 3\nmap 4 (Mod A map): removed\nwrote 2 changes in one edit\n");
  EXPECT_EQ(RunCli(friendly, {"list"}).out, RunCli(onlyB, {"list"}).out);
  EXPECT_EQ(friendly.Read().size(), onlyB.Read().size());
}

// The friend changed a field the patch changes too: refused, each conflict
// named with the three values, the archive and both backups as they were;
// --force writes the patch's value over the friend's.
TEST(QuelvoCliPatch, AFieldChangedOnBothSidesIsAConflict) {
  ArchiveOnDisk friendly(Maps(3));
  ASSERT_EQ(RunCli(friendly, {"modify", "2", "--music", "77"}).status, 0) << "the first edit makes both backups";
  const std::string mod = MakeMod(friendly, "mod.json", TheMod);
  const fixture::Generations before = fixture::Generations::Of(friendly.path);

  ProcessResult refused = RunCli(friendly, {"patch", mod});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "map 2 (Map2abc): music conflicts: the patch expects 3, the archive has 77, the patch wants 44\n"
                         "another edit or mod changed these fields since: leave the patch out, or give --force\n"
                         "to write the patch's values over the archive's\nnothing written\n");
  EXPECT_TRUE(fixture::AsBefore(before, fixture::Generations::Of(friendly.path)));

  ProcessResult forced = RunCli(friendly, {"patch", "--force", mod});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out.substr(0, forced.out.find('\n')), "map 2 (Map2abc): music 77 -> 44");
}

// Two mods made from the same archive change one field differently: the
// second reports the conflict with both mods' values.
TEST(QuelvoCliPatch, TheSecondOfTwoModsOfOneFieldNamesBothValues) {
  ArchiveOnDisk friendly(Maps(3));
  const std::string first = MakeMod(friendly, "first.json", {{"modify", "2", "--music", "44"}});
  const std::string second = MakeMod(friendly, "second.json", {{"modify", "2", "--music", "55"}});
  ASSERT_EQ(RunCli(friendly, {"patch", first}).status, 0);
  const Bytes afterFirst = friendly.Read();
  ProcessResult refused = RunCli(friendly, {"patch", second});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.substr(0, refused.err.find('\n')),
            "map 2 (Map2abc): music conflicts: the patch expects 3, the archive has 44, the patch wants 55");
  EXPECT_TRUE(SameBytes(friendly.Read(), afterFirst));
}

// A map the author removed (diff against a copy without it) is removed in
// place: the archive is then the copy byte for byte; with data after the
// table, that data keeps its place and zeros fill where the last record
// was. Reversed, the map comes back at the end of the table.
TEST(QuelvoCliPatch, AMapRemovedByThePatchIsRemovedInPlace) {
  for (const bool dataAfter : {false, true}) {
    SCOPED_TRACE(dataAfter ? "data after the table" : "the table ends the file");
    FixtureArchive archive = Maps(4);
    if (dataAfter) archive.after = Bytes(40, std::byte{0xEE});
    ArchiveOnDisk author(archive);
    const auto copy = author.dir / "buf.res";
    ASSERT_EQ(RunCli(author, {"copy-without", "2", "--out", PathText(copy)}).status, 0);
    ProcessResult made = RunCli(author, {"diff", "--patch", PathText(author.path), PathText(copy)});
    ASSERT_EQ(made.status, 1) << made.err;
    ArchiveOnDisk friendly(archive);
    const auto mod = friendly.dir / "mod.json";
    fixture::WriteFile(mod, BytesOf(made.out));

    ProcessResult removed = RunCli(friendly, {"patch", PathText(mod)});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "map 2 (Map2abc): removed\nwrote 1 change in one edit\n");
    FixtureArchive expected = archive;
    expected.records.erase(expected.records.begin() + 1);
    if (dataAfter) expected.after.insert(expected.after.begin(), 79, std::byte{0});
    EXPECT_TRUE(SameBytes(friendly.Read(), expected.Encode()));
    if (!dataAfter) EXPECT_TRUE(SameBytes(friendly.Read(), fixture::ReadFile(copy)));

    ProcessResult back = RunCli(friendly, {"patch", "--reverse", PathText(mod)});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "added map 4: Map2abc, music 3, shown\nwrote 1 change in one edit\n");
    EXPECT_NE(RunCli(friendly, {"list"}).out.find("4\tMap2abc\tSN102\t"), std::string::npos);

    // Back with a new id, the map is still the one the patch removes: it
    // is known by its marker and name.
    ProcessResult again = RunCli(friendly, {"patch", PathText(mod)});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "map 4 (Map2abc): removed\nwrote 1 change in one edit\n");
    EXPECT_EQ(RunCli(friendly, {"list"}).out.find("Map2abc"), std::string::npos);
  }
}

// The friend added a map of their own, then installed the author's mod that
// adds one: both maps hold the author's record id and marker, the patch's
// at the next line. A later patch of the author (its music changed, or the
// map removed) is for the patch's map, found by its marker and name, never
// for the friend's. Without the patch's map, the friend's is refused even
// with --force, both names said, nothing written.
TEST(QuelvoCliPatch, ALaterPatchFindsThePatchsAddedMapNotTheFriendsOwn) {
  ArchiveOnDisk author(Maps(3));
  ASSERT_EQ(RunCli(author, {"add", "Sky tower", "--music", "12"}).status, 0);
  const auto v1Archive = author.dir / "v1.res";
  fixture::WriteFile(v1Archive, author.Read());
  const auto removedArchive = author.dir / "removed.res";
  ASSERT_EQ(RunCli(author, {"copy-without", "4", "--out", PathText(removedArchive)}).status, 0);
  ASSERT_EQ(RunCli(author, {"modify", "4", "--music", "15"}).status, 0);
  auto patchOf = [&](const std::filesystem::path& older, const std::filesystem::path& newer, const char* name) {
    ProcessResult made = RunCli(author, {"diff", "--patch", PathText(older), PathText(newer)});
    EXPECT_EQ(made.status, 1) << made.err;
    const auto file = author.dir / name;
    fixture::WriteFile(file, BytesOf(made.out));
    return PathText(file);
  };
  const std::string v1 = patchOf(author.dir / "Korvel.res.orig", v1Archive, "v1.json");
  const std::string v2 = patchOf(v1Archive, author.path, "v2.json");
  const std::string removal = patchOf(v1Archive, removedArchive, "removal.json");

  for (const char* friendsMusic : {"12", "5"}) {
    SCOPED_TRACE(std::string("the friend's map has music ") + friendsMusic);
    ArchiveOnDisk friendly(Maps(3));
    ASSERT_EQ(RunCli(friendly, {"add", "My cabin", "--music", friendsMusic}).status, 0);
    ASSERT_EQ(RunCli(friendly, {"patch", v1}).status, 0);
    const std::string friends = std::string("4\tMy cabin\tSN4\t31\t0\t78\t") + friendsMusic + "\tshown\n";

    ProcessResult changed = RunCli(friendly, {"patch", v2});
    EXPECT_EQ(changed.status, 0) << changed.err;
    EXPECT_EQ(changed.out, "map 5 (Sky tower): music 12 -> 15\nwrote 1 change in one edit\n");
    std::string list = RunCli(friendly, {"list"}).out;
    EXPECT_NE(list.find(friends + "5\tSky tower\tSN4\t31\t0\t79\t15\tshown\n"), std::string::npos) << list;

    ProcessResult removed = RunCli(friendly, {"patch", "--force", removal});
    EXPECT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(removed.out, "map 5 (Sky tower): removed\nwrote 1 change in one edit\n");
    list = RunCli(friendly, {"list"}).out;
    EXPECT_NE(list.find(friends), std::string::npos) << list;
    EXPECT_EQ(list.find("Sky tower"), std::string::npos) << list;
  }

  ArchiveOnDisk friendly(Maps(3));
  ASSERT_EQ(RunCli(friendly, {"add", "My cabin", "--music", "12"}).status, 0);
  const fixture::Generations before = fixture::Generations::Of(friendly.path);
  for (const std::string& patch : {v2, removal}) {
    ProcessResult refused = RunCli(friendly, {"patch", "--force", patch});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "map 4 (My cabin): has the record id and marker of the patch's map Sky tower, but not its name: it may "
              "be another map (appended ids repeat), so the patch leaves it alone, even with --force\n"
              "nothing written\n");
    EXPECT_TRUE(fixture::AsBefore(before, fixture::Generations::Of(friendly.path)));
  }
}

// The friend changed the patch's added map since: an uninstall keeps it,
// says so, and undoes the rest, without --force. Reversed again, the map
// still stays, and the answer says so rather than "changes nothing".
TEST(QuelvoCliPatch, AReverseKeepsAnAddedMapChangedSinceAndUndoesTheRest) {
  ArchiveOnDisk friendly(Maps(3));
  const std::string mod = MakeMod(friendly, "mod.json", TheMod);
  ASSERT_EQ(RunCli(friendly, {"patch", mod}).status, 0);
  ASSERT_EQ(RunCli(friendly, {"modify", "4", "--music", "30"}).status, 0);
  const std::string kept = "map 4 (Mod map): not as the patch added it, so it may be someone else's: kept\n";

  ProcessResult reversed = RunCli(friendly, {"patch", "--reverse", mod});
  EXPECT_EQ(reversed.status, 0) << reversed.err;
  EXPECT_EQ(reversed.out, kept + "map 2 (Map2abc): music 44 -> 3\nmap 3 (Renamed three): name -> Map3abc\n"
                                 "wrote 2 changes in one edit\n");
  const Bytes afterReverse = friendly.Read();
  for (const char* force : {"--dry-run", "--force"}) {
    ProcessResult again = RunCli(friendly, {"patch", "--reverse", force, mod});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, kept + "nothing else to change; nothing written\n");
    EXPECT_TRUE(SameBytes(friendly.Read(), afterReverse));
  }
}

// Before any edit there is no .orig: diff --patch writes an empty patch and
// says why beside it.
TEST(QuelvoCliPatch, DiffPatchBeforeAnyEditIsAnEmptyPatch) {
  ArchiveOnDisk disk(Maps(2));
  ProcessResult made = RunCli(disk, {"diff", "--patch"});
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(Json::parse(made.out),
            Json::parse(R"({"format": "quelvo-patch", "version": 1, "changed": [], "added": [], "removed": []})"));
  EXPECT_EQ(made.err, "no edit yet: " + PathText(disk.path) + ".orig is made by the first edit, and holds the archive "
                      "as it was before it\n");
  const auto file = disk.dir / "empty.json";
  fixture::WriteFile(file, BytesOf(made.out));
  ProcessResult applied = RunCli(disk, {"patch", PathText(file)});
  EXPECT_EQ(applied.status, 0);
  EXPECT_EQ(applied.out, "the patch changes nothing; nothing written\n");
}

// A patch is a stranger's file: whatever it asks that cannot be done as
// asked refuses the whole patch, the archive as it was and no backup made.
TEST(QuelvoCliPatch, APatchFromAStrangerIsRefusedWhereItCannotBeApplied) {
  const Json good = Json::parse(R"({"format": "quelvo-patch", "version": 1,
      "changed": [{"recordId": 102, "marker": "SN102", "line": 2, "name": "Map2abc",
                   "changes": {"musicId": {"base": 3, "new": 44}}}],
      "added": [{"name": "Mod map", "marker": "SN4", "extra": "", "musicId": 5, "visibility": 11,
                 "values": [3, 11, 31, 0, 12, 5, 0, 1, 0, 0, 0]}]})");
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    int status;
    std::string err;  // after the file's name where the status is 2
  };
  const Case cases[] = {
      {"a misspelt key", [](Json& p) { p["changed"][0]["changes"]["music"] = p["changed"][0]["changes"]["musicId"]; },
       2, ": \"changed\" entry 1: unknown key \"music\" (did you mean \"musicId\"?)\n"},
      {"an unknown part", [](Json& p) { p["renamed"] = Json::array(); }, 2,
       ": unknown key \"renamed\" (did you mean \"removed\"?)\n"},
      {"a newer version", [](Json& p) { p["version"] = 2; }, 2,
       " is a patch of version 2; this quelvo-cli reads up to version 1\n"},
      {"no format", [](Json& p) { p.erase("format"); }, 2, ": not a patch (as `diff --patch` writes it)\n"},
      {"a listing's format", [](Json& p) { p["format"] = "quelvo-listing"; }, 2,
       ": not a patch (as `diff --patch` writes it)\n"},
      {"a changed map twice", [](Json& p) { p["changed"].push_back(p["changed"][0]); }, 2,
       ": \"changed\" entry 2: another entry asks for the same map\n"},
      {"an added map twice", [](Json& p) { p["added"].push_back(p["added"][0]); }, 2,
       ": \"added\" entry 2: another entry asks for the same map\n"},
      {"a base without its new value", [](Json& p) { p["changed"][0]["changes"]["musicId"].erase("new"); }, 2,
       ": \"changed\" entry 1: \"new\" is missing\n"},
      {"an id out of range", [](Json& p) { p["changed"][0]["recordId"] = -1; }, 2,
       ": \"changed\" entry 1: \"recordId\" is out of range\n"},
      {"an id past 64 bits", [](Json& p) { p["changed"][0]["recordId"] = 18446744073709551616.0; }, 2,
       ": \"changed\" entry 1: \"recordId\" is out of range\n"},
      {"line 0", [](Json& p) { p["changed"][0]["line"] = 0; }, 2, ": \"changed\" entry 1: \"line\" is out of range\n"},
      {"a negative line", [](Json& p) { p["changed"][0]["line"] = -1; }, 2,
       ": \"changed\" entry 1: \"line\" is out of range\n"},
      {"a version in words", [](Json& p) { p["version"] = "one"; }, 2, ": \"version\" is not a whole number\n"},
      {"music and values disagree", [](Json& p) { p["added"][0]["musicId"] = 6; }, 2,
       ": \"added\" entry 1: \"musicId\" and \"values\" disagree; neither can be changed: put them back\n"},
      {"music past the window's", [](Json& p) { p["changed"][0]["changes"]["musicId"]["new"] = 5000; }, 1,
       "map 2 (Map2abc): music number 5000 refused: the window allows 0 to 999 (three digits)\nnothing written\n"},
      {"an odd visibility", [](Json& p) { p["added"][0]["values"][1] = 12; p["added"][0]["visibility"] = 12; }, 1,
       "new map 1 (Mod map): visibility 12 refused: the window shows (11) or hides (10) a map\nnothing written\n"},
      {"a map of another archive", [](Json& p) { p["changed"][0]["recordId"] = 999; p["changed"][0]["marker"] = "SN999"; }, 1,
       "Map2abc: no map of the archive has record id 999 and marker \"SN999\" (the patch was made for another "
       "archive, or the map was removed since)\nnothing written\n"},
      {"a marker too long", [](Json& p) { p["added"][0]["marker"] = "SN-a-marker-of-twenty"; }, 1,
       "new map 1 (Mod map): \"marker\" has 21 bytes in the archive's code page, at most 19\nnothing written\n"},
      {"a map changed and removed",
       [](Json& p) {
         Json removed = p["added"][0];
         for (const char* key : {"recordId", "marker", "line", "name"}) removed[key] = p["changed"][0][key];
         p["removed"] = Json::array({removed});
       },
       2, ": \"removed\" entry 1: another entry asks for the same map\n"},
      {"an empty marker", [](Json& p) { p["added"][0]["marker"] = ""; }, 1,
       "new map 1 (Mod map): the marker is empty: a map needs one\nnothing written\n"},
      {"a marker not ASCII", [](Json& p) { p["added"][0]["marker"] = "SN标记"; }, 1,
       "new map 1 (Mod map): the marker holds \"标\" (U+6807): a marker is printable ASCII (letters, digits and "
       "signs)\nnothing written\n"},
      {"a zero in a marker", [](Json& p) { p["added"][0]["marker"] = std::string("SN\0x", 4); }, 1,
       "new map 1 (Mod map): the marker holds U+0000: a marker is printable ASCII (letters, digits and "
       "signs)\nnothing written\n"},
      {"a control character", [](Json& p) { p["added"][0]["name"] = "Mod\tmap"; }, 1,
       "new map 1 (Mod<U+0009>map): name refused: it holds the control character U+0009\nnothing written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveOnDisk disk(Maps(3));
    Json patch = good;
    c.edit(patch);
    const std::string file = WritePatch(disk, patch);
    ProcessResult result = RunCli(disk, {"patch", file});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, (c.status == 2 ? file : "") + c.err);
    EXPECT_TRUE(SameBytes(disk.Read(), Maps(3).Encode()));
    EXPECT_EQ(disk.dir.Names().size(), 2u) << "no backup either";
  }
  ArchiveOnDisk disk(Maps(3));
  EXPECT_EQ(RunCli(disk, {"patch", WritePatch(disk, good)}).status, 0) << "the patch the cases start from is sound";
}

// A patch saved as UTF-16 or in a code page is said to be so, with what to
// do, rather than reported as a fault of its JSON.
TEST(QuelvoCliPatch, APatchNotInUtf8IsSaidToBeSo) {
  const std::string json = R"({"format": "quelvo-patch", "version": 1, "changed": [{"recordId": 102,
      "marker": "SN102", "line": 2, "name": "NAME", "changes": {"musicId": {"base": 3, "new": 44}}}]})";
  std::string utf16 = "\xff\xfe";
  for (char c : json) utf16 += std::string{c, '\0'};
  std::string gbk = json;
  gbk.replace(gbk.find("NAME"), 4, "\xd6\xec\xc8\xb8");  // 朱雀 in GBK
  for (const std::string& saved : {utf16, gbk}) {
    ArchiveOnDisk disk(Maps(3));
    const auto file = disk.dir / "mod.json";
    fixture::WriteFile(file, BytesOf(saved));
    ProcessResult result = RunCli(disk, {"patch", PathText(file)});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, PathText(file) + " is not UTF-8 text (saved as UTF-16, or in a code page such as GBK?): save "
                                           "the patch as UTF-8\n");
    EXPECT_TRUE(SameBytes(disk.Read(), Maps(3).Encode()));
  }
}

// Refused over the data after the table, the answer says once that nothing
// was written.
TEST(QuelvoCliPatch, ARefusalOverDataAfterTheTableSaysNothingWrittenOnce) {
  FixtureArchive archive = Maps(3);
  archive.after = Bytes(40, std::byte{0xEE});
  ArchiveOnDisk friendly(archive);
  const std::string mod = MakeMod(friendly, "mod.json", {{"add", "Mod map"}});
  ProcessResult refused = RunCli(friendly, {"patch", mod});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("data that follows it"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("nothing written"), refused.err.rfind("nothing written")) << refused.err;
  EXPECT_TRUE(SameBytes(friendly.Read(), archive.Encode()));
}

// Whatever a stranger's patch holds reaches the terminal shown, never as it
// is: each C0 control, DEL and C1 control (a CSI, a next line) in a marker,
// a name or a key comes out as its code point, and the answer holds no
// control character but its line breaks.
TEST(QuelvoCliPatch, AStrangersControlCharactersAreShownAsCodePoints) {
  const Json good = Json::parse(R"({"format": "quelvo-patch", "version": 1,
      "changed": [{"recordId": 102, "marker": "SN102", "line": 2, "name": "Map2abc",
                   "changes": {"musicId": {"base": 3, "new": 44}}}]})");
  struct Control {
    std::string text;
    std::string shown;
  };
  const Control controls[] = {
      {"\x1b]0;pwned\x07\x1b[2J", "<U+001B>]0;pwned<U+0007><U+001B>[2J"},
      {std::string("a\0b", 3), "a<U+0000>b"},
      {"a\x7f" "b", "a<U+007F>b"},
      {"\xc2\x9b" "2J", "<U+009B>2J"},
      {"a\xc2\x85" "b", "a<U+0085>b"},
  };
  const std::pair<const char*, std::function<void(Json&, const std::string&)>> places[] = {
      {"a changed map's marker", [](Json& p, const std::string& t) { p["changed"][0]["marker"] = "SN" + t; }},
      {"a changed map's name", [](Json& p, const std::string& t) {
         p["changed"][0]["name"] = t;
         p["changed"][0]["recordId"] = 999;
       }},
      {"a key", [](Json& p, const std::string& t) { p[t] = 1; }},
      {"an added map's name", [](Json& p, const std::string& t) {
         p["added"] = Json::array({Json::parse(R"({"name": "", "marker": "SN9", "values": [3, 11, 31, 0, 12, 5, 0, 1, 0, 0, 0]})")});
         p["added"][0]["name"] = "Map" + t;
       }},
  };
  for (const auto& [place, put] : places)
    for (const Control& control : controls) {
      SCOPED_TRACE(std::string(place) + ": " + control.shown);
      ArchiveOnDisk disk(Maps(3));
      Json patch = good;
      put(patch, control.text);
      ProcessResult result = RunCli(disk, {"patch", WritePatch(disk, patch)});
      EXPECT_NE(result.status, 0);
      EXPECT_NE(result.err.find(control.shown), std::string::npos) << result.err;
      for (std::size_t i = 0; i < result.err.size(); ++i) {
        const auto byte = static_cast<unsigned char>(result.err[i]);
        EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << "byte " << int(byte) << " at " << i;
        if (byte == 0xC2 && i + 1 < result.err.size())
          EXPECT_FALSE(static_cast<unsigned char>(result.err[i + 1]) < 0xA0) << "a C1 control at " << i;
      }
      EXPECT_TRUE(SameBytes(disk.Read(), Maps(3).Encode()));
    }
}

}  // namespace quelvo_cli_patch_test
}  // namespace quelvo::test
