// The workbook reader on what spreadsheet programs save, part by part, and
// on what is no workbook.
#include <gtest/gtest.h>

#include "cli/listing_file.h"
#include "cli/listing_xlsx.h"
#include "tests/fixture/workbook_builder.h"

namespace quelvo::test {
namespace listing_xlsx_test {

using fixture::WorkbookParts;
using fixture::ZipOf;

// The rows as one line each: "2: A=text B=12#" (# a number).
std::string Shown(const std::vector<SheetRow>& rows) {
  // An empty row list gives an empty string, which is how a case says that nothing at all was
  // read.
  std::string out;
  for (const SheetRow& row : rows) {
    // The number is the row's own, not its place in the vector, so a gap shows: the fourth case
    // prints rows 1, 2, 7 and 8.
    out += std::to_string(row.number) + ":";
    // Columns count from zero, and one letter is all this can name: column 0 is A, 25 is Z, and 26
    // would print "[". Text goes out unescaped, so spaces kept at its ends show as in "B= a ".
    for (const SheetCell& cell : row.cells)
      out += " " + std::string(1, static_cast<char>('A' + cell.column)) + "=" + cell.text +
             (cell.kind == CellKind::Number ? "#" : cell.kind == CellKind::Shown ? "~" : "");
    // A row without cells would still print as "2:" and a line end, so the case of empty cells and
    // rows, which expects "", also proves that no bare row is returned.
    out += "\n";
  }
  return out;
}

TEST(WorkbookRows, ReadWhatSpreadsheetProgramsSave) {
  struct Case {
    const char* what;
    std::string sheetData;
    // The shared strings in index order, each as the XML inside its item; a cell with t="s" holds
    // a zero-based index, so <v>2</v> picks the third.
    std::vector<std::string> strings;
    std::string rows;
  };
  // Positions left out are counted on: after a row numbered 7 the next is 8, and after cell C2 the
  // next is D. A formula without a last value, as in F1, gives no cell. In the escapes, _x005F_
  // stands for the underscore itself, so _x005F_x0041_ must come out as _x0041_ and not be decoded
  // again to "A"; _x41_ lacks the four digits and stays as it is.
  const Case cases[] = {
      {"shared strings and numbers (Excel, LibreOffice)",
       R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
       R"(<row r="2"><c r="A2" s="1"><v>12</v></c><c r="B2" t="s" s="2"><v>2</v></c></row>)",
       {"<t>line</t>", "<t>name</t>", "<t>青龙山谷</t>"},
       "1: A=line B=name\n2: A=12# B=青龙山谷\n"},
      {"inline strings (streaming writers)",
       R"(<row r="1"><c r="A1" t="inlineStr"><is><t>3-4</t></is></c><c r="B1" t="inlineStr"><is><t xml:space="preserve"> a </t></is></c></row>)",
       {},
       "1: A=3-4 B= a \n"},
      {"booleans, errors, formulas' last values",
       R"(<row r="1"><c r="A1" t="b"><v>1</v></c><c r="B1" t="b"><v>0</v></c><c r="C1" t="e"><v>#N/A</v></c>)"
       R"(<c r="D1" t="str"><f>A1&amp;"x"</f><v>TRUEx</v></c><c r="E1"><f>1+1</f><v>2</v></c><c r="F1"><f>1+1</f></c></row>)",
       {},
       "1: A=TRUE B=FALSE C=#N/A D=TRUEx E=2#\n"},
      {"cells and rows without their reference follow the one before",
       R"(<row><c t="s"><v>0</v></c><c><v>5</v></c></row><row><c r="C2"><v>1</v></c><c><v>2</v></c></row>)"
       R"(<row r="7"><c t="s"><v>0</v></c></row><row><c><v>8</v></c></row>)",
       {"<t>x</t>"},
       "1: A=x B=5#\n2: C=1# D=2#\n7: A=x\n8: A=8#\n"},
      {"empty cells and rows are no cells",
       R"(<row r="1"><c r="A1"/><c r="B1" t="s"/><c r="C1" s="3"></c><c r="D1" t="s"><v>0</v></c></row><row r="2"/>)",
       {"<t></t>"},
       ""},
      {"rich text runs, without the phonetic reading above them",
       R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)",
       {"<r><rPr><b/></rPr><t>青龙</t></r><r><t>山谷</t></r><rPh sb=\"0\" eb=\"2\"><t>せいりゅう</t></rPh><phoneticPr fontId=\"1\"/>"},
       "1: A=青龙山谷\n"},
      {"characters XML cannot hold, and an underscore kept as one",
       R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>a_x000D_b</t></is></c></row>)",
       {"<t>x_x0001_y</t>", "<t>_x005F_x0041_ and _x41_</t>"},
       "1: A=x\x01y B=_x0041_ and _x41_ C=a\rb\n"},
      {"numbers as a spreadsheet shows them unformatted",
       R"(<row r="1"><c r="A1"><v>2.1E1</v></c><c r="B1" t="n"><v>-3</v></c><c r="C1"><v>0.5</v></c>)"
       R"(<c r="D1"><v>1E+16</v></c><c r="E1"><v>4294967295</v></c><c r="F1"><v>12.0</v></c></row>)",
       {},
       "1: A=21# B=-3# C=0.5# D=1e+16# E=4294967295# F=12#\n"},
      {"rows in any order, by their numbers",
       R"(<row r="3"><c r="A3"><v>3</v></c></row><row r="1"><c r="A1"><v>1</v></c></row>)",
       {},
       "1: A=1#\n3: A=3#\n"},
      {"cells outside the sheet's data are none of its cells",
       R"(<row r="1"><c r="A1"><v>1</v></c></row>)",
       {},
       "1: A=1#\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One string comparison checks row numbers, columns, kinds, text and order together.
    EXPECT_EQ(Shown(ReadWorkbookRows(ZipOf(WorkbookParts(c.sheetData, c.strings)))), c.rows);
  }
}

// Writers name their namespaces as they like (.NET's x:), and strict
// workbooks use other namespaces; the first sheet is the first tab, whatever
// its part's name.
TEST(WorkbookRows, FindTheFirstSheetAsTheWorkbookNamesIt) {
  // Base of the strict relationship types, and also the namespace that the workbook's q: prefix is
  // bound to for the sheets' ids.
  const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  std::vector<fixture::ZipEntry> parts = WorkbookParts("");
  // The search starts here: a target with a leading slash counts from the root of the zip, so the
  // workbook is book/Book.xml and not the usual xl/workbook.xml.
  fixture::EntryBytes(parts, "_rels/.rels") =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"a\" "
      "Type=\"" + strict + "/officeDocument\" Target=\"/book/Book.xml\"/></Relationships>";
  // Tab order disagrees with the numbers on purpose: the first sheet has sheetId 9 and the second
  // has 1, so choosing the lowest id would open the wrong part.
  parts.push_back({"book/Book.xml",
                   "<x:workbook xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" xmlns:q=\"" + strict +
                       "\"><x:sheets><x:sheet name=\"first\" sheetId=\"9\" q:id=\"s9\"/><x:sheet name=\"second\" "
                       "sheetId=\"1\" q:id=\"s1\"/></x:sheets></x:workbook>"});
  // The second tab's relationship comes first, so taking the first worksheet found here fails too.
  // The target of s9 is relative to book/, and needs its dot segments folded and %20 decoded to
  // reach "book/sheets/nine b.xml".
  parts.push_back({"book/_rels/Book.xml.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"s1\" Type=\"" + strict + "/worksheet\" Target=\"sheets/one.xml\"/>"
                   "<Relationship Id=\"s9\" Type=\"" + strict + "/worksheet\" Target=\"./sheets/../sheets/nine%20b.xml\"/>"
                   "<Relationship Id=\"t\" Type=\"" + strict + "/sharedStrings\" Target=\"/book/strings.xml\"/>"
                   "</Relationships>"});
  // The wrong sheet is well-formed but empty, so choosing it gives no rows and the comparison
  // below fails.
  parts.push_back({"book/sheets/one.xml", "<worksheet/>"});
  parts.push_back({"book/sheets/nine b.xml",
                   "<x:worksheet xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><x:sheetData><x:row r=\"1\">"
                   "<x:c r=\"B1\" t=\"s\"><x:v>0</x:v></x:c></x:row></x:sheetData></x:worksheet>"});
  parts.push_back({"book/strings.xml",
                   "<x:sst xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><x:si><x:t>first tab</x:t></x:si></x:sst>"});
  EXPECT_EQ(Shown(ReadWorkbookRows(ZipOf(parts))), "1: B=first tab\n");
}

// These go through ReadListingFile, with a file name ending in .xlsx, and not straight to
// ReadWorkbookRows.
TEST(WorkbookRows, RefuseWhatIsNoWorkbookSayingWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    ListingFault fault;
    // Compared with the error's key; empty where the fault lies in the whole file and not in one
    // part.
    std::string part;
    // The offending cell reference, row number or string index as the sheet wrote it; empty for
    // the other faults.
    std::string detail;
  };
  // Starts from a good workbook and replaces one part, so the fault under test has a single cause.
  auto with = [](const std::string& name, const std::string& bytes) {
    std::vector<fixture::ZipEntry> parts = WorkbookParts(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
    fixture::EntryBytes(parts, name) = bytes;
    return ZipOf(parts);
  };
  std::vector<fixture::ZipEntry> stored = WorkbookParts(R"(<row r="1"><c r="A1"><v>1</v></c></row>)");
  // Stored parts keep their bytes readable in the zip, which lets the search below find the row's
  // tag.
  for (auto& part : stored) part.stored = true;
  std::string damaged = ZipOf(stored);
  // Offset 5 is the attribute's name, so the tag becomes <row X="1">, still well-formed XML: the
  // checksum has to catch it, as the parser would not.
  damaged[damaged.find("<row r=\"1\">") + 5] = 'X';  // the sheet's bytes, not its checksum
  std::vector<fixture::ZipEntry> opendocument{{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                                              {"content.xml", "<office:document-content/>"}};
  // A zip's directory stands at its end, so cutting at 300 bytes loses it. The limits are tested
  // one step past: XFD is the last column and XFE the next, 1048576 the last row and 1048577 the
  // next.
  const Case cases[] = {
      {"a CSV named .xlsx", "line,recordId,name\r\n", ListingFault::WorkbookNotZip, "", ""},
      {"a zip cut short", ZipOf(stored).substr(0, 300), ListingFault::WorkbookNotZip, "", ""},
      {"an OpenDocument spreadsheet (.ods)", ZipOf(opendocument), ListingFault::WorkbookNoSheet, "xl/workbook.xml", ""},
      {"a workbook without sheets", with("xl/workbook.xml", "<workbook><sheets/></workbook>"),
       ListingFault::WorkbookNoSheet, "xl/_rels/workbook.xml.rels", ""},
      {"a sheet the zip lacks", with("xl/_rels/workbook.xml.rels",
                                     "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                     "Target=\"worksheets/gone.xml\"/></Relationships>"),
       ListingFault::WorkbookNoSheet, "xl/worksheets/gone.xml", ""},
      {"a part whose bytes fail their checksum", damaged, ListingFault::WorkbookDamaged, "xl/worksheets/sheet1.xml", ""},
      {"a part that is not XML", with("xl/sharedStrings.xml", "<sst>\n<si><t>a</si></sst>"),
       ListingFault::WorkbookNotXml, "xl/sharedStrings.xml", ""},
      {"a cell beyond the last column", with("xl/worksheets/sheet1.xml",
                                            "<worksheet><sheetData><row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>"
                                            "</sheetData></worksheet>"),
       ListingFault::WorkbookBadCell, "xl/worksheets/sheet1.xml", "XFE1"},
      {"a row beyond the last", with("xl/worksheets/sheet1.xml",
                                     "<worksheet><sheetData><row r=\"1048577\"/></sheetData></worksheet>"),
       ListingFault::WorkbookBadCell, "xl/worksheets/sheet1.xml", "1048577"},
      {"a shared string the workbook lacks", with("xl/worksheets/sheet1.xml",
                                                  "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c>"
                                                  "</row></sheetData></worksheet>"),
       ListingFault::WorkbookNoString, "xl/worksheets/sheet1.xml", "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ReadListingFile(c.bytes, "maps.xlsx");
      // Without this, a file wrongly accepted would pass unnoticed; the failure is not fatal, so
      // the remaining cases still run.
      ADD_FAILURE() << "read as a listing";
    } catch (const ListingFileError& error) {
      EXPECT_EQ(error.fault, c.fault);
      EXPECT_EQ(error.key, c.part);
      EXPECT_EQ(error.detail, c.detail);
      if (c.fault == ListingFault::WorkbookNotXml) {
        EXPECT_EQ(error.line, 2u);
      }
    }
  }
}

// A zip that unpacks to far more than it holds is refused at the limit,
// whatever its directory says of the size, without unpacking the rest.
TEST(WorkbookRows, AZipBombIsRefusedAtTheLimit) {
  std::vector<fixture::ZipEntry> parts = WorkbookParts("");
  // 3,145,728 spaces and 11 bytes of tags: harmless as XML, and so repetitive that they deflate to
  // very little.
  fixture::EntryBytes(parts, "xl/sharedStrings.xml") = "<sst>" + std::string(3 << 20, ' ') + "</sst>";
  const std::string bomb = ZipOf(parts);
  // Checks the fixture first: unless the part was really compressed, the refusal below would say
  // nothing about unpacking.
  EXPECT_LT(bomb.size(), 20'000u);
  try {
    // The limit is 1,048,576 bytes, about a third of what the part unpacks to.
    ReadWorkbookRows(bomb, 1 << 20);
    ADD_FAILURE() << "unpacked";
  } catch (const ListingFileError& error) {
    EXPECT_EQ(error.fault, ListingFault::WorkbookPartTooLarge);
    EXPECT_EQ(error.key, "xl/sharedStrings.xml");
  }
  // 4,194,304 bytes exceed the part's 3,145,739, so the same zip now passes, which shows that the
  // size alone caused the refusal.
  EXPECT_NO_THROW(ReadWorkbookRows(bomb, 4 << 20)) << "within a larger limit it is a workbook";
}

}  // namespace listing_xlsx_test
}  // namespace quelvo::test
