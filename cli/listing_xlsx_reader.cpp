// A listing read back from a workbook: the first sheet of an .xlsx, as
// Excel, WPS, LibreOffice Calc or any other program saved it.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

#include "cli/listing_file.h"
#include "cli/listing_xlsx.h"
#include "cli/xml_reader.h"
#include "cli/zip_reader.h"
#include "engine/code_page.h"

namespace quelvo {
namespace {

// The largest sheet a spreadsheet has.
constexpr std::size_t SheetRows = 1'048'576, SheetColumns = 16'384;

// What a part says is wrong with it, found while its XML is read (nothing
// may be thrown from there) and raised once it is read.
struct PartFault {
  ListingFault fault;
  std::string detail;
};

ListingFileError PartError(ListingFault fault, const std::string& part, std::string detail = {}) {
  ListingFileError error(fault, 0, part);
  error.detail = std::move(detail);
  return error;
}

// A part of the workbook, as the zip holds it, unpacked within the limit;
// nullopt when there is no such part.
std::optional<std::string> PartText(ZipReader& zip, const std::string& name, std::size_t limit) {
  try {
    return zip.Entry(name, limit);
  } catch (const ZipError& error) {
    throw PartError(error.fault == ZipFault::TooLarge ? ListingFault::WorkbookPartTooLarge : ListingFault::WorkbookDamaged,
                    name);
  }
}

void ReadPart(const std::string& part, std::string_view text, XmlVisitor& visitor) {
  try {
    ReadXml(text, visitor);
  } catch (const XmlNotWellFormed& error) {
    ListingFileError refused = PartError(ListingFault::WorkbookNotXml, part);
    refused.line = error.line;
    refused.column = error.column;
    throw refused;
  }
}

// A relationship of a part to another: the workbook's to its sheets and
// shared strings, the package's to the workbook.
struct Relationship {
  std::string type, target;
};

class Relationships : public XmlVisitor {
 public:
  std::map<std::string, Relationship> byId;

  void Start(const XmlName& element, const std::vector<XmlAttribute>& attributes) override {
    if (element.local != "Relationship") return;
    const auto* id = FindAttribute(attributes, {}, "Id");
    const auto* type = FindAttribute(attributes, {}, "Type");
    const auto* target = FindAttribute(attributes, {}, "Target");
    const auto* mode = FindAttribute(attributes, {}, "TargetMode");
    if (id && type && target && !(mode && *mode == "External"))
      byId.emplace(std::string(*id), Relationship{std::string(*type), std::string(*target)});
  }
  void End(const XmlName&) override {}
  void Text(std::string_view) override {}

  // The target of the first relationship of that type (its last word, the
  // same in the transitional and the strict namespaces).
  std::optional<std::string> OfType(std::string_view word) const {
    for (const auto& [id, relationship] : byId)
      if (relationship.type.ends_with("/" + std::string(word))) return relationship.target;
    return std::nullopt;
  }
};

// The relationship id of the workbook's first sheet, in the order of its
// tabs.
class FirstSheet : public XmlVisitor {
 public:
  std::optional<std::string> id;

