#include "engine/apply_listing.h"

#include <cstring>
#include <memory>
#include <set>

#include "engine/byte_order.h"
#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/record_layout.h"
#include "engine/result_texts.h"
#include "engine/table_bytes.h"

namespace quelvo {
namespace {

std::u16string English(const std::string& text) { return Utf16FromUtf8(text); }

std::span<const std::byte> SlotBytes(std::span<const char> slot, std::int32_t length) {
  return std::as_bytes(slot.first(RecordLayout::Bytes(length)));
}

// Applies one wish to slot s of next; the change made (none when the wish
// asks for what the map has), or the refusal.
struct WishOutcome {
  std::optional<ListingChange> change;
  std::optional<std::u16string> refusal;
};

WishOutcome ApplyWish(MapTable& next, bool wholeTable, const MapWish& wish) {
  const int s = wish.line - 1;
  MapRecord& record = next.records[s];
  const std::u16string current = ArchiveCodePage().Decode(SlotText(next.nameTable[s])).text;
  // A name left as the listing shows it keeps its stored bytes, whatever
  // they are (a tail after the zero, bytes the code page cannot decode).
  const bool nameKept = !wish.name || *wish.name == current;
  std::string nameBytes;
  if (!nameKept) {
    const EncodedText encoded = ArchiveCodePage().Encode(*wish.name);
    if (auto refusal = NameRefusal(*wish.name, encoded)) return {std::nullopt, std::u16string(*refusal)};
    nameBytes = encoded.bytes + '\0';
  }
  const std::int32_t musicId = wish.musicId.value_or(record.musicId());
  const std::int32_t visibility = wish.visibility.value_or(record.visibility());
  if (nameKept && musicId == record.musicId() && visibility == record.visibility()) return {};
  if (!nameKept && !wholeTable && static_cast<std::int32_t>(nameBytes.size()) != record.nameLength)
    return {std::nullopt, std::u16string(texts::TableNotWhole)};

  ListingChange change{wish.line, false, nameKept ? current : *wish.name, std::nullopt, std::nullopt, std::nullopt};
  if (!nameKept) change.oldName = current;
  if (musicId != record.musicId()) change.musicId = std::pair(record.musicId(), musicId);
  if (visibility != record.visibility()) change.visibility = std::pair(record.visibility(), visibility);

  record.musicId() = musicId;
  record.visibility() = visibility;
  std::vector<std::byte> stored;
  if (nameKept) {
    const auto kept = std::span(next.images[s]).subspan(RecordLayout::NameOffset, RecordLayout::Bytes(record.nameLength));
    stored.assign(kept.begin(), kept.end());
  } else {
    const auto typed = std::as_bytes(std::span(nameBytes));
    stored.assign(typed.begin(), typed.end());
    std::memcpy(next.nameTable[s].data(), nameBytes.data(), nameBytes.size());
    record.nameLength = static_cast<std::int32_t>(nameBytes.size());
  }
  RebuildRecordImage(next, s, stored);
  return {change, std::nullopt};
}

}  // namespace

ListingResult ApplyMapListing(MapTable& table, FileEdit& edit, const MapListing& listing, bool dryRun) {
  ListingResult result;
  if (edit.size() < LeadingBlock) {
    result.status = ListingOutcome::Refused;
    result.refusals.push_back({"the archive", std::u16string(texts::ArchiveTooShort)});
    return result;
  }
  ReadMapTable(table, edit.file());
  auto next = std::make_unique<MapTable>(table);
  std::set<int> listed;
  for (const MapWish& wish : listing.maps) {
    const std::string entry = "line " + std::to_string(wish.line);
    auto refuse = [&](std::u16string reason) { result.refusals.push_back({entry, std::move(reason)}); };
    if (wish.line < 1 || wish.line > table.count) {
      refuse(English("names no map: the archive lists " + std::to_string(table.count) + " maps"));
      continue;
    }
    if (!listed.insert(wish.line).second) {
      refuse(English("is listed twice"));
      continue;
    }
    const std::uint32_t id = table.records[wish.line - 1].recordId;
    if (wish.recordId != id) {
      refuse(English("has the record id " + std::to_string(wish.recordId) + ", the archive's map there " +
                     std::to_string(id) + ": the listing was made from another archive"));
      continue;
    }
    WishOutcome outcome = ApplyWish(*next, table.wholeTableLoaded, wish);
    if (outcome.refusal) refuse(*outcome.refusal);
    if (outcome.change) result.changes.push_back(*outcome.change);
  }

  int added = 0;
  for (std::size_t i = 0; i < listing.added.size(); ++i) {
    const NewMapWish& wish = listing.added[i];
    const std::string entry = "added map " + std::to_string(i + 1);
    const EncodedText name = ArchiveCodePage().Encode(wish.name);
    std::optional<std::u16string_view> refusal = NameRefusal(wish.name, name);
    if (!refusal && next->count >= MaxLoadedMaps) refusal = texts::TableFull;
    if (!refusal && !table.wholeTableLoaded) refusal = texts::TableNotWhole;
    if (refusal) {
      result.refusals.push_back({entry, std::u16string(*refusal)});
      continue;
    }
    const int n = next->count;
    BuildNewMapRecord(*next, NewMapFields{name.bytes, wish.musicId, wish.shown});
    MapRecord& record = next->records[n];
    const std::size_t size = EncodeRecord(record, SlotBytes(next->nameTable[n], record.nameLength),
                                          SlotBytes(next->markerTable[n], record.markerLength),
                                          SlotBytes(next->extraTable[n], record.extraLength), next->images[n]);
    next->imageLengths[n] = record.byteSize = static_cast<std::int32_t>(size);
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
  const std::vector<std::byte> tableBytes = TableImages(*next);
  std::vector<FilePatch> patches{{TableOffset, tableBytes}};
  std::array<std::byte, 4> countWord{};
  if (added > 0) {
    // The count word rises from the archive's own value, by the maps added.
    edit.file().ReadAt(CountOffset, countWord);
    write_u4le(countWord, 0, read_u4le(countWord, 0) + static_cast<std::uint32_t>(added));
    patches.push_back({CountOffset, countWord});
    next->countWord = read_s4le(countWord, 0);
  }
  result.notes = edit.Commit(patches);
  table = *next;
  result.status = ListingOutcome::Written;
  return result;
}

}  // namespace quelvo
