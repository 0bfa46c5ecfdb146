/*
 * Matches a patch's entries to maps of the table and plans what each does there. A search yields a
 * slot, and PlanPatchedMap then judges that slot's fields one by one. The sets of used, removing
 * and taken slots are only read here, so the caller must add each slot it gets before searching
 * for the next entry, or two entries may claim one map. RemoveMapAt alone changes the table, and
 * it shifts the later maps, so slots found before it may then point at other maps.
 */
#include "engine/planner/patch_plan.h"

#include <algorithm>
#include <cstdlib>

#include "engine/map_edits.h"

namespace quelvo {
namespace {

std::u16string NameAt(const MapTable& table, int slot) {
  return ArchiveCodePage().Decode(SlotText(table.nameTable[slot])).text;
}

std::u16string MarkerAt(const MapTable& table, int slot) {
  return ArchiveCodePage().Decode(SlotText(table.markerTable[slot])).text;
}

}  // namespace

std::u16string MapNameAt(const MapTable& table, int slot) { return NameAt(table, slot); }

std::vector<std::u16string> NamesOf(const PatchedMap& entry) {
  std::vector<std::u16string> names{entry.name};
  if (entry.newName) names.push_back(entry.newName->wanted);
  return names;
}

// Runs three passes, the strictest first, and each later one only when those before it found
// nothing.
std::optional<PatchedMapFound> FindPatchedMap(const MapTable& table, const MapIdentity& identity,
                                              std::span<const std::u16string> names, const std::set<int>& used,
                                              const std::set<int>& strangers) {
  auto nearest = [&](auto&& fits) {
    std::optional<int> found;
    for (int slot = 0; slot < table.count; ++slot) {
      if (used.contains(slot) || !fits(slot)) continue;
      if (!found || std::abs(slot + 1 - identity.line) < std::abs(*found + 1 - identity.line)) found = slot;
    }
    return found;
  };
  auto named = [&](int slot) { return std::ranges::find(names, NameAt(table, slot)) != names.end(); };
  auto marked = [&](int slot) { return MarkerAt(table, slot) == identity.marker; };
  auto hasId = [&](int slot) { return table.records[slot].recordId == identity.recordId; };
  if (const auto slot = nearest([&](int s) { return hasId(s) && marked(s) && named(s); }))
    return PatchedMapFound{*slot, true};
  std::vector<int> alike;
  for (int slot = 0; slot < table.count; ++slot)
    if (!used.contains(slot) && !strangers.contains(slot) && marked(slot) && named(slot)) alike.push_back(slot);
  // Two or more maps alike give no ground to choose one, so the search goes on to the id instead
  // of guessing.
  if (alike.size() == 1) return PatchedMapFound{alike.front(), true};
  // The first pass would have taken any map with this id and marker and a known name, so a map
  // found here has another name.
  if (const auto slot = nearest([&](int s) { return hasId(s) && marked(s); })) return PatchedMapFound{*slot, false};
  return std::nullopt;
}

PatchedMapPlan PlanPatchedMap(const MapTable& table, int slot, const PatchedMap& entry, StaleEntries stale) {
  PatchedMapPlan plan;
  plan.write.line = slot + 1;
  // The id comes from the table, not the entry, because a map found by marker and name alone may
  // have a different one.
  plan.write.recordId = table.records[slot].recordId;
  auto judge = [&](MapField field, const auto& edit, const auto& archive, auto& toWrite) {
    // A field the patch does not edit stays out of the write and the conflicts alike.
    if (!edit) return;
    const FieldVerdict verdict = JudgeField(std::optional(edit->base), archive, edit->wanted);
    if (verdict == FieldVerdict::AlreadyAsWanted) plan.alreadyApplied = true;
    if (verdict == FieldVerdict::Write || (verdict == FieldVerdict::Conflict && stale == StaleEntries::Apply))
      toWrite = edit->wanted;
    if (verdict == FieldVerdict::Conflict && stale == StaleEntries::Refuse)
      plan.conflicts.push_back({field, FieldValue(edit->base), FieldValue(archive), FieldValue(edit->wanted)});
  };
  const MapRecord& record = table.records[slot];
  judge(MapField::Name, entry.newName, NameAt(table, slot), plan.write.name);
  judge(MapField::Music, entry.musicId, record.musicId(), plan.write.musicId);
  judge(MapField::Visibility, entry.visibility, record.visibility(), plan.write.visibility);
  return plan;
}

std::optional<MapToRemove> FindMapToRemove(const MapTable& table, const RemovedMap& entry, const std::set<int>& removing,
                                           const std::set<int>& strangers) {
  if (entry.map.recordId) {
    const std::u16string names[] = {entry.whole.name};
    const std::optional<PatchedMapFound> found = FindPatchedMap(table, entry.map, names, removing, strangers);
    if (!found) return std::nullopt;
    // A map with another name is never reported as removed whole, and one with the right name is
    // only when WholeMapAt equals the entry in full.
    return MapToRemove{found->slot, found->sameName && WholeMapAt(table, found->slot) == entry.whole, found->sameName};
  }
  // Maps added by this tool share every value word but the music number and
  // visibility, so those alone tell no map: one changed since is known by
  // its name and marker.
  for (int slot = 0; slot < table.count; ++slot)
    if (!removing.contains(slot) && WholeMapAt(table, slot) == entry.whole) return MapToRemove{slot, true};
  // Reached only when no map is equal in full; the lowest slot with the name and marker wins, with
  // asRemoved false.
  for (int slot = 0; slot < table.count; ++slot)
    if (!removing.contains(slot) && NameAt(table, slot) == entry.whole.name &&
        MarkerAt(table, slot) == entry.whole.marker)
      return MapToRemove{slot, false};
  return std::nullopt;
}

std::optional<int> FindAddedMap(const MapTable& table, const WholeMap& added, const std::set<int>& taken) {
  for (int slot = 0; slot < table.count; ++slot) {
    const MapRecord& record = table.records[slot];
    if (!taken.contains(slot) && record.musicId() == added.musicId() && record.visibility() == added.visibility() &&
        NameAt(table, slot) == added.name && MarkerAt(table, slot) == added.marker)
      return slot;
  }
  return std::nullopt;
}

// Only the two character refusals of NameRefusal count; any other, such as one for length, is
// passed over, and the size is held against most instead. A character is reported before the size:
// 12 plain bytes with most 10 give a refusal without a character.
std::optional<TextNotStorable> AddedTextRefusal(FixedField field, std::u16string_view text, const EncodedText& encoded,
                                                std::size_t most) {
  // The rules of a name but its least length.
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

std::optional<MarkerNotPlain> MarkerRefusal(std::u16string_view marker) {
  if (marker.empty()) return MarkerNotPlain{};
  // Both ends are allowed, so a space (0x20) and a tilde (0x7E) pass while 0x7F is refused.
  for (char16_t unit : marker)
    if (unit < 0x20 || unit > 0x7E) return MarkerNotPlain{unit};
  return std::nullopt;
}

// The slot must be below count. With 5 maps and slot 1, slots 2 to 4 move to 1 to 3, and the old
// last slot is left outside the count.
void RemoveMapAt(MapTable& table, int slot) {
  auto close = [&](auto& slots) {
    std::move(slots.begin() + slot + 1, slots.begin() + table.count, slots.begin() + slot);
  };
  // These arrays share one slot number per map, so all must close up together, or a map would get
  // another's name or images.
  close(table.records);
  close(table.images);
  close(table.imageLengths);
  close(table.nameTable);
  close(table.markerTable);
  close(table.extraTable);
  // Lowered last, because close reads count as the end of the maps to move.
  --table.count;
}

}  // namespace quelvo
