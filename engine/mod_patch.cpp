/*
 * Builds a patch from the differences between two loaded map tables, and the patch that undoes it.
 * MakeModPatch goes through the differences once: added and missing maps are copied whole, while
 * name, music and visibility changes of one map are gathered into a single entry. What a patch
 * cannot carry is only counted. Stored texts are decoded on the way in, so reversing needs neither
 * the tables nor the code page.
 */
#include "engine/mod_patch.h"

#include <algorithm>
#include <map>

#include "engine/code_page.h"
#include "engine/record_layout.h"

namespace quelvo {
namespace {

// Without a zero, find gives npos and the min falls back to the whole view.
std::u16string Decoded(std::string_view stored) {
  return ArchiveCodePage().Decode(stored.substr(0, std::min(stored.find('\0'), stored.size()))).text;
}

// The third text as the record stores it: a load keeps only its head in the
// table's slot.
std::u16string ExtraOf(const MapTable& table, int slot) {
  const MapRecord& record = table.records[slot];
  // The offset of the third text follows from the record's own lengths, so record and image in a
  // slot must describe the same bytes.
  const RecordLayout layout{record.nameLength, record.markerLength, record.extraLength};
  const auto* bytes = reinterpret_cast<const char*>(table.images[slot].data());
  return Decoded(std::string_view(bytes + layout.ExtraOffset(), RecordLayout::Bytes(record.extraLength)));
}

MapIdentity IdentityAt(const MapTable& table, int slot) {
  return {table.records[slot].recordId, Decoded(SlotText(table.markerTable[slot])), slot + 1};
}

template <typename Value>
std::optional<FieldEdit<Value>> Swapped(const std::optional<FieldEdit<Value>>& edit) {
  // A field the mod left alone stays absent in the reversed patch too.
  if (!edit) return std::nullopt;
  return FieldEdit<Value>{edit->wanted, edit->base};
}

}  // namespace

WholeMap WholeMapAt(const MapTable& table, int slot) {
  return {Decoded(SlotText(table.nameTable[slot])), Decoded(SlotText(table.markerTable[slot])), ExtraOf(table, slot),
          table.records[slot].values};
}

PatchMade MakeModPatch(const MapTable& older, const MapTable& newer, const ArchiveDiff& diff) {
  PatchMade made;
  // The maps both hold, by the older file's line, in the order of the lines.
  std::map<int, PatchedMap> changed;
  for (const MapDifference& difference : diff.maps) {
    // Lines count from 1. For an added map the line is one of the newer table, for the other map
    // kinds one of the older.
    const int slot = difference.line - 1;
    switch (difference.kind) {
      case MapDifferenceKind::Added: made.patch.added.push_back(WholeMapAt(newer, slot)); continue;
      case MapDifferenceKind::Missing: made.patch.removed.push_back({IdentityAt(older, slot), WholeMapAt(older, slot)}); continue;
      // A count word going from 10 to 12 while the tables grow by two maps is not counted; going
      // to 13 adds one to leftOut.
      case MapDifferenceKind::CountWord:
        // Follows from the maps added and removed; any other change of it
        // is left out.
        if (difference.newNumber - difference.oldNumber !=
            static_cast<std::int64_t>(newer.count) - static_cast<std::int64_t>(older.count))
          ++made.leftOut;
        continue;
      case MapDifferenceKind::Extra: ++made.leftOut; continue;
      // Only these two kinds leave the switch for the code below; each continue above moves on to
      // the next difference.
      case MapDifferenceKind::Name:
      case MapDifferenceKind::Value: break;
    }
    // Words 5 and 1 are the indexes that musicId() and visibility() read.
    const bool music = difference.kind == MapDifferenceKind::Value && difference.word == 5;
    const bool visibility = difference.kind == MapDifferenceKind::Value && difference.word == 1;
    if (difference.kind == MapDifferenceKind::Value && !music && !visibility) {
      ++made.leftOut;
      continue;
    }
    // One map can bring several differences. Identity and old name are filled in only on the
    // first, since doing it again would wipe the edits already gathered.
    auto [entry, first] = changed.try_emplace(difference.line);
    PatchedMap& map = entry->second;
    if (first) map = {.map = IdentityAt(older, slot), .name = Decoded(SlotText(older.nameTable[slot]))};
    // The map may stand on another line in the newer table, so its new name is looked up by
    // newLine.
    const int newSlot = difference.newLine - 1;
    if (difference.kind == MapDifferenceKind::Name)
      map.newName = FieldEdit<std::u16string>{map.name, Decoded(SlotText(newer.nameTable[newSlot]))};
    const auto numbers = FieldEdit<std::int32_t>{static_cast<std::int32_t>(difference.oldNumber),
                                                 static_cast<std::int32_t>(difference.newNumber)};
    if (music) map.musicId = numbers;
    if (visibility) map.visibility = numbers;
  }
  for (auto& [line, map] : changed) made.patch.changed.push_back(std::move(map));
  made.leftOut += static_cast<int>(diff.bytes.size() + diff.unlistedRanges);
  return made;
}

ModPatch ReversedPatch(const ModPatch& patch) {
  ModPatch reversed;
  for (const PatchedMap& map : patch.changed) {
    PatchedMap back = map;
    back.newName = Swapped(map.newName);
    back.musicId = Swapped(map.musicId);
    // For a rename from A to B, the reversed entry is named B, with base B and wanted A.
    back.visibility = Swapped(map.visibility);
    // Known after the mod by the name it gave.
    if (map.newName) back.name = map.newName->wanted;
    reversed.changed.push_back(std::move(back));
  }
  // A map the mod added has its own id in each archive it was added to.
  for (const WholeMap& added : patch.added)
    reversed.removed.push_back({MapIdentity{std::nullopt, added.marker, 0}, added});
  // The identity is dropped here, so reversing twice does not bring back a removed map's record id
  // and line.
  for (const RemovedMap& removed : patch.removed) reversed.added.push_back(removed.whole);
  return reversed;
}

}  // namespace quelvo
