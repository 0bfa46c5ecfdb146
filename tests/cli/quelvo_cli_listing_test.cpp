// The listing as a spreadsheet edits it, a listing older than the archive,
// and diff, end to end through quelvo-cli on each system.
#include <nlohmann/json.hpp>

#include <functional>

#include "cli/csv.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "tests/cli/listing_test_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/run_process.h"
#include "words/file_error_words.h"

namespace quelvo::test {
namespace quelvo_cli_listing_test {

using fixture::ProcessResult;



// A name a CSV must quote, a Chinese one, a hidden map.
FixtureArchive Sheet() {
  return FixtureArchive{{Map(1, Gbk青龙, 3, 11), Map(2, "Comma, \"quoted\"", 0, 11), Map(3, "Third map", 9, 10)}};
}

// Each cell of a CSV that list --csv wrote (commas, CRLF, quotes only
// around cells that need them), given to edit, and the rows joined again.
std::string EachCell(std::string_view csv, const std::function<std::string(std::string)>& cell, const std::string& delimiter = ",",
                     const std::string& lineEnd = "\r\n") {
  std::string out, current;
  bool quoted = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == ',' || c == '\r')) {
      out += cell(current) + (c == ',' ? delimiter : lineEnd);
      current.clear();
      if (c == '\r') ++i;
      continue;
    }
    current += c;
  }
  return out;
}

std::string WithoutBom(std::string csv) { return csv.substr(3); }

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// list --csv as it must be: a byte-order mark, CRLF, RFC 4180 quoting, the
// window's fields, the record id, every value word and each map's hash.
TEST(QuelvoCliCsv, ListWritesTheMapsForASpreadsheet) {
  ArchiveOnDisk disk(Sheet());
  ProcessResult csv = RunCli(disk, {"list", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  const nlohmann::json listing = nlohmann::json::parse(RunCli(disk, {"list", "--json"}).out);
  const nlohmann::json& json = listing["maps"];
  const std::string table = ",3:" + listing["table"]["tableHash"].get<std::string>();
  auto hash = [&](int i) { return json[i]["recordHash"].get<std::string>(); };
  EXPECT_EQ(csv.out,
            "\xEF\xBB\xBF"
            "line,recordId,name,marker,storyMode,storyOrder,byteSize,musicId,visibility,value0,value3,value4,value6,"
            "value7,value9,value10,recordHash,listedTable\r\n"
            "1,1,青龙山谷,SN1,7,0,78,3,shown,3,0,12,0,1,0,0," + hash(0) + table + "\r\n"
            "2,2,\"Comma, \"\"quoted\"\"\",SN2,7,0,85,0,shown,3,0,12,0,1,0,0," + hash(1) + table + "\r\n"
            "3,3,Third map,SN3,7,0,79,9,hidden,3,0,12,0,1,0,0," + hash(2) + table + "\r\n");
  EXPECT_EQ(hash(0).substr(0, 8), "fnv1a64:");
  EXPECT_NE(hash(0), hash(1));
  EXPECT_EQ(RunCli(disk, {"list", "--csv", "--json"}).status, 2);
}

// What spreadsheets do to the file when a person saves it again: each
// variant is read back as written. Applied as it came, it changes nothing;
// with one name, one music number and one visibility changed, exactly those
// change and every other byte of the archive stays.
TEST(QuelvoCliCsv, ASpreadsheetsEditsComeBackInEveryFormItSaves) {
  struct Variant {
    const char* what;
    const char* file;
    std::function<std::string(const std::string&)> save;  // the text as list --csv wrote it, in the form saved
  };
  const Variant variants[] = {
      {"as written", "maps.csv", [](const std::string& csv) { return csv; }},
      {"without the byte-order mark", "maps.csv", WithoutBom},
      {"with LF line ends", "maps.csv",
       [](const std::string& csv) { return EachCell(csv, [](std::string c) { return c; }, ",", "\n"); }},
      {"with trailing empty rows and columns", "maps.csv",
       [](const std::string& csv) { return EachCell(csv, [](std::string c) { return c; }, ",", ",,\r\n") + ",,,\r\n,,\r\n\r\n"; }},
      {"with whole numbers as 21.0", "maps.csv",
       [](const std::string& csv) {
         return EachCell(csv, [](std::string c) {
           return !c.empty() && c.find_first_not_of("0123456789") == std::string::npos ? c + ".0" : c;
         });
       }},
      {"re-encoded in GBK (Excel's plain CSV)", "maps.csv",
       [](const std::string& csv) { return ArchiveCodePage().Encode(Utf16FromUtf8(WithoutBom(csv))).bytes; }},
      {"with semicolons (a comma is the decimal mark)", "maps.csv",
       [](const std::string& csv) { return EachCell(csv, [](std::string c) { return c; }, ";"); }},
      {"as UTF-16 with tabs (Excel's Unicode text)", "maps.txt",
       [](const std::string& csv) {
         const std::u16string wide = Utf16FromUtf8(EachCell(WithoutBom(csv), [](std::string c) { return c; }, "\t"));
         std::string bytes = "\xFF\xFE";
         for (char16_t unit : wide) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
         return bytes;
       }},
      {"with every cell quoted", "maps.csv",
       [](const std::string& csv) {
         return "\xEF\xBB\xBF" +
                EachCell(WithoutBom(csv), [](std::string c) { return c.starts_with('"') ? c : "\"" + c + "\""; });
       }},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.what);
    ArchiveOnDisk disk(Sheet());
    const std::string csv = RunCli(disk, {"list", "--csv"}).out;
    const auto file = disk.dir / variant.file;
    fixture::WriteFile(file, BytesOf(variant.save(csv)));
    ProcessResult same = RunCli(disk, {"apply", PathText(file)});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "nothing to change: the archive is as the listing says; nothing written\n");
    EXPECT_EQ(disk.dir.Names().size(), 2u) << "nothing written, no backup";

    std::string edited = Replaced(csv, "1,1,青龙山谷,", "1,1,星辰之海,");
    edited = Replaced(edited, ",85,0,shown,", ",85,0,hidden,");
    edited = Replaced(edited, ",79,9,hidden,", ",79,21,hidden,");
    fixture::WriteFile(file, BytesOf(variant.save(edited)));
    ProcessResult applied = RunCli(disk, {"apply", PathText(file)});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out,
              "map 1 (青龙山谷): name -> 星辰之海\nmap 2 (Comma, \"quoted\"): shown -> hidden\n"
              "map 3 (Third map): music 9 -> 21\nwrote 3 changes in one edit\n");
    FixtureArchive expected = Sheet();
    expected.records[0].name = Stored(Gbk星辰);
    expected.records[1].values[1] = HiddenVisibility;
    expected.records[2].values[5] = 21;
    EXPECT_TRUE(SameBytes(disk.Read(), expected.Encode()));
  }
}

