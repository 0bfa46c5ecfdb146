/*
 * Turns the map table into the texts the dialog shows: one line per map and the detail panel for a
 * selected one. FillMapList must run before ShowMapDetails, which reads names and markers through
 * the pointers that FillMapList sets in the records.
 */
#include "dialog/map_list.h"

#include <cstring>

#include "engine/code_page.h"

namespace quelvo {
namespace {

std::u16string Decimal(std::int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// A text that is not bound, or does not decode, still shows what it can.
std::u16string Shown(const char* text) {
  // A null pointer shows as empty text, since strlen must not be given one.
  if (!text) return std::u16string();
  return ArchiveCodePage().Decode(std::string_view(text, std::strlen(text))).text;
}

}  // namespace

std::u16string MapListLine(const MapTable& table, int slot) {
  const MapRecord& record = table.records[slot];
  // Slots count from 0 but lines from 1, so slot 0 reads "1 . " and its name.
  std::u16string line = Decimal(slot + 1) + u" . " + Shown(table.nameTable[slot].data());
  if (record.visibility() == HiddenVisibility) line += u" (隐藏)";
  return line;
}

std::vector<std::u16string> FillMapList(MapTable& table) {
  // Binds slots past count too, not just those that get a line.
  for (int k = 0; k < MaxLoadedMaps; ++k) {
    table.records[k].name = table.nameTable[k].data();
    table.records[k].marker = table.markerTable[k].data();
  }
  std::vector<std::u16string> lines;
  for (int i = 0; i < table.count; ++i) lines.push_back(MapListLine(table, i));
  return lines;
}

std::optional<MapDetails> ShowMapDetails(const MapTable& table, int selectedLine) {
  // No selection arrives as -1 and must not index records.
  if (selectedLine < 0 || selectedLine >= TableCapacity) return std::nullopt;
  const MapRecord& record = table.records[selectedLine];
  MapDetails details{Shown(record.name),           Shown(record.marker),
                     Decimal(record.storyMode()),  Decimal(record.storyOrder()),
                     Decimal(record.byteSize),     Decimal(record.musicId()),
                     std::nullopt};
  if (record.visibility() == HiddenVisibility) details.checked = false;
  if (record.visibility() == ShownVisibility) details.checked = true;
  return details;
}

}  // namespace quelvo
