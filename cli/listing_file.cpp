/*
 * Reads a listing from the bytes of a file and words its refusals and changes for the user.
 * ReadListingFile tells by content and name whether it has a workbook, JSON or CSV, and brings the
 * last two to UTF-8 first. JSON goes through ReadMapListing to ReadEntries, which sorts entries
 * into changes to maps that exist and maps to add. Reading stops at the first fault with a
 * ListingFileError, whose entry counts from 1 and is 0 for the file as a whole;
 * ListingFileErrorText later makes a sentence of it.
 */
#include "cli/listing_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <span>
#include <vector>

#include "cli/json_fields.h"
#include "cli/listing_xlsx.h"
#include "cli/patch_file.h"
#include "cli/shown_text.h"
#include "engine/code_page.h"

namespace quelvo {

// what() is the same text for every fault; the fields carry what ListingFileErrorText needs. The
// detail is not among the parameters, so code that has one sets it before throwing.
ListingFileError::ListingFileError(ListingFault fault, std::size_t entry, std::string key, std::size_t line,
                                   std::size_t column)
    : std::runtime_error("not a listing"), fault(fault), entry(entry), key(std::move(key)), line(line), column(column) {}

namespace {

// The keys an entry of `list --json` has, and the one a versioned listing has
// around its entries: a key beyond them asks for something no listing
// applies (or is misspelt), and is refused rather than read past.
constexpr std::string_view EntryKeys[] = {"line",       "recordId",  "name",       "marker",    "extra",
                                          "storyMode",  "storyOrder", "byteSize",  "musicId",   "visibility",
                                          "values",     "recordHash", "nameBytes", "markerBytes", "extraBytes"};
constexpr std::string_view ListingKeys[] = {"format", "version", "table", "maps"};
constexpr std::string_view TableKeys[] = {"maps", "tableHash"};

// The value words of an entry, where it gives them.
void ReadValueWords(const Json& map, std::size_t entry, MapWish& wish) {
  // Without "values" the words stay unset, which is not the same as zero.
  if (!map.contains("values")) return;
  const Json& values = map.at("values");
  // The place in the array is the word's number, so a shorter or longer one is refused as a whole.
  if (!values.is_array() || values.size() != ValueCount) throw ListingFileError(ListingFault::NotValueWords, entry, "values");
  for (int word = 0; word < ValueCount; ++word) {
    const Json& value = values[static_cast<std::size_t>(word)];
    // A number written with a fraction, even 3.0, is a double to the parser and is refused here.
    if (!value.is_number_integer()) throw ListingFileError(ListingFault::NotValueWords, entry, "values");
    if (value.get<std::int64_t>() < std::numeric_limits<std::int32_t>::min() ||
        value.get<std::int64_t>() > std::numeric_limits<std::int32_t>::max())
      throw ListingFileError(ListingFault::OutOfRange, entry, "values");
    const auto number = static_cast<std::int32_t>(value.get<std::int64_t>());
    // The music number and the visibility are changed under their own keys;
    // their words here are checked, so that a change made here instead is
    // not lost unseen.
    wish.fixedValues[static_cast<std::size_t>(word)] = number;
  }
}

// A fixed value word the entry gives under its own key, and in "values" too.
void ReadFixedWord(const Json& map, const char* key, int word, std::size_t entry, MapWish& wish) {
  // Must run after ReadValueWords, whose result it compares with.
  const auto value = WholeNumber<std::int32_t>(map, key, entry);
  if (!value) return;
  auto& fixed = wish.fixedValues[static_cast<std::size_t>(word)];
  // With 1 at place 2 of "values", a "storyMode" of 0 is refused, as either could be the one
  // meant; a "storyMode" of 1 passes.
  if (fixed && *fixed != *value) throw ListingFileError(ListingFault::ValuesDisagree, entry, key);
  fixed = *value;
}

MapListing ReadEntries(const Json& maps) {
  MapListing listing;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const Json& map = maps[i];
    // Counted from 1, as a person counts the entries when looking for the one a message names.
    const std::size_t entry = i + 1;
    if (!map.is_object()) throw ListingFileError(ListingFault::NotAMap, entry);
    // Comes before any field is read, so a misspelt "recordId" is reported as an unknown key with
    // a hint, not as a missing number.
    RefuseUnknownKeys(map, EntryKeys, entry);
    const auto line = WholeNumber<int>(map, "line", entry);
    const auto recordId = WholeNumber<std::uint32_t>(map, "recordId", entry);
    const auto name = TextField(map, "name", entry);
    const auto musicId = WholeNumber<std::int32_t>(map, "musicId", entry);
    const auto visibility = WholeNumber<std::int32_t>(map, "visibility", entry);
    // Either of the two marks the entry as a change to a map that exists, and then both are
    // required: a lone "line" must not turn the entry into a map to add.
    if (line || recordId) {
      if (!line || !recordId) throw ListingFileError(ListingFault::NeedsLineAndId, entry);
      // Fields the entry leaves out stay nullopt in the wish, so that a missing "musicId" differs
      // from one of 0.
      MapWish wish{*line, *recordId, name, musicId, visibility};
      if (const auto hash = TextField(map, "recordHash", entry)) wish.recordHash = Utf8FromUtf16(*hash);
      wish.marker = TextField(map, "marker", entry);
      wish.extra = TextField(map, "extra", entry);
      wish.byteSize = WholeNumber<std::int32_t>(map, "byteSize", entry);
      // Fills the words that the next two calls check against "storyMode" and "storyOrder".
      ReadValueWords(map, entry, wish);
      ReadFixedWord(map, "storyMode", 2, entry, wish);
      ReadFixedWord(map, "storyOrder", 8, entry, wish);
      // The stored bytes of a text that is no clean text are shown for a
      // person to see; the text itself is what an entry changes.
      for (const char* key : {"nameBytes", "markerBytes", "extraBytes"}) TextField(map, key, entry);
      listing.maps.push_back(std::move(wish));
      continue;
    }
    // From here on the entry has neither line nor record id and describes a map to add.
    if (!name) throw ListingFileError(ListingFault::AddNeedsName, entry);
    if (visibility && *visibility != ShownVisibility && *visibility != HiddenVisibility)
      throw ListingFileError(ListingFault::AddVisibility, entry);
    // What is left out gets a default: music 0, and shown. The last field is a yes or no, which is
    // why another visibility number was refused just above.
    listing.added.push_back({*name, musicId.value_or(0), visibility.value_or(ShownVisibility) == ShownVisibility});
  }
  return listing;
}

}  // namespace

