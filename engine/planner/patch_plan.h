#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/apply_patch.h"
#include "engine/code_page.h"
#include "engine/planner/field_plan.h"

namespace quelvo {

// How a patch's entries are found and planned against the archive as read
// under the edit's lock.

// The map of the archive that is the patch's map, none of used. A map is
// known by its record id, its marker and its name (any of names: the name
// before the patch and, when it renames the map, after it): of those that
// have all three, the one at its line or else the nearest. A map the patch
// added elsewhere has another id there: without one that has all three, the
// only map with the marker and such a name, none of strangers (maps known to
// be another entry's). A map with the id and marker but another name may be
// anyone's: found with sameName false. nullopt when the archive holds none.
struct PatchedMapFound {
  int slot = 0;
  bool sameName = true;
};
std::optional<PatchedMapFound> FindPatchedMap(const MapTable& table, const MapIdentity& identity,
                                              std::span<const std::u16string> names, const std::set<int>& used,
                                              const std::set<int>& strangers = {});

// The names a changed map's entry knows its map by.
std::vector<std::u16string> NamesOf(const PatchedMap& entry);

// The map's name at slot, as the archive holds it.
std::u16string MapNameAt(const MapTable& table, int slot);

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
// entry with a record id finds it as FindPatchedMap does (sameName false:
// a map that only shares its id and marker); one without (a map the patch
// added, reversed) the map whole, else one with its name and marker that
// may be it changed since.
struct MapToRemove {
  int slot = 0;
  bool asRemoved = false;
  bool sameName = true;
};
std::optional<MapToRemove> FindMapToRemove(const MapTable& table, const RemovedMap& entry, const std::set<int>& removing,
                                           const std::set<int>& strangers);

// A map of the archive, none of taken, that is the added map already: the
// same name, marker, music number and visibility.
std::optional<int> FindAddedMap(const MapTable& table, const WholeMap& added, const std::set<int>& taken);

// Why an added map's marker or third text (text, encoded) cannot be stored
// in at most `most` bytes: a control character, a character the code page
// does not store as itself, or too many bytes.
std::optional<TextNotStorable> AddedTextRefusal(FixedField field, std::u16string_view text, const EncodedText& encoded,
                                                std::size_t most);

// Why an added map's marker cannot be a marker: empty, or its first
// character that is not printable ASCII.
std::optional<MarkerNotPlain> MarkerRefusal(std::u16string_view marker);

// Takes the map at slot out of the table, the maps after it moving up.
void RemoveMapAt(MapTable& table, int slot);

}  // namespace quelvo
