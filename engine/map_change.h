#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "engine/edit_outcome.h"
#include "engine/map_refusal.h"
#include "engine/map_table.h"

namespace quelvo {

// A map's name as its record is to store it, the zero after it included.
struct StoredName {
  bool kept = false;  // the map's own bytes, as the archive has them
  std::string bytes;

  std::string_view Text() const { return std::string_view(bytes).substr(0, bytes.size() - 1); }
};

// What slot's name becomes when a person leaves or types text: the map's own
// stored bytes when text is the name it shows now, whatever those bytes are
// (a tail after the zero, bytes the code page cannot decode); otherwise text
// in the archive's code page. Or why text cannot be stored.
std::variant<StoredName, MapRefusal> NameToStore(const MapTable& table, int slot, std::u16string_view text);

// The fields one edit sets in one map.
struct MapChange {
  int slot = 0;
  std::int32_t musicId = 0;
  std::int32_t visibility = 0;
  StoredName name;
};

// Only a table read to its end may change a record's length: what follows an
// unread part would be moved over or left behind.
bool FitsLoadedTable(const MapTable& table, const MapChange& change);

// The changed record's size, and whether it still fits its image slot of 256
// bytes: a longer name makes it longer, and its marker and third text stay
// as they are.
std::int64_t RecordSizeAfter(const MapTable& table, const MapChange& change);
bool FitsImageSlot(const MapTable& table, const MapChange& change);

// The change as a person reads it, told before it is applied to table: the
// map's name after it (nameText, the text the change was made from) and each
// field it changes, old and new.
ChangeMade ChangeToMake(const MapTable& table, const MapChange& change, std::u16string_view nameText);

// Sets the change in records, nameTable and the slot's image. The image is
// encoded again around the marker and the third text exactly as the old image
// holds them; imageLengths and byteSize follow its new length. Raises
// std::length_error, the table unchanged, for a change that does not fit its
// slots (see FitsImageSlot, NameRefusal).
void ApplyMapChange(MapTable& table, const MapChange& change);

}  // namespace quelvo
