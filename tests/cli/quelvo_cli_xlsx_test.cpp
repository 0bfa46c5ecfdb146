// The listing as a workbook, end to end through quelvo-cli on each system:
// list --xlsx, the workbook as spreadsheet programs save it again, apply.
#include <algorithm>

#include "cli/csv.h"
#include "cli/listing_xlsx.h"
#include "engine/file_error.h"
#include "tests/cli/listing_test_support.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/cli_under_test.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/platform.h"
#include "tests/fixture/run_process.h"
#include "tests/fixture/workbook_builder.h"

namespace quelvo::test {
namespace quelvo_cli_xlsx_test {

using fixture::ProcessResult;

std::string Text(const Bytes& bytes) { return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()); }

// Names that a spreadsheet takes for something else when it can: a date, a
// number with its zeros lost, a formula; a hidden map. The workbooks under
// tests/cli/workbooks were listed from this archive.
FixtureArchive Spreadsheet() {
  return FixtureArchive{
      {Map(1, Gbk青龙, 3, 11), Map(2, "12-3", 0, 11), Map(3, "0012", 9, 10), Map(4, "=1+1", 4, 11),
       Map(5, "1/12 _x0041_", 5, 11)}};
}

std::filesystem::path Workbook(const char* name) {
  return std::filesystem::path(PathFromUtf8(QUELVO_TEST_WORKBOOKS)) / name;
}

// list --xlsx has the rows of list --csv: the same columns and values, the
// texts in text cells and the numbers as numbers.
TEST(QuelvoCliXlsx, ListWritesTheRowsOfTheCsvAsAWorkbook) {
  ArchiveOnDisk disk(Spreadsheet());
  const auto file = disk.dir / "maps.xlsx";
  ProcessResult listed = RunCli(disk, {"list", "--xlsx", PathText(file)});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, "wrote " + PathText(file) + ": 5 maps in a workbook\n");
  EXPECT_EQ(listed.err, "");
  const std::vector<SheetRow> rows = ReadWorkbookRows(Text(fixture::ReadFile(file)));
  const std::vector<CsvRow> csv = ReadCsv(RunCli(disk, {"list", "--csv"}).out.substr(3), ',');
  ASSERT_EQ(rows.size(), csv.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(rows[r].number, r + 1);
    ASSERT_EQ(rows[r].cells.size(), csv[r].cells.size());
    for (const SheetCell& cell : rows[r].cells) {
      EXPECT_EQ(cell.text, TextFromSpreadsheet(csv[r].cells[cell.column]));
      const bool text = r == 0 || cell.column == 2 || cell.column == 3 || cell.column == 8 || cell.column == 16 || cell.column == 17;
      EXPECT_EQ(cell.kind, text ? CellKind::Text : CellKind::Number) << csv[0].cells[cell.column];
    }
  }
}

// Applied as it was written, the workbook changes nothing, whatever its
// names hold: no write, no backup.
TEST(QuelvoCliXlsx, ARoundTripChangesNothing) {
  FixtureArchive archive = Spreadsheet();
  archive.records.push_back(Map(6, " x\x01y_x005F_ ", 6, 3));
  archive.records.push_back(Map(7, "'=quoted", 7, 11));
  ArchiveOnDisk disk(archive);
  const auto file = disk.dir / "maps.xlsx";
  ASSERT_EQ(RunCli(disk, {"list", "--xlsx", PathText(file)}).status, 0);
  ProcessResult applied = RunCli(disk, {"apply", PathText(file)});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out, "nothing to change: the archive is as the listing says; nothing written\n");
  EXPECT_TRUE(SameBytes(disk.Read(), archive.Encode()));
  EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{"Korvel.res", "maps.xlsx"}));
}

