#include "engine/apply_listing.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <set>

#include "engine/code_page.h"
#include "engine/map_change.h"
#include "engine/map_edits.h"
#include "engine/planner/listing_plan.h"
#include "engine/planner/table_writer.h"
#include "engine/record_hash.h"
#include "engine/record_layout.h"
#include "engine/spreadsheet_name.h"
#include "engine/table_bytes.h"

namespace quelvo {
namespace {

// A text that reads wholly as a decimal number, and that number.
std::optional<double> AsNumber(std::u16string_view text) {
  std::string ascii;
  for (char16_t unit : text) {
    if (unit > 0x7F) return std::nullopt;
    ascii += static_cast<char>(unit);
  }
  if (ascii.empty() || ascii.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
  double value = 0;
  const char* first = ascii.data() + (ascii.front() == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(first, ascii.data() + ascii.size(), value);
  if (error != std::errc() || end != ascii.data() + ascii.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Whether listed is stored as a spreadsheet shows it: the same number, to the
// 15 significant digits a spreadsheet keeps.
bool SameNumberShown(std::u16string_view listed, std::u16string_view stored) {
  const auto a = AsNumber(listed), b = AsNumber(stored);
  return a && b && std::fabs(*a - *b) <= 1e-14 * std::max(std::fabs(*a), std::fabs(*b));
}

// The text the wish gives, or nothing when it gives what the map has, as a
// spreadsheet may have rewritten it.
std::optional<std::u16string> GivenText(const std::optional<std::u16string>& listed, std::u16string_view stored,
                                        bool asNumbers) {
  if (listed && asNumbers && SameNumberShown(*listed, stored)) return std::nullopt;
  return listed;
}

// The first fixed field the wish gives other than the map has, if any. Of a
// map changed since whose base was found (recoveredByteSize), the value
// words matched the base's, the texts are the archive's, and the size is the
// base's.
std::optional<ListingRefusal> FixedFieldRefusal(const MapTable& table, const MapWish& wish,
                                                std::optional<std::int32_t> recoveredByteSize) {
  const int s = wish.line - 1;
  const MapRecord& record = table.records[s];
  auto refusal = [&](FixedField field, int word, std::string listed, std::string stored) {
    return ListingRefusal{.line = wish.line, .why = FixedFieldDiffers{field, word, std::move(listed), std::move(stored)}};
  };
  const std::u16string marker = ArchiveCodePage().Decode(SlotText(table.markerTable[s])).text;
  if (const auto listed = GivenText(wish.marker, marker, wish.textsAsNumbers); listed && *listed != marker)
    return refusal(FixedField::Marker, 0, Utf8FromUtf16(*listed), Utf8FromUtf16(marker));
  if (wish.extra) {
    const RecordLayout layout{record.nameLength, record.markerLength, record.extraLength};
    const auto stored = std::string_view(reinterpret_cast<const char*>(table.images[s].data()) + layout.ExtraOffset(),
                                         RecordLayout::Bytes(record.extraLength));
    const std::u16string extra = ArchiveCodePage().Decode(stored.substr(0, std::min(stored.find('\0'), stored.size()))).text;
    if (*wish.extra != extra) return refusal(FixedField::Extra, 0, Utf8FromUtf16(*wish.extra), Utf8FromUtf16(extra));
  }
  const std::int32_t byteSize = recoveredByteSize.value_or(record.byteSize);
  if (wish.byteSize && *wish.byteSize != byteSize)
    return refusal(FixedField::ByteSize, 0, std::to_string(*wish.byteSize), std::to_string(byteSize));
  if (recoveredByteSize) return std::nullopt;
  for (int word = 0; word < ValueCount; ++word) {
    if (!wish.fixedValues[word] || *wish.fixedValues[word] == record.values[word]) continue;
    if (word == 5 && wish.musicId == wish.fixedValues[word]) continue;
    if (word == 1 && wish.visibility == wish.fixedValues[word]) continue;
      return refusal(FixedField::Value, word, std::to_string(*wish.fixedValues[word]),
                     std::to_string(record.values[word]));
  }
  return std::nullopt;
}

}  // namespace

WishOutcome ApplyMapWish(MapTable& next, const MapWish& wish) {
  const int s = wish.line - 1;
  const MapRecord& record = next.records[s];
  const std::u16string current = ArchiveCodePage().Decode(SlotText(next.nameTable[s])).text;
  const std::optional<std::u16string> wished = GivenText(wish.name, current, wish.textsAsNumbers);
  const std::u16string nameText = wished.value_or(current);
  auto name = NameToStore(next, s, nameText);
  if (auto* refusal = std::get_if<MapRefusal>(&name)) return {std::nullopt, *refusal};
  const MapChange change{s, wish.musicId.value_or(record.musicId()), wish.visibility.value_or(record.visibility()),
                         std::get<StoredName>(std::move(name))};
  if (change.name.kept && change.musicId == record.musicId() && change.visibility == record.visibility()) return {};
  if (!FitsImageSlot(next, change))
    return {std::nullopt, RecordTooLarge{static_cast<std::size_t>(RecordSizeAfter(next, change))}};
  if (!FitsLoadedTable(next, change)) return {std::nullopt, TableNotWhole{}};

  const ChangeMade made = ChangeToMake(next, change, nameText);
  ApplyMapChange(next, change);
  return {made, std::nullopt};
}

std::optional<std::u16string> GivenListedName(const MapWish& row, std::u16string_view stored) {
  return GivenText(row.name, stored, row.textsAsNumbers);
}

ListingResult ApplyMapListing(MapTable& table, FileEdit& edit, const MapListing& listing, bool dryRun,
                              StaleEntries stale) {
  ListingResult result;
  if (edit.size() < LeadingBlock) {
    result.status = ListingOutcome::Refused;
    result.refusals.push_back({.line = 0, .why = MapRefusal{ArchiveTooShort{edit.size()}}});
    return result;
  }
  // The listing is checked and applied on a copy of the table as the archive
  // holds it under the lock; table moves on only when the archive does.
  const auto next = std::make_unique<MapTable>(table);
  ReadMapTable(*next, edit.file());
  const int mapsRead = next->count;
  const bool wholeTableRead = next->wholeTableLoaded;
  const std::size_t oldTableSize = TableImagesSize(*next);
  std::set<int> listed;
  for (const MapWish& wish : listing.maps) {
    auto refuse = [&](EntryRefusal why) { result.refusals.push_back({.line = wish.line, .why = std::move(why)}); };
    if (wish.line < 1 || wish.line > mapsRead) {
      refuse(NoSuchLine{mapsRead});
      continue;
    }
    if (!listed.insert(wish.line).second) {
      refuse(ListedTwice{});
      continue;
    }
    const MapRecord& record = next->records[wish.line - 1];  // no wish changes an id
    if (wish.recordId != record.recordId) {
      refuse(FromAnotherArchive{wish.recordId, record.recordId});
      continue;
    }
    // Planned against next, whose slot no earlier wish has touched: a line
    // is listed once.
    // The seam where a spreadsheet's rewriting of a name is told from a
    // rename: a rendering keeps the listed name, lost characters refuse.
    const SpreadsheetName sheetName = ReadSpreadsheetName(*next, wish);
    if (sheetName.lost) {
      refuse(*sheetName.lost);
      continue;
    }
    MapWish asMeant = wish;
    if (sheetName.kept) {
      asMeant.name = sheetName.kept->name;
      result.kept.push_back(*sheetName.kept);
    }
    RowPlan plan = PlanRow(*next, asMeant, stale);
    result.alreadyApplied = result.alreadyApplied || plan.alreadyApplied;
    // The fixed fields the row shows are the map's as listed, unless the map
    // changed since and its base could not be found: the difference may then
    // be the other program's, and the conflicts say what is known.
    const bool changedSince = wish.recordHash && *wish.recordHash != RecordHash(*next, wish.line - 1);
    if (!changedSince || plan.recoveredByteSize)
      if (auto refusal = FixedFieldRefusal(*next, wish, plan.recoveredByteSize)) {
        result.refusals.push_back(*refusal);
        continue;
      }
    if (!plan.conflicts.empty()) {
      for (FieldConflict& conflict : plan.conflicts) refuse(std::move(conflict));
      continue;
    }
    // A number the map has already is kept whatever it is; a new one is
    // held to what the window can give.
    const MapWish& write = plan.write;
    if (write.musicId && !MusicNumberAllowed(*write.musicId)) {
      refuse(MusicOutOfRange{*write.musicId});
      continue;
    }
    if (write.visibility && *write.visibility != ShownVisibility && *write.visibility != HiddenVisibility) {
      refuse(VisibilityNotShownOrHidden{*write.visibility});
      continue;
    }
    WishOutcome outcome = ApplyMapWish(*next, write);
    if (outcome.refusal) refuse(*outcome.refusal);
    if (outcome.change) result.changes.push_back(*outcome.change);
  }

  result.addedBefore = AddsAlreadyMade(*next, listing);
  int added = 0;
  for (std::size_t i = 0; i < listing.added.size(); ++i) {
    const NewMapWish& wish = listing.added[i];
    const int number = static_cast<int>(i) + 1;
    if (std::any_of(result.addedBefore.begin(), result.addedBefore.end(),
                    [&](const AddedBefore& before) { return before.number == number; }))
      continue;
    if (!MusicNumberAllowed(wish.musicId)) {
      result.refusals.push_back({.line = number, .added = true, .why = MusicOutOfRange{wish.musicId}});
      continue;
    }
    const EncodedText name = ArchiveCodePage().Encode(wish.name);
    std::optional<MapRefusal> refusal = NameRefusal(wish.name, name);
    if (!refusal && next->count >= MaxLoadedMaps) refusal = TableFull{};
    if (!refusal && !wholeTableRead) refusal = TableNotWhole{};
    if (refusal) {
      result.refusals.push_back({.line = number, .added = true, .why = *refusal});
      continue;
    }
    const int n = next->count;
    BuildNewMapRecord(*next, NewMapFields{name.bytes, wish.musicId, wish.shown});
    const MapRecord& record = next->records[n];
    next->lastRecord = record;
    next->count = n + 1;
    ++added;
    result.changes.push_back({.line = n + 1,
                              .added = true,
                              .name = wish.name,
                              .musicId = std::pair(0, wish.musicId),
                              .visibility = std::pair(0, record.visibility())});
  }

  if (!result.refusals.empty()) {
    result.status = ListingOutcome::Refused;
    return result;
  }
  if (result.changes.empty()) return result;
  // What the longer table would write over is known only once every row is
  // planned; a dry run says it too.
  const TableEditEnd end = FinishTableEdit(edit, table, *next, oldTableSize, added, dryRun);
  result.status = end.status;
  result.notes = end.notes;
  if (end.refusal) result.refusals.push_back({.line = 0, .why = MapRefusal{*end.refusal}});
  return result;
}

}  // namespace quelvo
