#include <algorithm>
#include <cstring>
#include <variant>
#include <vector>

#include "engine/byte_order.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_edits.h"
#include "engine/record_layout.h"
#include "engine/result_texts.h"
#include "engine/table_bytes.h"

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

bool NameInTable(const MapTable& table, std::string_view name) {
  for (int i = 0; i < table.count; ++i)
    if (SlotText(table.nameTable[i]) == name) return true;
  return false;
}

// A change that passed every check that needs no file.
struct Modification {
  int slot = 0;
  std::int32_t musicId = 0;
  std::int32_t visibility = 0;
  bool nameKept = false;
  std::vector<std::byte> nameBytes;  // as stored, its zero included
};

std::variant<EditResult, Modification> Plan(const MapTable& table, int selectedIndex,
                                            std::u16string_view nameText,
                                            std::u16string_view musicText, std::int32_t visibility) {
  // Without a map there is nothing to compare a name with, nor to change.
  if (selectedIndex < 0 || selectedIndex >= table.count) return EditRefused(texts::NoMapSelected);
  const int s = selectedIndex;
  // A name left as the panel showed it keeps its stored bytes, whatever they
  // are (an odd tail after its zero, bytes the code page cannot decode).
  const bool nameKept = ArchiveCodePage().Decode(SlotText(table.nameTable[s])).text == nameText;
  const EncodedText name = ArchiveCodePage().Encode(nameText);
  if (!nameKept)
    if (auto refusal = NameRefusal(nameText, name)) return EditRefused(*refusal);

  const MapRecord& record = table.records[s];
  const std::int32_t musicId = ReadMusicNumber(musicText);
  const bool sameName = nameKept || NameInTable(table, name.bytes);
  if (musicId == record.musicId() && visibility == record.visibility() && sameName)
    return EditRefused(texts::Unchanged);

  Modification change{s, musicId, visibility, nameKept, {}};
  if (nameKept) {
    auto stored = std::span(table.images[s]).subspan(RecordLayout::NameOffset,
                                                     RecordLayout::Bytes(record.nameLength));
    change.nameBytes.assign(stored.begin(), stored.end());
  } else {
    auto typed = std::as_bytes(std::span(name.bytes));
    change.nameBytes.assign(typed.begin(), typed.end());
    change.nameBytes.push_back(std::byte{0});
  }
  // Only a table read to its end may change length: what follows an
  // unread part would be moved over or left behind.
  if (!table.wholeTableLoaded && static_cast<std::int32_t>(change.nameBytes.size()) != record.nameLength)
    return EditRefused(texts::TableNotWhole);
  return change;
}

EditResult Write(MapTable& table, FileEdit& edit, const Modification& change) {
  if (edit.size() < LeadingBlock) return EditRefused(texts::ArchiveTooShort);
  // The table in memory may be minutes old: another program may have changed
  // the archive since. Writing it then would undo that program's edit.
  if (!TableUnchangedSinceLoad(table, edit.file())) return EditRefused(texts::TableChanged);

  const int s = change.slot;
  MapRecord& record = table.records[s];
  record.musicId() = change.musicId;
  record.visibility() = change.visibility;
  if (!change.nameKept) {
    std::memcpy(table.nameTable[s].data(), change.nameBytes.data(), change.nameBytes.size());
    record.nameLength = static_cast<std::int32_t>(change.nameBytes.size());
  }
  RebuildRecordImage(table, s, change.nameBytes);
  const std::vector<std::byte> tableBytes = TableImages(table);
  const FilePatch patch{TableOffset, tableBytes};
  const EditNotes notes = edit.Commit(std::span(&patch, 1));
  return {.status = EditStatus::Written, .text = std::u16string(texts::Modified), .notes = notes};
}

}  // namespace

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

EditResult ModifyMap(MapTable& table, const std::filesystem::path& archivePath, int selectedIndex,
                     std::u16string_view nameText, std::u16string_view musicText, bool shown) {
  return ModifyMapVisibility(table, archivePath, selectedIndex, nameText, musicText,
                             shown ? ShownVisibility : HiddenVisibility);
}

EditResult ModifyMapVisibility(MapTable& table, const std::filesystem::path& archivePath,
                               int selectedIndex, std::u16string_view nameText,
                               std::u16string_view musicText, std::int32_t visibility) {
  auto planned = Plan(table, selectedIndex, nameText, musicText, visibility);
  if (auto* refused = std::get_if<EditResult>(&planned)) return *refused;
  FileProblem openProblem;
  auto edit = FileEdit::Begin(archivePath, openProblem);
  if (!edit) throw FileError(archivePath, FileAction::OpenForEditing, openProblem);
  return Write(table, *edit, std::get<Modification>(planned));
}

EditResult ModifyMapVisibility(MapTable& table, FileEdit& edit, int selectedIndex,
                               std::u16string_view nameText, std::u16string_view musicText,
                               std::int32_t visibility) {
  auto planned = Plan(table, selectedIndex, nameText, musicText, visibility);
  if (auto* refused = std::get_if<EditResult>(&planned)) return *refused;
  return Write(table, edit, std::get<Modification>(planned));
}

}  // namespace quelvo
