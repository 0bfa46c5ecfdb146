// CSV files that spreadsheet programs saved from list --csv, applied through
// quelvo-cli on each system: names the spreadsheet showed as values keep
// their stored bytes, names saved without some of their characters refuse
// the file, and the edits a person made are written, exactly those.
#include "tests/cli/listing_test_support.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"

namespace quelvo::test {
namespace quelvo_cli_spreadsheet_saves_test {

using fixture::ProcessResult;

// Level names that read as values, a name whose first bytes are no text in
// GBK, Chinese names and a Western one. The CSV files under
// tests/cli/workbooks named saved-*.csv were listed from this archive.
FixtureArchive ValueNames() {
  return FixtureArchive{{Map(1, "1/12"),
                         Map(2, "1:30"),
                         Map(3, "True"),
                         Map(4, "1,234"),
                         Map(5, "(123)"),
                         Map(6, "Mar-4"),
                         Map(7, "100%"),
                         Map(8, "12-3"),
                         Map(9, "3-4-5"),
                         Map(10, "\xA3\xB1\xA3\xB2\xA3\xB3\xA3\xB4"),  // １２３４
                         Map(11, "\xA3\xA4" "100"),                    // ￥100
                         Map(12, "12345678901234567"),
                         Map(13, Gbk青龙),
                         Map(14, "\xFF\xFF\xC1\xFA\xC9\xBD\xB9\xC8"),  // two bytes no text, 龙山谷
                         Map(15, "Cr\xA8\xA8me"),                      // Crème
                         Map(16, "10-12")}};
}

// 魏尉小校 in GBK is CE BA CE BE D0 A1 D0 A3, which is also UTF-8: κξСУ. The
// files named gbk-*.csv were listed from this archive.
const std::string Gbk魏尉 = "\xCE\xBA\xCE\xBE\xD0\xA1\xD0\xA3";
FixtureArchive UnsureBytes() { return FixtureArchive{{Map(1, Gbk魏尉), Map(2, "Harbor Town", 4, 10)}}; }

std::string Saved(const char* name) {
  return PathText(std::filesystem::path(PathFromUtf8(QUELVO_TEST_WORKBOOKS)) / name);
}

std::string Kept(int map, const char* name, const char* cell) {
  return "map " + std::to_string(map) + ": kept " + name + ": a spreadsheet rewrote it as " + cell +
         "; rename it with modify if you meant to\n";
}

const std::string NothingToChange = "nothing to change: the archive is as the listing says; nothing written\n";

// What LibreOffice Calc 7.4 made of every value-like name on opening the
// CSV (English (USA) or Chinese (PRC) settings) and saving it unedited: each
// keeps its stored name, the report says which, and nothing is written.
TEST(QuelvoCliSpreadsheetSaves, AnUneditedSaveKeepsEveryNameItShowedAsAValue) {
  const std::string enUs = Kept(1, "1/12", "01/12/26") + Kept(2, "1:30", "01:30:00 AM") + Kept(3, "True", "TRUE") +
                           Kept(4, "1,234", "1234") + Kept(5, "(123)", "-123") + Kept(6, "Mar-4", "03/04/26") +
                           Kept(7, "100%", "100.00%") +
                           Kept(12, "12345678901234567", "1.23456789012346E+016");
  const std::string zhCn = Kept(1, "1/12", "1/12/26") + Kept(2, "1:30", "01:30:00") + Kept(3, "True", "TRUE") +
                           Kept(4, "1,234", "1234") + Kept(5, "(123)", "-123") + Kept(7, "100%", "100.00%") +
                           Kept(8, "12-3", "12/3/26") + Kept(9, "3-4-5", "2003-04-05") + Kept(10, "１２３４", "1234") +
                           Kept(11, "￥100", "$100.00") +
                           Kept(12, "12345678901234567", "1.23456789012346E+016") + Kept(16, "10-12", "10/12/26");
  for (const auto& [file, kept] : {std::pair{"saved-libreoffice-en-us.csv", enUs}, {"saved-libreoffice-zh-cn.csv", zhCn}}) {
    SCOPED_TRACE(file);
    ArchiveOnDisk disk(ValueNames());
    ProcessResult applied = RunCli(disk, {"apply", Saved(file)});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, kept + NothingToChange);
    EXPECT_EQ(applied.err, "");
    EXPECT_TRUE(SameBytes(disk.Read(), ValueNames().Encode()));
    EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{"Korvel.res"}));
  }
}

// Edits typed into LibreOffice and saved as CSV: a rename, a level name
// typed as a text, a music number. Those are written, and nothing else.
TEST(QuelvoCliSpreadsheetSaves, EditsInTheSpreadsheetAreWrittenExactly) {
  ArchiveOnDisk disk(ValueNames());
  const fixture::Generations before = fixture::Generations::Of(disk.path);
  ProcessResult applied = RunCli(disk, {"apply", Saved("saved-libreoffice-edited.csv")});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out, Kept(1, "1/12", "01/12/26") + Kept(2, "1:30", "01:30:00 AM") + Kept(3, "True", "TRUE") +
                             Kept(4, "1,234", "1234") + Kept(5, "(123)", "-123") + Kept(6, "Mar-4", "03/04/26") +
                             Kept(7, "100%", "100.00%") + Kept(12, "12345678901234567", "1.23456789012346E+016") +
                             "map 2 (1:30): music 3 -> 21\n"
                             "map 13 (青龙山谷): name -> 星辰之海\n"
                             "map 16 (10-12): name -> 10-13\n"
                             "wrote 3 changes in one edit\n");
  FixtureArchive expected = ValueNames();
  expected.records[1].values[5] = 21;
  expected.records[12].name = Stored(Gbk星辰);
  expected.records[15].name = Stored("10-13");
  const Bytes now = disk.Read();
  EXPECT_TRUE(SameBytes(now, expected.Encode()));
  EXPECT_TRUE(fixture::MovedOn(before, fixture::Generations::Of(disk.path), now));
}

