#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "engine/apply_listing.h"

namespace quelvo {

// What a spreadsheet file says of a cell besides its text.
enum class CellKind {
  // CSV: the text as the spreadsheet showed it, which may be a number it
  // rewrote ("0012" as 12) or carry the apostrophe that marks a text.
  Shown,
  Text,    // a workbook's text cell: the text itself
  Number,  // a workbook's number, in decimal digits
};

struct SheetCell {
  std::size_t column = 0;  // from 0
  std::string text;        // UTF-8
  CellKind kind = CellKind::Shown;
};

// A row of a spreadsheet, numbered as the spreadsheet numbers it (from 1),
// with its cells by column; a column it has no cell in is empty.
struct SheetRow {
  std::size_t number = 0;
  std::vector<SheetCell> cells;
};

// Reads back such rows after a person edited them in a spreadsheet: the
// first row names the columns (in any order and case; a column the listing
// does not know is read past), each other row is a map, and a row with
// neither line nor recordId adds one; an empty row is read past. A cell left
// empty gives nothing; the fixed fields (marker, byteSize, storyMode...) are
// given to be checked. Raises ListingFileError, counting rows as the
// spreadsheet does.
MapListing ReadListingRows(std::span<const SheetRow> rows);

}  // namespace quelvo
