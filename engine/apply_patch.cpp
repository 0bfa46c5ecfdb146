/*
 * Turns a patch into edits of a scratch copy of the table, and hands that copy over for writing
 * only when nothing was refused. The order matters: changed maps are planned and then edited, maps
 * to remove are found, maps to add are matched against those present, and only then do the
 * removals run and the new maps go at the end. No map moves until every search is done, so the
 * slots found earlier stay valid. A refused entry does not stop the run, so one call reports
 * refusals from all three parts.
 */
#include "engine/apply_patch.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/planner/patch_plan.h"
#include "engine/planner/table_writer.h"
#include "engine/table_bytes.h"

namespace quelvo {

PatchResult ApplyModPatch(MapTable& table, FileEdit& edit, const ModPatch& patch, bool dryRun, StaleEntries stale) {
  PatchResult result;
  // Entries count from 1, so entry 0 marks a refusal that concerns the archive as a whole.
  if (edit.size() < LeadingBlock) {
    result.status = ListingOutcome::Refused;
    result.refusals.push_back({.entry = 0, .why = EntryRefusal{MapRefusal{ArchiveTooShort{edit.size()}}}});
    return result;
  }
  // Every step below edits this copy, so a return before the end drops half-made edits and leaves
  // table as it was.
  const auto next = std::make_unique<MapTable>(table);
  ReadMapTable(*next, edit.file());
  // Both values describe the table as read and must be taken before the first edit: the size goes
  // to FinishTableEdit as the old one, and the flag decides whether maps may be removed or added.
  const bool wholeTableRead = next->wholeTableLoaded;
  const std::size_t oldTableSize = TableImagesSize(*next);
  auto refuse = [&](PatchPart part, std::size_t i, std::u16string map, int line, PatchEntryRefusal why) {
    result.refusals.push_back({part, static_cast<int>(i) + 1, std::move(map), line, std::move(why)});
  };

  // The changed maps, each found and planned before any is written: a name
  // written first must not decide where a later entry finds its map.
  std::map<int, std::size_t> changedSlots;
  // Planned edits wait here until the loop over the changed maps is done.
  std::vector<MapWish> writes;
  for (std::size_t i = 0; i < patch.changed.size(); ++i) {
    const PatchedMap& entry = patch.changed[i];
    const std::vector<std::u16string> names = NamesOf(entry);
    const std::optional<PatchedMapFound> found = FindPatchedMap(*next, entry.map, names, {});
    if (!found) {
      refuse(PatchPart::Changed, i, entry.name, 0, PatchMapMissing{});
      continue;
    }
    const int slot = found->slot;
    const std::u16string archiveName = MapNameAt(*next, slot);
    if (!found->sameName) {
      refuse(PatchPart::Changed, i, archiveName, slot + 1, MapNamedOtherwise{entry.name});
      continue;
    }
    // Two entries for one slot would overwrite each other. The slot is noted before its plan is
    // judged, so a later entry is refused even when the earlier one was refused for a conflict.
    if (const auto earlier = changedSlots.find(slot); earlier != changedSlots.end()) {
      refuse(PatchPart::Changed, i, archiveName, slot + 1, EntriesShareMap{static_cast<int>(earlier->second) + 1});
      continue;
    }
    changedSlots[slot] = i;
    PatchedMapPlan plan = PlanPatchedMap(*next, slot, entry, stale);
    result.partlyApplied = result.partlyApplied || plan.alreadyApplied;
    // One entry gives a refusal for each field in conflict, so the user sees them all at once.
    for (FieldConflict& conflict : plan.conflicts)
      refuse(PatchPart::Changed, i, archiveName, slot + 1, EntryRefusal{conflict});
    if (!plan.conflicts.empty()) continue;
    MapWish& write = plan.write;
    // Only a number the patch writes is checked: a map that already holds 1000 passes as long as
    // the patch leaves its music alone, while a patch asking for 1000 is refused.
    if (write.musicId && !MusicNumberAllowed(*write.musicId)) {
      refuse(PatchPart::Changed, i, archiveName, slot + 1, EntryRefusal{MusicOutOfRange{*write.musicId}});
      continue;
    }
    if (write.visibility && *write.visibility != ShownVisibility && *write.visibility != HiddenVisibility) {
      refuse(PatchPart::Changed, i, archiveName, slot + 1, EntryRefusal{VisibilityNotShownOrHidden{*write.visibility}});
      continue;
    }
    writes.push_back(std::move(write));
  }
  for (const MapWish& write : writes) {
    const WishOutcome outcome = ApplyMapWish(*next, write);
    const std::size_t i = changedSlots.at(write.line - 1);
    if (outcome.refusal)
      refuse(PatchPart::Changed, i, MapNameAt(*next, write.line - 1), write.line, EntryRefusal{*outcome.refusal});
    if (outcome.change) result.changes.push_back(*outcome.change);
  }

  // The maps to remove, found before any moves. A map the patch adds
  // itself is not taken for one it removes by marker and name alone: the
  // patch holds such a map already.
  std::set<int> strangers;
  // Each match joins the set handed to the next search, so two equal maps to add are matched to
  // two different maps in the archive.
  for (const WholeMap& wish : patch.added)
    if (const std::optional<int> slot = FindAddedMap(*next, wish, strangers)) strangers.insert(*slot);
  std::set<int> removing;
  for (std::size_t i = 0; i < patch.removed.size(); ++i) {
    const RemovedMap& entry = patch.removed[i];
    const std::optional<MapToRemove> found = FindMapToRemove(*next, entry, removing, strangers);
    // Finding nothing counts as done, not as a refusal, so a patch whose removals were made
    // earlier can still go through.
    if (!found) {
      result.partlyApplied = true;  // removed already
      continue;
    }
    const int slot = found->slot;
    const std::u16string archiveName = MapNameAt(*next, slot);
    if (!found->sameName) {
      refuse(PatchPart::Removed, i, archiveName, slot + 1, MapNamedOtherwise{entry.whole.name});
      continue;
    }
    // Changed and removed at once: the patch contradicts itself.
    if (const auto changedToo = changedSlots.find(slot); changedToo != changedSlots.end()) {
      refuse(PatchPart::Removed, i, archiveName, slot + 1, EntriesShareMap{static_cast<int>(changedToo->second) + 1});
      continue;
    }
    if (!found->asRemoved) {
      const PatchRefusal refusal{PatchPart::Removed, static_cast<int>(i) + 1, archiveName, slot + 1, MapNotAsRemoved{}};
      // Without an id of its own in the patch, the map is one the patch
      // added and someone changed since, or another's that only looks
      // like it: either way it stays, and the rest of the patch goes on.
      if (!entry.map.recordId) {
        // This goes to kept and not to refusals, because a single refusal would block the whole
        // patch.
        result.kept.push_back(refusal);
        continue;
      }
      // With Apply the code falls through, and the map is removed although it differs from the
      // patch.
      if (stale == StaleEntries::Refuse) {
        result.refusals.push_back(refusal);
        continue;
      }
    }
    if (!wholeTableRead) {
      refuse(PatchPart::Removed, i, archiveName, slot + 1, EntryRefusal{MapRefusal{TableNotWhole{}}});
      continue;
    }
    // Only the slot is noted here. Removing the map now would shift the maps after it and spoil
    // changedSlots, strangers and the slots already in this set.
    removing.insert(slot);
  }

  // The maps to add that the archive holds already, each matched once.
  std::set<int> matched;
  std::vector<bool> addedBefore(patch.added.size());
  for (std::size_t i = 0; i < patch.added.size(); ++i) {
    // A map about to be removed must not count as one already added, or the patch would end up
    // with neither. Maps matched by earlier entries are left out too.
    std::set<int> taken = matched;
    taken.insert(removing.begin(), removing.end());
    const std::optional<int> slot = FindAddedMap(*next, patch.added[i], taken);
    if (!slot) continue;
    matched.insert(*slot);
    addedBefore[i] = true;
    result.partlyApplied = true;
    // The line after the maps removed before it.
    const auto before = std::count_if(removing.begin(), removing.end(), [&](int r) { return r < *slot; });
    result.addedBefore.push_back({static_cast<int>(i) + 1, *slot + 1 - static_cast<int>(before)});
  }

  // Going from the highest slot down keeps the lower ones valid: with 3 and 7, slot 7 goes first
  // and slot 3 has not moved. The name is read before its map is gone, and the line is the one
  // before the edit. The reverse afterwards puts the list back in rising order.
  for (auto slot = removing.rbegin(); slot != removing.rend(); ++slot) {
    result.removed.push_back({*slot + 1, WholeMapAt(*next, *slot).name});
    RemoveMapAt(*next, *slot);
  }
  std::reverse(result.removed.begin(), result.removed.end());

  int added = 0;
  for (std::size_t i = 0; i < patch.added.size(); ++i) {
    if (addedBefore[i]) continue;
    const WholeMap& wish = patch.added[i];
    auto refuseAdd = [&](PatchEntryRefusal why) { refuse(PatchPart::Added, i, wish.name, 0, std::move(why)); };
    // A map to add has no earlier values to fall back on, so both its music number and its
    // visibility are checked every time.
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
    // The count is the one after the removals and the maps added so far, so a patch can fill the
    // places it has freed. The first reason found is the one reported.
    if (!refusal && next->count >= MaxLoadedMaps) refusal = TableFull{};
    if (!refusal && !wholeTableRead) refusal = TableNotWhole{};
    if (refusal) {
      refuseAdd(EntryRefusal{*refusal});
      continue;
    }
    if (auto why = MarkerRefusal(wish.marker)) {
      refuseAdd(*why);
      continue;
    }
    // A load keeps no more of a third text in its slot than ExtraBytesKept.
    if (auto why = AddedTextRefusal(FixedField::Marker, wish.marker, marker, MarkerSlotSize - 1)) {
      refuseAdd(*why);
      continue;
    }
    if (auto why = AddedTextRefusal(FixedField::Extra, wish.extra, extra, ExtraBytesKept - 1)) {
      refuseAdd(*why);
      continue;
    }
    const int n = next->count;
    // The record is built in the slot just past the last map. The visibility can be passed as a
    // bool because the check above let only two values through.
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

  // The changes and removals listed so far stay in the result, though none of them reaches the
  // archive.
  if (!result.refusals.empty()) {
    result.status = ListingOutcome::Refused;
    return result;
  }
  // The status is still Unchanged here, even when maps were kept or found already added.
  if (result.changes.empty() && result.removed.empty()) return result;
  // The difference in maps may be negative: one added and three removed gives -2.
  const TableEditEnd end =
      FinishTableEdit(edit, table, *next, oldTableSize, added - static_cast<int>(result.removed.size()), dryRun);
  result.status = end.status;
  result.notes = end.notes;
  if (end.refusal) result.refusals.push_back({.entry = 0, .why = EntryRefusal{MapRefusal{*end.refusal}}});
  return result;
}

}  // namespace quelvo