// Workbooks that LibreOffice Calc 7.4 saved: as listed, opened and saved
// again unedited, it writes nothing; with edits typed in, exactly those:
// a rename, a music number, a map hidden, a name typed over a formula-like
// one, and a new row whose name a spreadsheet would take for a date.
TEST(QuelvoCliXlsx, WorkbooksSavedByLibreOfficeWriteExactlyTheirEdits) {
  {
    ArchiveOnDisk disk(Spreadsheet());
    ProcessResult same = RunCli(disk, {"apply", PathText(Workbook("libreoffice-saved.xlsx"))});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "nothing to change: the archive is as the listing says; nothing written\n");
    EXPECT_TRUE(SameBytes(disk.Read(), Spreadsheet().Encode()));
    EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{"Korvel.res"}));
  }
  ArchiveOnDisk disk(Spreadsheet());
  const fixture::Generations before = fixture::Generations::Of(disk.path);
  ProcessResult applied = RunCli(disk, {"apply", PathText(Workbook("libreoffice-edited.xlsx"))});
  EXPECT_EQ(applied.status, 0) << applied.err;
  EXPECT_EQ(applied.out,
            "map 1 (青龙山谷): name -> 星辰之海\n"
            "map 2 (12-3): shown -> hidden\n"
            "map 3 (0012): music 9 -> 21\n"
            "map 4 (=1+1): name -> 3-4-5\n"
            "added map 6: 10-12, music 7, hidden\n"
            "wrote 5 changes in one edit\n");
  FixtureArchive expected = Spreadsheet();
  expected.records[0].name = Stored(Gbk星辰);
  expected.records[1].values[1] = HiddenVisibility;
  expected.records[2].values[5] = 21;
  expected.records[3].name = Stored("3-4-5");
  // As apply appends a map: the next id, a marker of its line, story mode 31.
  FixtureRecord added = Map(6, "10-12", 7, HiddenVisibility);
  added.values[2] = 31;
  added.values[8] = 0;
  expected.records.push_back(added);
  const Bytes now = disk.Read();
  EXPECT_TRUE(SameBytes(now, expected.Encode()));
  EXPECT_TRUE(fixture::MovedOn(before, fixture::Generations::Of(disk.path), now));
}

// Workbooks that openpyxl saved, with inline strings and no shared ones:
// every edit comes through. openpyxl writes a name's escaped underscore
// back unescaped (_x0041_, which reads as A), and the dry run shows that
// rename for what it is.
TEST(QuelvoCliXlsx, WorkbooksSavedByOpenpyxlShowTheirEditsAndItsOwn) {
  const std::string ownRename = "map 5 (1/12 _x0041_): name -> 1/12 A\n";
  ArchiveOnDisk disk(Spreadsheet());
  ProcessResult saved = RunCli(disk, {"apply", "--dry-run", PathText(Workbook("openpyxl-saved.xlsx"))});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(saved.out, ownRename + "dry run: 1 change, nothing written\n");
  ProcessResult edited = RunCli(disk, {"apply", "--dry-run", PathText(Workbook("openpyxl-edited.xlsx"))});
  EXPECT_EQ(edited.status, 0) << edited.err;
  EXPECT_EQ(edited.out,
            "map 1 (青龙山谷): name -> 星辰之海\n"
            "map 2 (12-3): shown -> hidden\n"
            "map 3 (0012): music 9 -> 21\n"
            "map 4 (=1+1): name -> 3-4-5\n" + ownRename +
            "added map 6: 10-12, music 7, hidden\n"
            "dry run: 6 changes, nothing written\n");
  EXPECT_TRUE(SameBytes(disk.Read(), Spreadsheet().Encode()));
}

