#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// CSV as RFC 4180 has it and as spreadsheets write it: cells separated by a
// delimiter, rows ended by CRLF, LF or a lone CR; a cell in double quotes may
// hold the delimiter, line breaks and doubled quotes. A quote inside a cell
// that does not begin with one is taken as it stands, as spreadsheets do.
struct CsvRow {
  std::size_t line = 0;  // the text line it begins on, from 1
  std::vector<std::string> cells;
};

enum class CsvFault {
  OpenQuote,   // the text ends inside the quoted cell that begins at line
  AfterQuote,  // something other than a delimiter or a line end follows a closing quote, at line
};

struct CsvError : std::runtime_error {
  CsvFault fault;
  std::size_t line;
  CsvError(CsvFault fault, std::size_t line) : std::runtime_error("not CSV"), fault(fault), line(line) {}
};

// Every row of text, an empty line being a row of one empty cell. Raises
// CsvError.
std::vector<CsvRow> ReadCsv(std::string_view text, char delimiter);

// The delimiter the first line of text uses: the most frequent of comma,
// semicolon (spreadsheets where a comma is the decimal mark) and tab
// (spreadsheets' "Unicode text"); a comma when there is none.
char CsvDelimiter(std::string_view text);

// A cell as written: quoted when it holds the delimiter, a quote, a line
// break or blanks at either end, which a reader would take apart or trim.
std::string CsvCell(std::string_view text, char delimiter = ',');

// A name from a shared mod that begins like a formula (=, +, -, @, a tab or
// a carriage return) would be run by a spreadsheet opening the listing with
// a double-click. Such a text is written with an apostrophe before it, the
// mark spreadsheets themselves give a text; reading takes it off again, and
// a spreadsheet that drops it on saving gives back the text itself. A text
// that already begins with an apostrophe before such a character gets one
// more, so that every text comes back as it was.
std::string SpreadsheetText(std::string_view text);
std::string_view TextFromSpreadsheet(std::string_view cell);

}  // namespace quelvo
