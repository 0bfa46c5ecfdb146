// Batch edits as modders make them, end to end through quelvo-cli on each
// system: a listing applied twice, a listing applied after another edit or
// to a friend's archive, a JSON listing that asks for what no listing does,
// diff after a copy without a map, and data after the table.
#include <nlohmann/json.hpp>

#include <functional>

#include "tests/cli/listing_test_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {
namespace quelvo_cli_batch_edits_test {

using fixture::ProcessResult;
using Json = nlohmann::json;

Json ListingJson(const ArchiveOnDisk& disk) { return Json::parse(RunCli(disk, {"list", "--json"}).out); }

std::string WriteListing(const ArchiveOnDisk& disk, const std::string& name, const std::string& text) {
  const auto file = disk.dir / name;
  fixture::WriteFile(file, BytesOf(text));
  return PathText(file);
}

// The listing's edits: map 3's music, and a map added.
Json Edited(Json listing) {
  listing["maps"][2]["musicId"] = 44;
  listing["maps"].push_back({{"name", "Mod map"}, {"musicId", 5}});
  return listing;
}

// Applied a second time, a listing writes nothing: its added map stands
// already among the maps added since it was taken, and its edit is in the
// archive. Both backups stay as the first apply left them.
TEST(QuelvoCliBatch, ApplyingAListingTwiceWritesNothingTheSecondTime) {
  for (const bool csv : {false, true}) {
    SCOPED_TRACE(csv ? "CSV" : "JSON");
    ArchiveOnDisk disk(Maps(3));
    std::string file;
    if (csv) {
      std::string text = RunCli(disk, {"list", "--csv"}).out;
      text += "\"\",\"\",Mod map,,,,,5,shown\r\n";
      const std::string from = ",79,3,shown,", to = ",79,44,shown,";
      const std::size_t third = text.find("\r\n3,");
      text.replace(text.find(from, third), from.size(), to);
      file = WriteListing(disk, "maps.csv", text);
    } else {
      file = WriteListing(disk, "maps.json", Edited(ListingJson(disk)).dump(2));
    }
    ProcessResult first = RunCli(disk, {"apply", file});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "map 3 (Map3abc): music 3 -> 44\nadded map 4: Mod map, music 5, shown\nwrote 2 changes in one edit\n");
    const fixture::Generations written = fixture::Generations::Of(disk.path);

    for (const char* dryRun : {"--dry-run", ""}) {
      std::vector<std::string> arguments{"apply", file};
      if (*dryRun) arguments.push_back(dryRun);
      ProcessResult again = RunCli(disk, arguments);
      EXPECT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(again.out,
                "added map 1 (Mod map) is map 4 already, added since the listing was taken: not added again\n"
                "already applied: the archive holds every change of the listing; nothing written\n");
      EXPECT_TRUE(fixture::AsBefore(written, fixture::Generations::Of(disk.path)));
    }
  }
}

// A friend changed map 2's music after the listing was taken; the listing
// edits map 3 only. With --force too, map 2 keeps the friend's music.
TEST(QuelvoCliBatch, ForceNeverWritesARowTheUserLeftAsListed) {
  ArchiveOnDisk disk(Maps(3));
  const Json listing = ListingJson(disk);
  ASSERT_EQ(RunCli(disk, {"modify", "2", "--music", "77"}).status, 0);
  Json edited = listing;
  edited["maps"][2]["name"] = "Renamed three";
  const std::string file = WriteListing(disk, "maps.json", edited.dump(2));
  ProcessResult forced = RunCli(disk, {"apply", file, "--force"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.out, "map 3 (Map3abc): name -> Renamed three\nwrote 1 change in one edit\n");
  FixtureArchive expected = Maps(3);
  expected.records[1].values[5] = 77;
  expected.records[2].name = Stored("Renamed three");
  EXPECT_TRUE(SameBytes(disk.Read(), expected.Encode()));
}

// The listing was taken from the author's archive; the friend's archive has
// a map of its own added after the same three. The listing's added map is
// another map than the friend's: it is added after it, and the friend's map
// is left as it is; a second apply adds nothing.
TEST(QuelvoCliBatch, AFriendsOwnAddedMapIsAnotherMap) {
  ArchiveOnDisk author(Maps(3));
  const Json listing = Edited(ListingJson(author));
  ArchiveOnDisk friendly(Maps(3));
  ASSERT_EQ(RunCli(friendly, {"add", "Friend map", "--music", "5"}).status, 0);
  const std::string file = WriteListing(friendly, "mod.json", listing.dump(2));
  ProcessResult applied = RunCli(friendly, {"apply", file});
  ASSERT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out,
            "map 3 (Map3abc): music 3 -> 44\nadded map 5: Mod map, music 5, shown\nwrote 2 changes in one edit\n");
  const std::string list = RunCli(friendly, {"list"}).out;
  EXPECT_NE(list.find("4\tFriend map\t"), std::string::npos) << list;
  EXPECT_NE(list.find("5\tMod map\t"), std::string::npos) << list;
  const Bytes once = friendly.Read();
  ProcessResult again = RunCli(friendly, {"apply", file});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("already applied"), std::string::npos) << again.out;
  EXPECT_TRUE(SameBytes(friendly.Read(), once));
}

