/*
 * Plans what a listing changes in the archive's maps without writing anything. PlanRow settles the
 * value the row wants of each field, then the base the row started from, and hands both with the
 * archive's value to JudgeField, whose verdict decides whether the field is written, reported as a
 * conflict or left alone. AddsAlreadyMade pairs the listing's added maps with maps the archive has
 * gained since.
 */
#include "engine/planner/listing_plan.h"

#include <algorithm>
#include <set>

#include "engine/code_page.h"
#include "engine/map_change.h"
#include "engine/planner/base_recovery.h"
#include "engine/record_hash.h"

namespace quelvo {
namespace {

// Text ends at the first zero byte: "AB\0C" gives "AB". Without one, find returns npos and min
// turns it into the full size.
std::u16string NameOf(std::string_view storedBytes) {
  return ArchiveCodePage().Decode(storedBytes.substr(0, std::min(storedBytes.find('\0'), storedBytes.size()))).text;
}

// The base of each editable field, or nullopt for each when it is unknown.
struct FieldBases {
  std::optional<std::u16string> name;
  std::optional<std::int32_t> musicId;
  std::optional<std::int32_t> visibility;
};

}  // namespace

RowPlan PlanRow(const MapTable& archive, const MapWish& row, StaleEntries stale) {
  const int slot = row.line - 1;
  const MapRecord& record = archive.records[slot];
  const std::u16string archiveName = ArchiveCodePage().Decode(SlotText(archive.nameTable[slot])).text;
  // What the row wants of each field: what it gives, or the archive's value
  // where it gives nothing (or a name a spreadsheet rewrote as the same
  // number).
  const std::u16string wantedName = GivenListedName(row, archiveName).value_or(archiveName);
  const std::int32_t wantedMusic = row.musicId.value_or(record.musicId());
  const std::int32_t wantedVisibility = row.visibility.value_or(record.visibility());

  RowPlan plan;
  plan.write.line = row.line;
  plan.write.recordId = row.recordId;
  // With no hash, or a matching one, these stay: base and archive value are then equal, and only
  // the wanted value can differ.
  FieldBases bases{archiveName, record.musicId(), record.visibility()};
  const bool changedSince = row.recordHash && *row.recordHash != RecordHash(archive, slot);
  if (changedSince) {
    ListedRow listed{.nameBytes = std::nullopt, .musicId = wantedMusic, .visibility = wantedVisibility,
                     .values = row.fixedValues, .recordHash = *row.recordHash};
    // A name that cannot be stored leaves nameBytes empty, and the recovery still runs with the
    // row's other values.
    if (auto name = NameToStore(archive, slot, wantedName); std::holds_alternative<StoredName>(name))
      listed.nameBytes = std::get<StoredName>(name).bytes;
    if (const auto base = RecoverBase(archive, slot, listed)) {
      bases = {NameOf(base->nameBytes), base->musicId, base->visibility};
      plan.recoveredByteSize = base->byteSize;
    } else {
      bases = {};
    }
  }

  auto judge = [&](MapField field, const auto& base, const auto& archiveValue, const auto& wanted, auto& toWrite) {
    // An empty base compares unequal to any wanted value, so with an unknown base a field judged
    // AlreadyAsWanted still counts as applied.
    const FieldVerdict verdict = JudgeField(base, archiveValue, wanted);
    // The map changed since the listing, into what the row wants.
    if (verdict == FieldVerdict::AlreadyAsWanted && changedSince && base != wanted) plan.alreadyApplied = true;
    if (verdict == FieldVerdict::Write || (verdict == FieldVerdict::Conflict && stale == StaleEntries::Apply))
      toWrite = wanted;
    if (verdict == FieldVerdict::Conflict && stale == StaleEntries::Refuse) {
      std::optional<FieldValue> knownBase;
      if (base) knownBase = FieldValue(*base);
      plan.conflicts.push_back({field, knownBase, FieldValue(archiveValue), FieldValue(wanted)});
    }
  };
  judge(MapField::Name, bases.name, archiveName, wantedName, plan.write.name);
  judge(MapField::Music, bases.musicId, record.musicId(), wantedMusic, plan.write.musicId);
  judge(MapField::Visibility, bases.visibility, record.visibility(), wantedVisibility, plan.write.visibility);
  return plan;
}

std::vector<AddedBefore> AddsAlreadyMade(const MapTable& archive, const MapListing& listing) {
  std::vector<AddedBefore> found;
  if (!listing.origin) return found;
  std::set<int> matched;
  for (std::size_t i = 0; i < listing.added.size(); ++i) {
    const NewMapWish& wish = listing.added[i];
    const std::int32_t visibility = wish.shown ? ShownVisibility : HiddenVisibility;
    for (int slot = std::max(listing.origin->maps, 0); slot < archive.count; ++slot) {
      if (matched.contains(slot)) continue;
      const MapRecord& record = archive.records[slot];
      if (record.musicId() != wish.musicId || record.visibility() != visibility) continue;
      if (ArchiveCodePage().Decode(SlotText(archive.nameTable[slot])).text != wish.name) continue;
      // Two equal wishes need two maps: the second one skips this slot.
      matched.insert(slot);
      // Both numbers count from 1: the first wish found in slot 12 gives {1, 13}.
      found.push_back({static_cast<int>(i) + 1, slot + 1});
      break;
    }
  }
  return found;
}

}  // namespace quelvo
