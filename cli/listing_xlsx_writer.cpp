// list --xlsx: the listing as a workbook, made by libxlsxwriter.
#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <span>

#include "cli/listing_xlsx.h"
#include "cli/map_listing.h"
#include "cli/scratch_folder.h"
#include "engine/file_layer.h"

namespace quelvo {
namespace {

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A workbook's strings spell characters XML cannot hold as _xHHHH_, which
// every reader turns back into the character. A name that itself holds such
// a spelling keeps it by escaping its underscore (_x005F_), as Excel does;
// libxlsxwriter spells the control characters but leaves this to the caller.
std::string KeptWhole(std::string_view text) {
  std::string kept;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::string_view rest = text.substr(at);
    if (rest.size() >= 7 && rest.starts_with("_x") && rest[6] == '_' &&
        std::all_of(rest.begin() + 2, rest.begin() + 6, IsHexDigit))
      kept += "_x005F";
    kept += text[at];
  }
  return kept;
}

// How wide a column shows: its longest text, within reason.
double ColumnWidth(std::span<const SheetRow> rows, std::size_t column) {
  std::size_t widest = 6;
  for (const SheetRow& row : rows)
    if (column < row.cells.size()) widest = std::max(widest, row.cells[column].text.size());
  return static_cast<double>(std::min<std::size_t>(widest, 40) + 2);
}

struct WorkbookClosed {
  void operator()(lxw_workbook* workbook) const { workbook_close(workbook); }
};

}  // namespace

std::string MapListingXlsx(const MapTable& table) {
  const std::vector<SheetRow> rows = MapListingRows(table);
  std::string why;
  auto scratch = ScratchFolder::Make(why);
  if (!scratch) throw WorkbookNotMade("no temporary folder for it: " + why);
  // libxlsxwriter writes its parts and then the workbook as files; all of
  // them go to the scratch folder, and the workbook's bytes on from there.
  std::string folder = scratch->ForFopen();
  const std::string file = folder + "/maps.xlsx";
  lxw_workbook_options options{};
  options.tmpdir = folder.data();
  std::unique_ptr<lxw_workbook, WorkbookClosed> workbook(workbook_new_opt(file.c_str(), &options));
  if (!workbook) throw WorkbookNotMade("the library could not start a workbook");
  lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "maps");
  lxw_format* text = workbook_add_format(workbook.get());
  format_set_num_format(text, "@");
  lxw_format* header = workbook_add_format(workbook.get());
  format_set_num_format(header, "@");
  format_set_bold(header);

  // A text column is formatted as text: what a person types in it, in a new
  // row too, stays the text typed.
  const std::vector<SheetCell>& first = rows.size() > 1 ? rows[1].cells : rows.front().cells;
  for (std::size_t column = 0; column < rows.front().cells.size(); ++column) {
    const bool isText = first[column].kind == CellKind::Text;
    worksheet_set_column(sheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column),
                         ColumnWidth(rows, column), isText ? text : nullptr);
  }
  for (const SheetRow& row : rows) {
    const auto at = static_cast<lxw_row_t>(row.number - 1);
    for (const SheetCell& cell : row.cells) {
      const auto column = static_cast<lxw_col_t>(cell.column);
      const lxw_error error = cell.kind == CellKind::Number
                                  ? worksheet_write_number(sheet, at, column, std::stod(cell.text), nullptr)
                                  : worksheet_write_string(sheet, at, column, KeptWhole(cell.text).c_str(),
                                                           row.number == 1 ? header : text);
      if (error != LXW_NO_ERROR) throw WorkbookNotMade(lxw_strerror(error));
    }
  }
  worksheet_freeze_panes(sheet, 1, 0);
  const lxw_error closed = workbook_close(workbook.release());
  if (closed != LXW_NO_ERROR) throw WorkbookNotMade(lxw_strerror(closed));

  FileProblem problem;
  auto made = ReadableFile::Open(scratch->path() / "maps.xlsx", problem);
  if (!made) throw WorkbookNotMade("the library's workbook cannot be read back");
  std::string bytes(static_cast<std::size_t>(made->size()), '\0');
  bytes.resize(made->ReadAt(0, std::as_writable_bytes(std::span(bytes))));
  return bytes;
}

}  // namespace quelvo
