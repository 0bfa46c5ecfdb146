#include "cli/map_listing.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <span>

#include "cli/csv.h"
#include "cli/hex_text.h"
#include "cli/listing_file.h"
#include "engine/apply_listing.h"
#include "engine/code_page.h"
#include "engine/record_hash.h"
#include "engine/record_layout.h"

namespace quelvo {
namespace {

// One of a record's texts as its image stores it: up to the first zero.
struct StoredText {
  std::string_view bytes;    // without the zero
  std::string_view stored;   // every byte the length word counts
};

// Both views point into the image and hold no copy, so they last only as long as the table does.
// Without a zero, find gives npos and the smaller of the two sizes keeps the whole text. Stored
// bytes "abc", 0, "x" give bytes "abc" and stored all five.
StoredText TextAt(const RecordImage& image, std::size_t offset, std::int32_t length) {
  const std::size_t size = RecordLayout::Bytes(length);
  std::string_view stored(reinterpret_cast<const char*>(image.data()) + offset, size);
  return {stored.substr(0, std::min(stored.find('\0'), stored.size())), stored};
}

struct MapTexts {
  StoredText name, marker, extra;
};

// The marker's and the extra text's offsets come from a layout built with this record's own
// lengths, so records.lengths and image must belong to the same slot.
MapTexts TextsOf(const MapTable& table, int slot) {
  const MapRecord& record = table.records[slot];
  const RecordLayout layout{record.nameLength, record.markerLength, record.extraLength};
  const RecordImage& image = table.images[slot];
  return {TextAt(image, RecordLayout::NameOffset, record.nameLength),
          TextAt(image, layout.MarkerOffset(), record.markerLength),
          TextAt(image, layout.ExtraOffset(), record.extraLength)};
}

// A value that is neither of the two named ones is given as its number, so that it is not passed
// off as shown or hidden.
std::string VisibilityText(std::int32_t visibility) {
  if (visibility == ShownVisibility) return "shown";
  if (visibility == HiddenVisibility) return "hidden";
  return std::to_string(visibility);
}

}  // namespace

std::string MapListingText(const MapTable& table) {
  std::string out;
  for (int i = 0; i < table.count; ++i) {
    const MapRecord& record = table.records[i];
    const MapTexts texts = TextsOf(table, i);
    // The order of the fields is the order of the columns. The two texts go through
    // WithoutControlCharacters because a tab or line break inside a name would break the
    // one-line-a-map form.
    const std::string fields[] = {
        std::to_string(i + 1),
        Utf8FromUtf16(WithoutControlCharacters(ArchiveCodePage().Decode(texts.name.bytes).text)),
        Utf8FromUtf16(WithoutControlCharacters(ArchiveCodePage().Decode(texts.marker.bytes).text)),
        std::to_string(record.storyMode()),
        std::to_string(record.storyOrder()),
        std::to_string(record.byteSize),
        std::to_string(record.musicId()),
        VisibilityText(record.visibility()),
    };
    // Every field is followed by a tab, and the last tab is then turned into the line's end.
    for (const std::string& field : fields) out += field + '\t';
    out.back() = '\n';
  }
  return out;
}

std::string MapListingJson(const MapTable& table) {
  // The ordered kind of JSON object keeps its keys in the order they are set below, so the
  // output's order is the order of these statements.
  nlohmann::ordered_json maps = nlohmann::ordered_json::array();
  for (int i = 0; i < table.count; ++i) {
    const MapRecord& record = table.records[i];
    const MapTexts texts = TextsOf(table, i);
    nlohmann::ordered_json map;
    map["line"] = i + 1;
    map["recordId"] = record.recordId;
    // A text that is no clean text in the code page is shown as well as can
    // be, and its stored bytes are given too, so that nothing is hidden.
    auto putText = [&](const char* key, const StoredText& text) {
      const DecodedText decoded = ArchiveCodePage().Decode(text.bytes);
      map[key] = Utf8FromUtf16(decoded.text);
      // The bytes are those of the whole stored text, including what follows the first zero, while
      // the shown text stops before it. For "name" the extra key is "nameBytes".
      if (!decoded.clean || HoldsControlCharacter(decoded.text)) map[std::string(key) + "Bytes"] = HexBytes(text.stored);
    };
    putText("name", texts.name);
    putText("marker", texts.marker);
    putText("extra", texts.extra);
    map["storyMode"] = record.storyMode();
    map["storyOrder"] = record.storyOrder();
    map["byteSize"] = record.byteSize;
    map["musicId"] = record.musicId();
    map["visibility"] = record.visibility();
    map["values"] = record.values;
    map["recordHash"] = RecordHash(table, i);
    maps.push_back(std::move(map));
  }
  nlohmann::ordered_json listing;
  listing["format"] = "quelvo-listing";
  listing["version"] = ListingVersion;
  // A list of pairs that each begin with a string becomes a JSON object, here with the keys maps
  // and tableHash.
  listing["table"] = {{"maps", table.count}, {"tableHash", TableHash(table)}};
  listing["maps"] = std::move(maps);
  return listing.dump(2) + "\n";
}

std::vector<SheetRow> MapListingRows(const MapTable& table) {
  std::vector<SheetRow> rows;
  // Gives the cells their columns by position and the row its number, counted from 1. The header
  // is added first and takes row 1, so the map in slot i stands in row i + 2.
  auto row = [&](std::vector<SheetCell> cells) {
    for (std::size_t column = 0; column < cells.size(); ++column) cells[column].column = column;
    rows.push_back({rows.size() + 1, std::move(cells)});
  };
  // The column 0 given here and in number is only a start; row sets the real one.
  auto text = [](std::string text) { return SheetCell{0, std::move(text), CellKind::Text}; };
  auto number = [](std::int64_t value) { return SheetCell{0, std::to_string(value), CellKind::Number}; };

  std::vector<SheetCell> header;
  for (const char* name : {"line", "recordId", "name", MarkerField}) header.push_back(text(name));
  // The first two value words stand before the byte size and the rest after the visibility. The
  // loops over the maps below split CsvValueWords at the same place; a change to one order without
  // the other would put values under the wrong headings.
  for (int word : std::span(CsvValueWords).first(2)) header.push_back(text(FixedValueField(word)));
  for (const char* name : {ByteSizeField, "musicId", "visibility"}) header.push_back(text(name));
  for (int word : std::span(CsvValueWords).subspan(2)) header.push_back(text(FixedValueField(word)));
  header.push_back(text("recordHash"));
  header.push_back(text(ListedTableField));
  row(std::move(header));
  // The count and hash of the whole table are repeated in each map's row, in the form "12:" and
  // the hash for 12 maps.
  const std::string listedTable = std::to_string(table.count) + ":" + TableHash(table);
  for (int i = 0; i < table.count; ++i) {
    const MapRecord& record = table.records[i];
    const MapTexts texts = TextsOf(table, i);
    std::vector<SheetCell> cells{number(i + 1), number(record.recordId),
                                 text(Utf8FromUtf16(ArchiveCodePage().Decode(texts.name.bytes).text)),
                                 text(Utf8FromUtf16(ArchiveCodePage().Decode(texts.marker.bytes).text))};
    for (int word : std::span(CsvValueWords).first(2)) cells.push_back(number(record.values[word]));
    const std::int32_t visibility = record.visibility();
    // The cell's kind follows the value: a named visibility is a text cell, another one a number
    // cell, so this column can hold both.
    const bool named = visibility == ShownVisibility || visibility == HiddenVisibility;
    cells.insert(cells.end(), {number(record.byteSize), number(record.musicId()),
                               named ? text(VisibilityText(visibility)) : number(visibility)});
    for (int word : std::span(CsvValueWords).subspan(2)) cells.push_back(number(record.values[word]));
    cells.push_back(text(RecordHash(table, i)));
    cells.push_back(text(listedTable));
    row(std::move(cells));
  }
  return rows;
}

std::string MapListingCsv(const MapTable& table) {
  // The UTF-8 byte-order mark comes before the header row.
  std::string out = "\xEF\xBB\xBF";
  for (const SheetRow& row : MapListingRows(table)) {
    for (const SheetCell& cell : row.cells) {
      if (cell.column > 0) out += ',';
      // Only text cells go through SpreadsheetText; numbers are already plain digits. CsvCell
      // comes last, so that it works on the text as it will finally stand.
      out += CsvCell(cell.kind == CellKind::Text ? SpreadsheetText(cell.text) : cell.text);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace quelvo
