// A listing read back from a spreadsheet, whatever file it came in: the rows
// that `list --csv` or `list --xlsx` wrote, after a person edited them.
#include "cli/listing_rows.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <map>
#include <optional>

#include "cli/csv.h"
#include "cli/listing_file.h"
#include "cli/map_listing.h"
#include "engine/code_page.h"

namespace quelvo {
namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A whole number as spreadsheets write one: "21", "+21", "-3", or with a
// fraction of zeros, "21.0". Nothing else: "2.1E+01" or "1,118,481" is a
// shown form whose digits may be lost.
std::optional<std::int64_t> CellNumber(std::string_view cell) {
  if (const std::size_t point = cell.find('.'); point != std::string_view::npos) {
    const std::string_view fraction = cell.substr(point + 1);
    if (fraction.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
    cell = cell.substr(0, point);
  }
  const bool negative = cell.starts_with('-');
  if (negative || cell.starts_with('+')) cell.remove_prefix(1);
  if (cell.empty() || cell.size() > 18 || cell.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::int64_t value = 0;
  for (char digit : cell) value = value * 10 + (digit - '0');
  return negative ? -value : value;
}

// The cells of one row by the header's column names.
class Row {
 public:
  Row(const std::map<std::string, std::size_t>& columns, const SheetRow& row) : columns_(columns), row_(row) {}

  // The cell of column as it stands, or nullptr when the row has none there.
  const SheetCell* At(const std::string& column) const {
    const auto found = columns_.find(column);
    if (found == columns_.end()) return nullptr;
    const auto cell = std::find_if(row_.cells.begin(), row_.cells.end(),
                                   [&](const SheetCell& cell) { return cell.column == found->second; });
    return cell == row_.cells.end() ? nullptr : &*cell;
  }

  // The cell of column, trimmed; nullopt when the row leaves it empty.
  std::optional<std::string_view> Cell(const std::string& column) const {
    const SheetCell* cell = At(column);
    if (!cell || Trimmed(cell->text).empty()) return std::nullopt;
    return Trimmed(cell->text);
  }

  template <typename Number>
  std::optional<Number> Whole(const std::string& column) const {
    const auto cell = Cell(column);
    if (!cell) return std::nullopt;
    const auto value = CellNumber(*cell);
    if (!value) throw Error(ListingFault::NotWholeNumber, column);
    if (*value < std::numeric_limits<Number>::min() || *value > std::int64_t{std::numeric_limits<Number>::max()})
      throw Error(ListingFault::OutOfRange, column);
    return static_cast<Number>(*value);
  }

  std::optional<std::int32_t> Visibility() const {
    const auto cell = Cell("visibility");
    if (!cell) return std::nullopt;
    const std::string word = Lower(*cell);
    if (word == "shown" || word == "显示") return ShownVisibility;
    if (word == "hidden" || word == "隐藏") return HiddenVisibility;
    if (!CellNumber(*cell)) throw Error(ListingFault::NotVisibility, "visibility");
    return Whole<std::int32_t>("visibility");
  }

  // A text as the cell holds it, blanks included: a name may begin or end
  // with one. Nullopt when the cell is empty. A shown text loses the mark
  // that made it a text; a workbook's text cell is the text itself.
  std::optional<std::u16string> Text(const std::string& column) const {
    const SheetCell* cell = At(column);
    if (!cell || cell->text.empty()) return std::nullopt;
    return Utf16FromUtf8(cell->kind == CellKind::Shown ? TextFromSpreadsheet(cell->text) : cell->text);
  }

  // Whether the text of column may be a number that a spreadsheet rewrote:
  // anything but a workbook's text cell.
  bool MayBeANumber(const std::string& column) const {
    const SheetCell* cell = At(column);
    return cell && cell->kind != CellKind::Text;
  }

  ListingFileError Error(ListingFault fault, std::string column = {}) const {
    ListingFileError error(fault, row_.number, std::move(column));
    error.row = true;
    return error;
  }

 private:
  const std::map<std::string, std::size_t>& columns_;
  const SheetRow& row_;
};

// The table a listing was taken from, as its cell gives it ("42:" and the
// table's hash); nullopt when a person changed it into something else.
std::optional<ListedTable> ListedTableFromCell(std::string_view cell) {
  const std::size_t colon = cell.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto maps = CellNumber(cell.substr(0, colon));
  if (!maps || *maps < 0 || *maps > TableCapacity) return std::nullopt;
  return ListedTable{static_cast<int>(*maps), std::string(cell.substr(colon + 1))};
}

bool Empty(const SheetRow& row) {
  return std::all_of(row.cells.begin(), row.cells.end(), [](const SheetCell& cell) { return Trimmed(cell.text).empty(); });
}

void ReadRow(const Row& row, MapListing& listing) {
  const auto line = row.Whole<int>("line");
  const auto recordId = row.Whole<std::uint32_t>("recordId");
  const auto name = row.Text("name");
  const auto musicId = row.Whole<std::int32_t>("musicId");
  const auto visibility = row.Visibility();
  if (line || recordId) {
    if (!line || !recordId) throw row.Error(ListingFault::NeedsLineAndId);
    MapWish wish{*line, *recordId, name, musicId, visibility};
    if (const auto hash = row.Cell("recordHash")) wish.recordHash = std::string(*hash);
    wish.marker = row.Text(MarkerField);
    wish.textsAsNumbers = row.MayBeANumber("name") || row.MayBeANumber(MarkerField);
    wish.savedBySpreadsheet = true;
    wish.byteSize = row.Whole<std::int32_t>(ByteSizeField);
    for (int word : CsvValueWords) wish.fixedValues[word] = row.Whole<std::int32_t>(FixedValueField(word));
    listing.maps.push_back(std::move(wish));
    if (!listing.origin)
      if (const auto table = row.Cell(ListedTableField)) listing.origin = ListedTableFromCell(*table);
    return;
  }
  if (!name) throw row.Error(ListingFault::AddNeedsName);
  if (visibility && *visibility != ShownVisibility && *visibility != HiddenVisibility)
    throw row.Error(ListingFault::AddVisibility);
  listing.added.push_back({*name, musicId.value_or(0), visibility.value_or(ShownVisibility) == ShownVisibility});
}

}  // namespace

MapListing ReadListingRows(std::span<const SheetRow> rows) {
  if (rows.empty()) throw ListingFileError(ListingFault::CsvNoColumn, 0, "line");
  // Column names as the header gives them, in any case: a spreadsheet user
  // may retype one.
  std::map<std::string, std::size_t> columns;
  std::map<std::string, std::string> known;
  for (const char* name : {"line", "recordId", "name", "musicId", "visibility", "recordHash", MarkerField, ByteSizeField,
                           ListedTableField})
    known[Lower(name)] = name;
  for (int word : CsvValueWords) known[Lower(FixedValueField(word))] = FixedValueField(word);
  for (const SheetCell& cell : rows.front().cells) {
    const auto name = known.find(Lower(Trimmed(cell.text)));
    if (name == known.end()) continue;
    if (!columns.emplace(name->second, cell.column).second)
      throw ListingFileError(ListingFault::CsvColumnTwice, 0, name->second);
  }
  for (const char* needed : {"line", "recordId", "name"})
    if (!columns.contains(needed)) throw ListingFileError(ListingFault::CsvNoColumn, 0, needed);

  MapListing listing;
  for (const SheetRow& row : rows.subspan(1))
    if (!Empty(row)) ReadRow(Row(columns, row), listing);
  return listing;
}

}  // namespace quelvo
