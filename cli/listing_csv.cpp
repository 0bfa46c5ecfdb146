// A listing read back from a spreadsheet's CSV: what `list --csv` wrote,
// after a person edited it and a spreadsheet program saved it again.
#include "cli/csv.h"
#include "cli/listing_file.h"
#include "cli/listing_rows.h"

namespace quelvo {

MapListing ReadCsvListing(std::string_view csv) {
  std::vector<CsvRow> lines;
  try {
    lines = ReadCsv(csv, CsvDelimiter(csv));
  } catch (const CsvError& error) {
    throw ListingFileError(error.fault == CsvFault::OpenQuote ? ListingFault::CsvOpenQuote : ListingFault::CsvAfterQuote,
                           0, {}, error.line);
  }
  // A row of the spreadsheet a line of the file, but for the line breaks
  // inside a quoted cell; each cell as the spreadsheet showed it.
  std::vector<SheetRow> rows(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    rows[i].number = i + 1;
    for (std::size_t column = 0; column < lines[i].cells.size(); ++column)
      rows[i].cells.push_back({column, std::move(lines[i].cells[column]), CellKind::Shown});
  }
  return ReadListingRows(rows);
}

}  // namespace quelvo