// Saved in a code page without some of the names' characters: Excel's plain
// "CSV" on an English Windows (Windows-1252, see excel_plain_csv.py), and
// LibreOffice's GBK, which has no form for the bytes shown as U+FFFD. The
// file is refused, naming what was lost, and nothing is written.
TEST(QuelvoCliSpreadsheetSaves, ASaveThatLostCharactersIsRefused) {
  const std::string advice = "; save it as \"CSV UTF-8\", or edit the workbook (list --xlsx), and apply it again\n";
  const std::string asMarks = ", saved as \"?\" in a code page without them" + advice;
  const std::string note = " is not UTF-8: it was read in code page 936, as Excel saves plain \"CSV\"\n";
  struct Case {
    const char* file;
    std::string refusals;
  };
  const Case cases[] = {
      {"saved-excel-cp1252.csv",
       "line 10: the file has \"????\" for \"１２３４\": it lost \"１\" (U+FF11), \"２\" (U+FF12), \"３\" (U+FF13), "
       "\"４\" (U+FF14)" + asMarks +
           "line 11: the file has \"?100\" for \"￥100\": it lost \"￥\" (U+FFE5)" + asMarks +
           "line 13: the file has \"????\" for \"青龙山谷\": it lost \"青\" (U+9752), \"龙\" (U+9F99), \"山\" (U+5C71), "
           "\"谷\" (U+8C37)" + asMarks +
           "line 14: the file has \"?????\" for \"\uFFFD\uFFFD龙山谷\": it lost \"\uFFFD\" (U+FFFD), \"龙\" (U+9F99), "
           "\"山\" (U+5C71), \"谷\" (U+8C37)" + asMarks +
           "line 15: the file has \"Cr鑝e\" for \"Crème\": it lost \"è\" (U+00E8), saved in one code page and read in "
           "another" + advice},
      {"saved-libreoffice-gbk.csv",
       "line 14: the file has \"??龙山谷\" for \"\uFFFD\uFFFD龙山谷\": it lost \"\uFFFD\" (U+FFFD)" + asMarks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ArchiveOnDisk disk(ValueNames());
    ProcessResult applied = RunCli(disk, {"apply", Saved(c.file)});
    EXPECT_EQ(applied.status, 1);
    EXPECT_EQ(applied.out, "");
    EXPECT_EQ(applied.err, "note: " + Saved(c.file) + note + c.refusals + "nothing written\n");
    EXPECT_TRUE(SameBytes(disk.Read(), ValueNames().Encode()));
    EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{"Korvel.res"}));
  }
}

// A JSON listing is no spreadsheet's save: a name in it that reads as a date
// is the name the user wants.
TEST(QuelvoCliSpreadsheetSaves, AJsonListingIsTakenAsWritten) {
  ArchiveOnDisk disk(ValueNames());
  std::string json = RunCli(disk, {"list", "--json"}).out;
  const std::string from = "\"name\": \"3-4-5\"";
  ASSERT_NE(json.find(from), std::string::npos);
  json.replace(json.find(from), from.size(), "\"name\": \"2003-04-05\"");
  const auto file = disk.dir / "maps.json";
  fixture::WriteFile(file, BytesOf(json));
  ProcessResult applied = RunCli(disk, {"apply", PathText(file)});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out, "map 9 (3-4-5): name -> 2003-04-05\nwrote 1 change in one edit\n");
}

// Files from LibreOffice whose bytes are text both in UTF-8 and in GBK: read
// as the archive bears out (the untouched rows' names, else the scripts of
// the names it would store, UTF-8 when they are as likely).
TEST(QuelvoCliSpreadsheetSaves, AFileThatReadsBothWaysIsReadAsTheArchiveBearsOut) {
  const std::string note = " reads as UTF-8 and as code page 936: it was read in code page 936, in which it matches "
                           "the archive\n";
  {
    ArchiveOnDisk disk(UnsureBytes());
    ProcessResult applied = RunCli(disk, {"apply", Saved("gbk-libreoffice-saved.csv")});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, NothingToChange);
    EXPECT_EQ(applied.err, "note: " + Saved("gbk-libreoffice-saved.csv") + note);
    EXPECT_TRUE(SameBytes(disk.Read(), UnsureBytes().Encode()));
  }
  {
    ArchiveOnDisk disk(UnsureBytes());
    ProcessResult applied = RunCli(disk, {"apply", "--dry-run", Saved("gbk-libreoffice-new-map.csv")});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, "added map 3: 魏尉小校, music 5, shown\ndry run: 1 change, nothing written\n");
    EXPECT_EQ(applied.err, "note: " + Saved("gbk-libreoffice-new-map.csv") + note);
  }
  {
    // Chinese in UTF-8 reads as Chinese in GBK too: UTF-8, as presumed.
    ArchiveOnDisk disk(UnsureBytes());
    ProcessResult applied = RunCli(disk, {"apply", "--dry-run", Saved("utf8-libreoffice-new-map.csv")});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, "added map 3: 星辰之海, music 5, shown\ndry run: 1 change, nothing written\n");
    EXPECT_EQ(applied.err, "");
  }
}

}  // namespace quelvo_cli_spreadsheet_saves_test
}  // namespace quelvo::test
