#include "engine/map_change.h"

#include <cstring>
#include <span>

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

void RebuildRecordImage(MapTable& table, int slot, std::span<const std::byte> nameBytes) {
  const RecordImage old = table.images[slot];
  const RecordLayout oldLayout = LayoutOfImage(old);
  MapRecord& record = table.records[slot];
  // The marker and the third text are copied from the old image, not from
  // their slots: the slots hold them cut at the first zero (the third text at
  // 20 bytes), and the archive must get back exactly what it had.
  const auto marker = std::span(old).subspan(oldLayout.MarkerOffset(), RecordLayout::Bytes(record.markerLength));
  const auto extra = std::span(old).subspan(oldLayout.ExtraOffset(), RecordLayout::Bytes(record.extraLength));
  const std::size_t size = EncodeRecord(record, nameBytes, marker, extra, table.images[slot]);
  table.imageLengths[slot] = record.byteSize = static_cast<std::int32_t>(size);
}

}  // namespace

std::variant<StoredName, std::u16string_view> NameToStore(const MapTable& table, int slot,
                                                          std::u16string_view text) {
  if (ArchiveCodePage().Decode(SlotText(table.nameTable[slot])).text == text) {
    const auto stored = std::span(table.images[slot]).subspan(
        RecordLayout::NameOffset, RecordLayout::Bytes(table.records[slot].nameLength));
    return StoredName{true, std::string(reinterpret_cast<const char*>(stored.data()), stored.size())};
  }
  const EncodedText name = ArchiveCodePage().Encode(text);
  if (auto refusal = NameRefusal(text, name)) return *refusal;
  return StoredName{false, name.bytes + '\0'};
}

bool FitsLoadedTable(const MapTable& table, const MapChange& change) {
  return table.wholeTableLoaded ||
         static_cast<std::int32_t>(change.name.bytes.size()) == table.records[change.slot].nameLength;
}

void ApplyMapChange(MapTable& table, const MapChange& change) {
  MapRecord& record = table.records[change.slot];
  record.musicId() = change.musicId;
  record.visibility() = change.visibility;
  if (!change.name.kept) {
    std::memcpy(table.nameTable[change.slot].data(), change.name.bytes.data(), change.name.bytes.size());
    record.nameLength = static_cast<std::int32_t>(change.name.bytes.size());
  }
  RebuildRecordImage(table, change.slot, std::as_bytes(std::span(change.name.bytes)));
}

}  // namespace quelvo