// A spreadsheet rewrites a cell that reads as a number (LibreOffice Calc
// saved "12.50" as 12.5, "0012" as 12 and "1E10" as 10000000000): such a
// name or marker is the map's own, not a rename to that form, while the
// changes the user made go through.
TEST(QuelvoCliCsv, NamesASpreadsheetTookForNumbersStay) {
  FixtureArchive archive{{Map(1, "12.50"), Map(2, "0012"), Map(3, "1E10")}};
  archive.records[1].marker = Stored("0007");
  ArchiveOnDisk disk(archive);
  std::string csv = RunCli(disk, {"list", "--csv"}).out;
  csv = Replaced(csv, "\r\n1,1,12.50,", "\r\n1,1,12.5,");
  csv = Replaced(csv, "\r\n2,2,0012,0007,", "\r\n2,2,12,7,");
  csv = Replaced(csv, "\r\n3,3,1E10,SN3,7,0,74,3,", "\r\n3,3,10000000000,SN3,7,0,74,15,");
  const auto file = disk.dir / "maps.csv";
  fixture::WriteFile(file, BytesOf(csv));
  ProcessResult applied = RunCli(disk, {"apply", PathText(file)});
  EXPECT_EQ(applied.status, 0) << applied.err;
  // Each kept name is reported, as a spreadsheet's rewriting of it.
  EXPECT_EQ(applied.out,
            "map 1: kept 12.50: a spreadsheet rewrote it as 12.5; rename it with modify if you meant to\n"
            "map 2: kept 0012: a spreadsheet rewrote it as 12; rename it with modify if you meant to\n"
            "map 3: kept 1E10: a spreadsheet rewrote it as 10000000000; rename it with modify if you meant to\n"
            "map 3 (1E10): music 3 -> 15\nwrote 1 change in one edit\n");
  archive.records[2].values[5] = 15;
  EXPECT_TRUE(SameBytes(disk.Read(), archive.Encode()));
}

