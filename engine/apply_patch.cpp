#include "engine/apply_patch.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/planner/field_plan.h"
#include "engine/planner/table_writer.h"
#include "engine/table_bytes.h"

namespace quelvo {
namespace {

std::u16string NameAt(const MapTable& table, int slot) {
  return ArchiveCodePage().Decode(SlotText(table.nameTable[slot])).text;
}

std::u16string MarkerAt(const MapTable& table, int slot) {
  return ArchiveCodePage().Decode(SlotText(table.markerTable[slot])).text;
}

// The map with the identity's record id and marker that no other entry
// took, the one at its line or else the nearest; nullopt when there is none,
// with taken set when there was one but an earlier entry took it.
std::optional<int> FindMap(const MapTable& table, const MapIdentity& identity, const std::set<int>& used,
                           bool& taken) {
  std::optional<int> found;
  taken = false;
  for (int slot = 0; slot < table.count; ++slot) {
    if (table.records[slot].recordId != identity.recordId || MarkerAt(table, slot) != identity.marker) continue;
    if (used.contains(slot)) {
      taken = true;
      continue;
    }
    if (!found || std::abs(slot + 1 - identity.line) < std::abs(*found + 1 - identity.line)) found = slot;
  }
  return found;
}

// Why an added map's marker or third text cannot be stored with at most
// `most` bytes: the rules of a name but its least length.
std::optional<TextNotStorable> TextRefusal(FixedField field, std::u16string_view text, const EncodedText& encoded,
                                           std::size_t most) {
  const std::optional<MapRefusal> refusal = NameRefusal(text, encoded);
  TextNotStorable why{field, std::nullopt, encoded.bytes.size(), most};
  if (refusal) {
    if (const auto* c = std::get_if<CharacterNotInCodePage>(&*refusal)) why.character = c->character;
    if (const auto* c = std::get_if<ControlCharacterInName>(&*refusal)) why.character = c->character;
    if (why.character) return why;
  }
  if (encoded.bytes.size() > most) return why;
  return std::nullopt;
}

// Takes the map at slot out of the table, the maps after it moving up.
void RemoveMapAt(MapTable& table, int slot) {
  auto close = [&](auto& slots) {
    std::move(slots.begin() + slot + 1, slots.begin() + table.count, slots.begin() + slot);
  };
  close(table.records);
  close(table.images);
  close(table.imageLengths);
  close(table.nameTable);
  close(table.markerTable);
  close(table.extraTable);
  --table.count;
}

// Plans one changed map's fields against the archive's map at slot: the
// fields to write, and a conflict for each field changed on both sides.
MapWish PlanChangedMap(const MapTable& table, int slot, const PatchedMap& entry, StaleEntries stale,
                       PatchResult& result, std::vector<FieldConflict>& conflicts) {
  MapWish write;
  write.line = slot + 1;
  write.recordId = table.records[slot].recordId;
  auto judge = [&](MapField field, const auto& edit, const auto& archive, auto& toWrite) {
    if (!edit) return;
    const FieldVerdict verdict = JudgeField(std::optional(edit->base), archive, edit->wanted);
    if (verdict == FieldVerdict::AlreadyAsWanted) result.partlyApplied = true;
    if (verdict == FieldVerdict::Write || (verdict == FieldVerdict::Conflict && stale == StaleEntries::Apply))
      toWrite = edit->wanted;
    if (verdict == FieldVerdict::Conflict && stale == StaleEntries::Refuse)
      conflicts.push_back({field, FieldValue(edit->base), FieldValue(archive), FieldValue(edit->wanted)});
  };
  const MapRecord& record = table.records[slot];
  judge(MapField::Name, entry.newName, NameAt(table, slot), write.name);
  judge(MapField::Music, entry.musicId, record.musicId(), write.musicId);
  judge(MapField::Visibility, entry.visibility, record.visibility(), write.visibility);
  return write;
}

}  // namespace

PatchResult ApplyModPatch(MapTable& table, FileEdit& edit, const ModPatch& patch, bool dryRun, StaleEntries stale) {
  PatchResult result;
  if (edit.size() < LeadingBlock) {
    result.status = ListingOutcome::Refused;
    result.refusals.push_back({.entry = 0, .why = EntryRefusal{MapRefusal{ArchiveTooShort{edit.size()}}}});
    return result;
  }
  const auto next = std::make_unique<MapTable>(table);
  ReadMapTable(*next, edit.file());
  const bool wholeTableRead = next->wholeTableLoaded;
  const std::size_t oldTableSize = TableImagesSize(*next);
  auto refuse = [&](PatchPart part, std::size_t i, std::u16string map, int line, PatchEntryRefusal why) {
    result.refusals.push_back({part, static_cast<int>(i) + 1, std::move(map), line, std::move(why)});
  };

  // The changed maps, each found and planned before any is written: a name
  // written first must not decide where a later entry finds its map.
  std::map<int, std::size_t> changedSlots;
  std::vector<MapWish> writes;
  for (std::size_t i = 0; i < patch.changed.size(); ++i) {
    const PatchedMap& entry = patch.changed[i];
    bool taken = false;
    const std::optional<int> slot = FindMap(*next, entry.map, {}, taken);
    if (!slot) {
      refuse(PatchPart::Changed, i, entry.name, 0, PatchMapMissing{});
      continue;
    }
    if (const auto earlier = changedSlots.find(*slot); earlier != changedSlots.end()) {
      refuse(PatchPart::Changed, i, entry.name, *slot + 1, EntriesShareMap{static_cast<int>(earlier->second) + 1});
      continue;
    }
    changedSlots[*slot] = i;
    std::vector<FieldConflict> conflicts;
    MapWish write = PlanChangedMap(*next, *slot, entry, stale, result, conflicts);
    for (FieldConflict& conflict : conflicts) refuse(PatchPart::Changed, i, entry.name, *slot + 1, EntryRefusal{conflict});
    if (!conflicts.empty()) continue;
    if (write.musicId && !MusicNumberAllowed(*write.musicId)) {
      refuse(PatchPart::Changed, i, entry.name, *slot + 1, EntryRefusal{MusicOutOfRange{*write.musicId}});
      continue;
    }
    if (write.visibility && *write.visibility != ShownVisibility && *write.visibility != HiddenVisibility) {
      refuse(PatchPart::Changed, i, entry.name, *slot + 1, EntryRefusal{VisibilityNotShownOrHidden{*write.visibility}});
      continue;
    }
    writes.push_back(std::move(write));
  }
  for (const MapWish& write : writes) {
    const WishOutcome outcome = ApplyMapWish(*next, write);
    const std::size_t i = changedSlots.at(write.line - 1);
    if (outcome.refusal)
      refuse(PatchPart::Changed, i, patch.changed[i].name, write.line, EntryRefusal{*outcome.refusal});
    if (outcome.change) result.changes.push_back(*outcome.change);
  }

  // The maps to remove, found before any moves.
  std::set<int> removing;
  for (std::size_t i = 0; i < patch.removed.size(); ++i) {
    const RemovedMap& entry = patch.removed[i];
    std::optional<int> slot;
    bool asRemoved = false;
    if (entry.map.recordId) {
      bool taken = false;
      slot = FindMap(*next, entry.map, removing, taken);
      asRemoved = slot && WholeMapAt(*next, *slot) == entry.whole;
    } else {
      // A map the patch added: known only by its fields, the whole map
      // first, then one with its name and marker that may be it changed
      // since. Maps added by this tool share every value word but the
      // music number and visibility, so those alone tell no map.
      for (int s = 0; s < next->count && !slot; ++s)
        if (!removing.contains(s) && WholeMapAt(*next, s) == entry.whole) slot = s, asRemoved = true;
      for (int s = 0; s < next->count && !slot; ++s)
        if (!removing.contains(s) && NameAt(*next, s) == entry.whole.name && MarkerAt(*next, s) == entry.whole.marker)
          slot = s;
    }
    if (!slot) {
      result.partlyApplied = true;  // removed already
      continue;
    }
    if (!asRemoved) {
      const PatchRefusal refusal{PatchPart::Removed, static_cast<int>(i) + 1, entry.whole.name, *slot + 1,
                                 MapNotAsRemoved{}};
      if (stale == StaleEntries::Refuse) {
        result.refusals.push_back(refusal);
        continue;
      }
      // Without an id of its own in the patch, the map may be another's
      // that only looks like it: it is never removed unseen.
      if (!entry.map.recordId) {
        result.kept.push_back(refusal);
        continue;
      }
    }
    if (!wholeTableRead) {
      refuse(PatchPart::Removed, i, entry.whole.name, *slot + 1, EntryRefusal{MapRefusal{TableNotWhole{}}});
      continue;
    }
    removing.insert(*slot);
  }

  // The maps to add that the archive holds already, each matched once.
  std::set<int> matched;
  std::vector<bool> addedBefore(patch.added.size());
  for (std::size_t i = 0; i < patch.added.size(); ++i) {
    const WholeMap& wish = patch.added[i];
    for (int s = 0; s < next->count; ++s) {
      if (matched.contains(s) || removing.contains(s)) continue;
      const MapRecord& record = next->records[s];
      if (record.musicId() != wish.musicId() || record.visibility() != wish.visibility() ||
          NameAt(*next, s) != wish.name || MarkerAt(*next, s) != wish.marker)
        continue;
      matched.insert(s);
      addedBefore[i] = true;
      result.partlyApplied = true;
      // The line after the maps removed before it.
      const int line = s + 1 - static_cast<int>(std::count_if(removing.begin(), removing.end(), [&](int r) { return r < s; }));
      result.addedBefore.push_back({static_cast<int>(i) + 1, line});
      break;
    }
  }

  for (auto slot = removing.rbegin(); slot != removing.rend(); ++slot) {
    result.removed.push_back({*slot + 1, NameAt(*next, *slot)});
    RemoveMapAt(*next, *slot);
  }
  std::reverse(result.removed.begin(), result.removed.end());

  int added = 0;
  for (std::size_t i = 0; i < patch.added.size(); ++i) {
    if (addedBefore[i]) continue;
    const WholeMap& wish = patch.added[i];
    auto refuseAdd = [&](PatchEntryRefusal why) { refuse(PatchPart::Added, i, wish.name, 0, std::move(why)); };
    if (!MusicNumberAllowed(wish.musicId())) {
      refuseAdd(EntryRefusal{MusicOutOfRange{wish.musicId()}});
      continue;
    }
    if (wish.visibility() != ShownVisibility && wish.visibility() != HiddenVisibility) {
      refuseAdd(EntryRefusal{VisibilityNotShownOrHidden{wish.visibility()}});
      continue;
    }
    const EncodedText name = ArchiveCodePage().Encode(wish.name);
    const EncodedText marker = ArchiveCodePage().Encode(wish.marker);
    const EncodedText extra = ArchiveCodePage().Encode(wish.extra);
    std::optional<MapRefusal> refusal = NameRefusal(wish.name, name);
    if (!refusal && next->count >= MaxLoadedMaps) refusal = TableFull{};
    if (!refusal && !wholeTableRead) refusal = TableNotWhole{};
    if (refusal) {
      refuseAdd(EntryRefusal{*refusal});
      continue;
    }
    // A load keeps no more of a third text in its slot than ExtraBytesKept.
    if (auto why = TextRefusal(FixedField::Marker, wish.marker, marker, MarkerSlotSize - 1)) {
      refuseAdd(*why);
      continue;
    }
    if (auto why = TextRefusal(FixedField::Extra, wish.extra, extra, ExtraBytesKept - 1)) {
      refuseAdd(*why);
      continue;
    }
    const int n = next->count;
    BuildNewMapRecord(*next, NewMapFields{.nameBytes = name.bytes,
                                          .musicId = wish.musicId(),
                                          .shown = wish.visibility() == ShownVisibility,
                                          .markerBytes = marker.bytes,
                                          .extraBytes = extra.bytes,
                                          .values = wish.values});
    next->lastRecord = next->records[n];
    next->count = n + 1;
    ++added;
    result.changes.push_back({.line = n + 1,
                              .added = true,
                              .name = wish.name,
                              .musicId = std::pair(0, wish.musicId()),
                              .visibility = std::pair(0, wish.visibility())});
  }

  if (!result.refusals.empty()) {
    result.status = ListingOutcome::Refused;
    return result;
  }
  if (result.changes.empty() && result.removed.empty()) return result;
  const TableEditEnd end =
      FinishTableEdit(edit, table, *next, oldTableSize, added - static_cast<int>(result.removed.size()), dryRun);
  result.status = end.status;
  result.notes = end.notes;
  if (end.refusal) result.refusals.push_back({.entry = 0, .why = EntryRefusal{MapRefusal{*end.refusal}}});
  return result;
}

}  // namespace quelvo
