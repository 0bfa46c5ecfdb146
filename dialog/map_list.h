#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/map_table.h"

namespace quelvo {

// What the list shows: line i stands for slot i, one line for every loaded
// map (slots 0 to count - 1) and none beyond. Also binds the name and marker
// of slots 0 to 199 to their text slots, which the detail panel reads.
std::vector<std::u16string> FillMapList(MapTable& table);

// The text of slot i's line: its number, " . ", its name, and " (隐藏)" for a
// hidden map.
std::u16string MapListLine(const MapTable& table, int slot);

// The detail panel for one map. checked is empty when the map's visibility is
// neither shown nor hidden: the check box is then left as it was.
struct MapDetails {
  std::u16string name;
  std::u16string marker;
  std::u16string storyMode;
  std::u16string storyOrder;
  std::u16string byteSize;
  std::u16string musicId;
  std::optional<bool> checked;

  bool operator==(const MapDetails&) const = default;
};

// The panel for the map on the selected line; nullopt when no line is
// selected (the panel is then left as it is).
std::optional<MapDetails> ShowMapDetails(const MapTable& table, int selectedLine);

}  // namespace quelvo
