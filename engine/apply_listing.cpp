#include "engine/apply_listing.h"

#include <memory>
#include <set>

#include "engine/byte_order.h"
#include "engine/code_page.h"
#include "engine/map_change.h"
#include "engine/map_edits.h"
#include "engine/result_texts.h"
#include "engine/table_bytes.h"

namespace quelvo {
namespace {

// Applies one wish to slot s of next; the change made (none when the wish
// asks for what the map has), or the refusal by one of the window's rules.
struct WishOutcome {
  std::optional<ListingChange> change;
  std::optional<std::u16string> refusal;
};

ListingRefusal ByRule(int line, bool added, std::u16string_view rule) {
  return {.line = line, .added = added, .problem = ListingProblem::WindowRule, .rule = std::u16string(rule)};
}

WishOutcome ApplyWish(MapTable& next, const MapWish& wish) {
  const int s = wish.line - 1;
  const MapRecord& record = next.records[s];
  const std::u16string current = ArchiveCodePage().Decode(SlotText(next.nameTable[s])).text;
  auto name = NameToStore(next, s, wish.name.value_or(current));
  if (auto* refusal = std::get_if<std::u16string_view>(&name)) return {std::nullopt, std::u16string(*refusal)};
  const MapChange change{s, wish.musicId.value_or(record.musicId()), wish.visibility.value_or(record.visibility()),
                         std::get<StoredName>(std::move(name))};
  if (change.name.kept && change.musicId == record.musicId() && change.visibility == record.visibility()) return {};
  if (!FitsImageSlot(next, change)) return {std::nullopt, std::u16string(texts::RecordTooLarge)};
  if (!FitsLoadedTable(next, change)) return {std::nullopt, std::u16string(texts::TableNotWhole)};

  ListingChange listed{wish.line, false, change.name.kept ? current : *wish.name, std::nullopt, std::nullopt, std::nullopt};
  if (!change.name.kept) listed.oldName = current;
  if (change.musicId != record.musicId()) listed.musicId = std::pair(record.musicId(), change.musicId);
  if (change.visibility != record.visibility()) listed.visibility = std::pair(record.visibility(), change.visibility);
  ApplyMapChange(next, change);
  return {listed, std::nullopt};
}

}  // namespace

ListingResult ApplyMapListing(MapTable& table, FileEdit& edit, const MapListing& listing, bool dryRun) {
  ListingResult result;
  if (edit.size() < LeadingBlock) {
    result.status = ListingOutcome::Refused;
    ListingRefusal refusal;
    refusal.problem = ListingProblem::ArchiveTooShort;
    result.refusals.push_back(refusal);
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
    auto refuse = [&](ListingProblem problem, std::int64_t given, std::int64_t found) {
      result.refusals.push_back({wish.line, false, problem, {}, given, found});
    };
    if (wish.line < 1 || wish.line > mapsRead) {
      refuse(ListingProblem::NoSuchLine, 0, mapsRead);
      continue;
    }
    if (!listed.insert(wish.line).second) {
      refuse(ListingProblem::ListedTwice, 0, 0);
      continue;
    }
    const MapRecord& record = next->records[wish.line - 1];  // no wish changes an id
    if (wish.recordId != record.recordId) {
      refuse(ListingProblem::OtherArchive, wish.recordId, record.recordId);
      continue;
    }
    // A number the map has already is kept whatever it is; a new one is
    // held to what the window can give.
    if (wish.musicId && *wish.musicId != record.musicId() && !MusicNumberAllowed(*wish.musicId)) {
      refuse(ListingProblem::MusicOutOfRange, *wish.musicId, 0);
      continue;
    }
    WishOutcome outcome = ApplyWish(*next, wish);
    if (outcome.refusal) result.refusals.push_back(ByRule(wish.line, false, *outcome.refusal));
    if (outcome.change) result.changes.push_back(*outcome.change);
  }

  int added = 0;
  for (std::size_t i = 0; i < listing.added.size(); ++i) {
    const NewMapWish& wish = listing.added[i];
    const int number = static_cast<int>(i) + 1;
    if (!MusicNumberAllowed(wish.musicId)) {
      result.refusals.push_back({number, true, ListingProblem::MusicOutOfRange, {}, wish.musicId, 0});
      continue;
    }
    const EncodedText name = ArchiveCodePage().Encode(wish.name);
    std::optional<std::u16string_view> refusal = NameRefusal(wish.name, name);
    if (!refusal && next->count >= MaxLoadedMaps) refusal = texts::TableFull;
    if (!refusal && !wholeTableRead) refusal = texts::TableNotWhole;
    if (refusal) {
      result.refusals.push_back(ByRule(number, true, *refusal));
      continue;
    }
    const int n = next->count;
    BuildNewMapRecord(*next, NewMapFields{name.bytes, wish.musicId, wish.shown});
    const MapRecord& record = next->records[n];
    next->lastRecord = record;
    next->count = n + 1;
    ++added;
    result.changes.push_back({n + 1, true, wish.name, std::nullopt, std::pair(0, wish.musicId),
                              std::pair(0, record.visibility())});
  }

  if (!result.refusals.empty()) {
    result.status = ListingOutcome::Refused;
    return result;
  }
  if (result.changes.empty()) return result;
  if (dryRun) {
    result.status = ListingOutcome::Planned;
    return result;
  }
  const TableWrite write = TableRewrite(*next, oldTableSize, edit.size());
  std::vector<FilePatch> patches{{TableOffset, write.bytes}};
  std::array<std::byte, 4> countWord{};
  if (added > 0) {
    // The count word rises from the archive's own value, by the maps added.
    edit.file().ReadAt(CountOffset, countWord);
    write_u4le(countWord, 0, read_u4le(countWord, 0) + static_cast<std::uint32_t>(added));
    patches.push_back({CountOffset, countWord});
    next->countWord = read_s4le(countWord, 0);
  }
  result.notes = edit.Commit(patches, write.newLength);
  table = *next;
  result.status = ListingOutcome::Written;
  return result;
}

}  // namespace quelvo
