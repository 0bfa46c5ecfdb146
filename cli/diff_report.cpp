/*
 * Turns an ArchiveDiff into a report, as lines for a person or as one JSON object. ArchiveDiffText
 * and ArchiveDiffJson take the map differences first and the byte ranges after them, in the order
 * the diff holds them. The text side hands each one to MapText or BytesText, which choose a
 * sentence by kind and have Words fill it; the JSON side uses the fixed names from KindName and
 * ValueName, so its keys do not change with the user's language. Stored texts pass through Shown
 * on both sides, and hex bytes step in where the shown text would hide the difference.
 */
#include "cli/diff_report.h"

#include <nlohmann/json.hpp>

#include "cli/hex_text.h"
#include "cli/listing_file.h"
#include "cli/map_listing.h"
#include "engine/code_page.h"
#include "engine/map_table.h"

namespace quelvo {
namespace {

// A stored text as the window shows it: up to its zero, decoded.
DecodedText Shown(const std::string& stored) {
  // Without a zero, find gives npos and substr keeps the whole text.
  return ArchiveCodePage().Decode(std::string_view(stored).substr(0, stored.find('\0')));
}

// For a person: a control character a modded archive holds must not reach
// the terminal as itself.
std::string Readable(const std::string& stored) { return Utf8FromUtf16(WithoutControlCharacters(Shown(stored).text)); }

// Whether two stored texts that differ can be told apart as they are shown:
// not when they differ after the zero, or only in bytes that are no text.
bool ShowsTheDifference(const std::string& a, const std::string& b) {
  // "Ab\0x" and "Ab\0y" are both shown as "Ab", so the answer is false and MapText prints their
  // bytes instead.
  const DecodedText shownA = Shown(a), shownB = Shown(b);
  return shownA.clean && shownB.clean && shownA.text != shownB.text;
}

// A word without a name here gives nullptr: ArchiveDiffJson then leaves "field" out, and "word"
// alone tells which it is.
const char* ValueName(int word) {
  switch (word) {
    case 1: return "visibility";
    case 2: return "storyMode";
    case 5: return "musicId";
    case 8: return "storyOrder";
    default: return nullptr;
  }
}

// Words without a sentence of their own are told by number. The cases go with those of ValueName,
// so a word named in one belongs in the other too.
std::string ValueText(const MapDifference& d, const Words& words) {
  const std::string from = std::to_string(d.oldNumber), to = std::to_string(d.newNumber);
  switch (d.word) {
    case 1: return words(Text::ChangedVisibility, {VisibilityWords(d.oldNumber, words), VisibilityWords(d.newNumber, words)});
    case 2: return words(Text::DiffStoryMode, {from, to});
    case 5: return words(Text::ChangedMusic, {from, to});
    case 8: return words(Text::DiffStoryOrder, {from, to});
    default: return words(Text::DiffValueWord, {std::to_string(d.word), from, to});
  }
}

// These names are JSON output that tools compare against: renaming one breaks them.
const char* KindName(MapDifferenceKind kind) {
  switch (kind) {
    case MapDifferenceKind::CountWord: return "count-word";
    case MapDifferenceKind::Name: return "name";
    case MapDifferenceKind::Extra: return "extra";
    case MapDifferenceKind::Value: return "value";
    case MapDifferenceKind::Added: return "added";
    case MapDifferenceKind::Missing: return "missing";
  }
  // Reached by a value the switch does not list; a new kind needs its case above, or its JSON
  // "kind" is empty.
  return "";
}

const char* KindName(ByteDifferenceKind kind) {
  switch (kind) {
    case ByteDifferenceKind::LeadingBlock: return "leading-block";
    case ByteDifferenceKind::AfterTables: return "after-tables";
    case ByteDifferenceKind::UnderNewTable: return "under-new-table";
    case ByteDifferenceKind::PastNewEnd: return "past-new-end";
    case ByteDifferenceKind::FreedByNewTable: return "freed-by-new-table";
    case ByteDifferenceKind::PastOldEnd: return "past-old-end";
  }
  return "";
}

std::string MapText(const MapDifference& d, const std::string& newer, const Words& words) {
  auto map = [&](const std::string& what) {
    // A map that stands on another line in the newer table is given with both line numbers, so
    // that it can be found in either file.
    if (d.newLine != d.line)
      return words(Text::DiffMapMoved, {std::to_string(d.line), Readable(d.mapName), std::to_string(d.newLine), what});
    return words(Text::DiffMap, {std::to_string(d.line), Readable(d.mapName), what});
  };
  switch (d.kind) {
    case MapDifferenceKind::CountWord:
      return words(Text::DiffCountWord, {std::to_string(d.oldNumber), std::to_string(d.newNumber)});
    case MapDifferenceKind::Name:
      // The prefix from map() already names the map, so a readable change adds the new name alone;
      // the hex form gives both sides, as neither can be told from the shown name.
      if (!ShowsTheDifference(d.oldText, d.newText)) return map(words(Text::DiffNameBytes, {HexBytes(d.oldText), HexBytes(d.newText)}));
      return map(words(Text::ChangedName, {Readable(d.newText)}));
    case MapDifferenceKind::Extra: {
      // Decided once for both sides, so that a line sets text against text or hex against hex and
      // not one against the other.
      const bool shown = ShowsTheDifference(d.oldText, d.newText);
      return map(words(Text::DiffExtra,
                       {shown ? Readable(d.oldText) : HexBytes(d.oldText), shown ? Readable(d.newText) : HexBytes(d.newText)}));
    }
    case MapDifferenceKind::Value: return map(ValueText(d, words));
    case MapDifferenceKind::Added: return words(Text::DiffAdded, {std::to_string(d.line), Readable(d.newText)});
    case MapDifferenceKind::Missing:
      return words(Text::DiffMissing, {std::to_string(d.line), Readable(d.oldText), newer});
  }
  return "";
}

std::string BytesText(const ByteDifference& d, const std::string& older, const std::string& newer, const Words& words) {
  const std::string from = std::to_string(d.offset);
  // Words chooses between the forms for one byte and for several.
  const std::string count = words.Count(Text::BytesOne, Text::BytesMany, static_cast<long long>(d.length));
  switch (d.kind) {
    case ByteDifferenceKind::LeadingBlock: return words(Text::DiffLeadingBlock, {from, count});
    case ByteDifferenceKind::AfterTables: return words(Text::DiffAfterTables, {from, count});
    case ByteDifferenceKind::UnderNewTable: return words(Text::DiffUnderNewTable, {from, count, older, newer});
    case ByteDifferenceKind::PastNewEnd: return words(Text::DiffPastNewEnd, {from, count, older, newer});
    case ByteDifferenceKind::FreedByNewTable: return words(Text::DiffFreedByNewTable, {from, count, older, newer});
    case ByteDifferenceKind::PastOldEnd: return words(Text::DiffPastOldEnd, {from, count, older, newer});
  }
  return "";
}

// Ranges the diff counted but did not list are included: 2 maps, 3 byte ranges and 4 unlisted
// ranges make 9 in the header, though only 5 get a line of their own.
std::size_t Count(const ArchiveDiff& diff) {
  return diff.maps.size() + diff.bytes.size() + static_cast<std::size_t>(diff.unlistedRanges);
}

}  // namespace

std::string ArchiveDiffText(const ArchiveDiff& diff, const std::string& older, const std::string& newer,
                            const Words& words) {
  if (diff.Same()) return words(Text::DiffSame, {older, newer}) + "\n";
  std::string out = words(Text::DiffHeader, {older, newer, words.Count(Text::DifferencesOne, Text::DifferencesMany,
                                                                       static_cast<long long>(Count(diff)))}) + "\n";
  for (const MapDifference& d : diff.maps) out += MapText(d, newer, words) + "\n";
  for (const ByteDifference& d : diff.bytes) out += BytesText(d, older, newer, words) + "\n";
  // The unlisted ranges share one closing line, with their number and their bytes together.
  if (diff.unlistedRanges > 0)
    out += words(Text::DiffUnlisted, {std::to_string(diff.unlistedRanges),
                                      words.Count(Text::BytesOne, Text::BytesMany, static_cast<long long>(diff.unlistedBytes))}) +
           "\n";
  return out;
}

std::string ArchiveDiffJson(const ArchiveDiff& diff, const std::string& older, const std::string& newer) {
  // The ordered kind keeps keys as they are set here; the plain json type would sort them by name.
  nlohmann::ordered_json out;
  out["old"] = older;
  out["new"] = newer;
  out["same"] = diff.Same();
  out["oldSize"] = diff.oldSize;
  out["newSize"] = diff.newSize;
  out["oldTableEnd"] = diff.oldTableEnd;
  out["newTableEnd"] = diff.newTableEnd;
  nlohmann::ordered_json differences = nlohmann::ordered_json::array();
  // Writes two keys for a text: "old" gets the decoded text and "oldBytes" the stored bytes in
  // hex, which also keep what follows the zero.
  auto text = [](nlohmann::ordered_json& item, const char* key, const std::string& stored) {
    const DecodedText shown = Shown(stored);
    item[key] = Utf8FromUtf16(shown.text);
    item[std::string(key) + "Bytes"] = HexBytes(stored);
  };
  for (const MapDifference& d : diff.maps) {
    nlohmann::ordered_json item;
    item["kind"] = KindName(d.kind);
    if (d.kind != MapDifferenceKind::CountWord) item["line"] = d.line;
    // Left out when it is 0 or repeats "line", so its presence means the map has moved.
    if (d.newLine != 0 && d.newLine != d.line) item["newLine"] = d.newLine;
    if (!d.mapName.empty()) item["map"] = Readable(d.mapName);
    switch (d.kind) {
      case MapDifferenceKind::Value:
        item["word"] = d.word;
        // After this, a value goes on into the next case for its old and new numbers.
        if (const char* name = ValueName(d.word)) item["field"] = name;
        [[fallthrough]];
      case MapDifferenceKind::CountWord:
        item["old"] = d.oldNumber;
        item["new"] = d.newNumber;
        break;
      case MapDifferenceKind::Name:
      case MapDifferenceKind::Extra:
        text(item, "old", d.oldText);
        text(item, "new", d.newText);
        break;
      // An added map has its text on the new side and a missing one on the old side; both go under
      // "name" and "nameBytes".
      case MapDifferenceKind::Added: text(item, "name", d.newText); break;
      case MapDifferenceKind::Missing: text(item, "name", d.oldText); break;
    }
    differences.push_back(std::move(item));
  }
  // Byte ranges join the same array under the one kind "bytes", with their own kind as "region".
  for (const ByteDifference& d : diff.bytes)
    differences.push_back({{"kind", "bytes"}, {"region", KindName(d.kind)}, {"offset", d.offset}, {"length", d.length}});
  out["differences"] = std::move(differences);
  out["unlistedRanges"] = diff.unlistedRanges;
  out["unlistedBytes"] = diff.unlistedBytes;
  // dump raises an exception on a string that is not UTF-8, so the two file names must come in as
  // UTF-8.
  return out.dump(2) + "\n";
}

}  // namespace quelvo
