#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/map_table.h"

namespace quelvo {

// What a listing's row says of one map in the archive: the values it shows
// of the editable fields (a name as the bytes the record would store, its
// zero included; nullopt when the name cannot be stored), the value words
// it shows (nullopt where it shows none), and the record hash of the map
// when the listing was taken.
struct ListedRow {
  std::optional<std::string> nameBytes;
  std::int32_t musicId = 0;
  std::int32_t visibility = 0;
  std::array<std::optional<std::int32_t>, ValueCount> values{};
  std::string recordHash;
};

// The editable fields of the map as the listing was taken: what the user saw.
struct RecoveredBase {
  std::string nameBytes;  // as the record stored them, the zero included
  std::int32_t musicId = 0;
  std::int32_t visibility = 0;
  std::int32_t byteSize = 0;  // of the whole record
};

// Finds the base of a row: the map in slot as the archive holds it now, with
// the row's values, and with the archive's bytes for what the row does not
// show, put back into bytes whose record hash is the row's; each editable
// field tried as the row shows it, as the archive holds it, then (for the
// numbers) as any value a map may hold, the row's own first. nullopt when no
// such record exists: the archive changed more than those fields, or the
// row's and the archive's values both differ from the base's in its name.
std::optional<RecoveredBase> RecoverBase(const MapTable& archive, int slot, const ListedRow& row);

}  // namespace quelvo