// Names from a shared mod that begin like a formula are never a formula in
// the spreadsheet that opens the listing: they get the apostrophe that marks
// a text, and come back whole, whether the spreadsheet kept that mark or
// dropped it on saving.
// Every character a spreadsheet takes for a formula's start gets the text
// mark, a tab and a carriage return too (only an archive made elsewhere can
// hold those: the tool refuses control characters in a name), and each
// comes back as it was.
TEST(QuelvoCliCsv, EveryFormulaStartGetsTheTextMark) {
  const std::pair<std::string, std::string> cases[] = {
      {"=A1", "'=A1"},         {"+1", "'+1"},           {"-1", "'-1"},           {"@SUM", "'@SUM"},
      {"\tcmd", "'\tcmd"},     {"\rcmd", "'\rcmd"},     {"'=A1", "''=A1"},       {"'plain", "'plain"},
      {"plain", "plain"},      {"a=1", "a=1"},          {"", ""},
  };
  for (const auto& [text, cell] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(SpreadsheetText(text), cell);
    EXPECT_EQ(TextFromSpreadsheet(SpreadsheetText(text)), text);
  }
}

TEST(QuelvoCliCsv, NamesThatBeginLikeAFormulaAreWrittenAsText) {
  FixtureArchive archive{{Map(1, "=cmd|'/C calc'!A0"), Map(2, "+1+1abc"), Map(3, "@SUM(1)"), Map(4, "-x1234"),
                          Map(5, "'=quoted"), Map(6, "'plain")}};
  archive.records[3].marker = Stored("=SN4");
  ArchiveOnDisk disk(archive);
  const std::string csv = RunCli(disk, {"list", "--csv"}).out;
  for (const char* cell : {"\r\n1,1,'=cmd|'/C calc'!A0,", "\r\n2,2,'+1+1abc,", "\r\n3,3,'@SUM(1),",
                           "\r\n4,4,'-x1234,'=SN4,", "\r\n5,5,''=quoted,", "\r\n6,6,'plain,"})
    EXPECT_NE(csv.find(cell), std::string::npos) << cell << "\n" << csv;
  const auto file = disk.dir / "maps.csv";
  struct Saved {
    const char* what;
    std::string csv;
  };
  std::string dropped = csv;
  // (A name that itself begins with an apostrophe and a formula's first
  // character cannot be told from its marked form once a spreadsheet has
  // dropped the mark: such a file shows the rename and writes it only when
  // applied.)
  for (const char* cell : {",'=cmd", ",'+1", ",'@SUM", ",'-x1234,'=SN4"})
    dropped = Replaced(dropped, cell, std::string(",") + (cell + 2));
  const Saved saves[] = {{"as written", csv}, {"the marks dropped by the spreadsheet", dropped}};
  for (const Saved& saved : saves) {
    SCOPED_TRACE(saved.what);
    fixture::WriteFile(file, BytesOf(saved.csv));
    ProcessResult applied = RunCli(disk, {"apply", PathText(file)});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, "nothing to change: the archive is as the listing says; nothing written\n");
    EXPECT_TRUE(SameBytes(disk.Read(), archive.Encode()));
  }
}

// A map added from a spreadsheet row without line and record id.
TEST(QuelvoCliCsv, ARowWithoutLineAndRecordIdAddsAMap) {
  ArchiveOnDisk disk(Sheet());
  const std::string csv = RunCli(disk, {"list", "--csv"}).out;
  const auto file = disk.dir / "maps.csv";
  fixture::WriteFile(file, BytesOf(csv + ",,New map,,,,,12,hidden\r\n"));
  ProcessResult added = RunCli(disk, {"apply", PathText(file)});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(added.out, "added map 4: New map, music 12, hidden\nwrote 1 change in one edit\n");
}

