#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "engine/apply_listing.h"

namespace quelvo {

// What makes a file no listing.
enum class ListingFault {
  NotJson,         // at line, column
  EndsEarly,       // the JSON ends before it is whole, at line, column
  NumberTooLarge,  // key: a number no double holds (1E400), as the JSON writes it
  NotAList,
  NotAMap,         // entry
  NotWholeNumber,  // entry, key
  OutOfRange,      // entry, key
  NotText,         // entry, key
  NeedsLineAndId,  // entry
  AddNeedsName,    // entry
  AddVisibility,   // entry
  UnknownKey,      // entry (0: the listing around the entries), key; detail: the nearest known key, if any
  ValuesDisagree,  // entry, key: a fixed word given under its own key and otherwise in "values"
  NotValueWords,   // entry: "values" is no list of ValueCount whole numbers
  NewerVersion,    // detail: the version the listing has
  // A patch (diff --patch); entries are counted within their part.
  NotAPatch,       // no object of the format patches have
  NewerPatch,      // detail: the version the patch has
  PatchNotUtf8,    // a patch saved as UTF-16 or in a code page
  NeedsKey,        // entry, key: a key the entry must have
  EntryTwice,      // entry: another entry of the part asks for the same map
  // A CSV listing (entry is then the spreadsheet's row, the header row 1).
  CsvOpenQuote,    // line: the quoted cell that begins there never ends
  CsvAfterQuote,   // line: text after a closing quote
  CsvNoColumn,     // key: a column the listing needs
  CsvColumnTwice,  // key
  NotVisibility,   // entry, key: neither shown, hidden nor a whole number
  NotUtf8,         // key: the code page it is neither UTF-8 nor text in
  // A workbook (key is then the part of it, as the zip names it).
  WorkbookNotZip,        // not a zip file, as every .xlsx is
  WorkbookNoSheet,       // key: the part that would lead to the first sheet, missing
  WorkbookDamaged,       // key: a part that cannot be unpacked
  WorkbookPartTooLarge,  // key: a part that unpacks to more than WorkbookPartLimit
  WorkbookNotXml,        // key, at line, column of the part
  WorkbookBadCell,       // key; detail: the cell's reference, beyond a sheet's rows and columns
  WorkbookNoString,      // key; detail: the shared string a cell names, which the workbook lacks
};

// The version of the listing `list --json` prints.
inline constexpr int ListingVersion = 1;

// A listing in the form `list --json` prints (an object with its version,
// the table it was taken from and its maps; or, as older versions printed
// it, the bare list of maps), edited by a person or a script: for each map
// its line and recordId, and the name, musicId and visibility it should have
// (what an entry leaves out stays); an entry with neither line nor recordId
// is a map to add, with at least its name. The fixed fields an entry shows
// are given to be checked. A key no listing has is refused, with the nearest
// known key. Raises ListingFileError, saying where and why, when the text is
// no such listing.
struct ListingFileError : std::runtime_error {
  ListingFault fault;
  std::size_t entry = 0;  // from 1
  bool row = false;       // entry counts the rows of a CSV listing
  std::string part{};     // the part of a patch the entry is in
  std::string key;
  std::size_t line = 0, column = 0;  // from 1
  std::string detail{};

  ListingFileError(ListingFault fault, std::size_t entry, std::string key = {}, std::size_t line = 0,
                   std::size_t column = 0);
};
MapListing ReadMapListing(std::string_view json);

// The same listing as CSV (MapListingCsv), in UTF-8 without a byte-order
// mark: rows by the header's names, in any order of columns; a column the
// listing does not know is read past, and so is an empty row. A cell left
// empty gives nothing, as a key left out of the JSON; the fixed fields
// (marker, byteSize, storyMode...) are given to be checked. A row with
// neither line nor recordId adds a map.
MapListing ReadCsvListing(std::string_view csv);

struct ListingFile {
  MapListing listing;
  bool readInCodePage = false;  // no UTF-8: read in the archive's code page
  // A CSV without a byte-order mark whose bytes read as text both in UTF-8
  // (listing) and in the archive's code page (this), as a short file in GBK
  // may: which it is, only the archive can tell (see ReadingBorneOut).
  std::optional<MapListing> inCodePage{};
};

// A listing file's bytes as apply takes them: a workbook (list --xlsx) when
// they are a zip file or the file is named *.xlsx; JSON when they begin with
// [ or { or the file is named *.json, else CSV. CSV may come in UTF-8 with or
// without a byte-order mark, in UTF-16 with one, or in the archive's code
// page (Excel's plain "CSV" on a system of that language); the delimiter
// may be a comma, a semicolon or a tab. Raises ListingFileError.
// A CSV file that is both UTF-8 and text in the code page, and holds more
// than ASCII, is read both ways.
ListingFile ReadListingFile(std::string_view bytes, std::string_view fileName);

// The error, in a person's words: "maps.json is not JSON: ... line 3, column 5".
std::string ListingFileErrorText(const ListingFileError& error, const std::string& file, const Words& words);

// A visibility word as a person reads it: shown, hidden, or the number.
std::string VisibilityWords(std::int64_t value, const Words& words);

// One change, as quelvo-cli apply prints it: "map 3 (A): name -> B; music 2 -> 5".
std::string ListingChangeText(const ChangeMade& change, const Words& words);


}  // namespace quelvo
