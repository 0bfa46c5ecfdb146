// Feeds arbitrary bytes to the readers of an edited listing, as `apply`
// gets them from a file that a person, a script or a spreadsheet wrote, and
// checks their promises:
//  - a file is either a listing or refused with a ListingFileError, whose
//    text in each language is UTF-8 that names the file; nothing else is
//    raised, and nothing reads outside the input;
//  - the refusal points into the text: a row, an entry or a line that the
//    text has;
//  - whatever rows the CSV reader takes from a text, written back cell by
//    cell as a listing writes them, read again as the same rows;
//  - a workbook's rows are a sheet's: numbered from 1 up, in order, each
//    cell in a column a sheet has, and nothing is unpacked past the limit.
// The first byte of an input picks the file's name (*.csv, *.json or
// *.xlsx) and the CSV delimiter; the rest is the file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "cli/csv.h"
#include "cli/listing_file.h"
#include "cli/listing_xlsx.h"
#include "engine/code_page.h"
#include "fuzz/require.h"

namespace {

// The rows written back as list --csv writes its cells, one row a line.
std::string Written(const std::vector<quelvo::CsvRow>& rows, char delimiter) {
  std::string text;
  for (const quelvo::CsvRow& row : rows) {
    for (std::size_t i = 0; i < row.cells.size(); ++i) {
      if (i > 0) text += delimiter;
      text += quelvo::CsvCell(row.cells[i], delimiter);
    }
    text += "\r\n";
  }
  return text;
}

void CheckCsvRoundTrip(std::string_view text, char delimiter) {
  std::vector<quelvo::CsvRow> rows;
  try {
    rows = quelvo::ReadCsv(text, delimiter);
  } catch (const quelvo::CsvError& error) {
    REQUIRE(error.line >= 1);
    REQUIRE(error.line <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') +
                                                   std::count(text.begin(), text.end(), '\r') + 1));
    return;
  }
  std::size_t lastLine = 0;
  for (const quelvo::CsvRow& row : rows) {
    REQUIRE(!row.cells.empty());
    REQUIRE(row.line > lastLine);
    lastLine = row.line;
    // Every text comes back from the form list --csv gives it.
    for (const std::string& cell : row.cells)
      REQUIRE(quelvo::TextFromSpreadsheet(quelvo::SpreadsheetText(cell)) == cell);
  }
  const std::vector<quelvo::CsvRow> again = quelvo::ReadCsv(Written(rows, delimiter), delimiter);
  REQUIRE(again.size() == rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) REQUIRE(again[i].cells == rows[i].cells);
}

void CheckListing(std::string_view bytes, const std::string& file) {
  try {
    const quelvo::ListingFile listing = quelvo::ReadListingFile(bytes, file);
    for (const quelvo::NewMapWish& added : listing.listing.added) REQUIRE(!added.name.empty());
  } catch (const quelvo::ListingFileError& error) {
    // Rows and entries count from 1; a text has at most as many as bytes,
    // a workbook's part as many as it unpacks to.
    const std::size_t most = quelvo::IsZipFile(bytes) ? quelvo::WorkbookPartLimit : bytes.size();
    REQUIRE(error.entry <= most + 1);
    REQUIRE(error.line <= most + 1);
    for (quelvo::Language language : {quelvo::Language::English, quelvo::Language::Chinese}) {
      const std::string text = quelvo::ListingFileErrorText(error, file, quelvo::Words(language));
      REQUIRE(text.find(file) != std::string::npos);
      REQUIRE(quelvo::IsUtf8(text));
    }
  }
}

void CheckWorkbookRows(std::string_view bytes) {
  if (!quelvo::IsZipFile(bytes)) return;
  std::vector<quelvo::SheetRow> rows;
  try {
    // A small limit: what a part may unpack to is bounded by it, not by
    // the size the zip claims.
    rows = quelvo::ReadWorkbookRows(bytes, 1 << 20);
  } catch (const quelvo::ListingFileError& error) {
    REQUIRE(error.fault >= quelvo::ListingFault::WorkbookNotZip);
    return;
  }
  std::size_t last = 0;
  for (const quelvo::SheetRow& row : rows) {
    REQUIRE(row.number >= 1 && row.number <= 1'048'576 && row.number >= last);
    last = row.number;
    REQUIRE(!row.cells.empty());
    for (const quelvo::SheetCell& cell : row.cells) {
      REQUIRE(cell.column < 16'384);
      REQUIRE(!cell.text.empty());
      REQUIRE(quelvo::IsUtf8(cell.text));
      REQUIRE(cell.kind != quelvo::CellKind::Shown);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string file = data[0] & 8 ? "maps.xlsx" : data[0] & 1 ? "maps.json" : "maps.csv";
  const char delimiter = ",;\t|"[(data[0] >> 1) & 3];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckListing(bytes, file);
  CheckCsvRoundTrip(bytes, delimiter);
  CheckWorkbookRows(bytes);
  return 0;
}