// What a spreadsheet user can do wrong, each refused with what to do about
// it and nothing written: a column that is not theirs to change refuses its
// row (1), a file that is no listing refuses the whole file (2).
TEST(QuelvoCliCsv, RefusesWhatIsNotTheUsersToChangeOrNoListing) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> edit;  // of list --csv's text
    int status;
    std::string err;  // {file} stands for the listing's path
  };
  auto replace = [](std::string from, std::string to) {
    return [from, to](const std::string& csv) { return Replaced(csv, from, to); };
  };
  const Case cases[] = {
      {"record id", replace("\r\n3,3,", "\r\n3,7,"), 1,
       "line 3: the listing gives record id 7, but map 3 of the archive has record id 3: the listing was made from "
       "another archive\nnothing written\n"},
      {"marker", replace(",SN2,", ",SN9,"), 1,
       "line 2: \"marker\" cannot be changed (the listing has SN9, the map SN2): put it back\nnothing written\n"},
      {"byte size", replace(",79,9,hidden,", ",80,9,hidden,"), 1,
       "line 3: \"byteSize\" cannot be changed (the listing has 80, the map 79): put it back\nnothing written\n"},
      {"story mode", replace("3,3,Third map,SN3,7,", "3,3,Third map,SN3,8,"), 1,
       "line 3: \"storyMode\" cannot be changed (the listing has 8, the map 7): put it back\nnothing written\n"},
      {"a music number with a fraction", replace(",79,9,hidden,", ",79,9.5,hidden,"), 2,
       "{file}: row 4: \"musicId\" is not a whole number\n"},
      {"a visibility word it does not know", replace(",79,9,hidden,", ",79,9,gone,"), 2,
       "{file}: row 4: \"visibility\" is shown, hidden or a whole number\n"},
      {"a quote that never ends", [](const std::string& csv) { return csv + "4,4,\"New\r\n"; }, 2,
       "{file}: the quoted cell that begins at line 5 never ends\n"},
      {"no name column", replace(",name,", ",title,"), 2,
       "{file}: no column \"name\" (the first row names the columns, as `list --csv` writes them)\n"},
      {"neither UTF-8 nor the archive's code page",
       [](const std::string& csv) { return Replaced(WithoutBom(csv), "Third map", "Third \x81 map"); }, 2,
       "{file} is neither UTF-8 nor text in code page " + ArchiveCodePage().name() +
           ": save it as \"CSV UTF-8\" and apply it again\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveOnDisk disk(Sheet());
    const auto file = disk.dir / "maps.csv";
    fixture::WriteFile(file, BytesOf(c.edit(RunCli(disk, {"list", "--csv"}).out)));
    ProcessResult refused = RunCli(disk, {"apply", PathText(file)});
    EXPECT_EQ(refused.status, c.status);
    std::string err = c.err;
    if (const std::size_t at = err.find("{file}"); at != std::string::npos) err.replace(at, 6, PathText(file));
    EXPECT_EQ(refused.err, err);
    EXPECT_TRUE(SameBytes(disk.Read(), Sheet().Encode()));
    EXPECT_EQ(disk.dir.Names().size(), 2u) << "no backup either";
  }
}

// A listing taken before another edit and applied after it writes only
// what the user changed in it: a map the user left as listed keeps the other
// edit, with or without --force; a field both changed is a conflict, named
// with its three values and refused unless --force says to write it; one
// without hashes (written by hand) is applied as it always was.
TEST(QuelvoCliCsv, AListingOlderThanTheArchiveWritesOnlyTheUsersEdits) {
  struct Case {
    const char* what;
    std::string format;  // of the listing
    std::vector<std::string> options;
    bool handWritten;
    int status;
    std::string err;
    std::int32_t map2Music;  // afterwards; the other edit set 50, the listing has 0
    bool map2Edited = false;  // the user set map 2's music to 33 too
  };
  const std::string refusal =
      "line 2: music conflicts: the listing had 0, the archive has 50 now, the listing wants 33\n"
      "the archive changed since the listing was taken: take a new listing and edit that,\n"
      "or apply this one with --force to write your edits of these fields over the archive's\nnothing written\n";
  // Map 2, which the listing leaves as it was, is not written with or
  // without --force; a listing without hashes puts it back as before.
  const Case cases[] = {
      {"JSON", "--json", {}, false, 0, "", 50},
      {"CSV", "--csv", {}, false, 0, "", 50},
      {"JSON with --force", "--json", {"--force"}, false, 0, "", 50},
      {"CSV with --force", "--csv", {"--force"}, false, 0, "", 50},
      {"JSON written by hand", "--json", {}, true, 0, "", 0},
      {"JSON, map 2 edited too", "--json", {}, false, 1, refusal, 50, true},
      {"JSON, map 2 edited too, with --force", "--json", {"--force"}, false, 0, "", 33, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveOnDisk disk(Sheet());
    std::string listing = RunCli(disk, {"list", c.format}).out;
    if (c.handWritten) {
      auto maps = nlohmann::json::parse(listing)["maps"];
      for (auto& map : maps) map.erase("recordHash");
      listing = maps.dump(1);
    }
    listing = c.format == "--csv" ? Replaced(listing, ",79,9,hidden,", ",79,21,hidden,")
                                  : Replaced(listing, "\"musicId\": 9", "\"musicId\": 21");
    if (c.map2Edited) listing = Replaced(listing, "\"musicId\": 0,", "\"musicId\": 33,");
    const auto file = disk.dir / (c.format == "--csv" ? "maps.csv" : "maps.json");
    fixture::WriteFile(file, BytesOf(listing));
    ASSERT_EQ(RunCli(disk, {"modify", "2", "--music", "50"}).status, 0);
    const Bytes before = disk.Read();
    // The modify made both backups: the apply is judged on all three files.
    const fixture::Generations generations = fixture::Generations::Of(disk.path);

    std::vector<std::string> arguments{"apply", PathText(file)};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ProcessResult result = RunCli(disk, arguments);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.err, c.err);
    if (c.status != 0) {
      EXPECT_TRUE(SameBytes(disk.Read(), before));
      EXPECT_TRUE(fixture::AsBefore(generations, fixture::Generations::Of(disk.path)));
      continue;
    }
    FixtureArchive expected = Sheet();
    expected.records[1].values[5] = c.map2Music;
    expected.records[2].values[5] = 21;
    EXPECT_TRUE(SameBytes(disk.Read(), expected.Encode()));
    EXPECT_TRUE(fixture::MovedOn(generations, fixture::Generations::Of(disk.path), expected.Encode()));
  }
}