MapListing ReadMapListing(std::string_view text) {
  // The false turns exceptions off: a failed parse gives a discarded value instead.
  // JsonSyntaxError then parses the text again to learn where and why it stopped.
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) throw JsonSyntaxError(text);
  // A bare array is taken as the entries alone, with no version to check and no origin set.
  if (document.is_array()) return ReadEntries(document);
  if (!document.is_object()) throw ListingFileError(ListingFault::NotAList, 0);
  // Checked first, so that JSON of some other sort is called no list rather than blamed for its
  // first unknown key.
  if (!document.contains("version") || !document.contains("maps") || !document.at("maps").is_array())
    throw ListingFileError(ListingFault::NotAList, 0);
  RefuseUnknownKeys(document, ListingKeys, 0);
  const auto version = WholeNumber<int>(document, "version", 0);
  if (!version || *version < 1) throw ListingFileError(ListingFault::NotAList, 0);
  // Refused whole, before an entry is read; detail carries the version found, to be set beside
  // ListingVersion in the message.
  if (*version > ListingVersion) {
    ListingFileError error(ListingFault::NewerVersion, 0, "version");
    error.detail = std::to_string(*version);
    throw error;
  }
  MapListing listing = ReadEntries(document.at("maps"));
  if (document.contains("table")) {
    const Json& table = document.at("table");
    if (!table.is_object()) throw ListingFileError(ListingFault::NotAMap, 0, "table");
    RefuseUnknownKeys(table, TableKeys, 0);
    const auto maps = WholeNumber<int>(table, "maps", 0);
    const auto hash = TextField(table, "tableHash", 0);
    // The origin needs the count of maps; the hash may be missing.
    if (maps) listing.origin = ListedTable{*maps, hash ? Utf8FromUtf16(*hash) : std::string()};
  }
  return listing;
}

