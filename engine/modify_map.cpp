#include <memory>
#include <variant>
#include <vector>

#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_change.h"
#include "engine/map_edits.h"
#include "engine/result_texts.h"
#include "engine/table_bytes.h"

namespace quelvo {
namespace {

bool NameInTable(const MapTable& table, std::string_view name) {
  for (int i = 0; i < table.count; ++i)
    if (SlotText(table.nameTable[i]) == name) return true;
  return false;
}

// A change that passed every check that needs no file, or the refusal.
std::variant<EditResult, MapChange> Plan(const MapTable& table, int selectedIndex,
                                         std::u16string_view nameText,
                                         std::u16string_view musicText, std::int32_t visibility) {
  // Without a map there is nothing to compare a name with, nor to change.
  if (selectedIndex < 0 || selectedIndex >= table.count) return EditRefused(texts::NoMapSelected);
  auto name = NameToStore(table, selectedIndex, nameText);
  if (auto* refusal = std::get_if<std::u16string_view>(&name)) return EditRefused(*refusal);
  MapChange change{selectedIndex, ReadMusicNumber(musicText), visibility, std::get<StoredName>(std::move(name))};

  const MapRecord& record = table.records[selectedIndex];
  const bool sameName = change.name.kept || NameInTable(table, change.name.Text());
  if (change.musicId == record.musicId() && change.visibility == record.visibility() && sameName)
    return EditRefused(texts::Unchanged);
  if (!FitsImageSlot(table, change)) return EditRefused(texts::RecordTooLarge);
  if (!FitsLoadedTable(table, change)) return EditRefused(texts::TableNotWhole);
  return change;
}

EditResult Write(MapTable& table, FileEdit& edit, const MapChange& change) {
  if (edit.size() < LeadingBlock) return EditRefused(texts::ArchiveTooShort);
  // The table in memory may be minutes old: another program may have changed
  // the archive since. Writing it then would undo that program's edit.
  if (!TableUnchangedSinceLoad(table, edit.file())) return EditRefused(texts::TableChanged);

  // The change is made on a copy: table stays what the window shows until
  // the archive holds the change, so that a failed write can be made again.
  const auto next = std::make_unique<MapTable>(table);
  ApplyMapChange(*next, change);
  const TableWrite write = TableRewrite(*next, TableImagesSize(table), edit.size());
  const FilePatch patch{TableOffset, write.bytes};
  const EditNotes notes = edit.Commit(std::span(&patch, 1), write.newLength);
  table = *next;
  return {.status = EditStatus::Written, .text = std::u16string(texts::Modified), .notes = notes};
}

}  // namespace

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
  return Write(table, *edit, std::get<MapChange>(planned));
}

EditResult ModifyMapVisibility(MapTable& table, FileEdit& edit, int selectedIndex,
                               std::u16string_view nameText, std::u16string_view musicText,
                               std::int32_t visibility) {
  auto planned = Plan(table, selectedIndex, nameText, musicText, visibility);
  if (auto* refused = std::get_if<EditResult>(&planned)) return *refused;
  return Write(table, edit, std::get<MapChange>(planned));
}

}  // namespace quelvo
