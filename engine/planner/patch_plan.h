#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/apply_patch.h"
#include "engine/code_page.h"
#include "engine/planner/field_plan.h"

namespace quelvo {

// How a patch's entries are found and planned against the archive as read
// under the edit's lock.

// The slot of the map with the identity's record id and marker, none of
// used: the one at its line, or else the nearest; nullopt when none is.
std::optional<int> FindPatchedMap(const MapTable& table, const MapIdentity& identity, const std::set<int>& used);

// What a changed map's entry does with the map at slot: the fields to write
// (each judged by JudgeField, a conflict written only when stale says
// Apply), the conflicts, and whether some field is as the patch wants it.
struct PatchedMapPlan {
  MapWish write;
  std::vector<FieldConflict> conflicts;
  bool alreadyApplied = false;
};
PatchedMapPlan PlanPatchedMap(const MapTable& table, int slot, const PatchedMap& entry, StaleEntries stale);

// The map an entry removes, none of removing, and whether it is as the
// entry has it; nullopt when the archive holds none (removed already). An
// entry with a record id finds it by id and marker; one without (a map the
// patch added, reversed) the map whole, else one with its name and marker
// that may be it changed since.
struct MapToRemove {
  int slot = 0;
  bool asRemoved = false;
};
std::optional<MapToRemove> FindMapToRemove(const MapTable& table, const RemovedMap& entry, const std::set<int>& removing);

// A map of the archive, none of taken, that is the added map already: the
// same name, marker, music number and visibility.
std::optional<int> FindAddedMap(const MapTable& table, const WholeMap& added, const std::set<int>& taken);

// Why an added map's marker or third text (text, encoded) cannot be stored
// in at most `most` bytes: a control character, a character the code page
// does not store as itself, or too many bytes.
std::optional<TextNotStorable> AddedTextRefusal(FixedField field, std::u16string_view text, const EncodedText& encoded,
                                                std::size_t most);

// Takes the map at slot out of the table, the maps after it moving up.
void RemoveMapAt(MapTable& table, int slot);

}  // namespace quelvo