  void Start(const XmlName& element, const std::vector<XmlAttribute>& attributes) override {
    if (id || element.local != "sheet") return;
    for (const XmlAttribute& attribute : attributes)
      if (attribute.name.local == "id" && !attribute.name.space.empty()) id = std::string(attribute.value);
  }
  void End(const XmlName&) override {}
  void Text(std::string_view) override {}
};

// A part's name from a relationship's target: relative to the folder of the
// part it belongs to, or from the package's root; %-escapes undone.
std::string PartName(std::string_view from, std::string_view target) {
  std::string path;
  for (std::size_t at = 0; at < target.size(); ++at) {
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    if (target[at] == '%' && at + 2 < target.size() && hex(target[at + 1]) && hex(target[at + 2])) {
      path += static_cast<char>(std::stoi(std::string(target.substr(at + 1, 2)), nullptr, 16));
      at += 2;
    } else {
      path += target[at];
    }
  }
  if (!path.starts_with('/')) path = std::string(from.substr(0, from.rfind('/') + 1)) + path;
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string segment = path.substr(start, end - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string name;
  for (const std::string& segment : segments) name += (name.empty() ? "" : "/") + segment;
  return name;
}

// The relationships part that belongs to a part: folder/_rels/name.rels.
std::string RelationshipsOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view folder = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
  return std::string(folder) + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

// A workbook spells a character XML cannot hold as _xHHHH_ (and an
// underscore that would read as such a spelling as _x005F_).
std::string Unescaped(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  const std::u16string units = Utf16FromUtf8(text);
  std::u16string out;
  for (std::size_t at = 0; at < units.size(); ++at) {
    if (units[at] == u'_' && at + 6 < units.size() && units[at + 1] == u'x' && units[at + 6] == u'_') {
      unsigned value = 0;
      bool hex = true;
      for (std::size_t digit = at + 2; digit < at + 6; ++digit) {
        const char16_t c = units[digit];
        const int v = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
        hex = hex && v >= 0;
        value = value * 16 + static_cast<unsigned>(std::max(v, 0));
      }
      if (hex) {
        out += static_cast<char16_t>(value);
        at += 6;
        continue;
      }
    }
    out += units[at];
  }
  return Utf8FromUtf16(out);
}

// The text of a string item (<si> or <is>): its <t>, or the <t> of each of
// its runs, but not the phonetic reading (<rPh>) shown above it.
class StringItem {
 public:
  void Start(std::string_view local) {
    if (local == "rPh") ++phonetic_;
    if (local == "t" && phonetic_ == 0) inText_ = true;
  }
  void End(std::string_view local) {
    if (local == "rPh" && phonetic_ > 0) --phonetic_;
    if (local == "t") inText_ = false;
  }
  void Text(std::string_view text) {
    if (inText_) text_ += text;
  }
  std::string Take() {
    std::string text = Unescaped(text_);
    text_.clear();
    phonetic_ = 0;
    inText_ = false;
    return text;
  }

 private:
  std::string text_;
  int phonetic_ = 0;
  bool inText_ = false;
};

class SharedStrings : public XmlVisitor {
 public:
  std::vector<std::string> strings;

  void Start(const XmlName& element, const std::vector<XmlAttribute>&) override {
    if (element.local == "si") inItem_ = true;
    else if (inItem_) item_.Start(element.local);
  }
  void End(const XmlName& element) override {
    if (element.local == "si" && inItem_) {
      strings.push_back(item_.Take());
      inItem_ = false;
    } else if (inItem_) {
      item_.End(element.local);
    }
  }
  void Text(std::string_view text) override {
    if (inItem_) item_.Text(text);
  }

 private:
  StringItem item_;
  bool inItem_ = false;
};

// A number as a spreadsheet shows it without a format: a whole one in its
// digits (21, not 2.1E+01), any other in the fewest digits that give it back.
std::string NumberText(std::string_view value) {
  double number = 0;
  const char* first = value.data() + (value.starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(first, value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number)) return std::string(value);
  if (number == std::trunc(number) && std::fabs(number) < 1e15) return std::to_string(static_cast<long long>(number));
  char shortest[32];
  const auto written = std::to_chars(shortest, shortest + sizeof shortest, number);
  return std::string(shortest, written.ptr);
}

// A cell's reference ("B12"): its column and row, from 0 and 1, when it is a
// cell of a sheet.
std::optional<std::pair<std::size_t, std::size_t>> CellAt(std::string_view reference) {
  std::size_t at = 0, column = 0, row = 0;
  for (; at < reference.size() && at < 4 && std::isupper(static_cast<unsigned char>(reference[at])); ++at)
    column = column * 26 + static_cast<std::size_t>(reference[at] - 'A' + 1);
  const std::string_view digits = reference.substr(at);
  if (at == 0 || digits.empty() || digits.size() > 7 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  for (char digit : digits) row = row * 10 + static_cast<std::size_t>(digit - '0');
  if (column > SheetColumns || row < 1 || row > SheetRows) return std::nullopt;
  return std::pair(column - 1, row);
}

std::optional<std::size_t> RowNumber(std::string_view text) {
  std::size_t row = 0;
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  for (char digit : text) row = row * 10 + static_cast<std::size_t>(digit - '0');
  if (row < 1 || row > SheetRows) return std::nullopt;
  return row;
}

// The rows of a sheet, each with the cells that hold something. A row or a
// cell without its reference follows the one before it.
class Sheet : public XmlVisitor {
 public:
  explicit Sheet(const std::vector<std::string>& strings) : strings_(strings) {}

  std::vector<SheetRow> rows;
  std::optional<PartFault> fault;

  void Start(const XmlName& element, const std::vector<XmlAttribute>& attributes) override {
    const std::string_view local = element.local;
    if (local == "sheetData") {
      inData_ = true;
    } else if (inData_ && local == "row") {
      const auto* r = FindAttribute(attributes, {}, "r");
      const auto number = r ? RowNumber(*r) : std::optional<std::size_t>(lastRow_ + 1);
      if (!number || *number > SheetRows) return Refuse(ListingFault::WorkbookBadCell, r ? std::string(*r) : "row");
      row_ = SheetRow{*number, {}};
      lastRow_ = *number;
      lastColumn_.reset();
    } else if (row_ && local == "c") {
      const auto* r = FindAttribute(attributes, {}, "r");
      std::size_t column = lastColumn_ ? *lastColumn_ + 1 : 0;
      if (r) {
        const auto at = CellAt(*r);
        if (!at) return Refuse(ListingFault::WorkbookBadCell, std::string(*r));
        column = at->first;
      }
      if (column >= SheetColumns) return Refuse(ListingFault::WorkbookBadCell, "column " + std::to_string(column + 1));
      const auto* t = FindAttribute(attributes, {}, "t");
      cell_ = Cell{column, t ? std::string(*t) : std::string("n"), {}, false};
      lastColumn_ = column;
    } else if (cell_ && local == "v") {
      inValue_ = true;
    } else if (cell_ && local == "is") {
      inInline_ = true;
    } else if (inInline_) {
      inline_.Start(local);
    }
  }

  void End(const XmlName& element) override {
    const std::string_view local = element.local;
    if (local == "sheetData") {
      inData_ = false;
    } else if (local == "row" && row_) {
      if (!row_->cells.empty()) rows.push_back(std::move(*row_));
      row_.reset();
    } else if (local == "c" && cell_) {
      Finish(*cell_);
      cell_.reset();
    } else if (local == "v") {
      inValue_ = false;
    } else if (local == "is" && inInline_) {
      cell_->inlineText = inline_.Take();
      cell_->hasInline = true;
      inInline_ = false;
    } else if (inInline_) {
      inline_.End(local);
    }
  }

  void Text(std::string_view text) override {
    if (inValue_ && cell_) cell_->value += text;
    else if (inInline_) inline_.Text(text);
  }

 private:
  struct Cell {
    std::size_t column;
    std::string type, value;
    bool hasInline;
    std::string inlineText{};
  };

  void Refuse(ListingFault kind, std::string detail) {
    if (!fault) fault = PartFault{kind, std::move(detail)};
    row_.reset();
    cell_.reset();
  }

  void Finish(const Cell& cell) {
    if (cell.value.empty() && !cell.hasInline) return;  // an empty cell, whatever its type
    SheetCell out{cell.column, {}, CellKind::Text};
    if (cell.type == "s") {
      std::size_t at = 0;
      const auto [end, error] = std::from_chars(cell.value.data(), cell.value.data() + cell.value.size(), at);
      if (error != std::errc() || end != cell.value.data() + cell.value.size() || at >= strings_.size())
        return Refuse(ListingFault::WorkbookNoString, cell.value);
      out.text = strings_[at];
    } else if (cell.type == "inlineStr") {
      out.text = cell.hasInline ? cell.inlineText : Unescaped(cell.value);
    } else if (cell.type == "str") {
      out.text = Unescaped(cell.value);
    } else if (cell.type == "b") {
      out.text = cell.value == "1" ? "TRUE" : cell.value == "0" ? "FALSE" : cell.value;
    } else if (cell.type == "e" || cell.type == "d") {
      out.text = cell.value;
    } else {
      out.text = NumberText(cell.value);
      out.kind = CellKind::Number;
    }
    if (!out.text.empty() && row_) row_->cells.push_back(std::move(out));
  }

  const std::vector<std::string>& strings_;
  bool inData_ = false, inValue_ = false, inInline_ = false;
  std::optional<SheetRow> row_;
  std::optional<Cell> cell_;
  std::size_t lastRow_ = 0;
  std::optional<std::size_t> lastColumn_;
  StringItem inline_;
};

}  // namespace

bool IsZipFile(std::string_view bytes) {
  return bytes.starts_with(std::string_view("PK\x03\x04", 4)) || bytes.starts_with(std::string_view("PK\x05\x06", 4));
}

std::vector<SheetRow> ReadWorkbookRows(std::string_view bytes, std::size_t partLimit) {
  std::optional<ZipReader> zip;
  try {
    zip.emplace(bytes);
  } catch (const ZipError&) {
    throw ListingFileError(ListingFault::WorkbookNotZip, 0);
  }
  auto relationships = [&](const std::string& part) {
    Relationships found;
    if (const auto text = PartText(*zip, RelationshipsOf(part), partLimit))
      ReadPart(RelationshipsOf(part), *text, found);
    return found;
  };

  // The package leads to the workbook, the workbook to its sheets.
  const auto office = relationships("").OfType("officeDocument");
  const std::string workbook = office ? PartName("", *office) : "xl/workbook.xml";
  const auto workbookText = PartText(*zip, workbook, partLimit);
  if (!workbookText) throw ListingFileError(ListingFault::WorkbookNoSheet, 0, workbook);
  FirstSheet first;
  ReadPart(workbook, *workbookText, first);
  const Relationships parts = relationships(workbook);
  const auto sheetRelationship = first.id ? parts.byId.find(*first.id) : parts.byId.end();
  if (sheetRelationship == parts.byId.end())
    throw ListingFileError(ListingFault::WorkbookNoSheet, 0, RelationshipsOf(workbook));
  const std::string sheet = PartName(workbook, sheetRelationship->second.target);
  const auto sheetText = PartText(*zip, sheet, partLimit);
  if (!sheetText) throw ListingFileError(ListingFault::WorkbookNoSheet, 0, sheet);

  SharedStrings strings;
  if (const auto target = parts.OfType("sharedStrings")) {
    const std::string name = PartName(workbook, *target);
    if (const auto text = PartText(*zip, name, partLimit)) ReadPart(name, *text, strings);
  }
  Sheet rows(strings.strings);
  ReadPart(sheet, *sheetText, rows);
  if (rows.fault) throw PartError(rows.fault->fault, sheet, rows.fault->detail);
  std::stable_sort(rows.rows.begin(), rows.rows.end(),
                   [](const SheetRow& a, const SheetRow& b) { return a.number < b.number; });
  return std::move(rows.rows);
}

MapListing ReadXlsxListing(std::string_view bytes) { return ReadListingRows(ReadWorkbookRows(bytes)); }

}  // namespace quelvo
