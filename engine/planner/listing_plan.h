#pragma once

#include <vector>

#include "engine/apply_listing.h"
#include "engine/planner/field_plan.h"

namespace quelvo {

// What an edit does with one row of a listing, planned against the archive
// as read under the edit's lock.
struct RowPlan {
  // The fields to write, and only those: a field the user did not change,
  // or one the archive holds as wanted already, is left out.
  MapWish write;
  // The fields that both the user and the archive changed (or whose base is
  // unknown); written only when stale entries are applied.
  std::vector<FieldConflict> conflicts;
  // The row's hash is not the map's, and the row's base was found in it,
  // with the value words the row shows and the archive's texts: the record's
  // size then, as the row's byteSize should give it.
  std::optional<std::int32_t> recoveredByteSize;
  // Some field the user changed is already in the archive.
  bool alreadyApplied = false;
};

// Plans the row against the map at its line (the line and record id checked
// already). A row without a record hash, or whose hash is the map's, has the
// archive's values for its base; any other row's base is recovered from its
// hash where it can be (RecoverBase). Each field the row gives is judged by
// JudgeField.
RowPlan PlanRow(const MapTable& archive, const MapWish& row, StaleEntries stale);

// Which of the listing's added maps the archive holds already, each matched
// to one map added since the listing's table (after its origin's count) with
// the same name, music and visibility, no map matched twice. Nothing when the listing does not say its table.
std::vector<AddedBefore> AddsAlreadyMade(const MapTable& archive, const MapListing& listing);

}  // namespace quelvo