// A workbook tells a number from a text: a name typed as text is the name
// typed, though it reads as the map's name as a number ("12.0" for "0012"); a
// name cell that a spreadsheet stored as a number is the map's own name.
TEST(QuelvoCliXlsx, ANameInATextCellIsTheTextANumberIsTheMapsOwn) {
  const std::string header = R"(<row r="1"><c t="inlineStr"><is><t>line</t></is></c><c t="inlineStr"><is><t>recordId</t></is></c>)"
                             R"(<c t="inlineStr"><is><t>name</t></is></c></row>)";
  struct Case {
    const char* what;
    std::string row;
    std::string out;
    const char* name;  // map 3's afterwards
  };
  const Case cases[] = {
      {"a text cell", R"(<row r="2"><c><v>3</v></c><c><v>3</v></c><c t="inlineStr"><is><t>12.0</t></is></c></row>)",
       "map 3 (0012): name -> 12.0\nwrote 1 change in one edit\n", "12.0"},
      {"a number cell", R"(<row r="2"><c><v>3</v></c><c><v>3</v></c><c><v>12</v></c></row>)",
       "nothing to change: the archive is as the listing says; nothing written\n", "0012"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveOnDisk disk(Spreadsheet());
    const auto file = disk.dir / "maps.xlsx";
    fixture::WriteFile(file, BytesOf(fixture::ZipOf(fixture::WorkbookParts(header + c.row))));
    ProcessResult applied = RunCli(disk, {"apply", PathText(file)});
    EXPECT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(applied.out, c.out);
    FixtureArchive expected = Spreadsheet();
    expected.records[2].name = Stored(c.name);
    EXPECT_TRUE(SameBytes(disk.Read(), expected.Encode()));
  }
}

// The workbook is a file of its own: never written over the archive or a
// backup of it, which it would destroy.
TEST(QuelvoCliXlsx, ListNeverWritesOverTheArchiveOrItsBackups) {
  ArchiveOnDisk disk(Spreadsheet());
  ASSERT_EQ(RunCli(disk, {"modify", "2", "--music", "50"}).status, 0);
  const fixture::Generations before = fixture::Generations::Of(disk.path);
  struct Case {
    std::filesystem::path out;
    std::string cause;
  };
  const Case cases[] = {
      {disk.path, "it is the archive itself"},
      {BackupPath(disk.path, Backup::Previous), "it is a backup of the archive (its .bak or .orig)"},
      {BackupPath(disk.path, Backup::Original), "it is a backup of the archive (its .bak or .orig)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PathText(c.out));
    ProcessResult refused = RunCli(disk, {"list", "--xlsx", PathText(c.out)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, PathText(c.out) + ": cannot write the listing: " + c.cause + "\n");
    EXPECT_TRUE(fixture::AsBefore(before, fixture::Generations::Of(disk.path)));
  }
  EXPECT_EQ(disk.dir.Names(), fixture::ArchiveAndBackups()) << "nothing left behind";
}

// What is no workbook is refused with the file and why, nothing written.
TEST(QuelvoCliXlsx, ApplyRefusesWhatIsNoWorkbook) {
  std::vector<fixture::ZipEntry> bomb = fixture::WorkbookParts("");
  fixture::EntryBytes(bomb, "xl/worksheets/sheet1.xml") = "<worksheet>" + std::string(WorkbookPartLimit, ' ') + "</worksheet>";
  struct Case {
    const char* what;
    std::string bytes;
    std::string err;  // after the file's name
  };
  const Case cases[] = {
      {"CSV saved under the workbook's name", "line,recordId,name\r\n",
       " is no workbook: not a zip file, as an .xlsx is (a workbook saved as .xls, or with a\n"
       "password, cannot be read: save it as .xlsx without one)\n"},
      {"a zip that unpacks to more than any listing", fixture::ZipOf(bomb),
       ": the workbook's part xl/worksheets/sheet1.xml unpacks to more than 32 MiB, more than any listing: not read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveOnDisk disk(Spreadsheet());
    const auto file = disk.dir / "maps.xlsx";
    fixture::WriteFile(file, BytesOf(c.bytes));
    ProcessResult refused = RunCli(disk, {"apply", PathText(file)});
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err, PathText(file) + c.err);
    EXPECT_TRUE(SameBytes(disk.Read(), Spreadsheet().Encode()));
    EXPECT_EQ(disk.dir.Names(), (std::vector<std::string>{"Korvel.res", "maps.xlsx"}));
  }
}

}  // namespace quelvo_cli_xlsx_test
}  // namespace quelvo::test
