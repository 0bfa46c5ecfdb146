#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/listing_rows.h"
#include "engine/map_table.h"

namespace quelvo {

// The listing as a workbook (.xlsx), for Excel, WPS and LibreOffice Calc:
// MapListingRows on its first sheet, the texts in text cells and their
// columns formatted as text, so that a spreadsheet keeps every name as it
// stands (no "3-4" turned into a date) and takes what a person types there
// as text too; the numbers as numbers. Raises WorkbookNotMade.
std::string MapListingXlsx(const MapTable& table);

struct WorkbookNotMade : std::runtime_error {
  using std::runtime_error::runtime_error;  // what(): the reason, in English
};

// Whether bytes begin as a zip file does, as every .xlsx workbook.
bool IsZipFile(std::string_view bytes);

// How much of a workbook is unpacked at most: a listing's parts are small,
// and a zip that unpacks to more is no listing (and may be made to exhaust
// the memory).
inline constexpr std::size_t WorkbookPartLimit = 32u << 20;

// The rows of a workbook's first sheet, each cell's text as a spreadsheet
// shows it unformatted (a number in decimal digits, TRUE or FALSE) and its
// kind: what Excel, WPS, LibreOffice and other writers save, shared and
// inline strings, numbers, booleans, formulas' last values, cells with or
// without their reference. Raises ListingFileError when the bytes are no
// workbook: not a zip, no first sheet, a part damaged, not XML or larger
// than partLimit unpacked.
std::vector<SheetRow> ReadWorkbookRows(std::string_view bytes, std::size_t partLimit = WorkbookPartLimit);

// A listing from a workbook, as ReadListingRows reads it.
MapListing ReadXlsxListing(std::string_view bytes);

}  // namespace quelvo