// diff reads two archives and says, one line a change, what differs; the
// status is diff(1)'s.
TEST(QuelvoCliDiff, SaysWhatTheEditsChanged) {
  FixtureArchive archive = Sheet();
  archive.after = Bytes(16, std::byte{0});
  ArchiveOnDisk disk(archive);
  const std::string orig = PathText(disk.path) + ".orig";
  // Korvel.res.orig is made by the first edit: before it, there is no edit
  // to show, which is no fault.
  ProcessResult none = RunCli(disk, {"diff"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "no edit yet: " + orig + " is made by the first edit, and holds the archive as it was before it\n");

  ASSERT_EQ(RunCli(disk, {"modify", "1", "--name", "星辰之海", "--music", "15"}).status, 0);
  ASSERT_EQ(RunCli(disk, {"add", "Fourth map", "--music", "4"}).status, 0);
  ProcessResult diff = RunCli(disk, {"diff"});
  EXPECT_EQ(diff.status, 1) << diff.err;
  const std::size_t end = fixture::TableStart + 78 + 85 + 79;
  EXPECT_EQ(diff.out, orig + " -> " + PathText(disk.path) + ": 5 differences\n"
            "count word (at byte 52): 3 -> 4\n"
            "map 1 (青龙山谷): name -> 星辰之海\n"
            "map 1 (青龙山谷): music 3 -> 15\n"
            "map 4 added: Fourth map\n"
            "after the table of " + orig + " from byte " + std::to_string(end) + ": 16 bytes now inside the table of " +
                PathText(disk.path) + "\n");

  ProcessResult json = RunCli(disk, {"diff", "--json"});
  EXPECT_EQ(json.status, 1);
  const auto report = nlohmann::json::parse(json.out);
  EXPECT_EQ(report["same"], false);
  ASSERT_EQ(report["differences"].size(), 5u);
  EXPECT_EQ(report["differences"][2]["field"], "musicId");
  EXPECT_EQ(report["differences"][2]["new"], 15);
  EXPECT_EQ(report["differences"][2]["map"], "青龙山谷");
  EXPECT_EQ(report["differences"][4]["region"], "under-new-table");

  // One file: that one against the archive; two: the two.
  ProcessResult same = RunCli(disk, {"diff", orig, orig});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, orig + " and " + orig + " are the same\n");
  EXPECT_EQ(RunCli(disk, {"diff", PathText(disk.path)}).status, 0);
  fixture::WriteFile(disk.dir / "short.res", BytesOf("hello"));
  ProcessResult tooShort = RunCli(disk, {"diff", PathText(disk.dir / "short.res")});
  EXPECT_EQ(tooShort.status, 2);
  EXPECT_EQ(tooShort.err, PathText(disk.dir / "short.res") +
                              " is too short to be an archive: an archive has 59934 bytes before its map table\n");
}

// diff only reads: it runs while another program holds the archive for an
// edit, and leaves every file as it was.
TEST(QuelvoCliDiff, ReadsWithoutTheEditLockAndWritesNothing) {
  ArchiveOnDisk disk(Sheet());
  ASSERT_EQ(RunCli(disk, {"modify", "3", "--shown"}).status, 0);
  const Bytes archive = disk.Read();
  const std::vector<std::string> names = disk.dir.Names();
  FileProblem problem;
  auto edit = FileEdit::Begin(disk.path, problem);
  ASSERT_TRUE(edit.has_value());
  ProcessResult diff = RunCli(disk, {"diff"});
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_NE(diff.out.find("\nmap 3 (Third map): hidden -> shown\n"), std::string::npos) << diff.out << diff.err;
  EXPECT_NE(RunCli(disk, {"modify", "3", "--hidden"}).status, 0) << "the lock is held";
  edit.reset();
  EXPECT_TRUE(SameBytes(disk.Read(), archive));
  EXPECT_EQ(disk.dir.Names(), names);
}

}  // namespace quelvo_cli_listing_test
}  // namespace quelvo::test