namespace {

// substr cuts at the end of bytes, so a file shorter than the prefix compares unequal without a
// read past its end.
bool StartsWith(std::string_view bytes, std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; }

std::u16string Utf16Units(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  // Takes two bytes at a time; the condition keeps the second one inside the text.
  for (std::size_t at = 0; at + 1 < bytes.size(); at += 2) {
    const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
    // The bytes 41 00 give 0x0041, "A", when little-endian and 0x4100 when big-endian.
    units += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  return units;
}

// Compares without regard to case, so "MAPS.XLSX" ends in ".xlsx". Only the file name is lowered:
// extension must be given in lower case.
bool Named(std::string_view fileName, std::string_view extension) {
  if (fileName.size() < extension.size()) return false;
  std::string end(fileName.substr(fileName.size() - extension.size()));
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return end == extension;
}

// What Excel saves as .xls, and as .xlsx when given a password: no zip.
bool IsCompoundFile(std::string_view bytes) { return StartsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

}  // namespace

// The order of the tests matters: workbooks are told apart before anything is decoded, since their
// bytes are no text, and a byte order mark is looked for before the encoding is judged from the
// bytes.
ListingFile ReadListingFile(std::string_view bytes, std::string_view fileName) {
  ListingFile file;
  if (IsZipFile(bytes)) {
    file.listing = ReadXlsxListing(bytes);
    return file;
  }
  // Without this, a workbook that is no zip would go on to be decoded and read as CSV.
  if (Named(fileName, ".xlsx") || IsCompoundFile(bytes)) throw ListingFileError(ListingFault::WorkbookNotZip, 0);
  std::string text;
  std::optional<std::string> codePageText;
  // The mark is cut off; left in, it would stand before the first bracket and hide that the text
  // is JSON.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) {
    text = bytes.substr(3);
  } else if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    // The mark's first byte tells the order: FE means the upper byte comes first.
    text = Utf8FromUtf16(Utf16Units(bytes.substr(2), bytes[0] == '\xFE'));
  } else if (IsUtf8(bytes)) {
    text = bytes;
    // Pure ASCII is left out, as a second reading is only of use where bytes can mean two things.
    // C3 A9, for one, is a single letter in UTF-8 and two characters in Windows-1252. Such a text
    // is decoded both ways when the archive's code page can read it cleanly.
    const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && ArchiveCodePage().number() != Utf8CodePage)
      if (const DecodedText decoded = ArchiveCodePage().Decode(bytes); decoded.clean)
        codePageText = Utf8FromUtf16(decoded.text);
  } else {
    // Excel saves plain "CSV" in the code page of the system's language,
    // which for the game's players is the archive's own.
    const DecodedText decoded = ArchiveCodePage().Decode(bytes);
    if (!decoded.clean) throw ListingFileError(ListingFault::NotUtf8, 0, ArchiveCodePage().name());
    text = Utf8FromUtf16(decoded.text);
    // Tells the caller that the text was decoded by the archive's code page, not as UTF-8.
    file.readInCodePage = true;
  }
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  // An opening bracket decides whatever the name is. The name decides for the rest, so that a
  // damaged or empty .json file gets a JSON error instead of being read as CSV. The npos test
  // keeps a blank text from being indexed.
  const bool json = (first != std::string::npos && (text[first] == '[' || text[first] == '{')) ||
                    Named(fileName, ".json");
  if (json) {
    file.listing = ReadMapListing(text);
  } else {
    // A refusal here leaves the function; only the second reading below may fail without
    // consequence.
    file.listing = ReadCsvListing(text);
    // JSON is UTF-8 by its own rules; a CSV is in whatever its program saved.
    if (codePageText) try {
        // Kept beside the UTF-8 reading, not in place of it, so the caller has both to choose
        // from.
        file.inCodePage = ReadCsvListing(*codePageText);
      } catch (const ListingFileError&) {
        // No listing that way: UTF-8 it is.
      }
  }
  return file;
}

