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
//  - a file is either a mod patch or refused likewise; a patch planned
//    (a dry run) against a small archive changes only the fields an entry
//    asks for, to the values it asks, adds only maps it adds and removes only
//    maps it removes, and writes nothing.
// The first byte of an input picks the file's name (*.csv, *.json or
// *.xlsx) and the CSV delimiter; the rest is the file.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "cli/csv.h"
#include "cli/listing_file.h"
#include "cli/listing_xlsx.h"
#include "cli/patch_file.h"
#include "engine/apply_patch.h"
#include "engine/byte_order.h"
#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/table_bytes.h"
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

// A folder of the session's own, removed with everything in it (the
// archive, the edit's lock file) when the session ends.
struct SessionFolder {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("quelvo-patch-fuzz-" + std::to_string(getpid()));
  SessionFolder() { std::filesystem::create_directories(path); }
  ~SessionFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

// Three maps as the tool adds them (ids 0xF0000001 up, markers SN1 to SN3)
// after a leading block of zeros, written once for the whole session.
const std::filesystem::path& SmallArchive() {
  static const SessionFolder folder;
  static const std::filesystem::path path = [] {
    auto table = std::make_unique<quelvo::MapTable>();
    for (const char16_t* name : {u"Alpha map", u"Beta map", u"Gamma map"}) {
      quelvo::BuildNewMapRecord(*table, {quelvo::ArchiveCodePage().Encode(name).bytes, 3, true});
      table->lastRecord = table->records[table->count];
      ++table->count;
    }
    std::vector<std::byte> bytes(quelvo::LeadingBlock);
    quelvo::write_u4le(bytes, quelvo::CountOffset, 3);
    const std::vector<std::byte> images = quelvo::TableImages(*table);
    bytes.insert(bytes.end(), images.begin(), images.end());
    const auto file = folder.path / "Korvel.res";
    std::FILE* out = std::fopen(file.c_str(), "wb");
    REQUIRE(out != nullptr);
    REQUIRE(std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    std::fclose(out);
    return file;
  }();
  return path;
}

// The dry run plans only what some entry asks for.
void CheckPatchPlan(const quelvo::ModPatch& patch) {
  quelvo::FileProblem problem;
  auto edit = quelvo::FileEdit::Begin(SmallArchive(), problem);
  REQUIRE(edit.has_value());
  const std::uint64_t size = edit->size();
  auto table = std::make_unique<quelvo::MapTable>();
  const quelvo::PatchResult result = quelvo::ApplyModPatch(*table, *edit, patch, true, quelvo::StaleEntries::Apply);
  REQUIRE(edit->size() == size);
  REQUIRE(table->count == 0);  // the table moves on only when the archive does
  auto asked = [&](const quelvo::ChangeMade& change) {
    if (change.added)
      return std::any_of(patch.added.begin(), patch.added.end(), [&](const quelvo::WholeMap& map) {
        return map.name == change.name && change.musicId && change.musicId->second == map.musicId();
      });
    return std::any_of(patch.changed.begin(), patch.changed.end(), [&](const quelvo::PatchedMap& map) {
      return (!change.oldName || (map.newName && map.newName->wanted == change.name)) &&
             (!change.musicId || (map.musicId && map.musicId->wanted == change.musicId->second)) &&
             (!change.visibility || (map.visibility && map.visibility->wanted == change.visibility->second));
    });
  };
  for (const quelvo::ChangeMade& change : result.changes) REQUIRE(asked(change));
  // A map removed is one an entry names: by its name, and where the entry
  // has an id, by its marker too (the small archive's map at line n has
  // marker SNn); a map with only the entry's id and marker is never taken.
  for (const quelvo::MapRemoved& removed : result.removed)
    REQUIRE(std::any_of(patch.removed.begin(), patch.removed.end(), [&](const quelvo::RemovedMap& map) {
      return map.whole.name == removed.name &&
             (!map.map.recordId || map.map.marker == u"SN" + quelvo::Utf16FromUtf8(std::to_string(removed.line)));
    }));
}

void CheckPatch(std::string_view bytes, const std::string& file) {
  quelvo::ModPatch patch;
  try {
    patch = quelvo::ReadModPatch(bytes);
  } catch (const quelvo::ListingFileError& error) {
    REQUIRE(error.entry <= bytes.size() + 1);
    for (quelvo::Language language : {quelvo::Language::English, quelvo::Language::Chinese}) {
      const std::string text = quelvo::ListingFileErrorText(error, file, quelvo::Words(language));
      REQUIRE(text.find(file) != std::string::npos);
      REQUIRE(quelvo::IsUtf8(text));
    }
    return;
  }
  CheckPatchPlan(patch);
  CheckPatchPlan(quelvo::ReversedPatch(patch));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string file = data[0] & 8 ? "maps.xlsx" : data[0] & 1 ? "maps.json" : "maps.csv";
  const char delimiter = ",;\t|"[(data[0] >> 1) & 3];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckListing(bytes, file);
  if (file == "maps.json") CheckPatch(bytes, "mod.json");
  CheckCsvRoundTrip(bytes, delimiter);
  CheckWorkbookRows(bytes);
  return 0;
}