// A JSON listing that asks for what no listing applies is refused, never
// answered "nothing to change": a misspelt key with the nearest known one,
// a fixed field changed as CSV refuses it.
TEST(QuelvoCliBatch, AJsonListingRefusesWhatItCannotApply) {
  struct Case {
    const char* what;
    std::function<void(Json&)> edit;
    int status;
    std::string err;  // after the file's name
  };
  const Case cases[] = {
      {"music for musicId", [](Json& l) { l["maps"][1]["music"] = 9; }, 2,
       ": entry 2: unknown key \"music\" (did you mean \"musicId\"?)\n"},
      {"Name for name", [](Json& l) { l["maps"][0]["Name"] = "Other"; }, 2,
       ": entry 1: unknown key \"Name\" (did you mean \"name\"?)\n"},
      {"a key like no other", [](Json& l) { l["maps"][0]["zzzzzzzzzzzz"] = 1; }, 2,
       ": entry 1: unknown key \"zzzzzzzzzzzz\"\n"},
      {"the marker", [](Json& l) { l["maps"][1]["marker"] = "SN9"; }, 1,
       "line 2: \"marker\" cannot be changed (the listing has SN9, the map SN102): put it back\nnothing written\n"},
      {"the story mode", [](Json& l) { l["maps"][1]["storyMode"] = 31; }, 2,
       ": entry 2: \"storyMode\" and \"values\" disagree; neither can be changed: put them back\n"},
      {"a value word", [](Json& l) { l["maps"][1]["values"][10] = 5; }, 1,
       "line 2: \"value10\" cannot be changed (the listing has 5, the map 0): put it back\nnothing written\n"},
      {"the third text", [](Json& l) { l["maps"][1]["extra"] = "mine"; }, 1,
       "line 2: \"extra\" cannot be changed (the listing has mine, the map ): put it back\nnothing written\n"},
      {"the byte size", [](Json& l) { l["maps"][1]["byteSize"] = 80; }, 1,
       "line 2: \"byteSize\" cannot be changed (the listing has 80, the map 79): put it back\nnothing written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveOnDisk disk(Maps(3));
    Json listing = ListingJson(disk);
    c.edit(listing);
    const std::string file = WriteListing(disk, "maps.json", listing.dump(2));
    ProcessResult result = RunCli(disk, {"apply", file});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, (c.status == 2 ? file : "") + c.err);
    EXPECT_TRUE(SameBytes(disk.Read(), Maps(3).Encode()));
    EXPECT_EQ(disk.dir.Names().size(), 2u) << "no backup either";
  }
}

// After a copy without map 2, the copy holds one map fewer, and every later
// map is the same map on an earlier line.
TEST(QuelvoCliBatch, DiffAfterACopyWithoutShowsOneMapRemoved) {
  ArchiveOnDisk disk(Maps(5));
  const auto copy = disk.dir / "buf.res";
  ASSERT_EQ(RunCli(disk, {"copy-without", "2", "--out", PathText(copy)}).status, 0);
  ProcessResult diff = RunCli(disk, {"diff", PathText(disk.path), PathText(copy)});
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_EQ(diff.out, PathText(disk.path) + " -> " + PathText(copy) + ": 2 differences\n"
            "count word (at byte 52): 5 -> 4\n"
            "map 2 (Map2abc): removed, not in " + PathText(copy) + "\n");
}

// Data after the table (the game's own, or another tool's): an add is
// refused rather than written over it, the archive and both backups as they
// were; list says so on standard error.
TEST(QuelvoCliBatch, AnAddOverDataAfterTheTableIsRefused) {
  FixtureArchive archive = Maps(3);
  archive.after = Bytes(40, std::byte{0xEE});
  ArchiveOnDisk disk(archive);
  ASSERT_EQ(RunCli(disk, {"modify", "1", "--music", "8"}).status, 0) << "the first edit makes both backups";
  const fixture::Generations before = fixture::Generations::Of(disk.path);
  const std::string tableEnd = std::to_string(fixture::TableStart + 3 * 79);

  ProcessResult added = RunCli(disk, {"add", "Over the data"});
  EXPECT_EQ(added.status, 1);
  EXPECT_EQ(added.err, "refused: the longer table would write over data that follows it (40 bytes that are not zero, "
                       "the first at byte " + tableEnd + "); nothing written; `check` says more\n");
  EXPECT_TRUE(fixture::AsBefore(before, fixture::Generations::Of(disk.path)));

  ProcessResult list = RunCli(disk, {"list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.err, "note: data follows the map table (40 bytes that are not zero, the first at byte " + tableEnd +
                          "): an edit that makes the table longer is refused there; `check` says more\n");
}

}  // namespace quelvo_cli_batch_edits_test
}  // namespace quelvo::test