std::string ListingFileErrorText(const ListingFileError& error, const std::string& file, const Words& words) {
  const std::string line = std::to_string(error.line), column = std::to_string(error.column);
  // A key or a cell comes from the file: it is shown, never sent as it is.
  const std::string key = ShownText(std::string_view(error.key)), detail = ShownText(std::string_view(error.detail));
  // Puts the place before the reason. A named part comes first, then the file itself for entry 0,
  // and otherwise the row of a sheet or the entry of a list.
  auto entry = [&](std::string why) {
    if (!error.part.empty()) return words(Text::PatchEntry, {file, error.part, std::to_string(error.entry), why});
    // A fault of the file around its entries (a patch's version) is the file's.
    if (error.entry == 0) return file + ": " + why;
    return words(error.row ? Text::ListingRow : Text::ListingEntry, {file, std::to_string(error.entry), why});
  };
  switch (error.fault) {
    case ListingFault::NotJson: return words(Text::ListingNotJson, {file, line, column});
    case ListingFault::EndsEarly: return words(Text::ListingEndsEarly, {file, line, column});
    case ListingFault::NumberTooLarge: return words(Text::ListingNumberTooLarge, {file, key});
    case ListingFault::NotAList: return words(Text::ListingNotAList, {file});
    case ListingFault::NotAMap: return entry(words(Text::ListingNotAMap));
    case ListingFault::NotWholeNumber: return entry(words(Text::ListingNotWholeNumber, {key}));
    case ListingFault::OutOfRange: return entry(words(Text::ListingOutOfRange, {key}));
    case ListingFault::NotText: return entry(words(Text::ListingNotText, {key}));
    case ListingFault::NeedsLineAndId: return entry(words(Text::ListingNeedsLineAndId));
    case ListingFault::AddNeedsName: return entry(words(Text::ListingAddNeedsName));
    case ListingFault::AddVisibility: return entry(words(Text::ListingAddVisibility));
    case ListingFault::UnknownKey: {
      const std::string why = detail.empty() ? words(Text::ListingUnknownKeyNoHint, {key})
                                                   : words(Text::ListingUnknownKey, {key, detail});
      // Entry 0 is handled here because entry() would go by the part first, and a key around the
      // entries belongs to the file.
      return error.entry == 0 ? file + ": " + why : entry(why);
    }
    case ListingFault::ValuesDisagree: return entry(words(Text::ListingValuesDisagree, {key}));
    case ListingFault::NotValueWords: return entry(words(Text::ListingNotValueWords, {std::to_string(ValueCount)}));
    case ListingFault::NewerVersion:
      return words(Text::ListingNewerVersion, {file, detail, std::to_string(ListingVersion)});
    case ListingFault::NotAPatch: return words(Text::NotAPatch, {file});
    case ListingFault::PatchNotUtf8: return words(Text::PatchNotUtf8, {file});
    case ListingFault::NewerPatch:
      return words(Text::PatchNewerVersion, {file, detail, std::to_string(PatchVersion)});
    case ListingFault::NeedsKey: return entry(words(Text::PatchNeedsKey, {key}));
    case ListingFault::EntryTwice: return entry(words(Text::PatchEntryTwice));
    case ListingFault::CsvOpenQuote: return words(Text::CsvOpenQuote, {file, line});
    case ListingFault::CsvAfterQuote: return words(Text::CsvAfterQuote, {file, line});
    case ListingFault::CsvNoColumn: return words(Text::CsvNoColumn, {file, key});
    case ListingFault::CsvColumnTwice: return words(Text::CsvColumnTwice, {file, key});
    case ListingFault::NotVisibility: return entry(words(Text::ListingNotVisibility, {key}));
    // Here key holds the name of the code page that could not decode the bytes, as ReadListingFile
    // put it there.
    case ListingFault::NotUtf8: return words(Text::ListingNotUtf8, {file, key});
    case ListingFault::WorkbookNotZip: return words(Text::WorkbookNotZip, {file});
    case ListingFault::WorkbookNoSheet: return words(Text::WorkbookNoSheet, {file, key});
    case ListingFault::WorkbookDamaged: return words(Text::WorkbookDamaged, {file, key});
    // The shift by 20 turns bytes into mebibytes: a limit of 16777216 would be told as 16.
    case ListingFault::WorkbookPartTooLarge:
      return words(Text::WorkbookPartTooLarge, {file, key, std::to_string(WorkbookPartLimit >> 20)});
    case ListingFault::WorkbookNotXml: return words(Text::WorkbookNotXml, {file, key, line, column});
    case ListingFault::WorkbookBadCell: return words(Text::WorkbookBadCell, {file, key, detail});
    case ListingFault::WorkbookNoString: return words(Text::WorkbookNoString, {file, key, detail});
  }
  // A fault without a case above gives the file name alone.
  return file;
}

// A number that is neither of the two known values is shown as itself, so an unusual one stays
// visible. The diff report words visibility through this too.
std::string VisibilityWords(std::int64_t value, const Words& words) {
  if (value == ShownVisibility) return words(Text::Shown);
  if (value == HiddenVisibility) return words(Text::Hidden);
  return std::to_string(value);
}

std::string ListingChangeText(const ChangeMade& change, const Words& words) {
  const std::string name = ShownText(change.name);
  // An added map must come with both musicId and visibility set: they are read here without a
  // test, and only their second, new value is used.
  if (change.added)
    return words(Text::AddedMap, {std::to_string(change.line), name, std::to_string(change.musicId->second),
                                  VisibilityWords(change.visibility->second, words)});
  std::vector<std::string> parts;
  // oldName is set only for a renamed map; name is then the new one.
  if (change.oldName) parts.push_back(words(Text::ChangedName, {name}));
  if (change.musicId)
    parts.push_back(words(Text::ChangedMusic,
                          {std::to_string(change.musicId->first), std::to_string(change.musicId->second)}));
  if (change.visibility)
    parts.push_back(words(Text::ChangedVisibility, {VisibilityWords(change.visibility->first, words),
                                                    VisibilityWords(change.visibility->second, words)}));
  // A renamed map is introduced by its old name, the one the user knows it by; the new name
  // follows among the parts.
  std::string text =
      words(Text::ChangedMap, {std::to_string(change.line), change.oldName ? ShownText(*change.oldName) : name});
  // The first part follows a space and later ones the separator; with no parts the introduction
  // stands alone.
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? " " : words(Text::ChangeSeparator)) + parts[i];
  return text;
}

}  // namespace quelvo
