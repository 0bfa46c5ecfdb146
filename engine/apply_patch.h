#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/apply_listing.h"
#include "engine/file_layer.h"
#include "engine/listing_refusal.h"
#include "engine/mod_patch.h"

namespace quelvo {

// Why one entry of a patch cannot be applied, beside the rules a listing's
// entries share with it.

// No map in the archive has the entry's record id and marker: the patch was
// made for another archive, or the map was removed since.
struct PatchMapMissing {
  bool operator==(const PatchMapMissing&) const = default;
};

// An earlier entry of the same part of the patch is for the same map.
struct EntriesShareMap {
  int earlier = 0;  // that entry, from 1
  bool operator==(const EntriesShareMap&) const = default;
};

// The map to remove is no longer as the patch has it: someone changed it
// since the patch's author saw it (or since the patch added it).
struct MapNotAsRemoved {
  bool operator==(const MapNotAsRemoved&) const = default;
};

// The archive's map with the entry's record id and marker has another name
// than the patch's map: appended ids repeat, so it may be anyone's map, such
// as one a player added. Refused even when forced: the patch does not know
// it. The archive's name is the refusal's map; this is the patch's.
struct MapNamedOtherwise {
  std::u16string patchName;
  bool operator==(const MapNamedOtherwise&) const = default;
};

// A map to add whose marker is empty or holds a character (the first,
// character) that is not printable ASCII: markers are plain ASCII, the same
// bytes in every code page, and the game knows a map by its marker.
struct MarkerNotPlain {
  std::optional<char32_t> character;  // nullopt: the marker is empty
  bool operator==(const MarkerNotPlain&) const = default;
};

// A text of a map to add that the archive cannot store: a character its
// code page lacks (or a control character), or more bytes than its slot.
struct TextNotStorable {
  FixedField field = FixedField::Marker;  // Marker or Extra
  std::optional<char32_t> character;      // the first one not stored, if that is why
  std::size_t bytes = 0;
  std::size_t most = 0;
  bool operator==(const TextNotStorable&) const = default;
};

using PatchEntryRefusal =
    std::variant<EntryRefusal, PatchMapMissing, EntriesShareMap, MapNotAsRemoved, MapNamedOtherwise, MarkerNotPlain,
                 TextNotStorable>;

enum class PatchPart { Changed, Added, Removed };

// An entry of the patch that cannot be applied, and why: the entry-th of its
// part (from 1), the map it names (the archive's name of the map when the
// archive holds it, else the patch's) and the line where the archive holds
// it (0 when it holds none).
struct PatchRefusal {
  PatchPart part = PatchPart::Changed;
  int entry = 0;
  std::u16string map{};
  int line = 0;
  PatchEntryRefusal why{};
  bool operator==(const PatchRefusal&) const = default;
};

// A map the patch removes, as the edit removes it.
struct MapRemoved {
  int line = 0;
  std::u16string name;
  bool operator==(const MapRemoved&) const = default;
};

struct PatchResult {
  ListingOutcome status = ListingOutcome::Unchanged;
  // Each map changed (at its line before the edit) or added (at its line
  // after it), and each map removed.
  std::vector<ChangeMade> changes;
  std::vector<MapRemoved> removed;
  // The added maps the archive holds already (number: the patch's, line:
  // the archive's).
  std::vector<AddedBefore> addedBefore;
  // Some of what the patch asks is in the archive already: a field as it
  // wants it, a map added or removed.
  bool partlyApplied = false;
  std::vector<PatchRefusal> refusals;
  // Maps a reversed add would remove that are not as the patch added them,
  // kept whatever --force says: a map without its own id in the patch may
  // be someone else's.
  std::vector<PatchRefusal> kept;
  EditNotes notes{};
};

// Applies a patch to the archive as one edit under the edit's lock, against
// the table as read under that lock (into a copy of table, which becomes
// table once the patch is written). Each changed map is found by its record
// id and marker (its line breaking ties) and each field judged by
// JudgeField: a field as the patch wants it counts as applied, a field that
// still holds its base is written, any other is a FieldConflict, written
// only when stale says Apply. A map to add that the archive holds already
// (the same name, marker, music number and visibility) is not added again.
// A map to remove is removed when it is as the patch has it; when it is not,
// that is a conflict (MapNotAsRemoved), removed only when stale says Apply
// and the patch knows its id; without an id (a reversed add) it is kept,
// whatever stale says, and the rest proceeds. Any refusal refuses the whole patch, nothing
// written; the changes are written in one all-or-nothing write with the
// backups of every edit. Raises FileError when the archive cannot be
// written, unchanged then.
PatchResult ApplyModPatch(MapTable& table, FileEdit& edit, const ModPatch& patch, bool dryRun, StaleEntries stale);

}  // namespace quelvo
