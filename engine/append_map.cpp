#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_edits.h"
#include "engine/planner/table_writer.h"
#include "engine/record_layout.h"
#include "engine/table_bytes.h"

namespace quelvo {
namespace {

void CopyIntoSlot(std::string_view text, std::span<char> slot) {
  if (text.size() >= slot.size())
    throw std::length_error("CopyIntoSlot " + std::to_string(text.size()) + "/" + std::to_string(slot.size()));
  std::memcpy(slot.data(), text.data(), text.size());
  slot[text.size()] = '\0';
}

std::span<const std::byte> SlotBytes(std::span<const char> slot, std::int32_t length) {
  return std::as_bytes(slot.first(RecordLayout::Bytes(length)));
}

}  // namespace

void BuildNewMapRecord(MapTable& table, const NewMapFields& fields) {
  const int n = table.count;
  if (n < 0 || n >= TableCapacity) throw std::length_error("BuildNewMapRecord " + std::to_string(n));
  MapRecord record;
  record.recordId = table.lastRecord.recordId + 1;
  CopyIntoSlot(fields.nameBytes, table.nameTable[n]);
  record.nameLength = static_cast<std::int32_t>(fields.nameBytes.size()) + 1;
  // The marker is plain ASCII, the same bytes in every code page we accept.
  const std::string marker = fields.markerBytes.value_or("SN" + std::to_string(n + 1));
  CopyIntoSlot(marker, table.markerTable[n]);
  record.markerLength = static_cast<std::int32_t>(marker.size()) + 1;
  record.visibility() = fields.shown ? ShownVisibility : HiddenVisibility;
  record.musicId() = fields.musicId;
  record.storyMode() = 31;
  record.storyOrder() = 0;
  if (fields.values) record.values = *fields.values;
  const std::string extra = fields.extraBytes.value_or("");
  CopyIntoSlot(extra, table.extraTable[n]);
  record.extraLength = static_cast<std::int32_t>(extra.size()) + 1;
  const std::size_t size = EncodeRecord(record, SlotBytes(table.nameTable[n], record.nameLength),
                                        SlotBytes(table.markerTable[n], record.markerLength),
                                        SlotBytes(table.extraTable[n], record.extraLength), table.images[n]);
  table.imageLengths[n] = record.byteSize = static_cast<std::int32_t>(size);
  table.records[n] = record;
}

namespace {

// Writes the new map after the table the archive holds under the edit's
// lock; the notes of the edit, or why it was refused.
std::variant<EditNotes, MapRefusal> WriteNewMapRecord(MapTable& table, const std::filesystem::path& archivePath,
                                                      const NewMapFields& fields) {
  FileProblem openProblem;
  auto edit = FileEdit::Begin(archivePath, openProblem);
  if (!edit) throw FileError(archivePath, FileAction::Open, openProblem);
  // A file too short for the leading block is no archive: an append would
  // grow it into one, with zero bytes where the game keeps its own data.
  if (edit->size() < LeadingBlock) return ArchiveTooShort{edit->size()};

  // The reload reads the archive under the edit's lock into a copy of the
  // table, and the record is built only after it: it is built for the slot
  // the archive has now (with that slot's marker and the id after the last
  // map read), whatever the table held before. The table moves on only when
  // the archive holds the new map: a refused or failed append leaves it as
  // the window shows it, and a modify that follows still sees what another
  // program changed in the archive meanwhile.
  const auto next = std::make_unique<MapTable>(table);
  ReadMapTable(*next, edit->file());
  if (next->count >= MaxLoadedMaps) return TableFull{};
  if (!next->wholeTableLoaded) return TableNotWhole{};
  const std::size_t oldTableSize = TableImagesSize(*next);
  const int n = next->count;
  BuildNewMapRecord(*next, fields);
  next->count = n + 1;
  auto written = WriteTable(*edit, *next, oldTableSize, 1);
  if (std::holds_alternative<EditNotes>(written)) table = *next;
  return written;
}

}  // namespace

EditOutcome AppendMap(MapTable& table, const std::filesystem::path& archivePath, std::u16string_view nameText,
                      std::u16string_view musicText, bool shown) {
  const EncodedText name = ArchiveCodePage().Encode(nameText);
  if (auto refusal = NameRefusal(nameText, name)) return *refusal;

  const NewMapFields fields{name.bytes, ReadMusicNumber(musicText), shown};
  auto written = WriteNewMapRecord(table, archivePath, fields);
  if (auto* refusal = std::get_if<MapRefusal>(&written)) return *refusal;
  const MapRecord& record = table.records[table.count - 1];
  ChangeMade added{.line = table.count, .added = true, .name = std::u16string(nameText)};
  added.musicId = std::pair(0, record.musicId());
  added.visibility = std::pair(0, record.visibility());
  return EditWritten{std::move(added), table.count, std::get<EditNotes>(written)};
}

}  // namespace quelvo
