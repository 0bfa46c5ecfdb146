#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/archive_diff.h"
#include "engine/map_table.h"

namespace quelvo {

// A mod as one player sends it to another: what changed between two
// archives, by map, with what each field was before (its base) so that it
// installs on an archive that has moved on, and uninstalls again.

// How a patch knows a map in another archive: its record id and marker; the
// line only breaks ties, since appended ids can repeat. A map the patch
// added has no id of its own in another archive (recordId nullopt): it is
// known by its fields instead.
struct MapIdentity {
  std::optional<std::uint32_t> recordId;
  std::u16string marker;
  int line = 0;  // from 1
  bool operator==(const MapIdentity&) const = default;
};

// One editable field's value before the mod and after it.
template <typename Value>
struct FieldEdit {
  Value base;
  Value wanted;
  bool operator==(const FieldEdit&) const = default;
};

// A map the mod changed: which, what it was called, and each field changed.
struct PatchedMap {
  MapIdentity map;
  std::u16string name;  // the map's name in the archive the patch was made from
  std::optional<FieldEdit<std::u16string>> newName{};
  std::optional<FieldEdit<std::int32_t>> musicId{};
  std::optional<FieldEdit<std::int32_t>> visibility{};
  bool operator==(const PatchedMap&) const = default;
};

// A whole map as a patch adds or removes it: its three texts and its eleven
// value words (the music number and the visibility among them).
struct WholeMap {
  std::u16string name;
  std::u16string marker;
  std::u16string extra;
  std::array<std::int32_t, ValueCount> values{};
  std::int32_t musicId() const { return values[5]; }
  std::int32_t visibility() const { return values[1]; }
  bool operator==(const WholeMap&) const = default;
};

// A map the mod removed, as it was: enough to know it again.
struct RemovedMap {
  MapIdentity map;
  WholeMap whole;
  bool operator==(const RemovedMap&) const = default;
};

struct ModPatch {
  std::vector<PatchedMap> changed;
  std::vector<WholeMap> added;
  std::vector<RemovedMap> removed;
  bool operator==(const ModPatch&) const = default;
};

// The map at slot of table, whole.
WholeMap WholeMapAt(const MapTable& table, int slot);

// What a patch can carry of what differs between two archives (diff, as
// CompareArchives found it, maps matched by identity), whose tables are
// older and newer, each loaded whole. Besides, how many differences it
// cannot carry: a map's fields other than its name, music number and
// visibility, and bytes outside the tables.
struct PatchMade {
  ModPatch patch;
  int leftOut = 0;
};
PatchMade MakeModPatch(const MapTable& older, const MapTable& newer, const ArchiveDiff& diff);

// The patch that undoes it: every field's base and wanted value swapped, its
// added maps removed and its removed maps added.
ModPatch ReversedPatch(const ModPatch& patch);

}  // namespace quelvo
