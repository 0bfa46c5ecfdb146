#include "engine/map_change.h"

#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/byte_order.h"
#include "engine/code_page.h"
#include "engine/map_edits.h"
#include "engine/record_layout.h"

namespace quelvo {
namespace {

// Where the texts stand in an image, read from the image's own length words.
RecordLayout LayoutOfImage(const RecordImage& image) {
  RecordLayout layout;
  layout.nameLength = read_s4le(image, RecordLayout::NameLengthOffset);
  layout.markerLength = read_s4le(image, layout.MarkerLengthOffset());
  layout.extraLength = read_s4le(image, layout.ExtraLengthOffset());
  return layout;
}

// The name's length word once the change is made.
std::int32_t NameLengthAfter(const MapTable& table, const MapChange& change) {
  return change.name.kept ? table.records[change.slot].nameLength
                          : static_cast<std::int32_t>(change.name.bytes.size());
}

}  // namespace

std::variant<StoredName, MapRefusal> NameToStore(const MapTable& table, int slot, std::u16string_view text) {
  if (ArchiveCodePage().Decode(SlotText(table.nameTable[slot])).text == text) {
    const auto stored = std::span(table.images[slot]).subspan(
        RecordLayout::NameOffset, RecordLayout::Bytes(table.records[slot].nameLength));
    return StoredName{true, std::string(reinterpret_cast<const char*>(stored.data()), stored.size())};
  }
  const EncodedText name = ArchiveCodePage().Encode(text);
  if (auto refusal = NameRefusal(text, name)) return *refusal;
  return StoredName{false, name.bytes + '\0'};
}

ChangeMade ChangeToMake(const MapTable& table, const MapChange& change, std::u16string_view nameText) {
  const MapRecord& record = table.records[change.slot];
  ChangeMade made{.line = change.slot + 1, .name = std::u16string(nameText)};
  if (!change.name.kept) made.oldName = ArchiveCodePage().Decode(SlotText(table.nameTable[change.slot])).text;
  if (change.musicId != record.musicId()) made.musicId = std::pair(record.musicId(), change.musicId);
  if (change.visibility != record.visibility()) made.visibility = std::pair(record.visibility(), change.visibility);
  return made;
}

bool FitsLoadedTable(const MapTable& table, const MapChange& change) {
  return table.wholeTableLoaded || NameLengthAfter(table, change) == table.records[change.slot].nameLength;
}

std::int64_t RecordSizeAfter(const MapTable& table, const MapChange& change) {
  return std::int64_t{table.imageLengths[change.slot]} - RecordLayout::Bytes(table.records[change.slot].nameLength) +
         RecordLayout::Bytes(NameLengthAfter(table, change));
}

bool FitsImageSlot(const MapTable& table, const MapChange& change) {
  return RecordSizeAfter(table, change) <= ImageSlotSize;
}

void ApplyMapChange(MapTable& table, const MapChange& change) {
  const int slot = change.slot;
  const RecordImage& old = table.images[slot];
  const RecordLayout oldLayout = LayoutOfImage(old);
  MapRecord record = table.records[slot];
  record.musicId() = change.musicId;
  record.visibility() = change.visibility;
  record.nameLength = NameLengthAfter(table, change);
  if (!change.name.kept && change.name.bytes.size() > NameSlotSize)
    throw std::length_error("ApplyMapChange " + std::to_string(change.name.bytes.size()));
  // The marker and the third text are copied from the old image, not from
  // their slots: the slots hold them cut at the first zero (the third text at
  // 20 bytes), and the archive must get back exactly what it had. The image
  // is made aside, so that a record too long for its slot changes nothing.
  const auto marker = std::span(old).subspan(oldLayout.MarkerOffset(), RecordLayout::Bytes(record.markerLength));
  const auto extra = std::span(old).subspan(oldLayout.ExtraOffset(), RecordLayout::Bytes(record.extraLength));
  RecordImage image{};
  const std::size_t size = EncodeRecord(record, std::as_bytes(std::span(change.name.bytes)), marker, extra, image);

  if (!change.name.kept)
    std::memcpy(table.nameTable[slot].data(), change.name.bytes.data(), change.name.bytes.size());
  record.byteSize = static_cast<std::int32_t>(size);
  table.records[slot] = record;
  table.images[slot] = image;
  table.imageLengths[slot] = record.byteSize;
}

}  // namespace quelvo
