/*
 * Reads delimited text into rows of cells, and writes single cells with quotes where they are
 * needed. The reader goes through the text once with one position, which the methods for plain and
 * quoted cells share: each leaves it on a delimiter, a line end or the end of the text, and the
 * loop over rows relies on that. Apart from this, a leading apostrophe is put on or taken off, so
 * that a spreadsheet takes what looks like a formula as text.
 */
#include "cli/csv.h"

#include <algorithm>
#include <array>

namespace quelvo {
namespace {

class Reader {
 public:
  Reader(std::string_view text, char delimiter) : text_(text), delimiter_(delimiter) {}

  std::vector<CsvRow> Rows() {
    std::vector<CsvRow> rows;
    while (at_ < text_.size()) {
      CsvRow row{line_, {}};
      // A line end closes a row and opens none: "a\n" gives one row, "a," gives two cells, the
      // second empty, and a blank line gives a row of one empty cell.
      for (;;) {
        const bool quoted = at_ < text_.size() && text_[at_] == '"';
        row.cells.push_back(quoted ? Quoted() : Plain());
        if (at_ == text_.size()) break;
        if (text_[at_] == delimiter_) {
          ++at_;
          continue;
        }
        SkipLineEnd();
        break;
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

 private:
  bool AtLineEnd() const { return text_[at_] == '\r' || text_[at_] == '\n'; }

  void SkipLineEnd() {
    if (text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n') ++at_;
    ++at_;
    ++line_;
  }

  std::string Plain() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != delimiter_ && !AtLineEnd()) ++at_;
    return std::string(text_.substr(start, at_ - start));
  }

  std::string Quoted() {
    // Kept because line_ moves on inside the cell, and an unclosed quote is reported at the line
    // where it was opened.
    const std::size_t began = line_;
    std::string cell;
    ++at_;
    for (;;) {
      if (at_ == text_.size()) throw CsvError(CsvFault::OpenQuote, began);
      const char c = text_[at_];
      if (c == '"') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          cell += '"';
          at_ += 2;
          continue;
        }
        ++at_;
        break;
      }
      // A line break inside the cell is kept as written; only the count of
      // lines notes it.
      if (c == '\n' || (c == '\r' && !(at_ + 1 < text_.size() && text_[at_ + 1] == '\n'))) ++line_;
      cell += c;
      ++at_;
    }
    // Blanks after the closing quote are what some writers pad with.
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
    if (at_ < text_.size() && text_[at_] != delimiter_ && !AtLineEnd()) throw CsvError(CsvFault::AfterQuote, line_);
    return cell;
  }

  std::string_view text_;
  char delimiter_;
  std::size_t at_ = 0;
  std::size_t line_ = 1;
};

}  // namespace

std::vector<CsvRow> ReadCsv(std::string_view text, char delimiter) { return Reader(text, delimiter).Rows(); }

// A tie goes to the earlier candidate, and a first line with none of them gives a comma. "a;b;c,d"
// has two semicolons to one comma, so the semicolon wins.
char CsvDelimiter(std::string_view text) {
  const std::string_view first = text.substr(0, text.find_first_of("\r\n"));
  const std::array<char, 3> candidates{',', ';', '\t'};
  char best = ',';
  std::ptrdiff_t most = 0;
  for (char candidate : candidates)
    if (const auto n = std::count(first.begin(), first.end(), candidate); n > most) {
      most = n;
      best = candidate;
    }
  return best;
}

// Quotes inside a quoted cell are doubled, which Quoted() undoes: a"b becomes "a""b".
std::string CsvCell(std::string_view text, char delimiter) {
  const bool quoted = text.find_first_of(std::string{'"', '\r', '\n', delimiter}) != std::string_view::npos ||
                      (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quoted) return std::string(text);
  std::string cell = "\"";
  for (char c : text) {
    if (c == '"') cell += '"';
    cell += c;
  }
  return cell + '"';
}

namespace {

bool BeginsLikeAFormula(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// An apostrophe that marks the rest as text: before a formula's first
// character, or before another such apostrophe.
bool BeginsWithATextMark(std::string_view text) {
  if (text.empty() || text.front() != '\'') return false;
  const std::string_view rest = text.substr(1);
  return BeginsLikeAFormula(rest) || BeginsWithATextMark(rest);
}

}  // namespace

// A text that already looks marked gets one more apostrophe, so that TextFromSpreadsheet() gives
// back what went in: =1 becomes '=1 and '=1 becomes ''=1, while 'tis stays as it is.
std::string SpreadsheetText(std::string_view text) {
  if (BeginsLikeAFormula(text) || BeginsWithATextMark(text)) return "'" + std::string(text);
  return std::string(text);
}

// The result is a view into cell, so it must not outlive the text behind it.
std::string_view TextFromSpreadsheet(std::string_view cell) {
  return BeginsWithATextMark(cell) ? cell.substr(1) : cell;
}

}  // namespace quelvo
