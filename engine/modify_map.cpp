#include <memory>
#include <variant>
#include <vector>

#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_change.h"
#include "engine/map_edits.h"
#include "engine/planner/table_writer.h"
#include "engine/table_bytes.h"

namespace quelvo {
namespace {

bool NameInTable(const MapTable& table, std::string_view name) {
  for (int i = 0; i < table.count; ++i)
    if (SlotText(table.nameTable[i]) == name) return true;
  return false;
}

// A change that passed every check that needs no file, or the refusal.
std::variant<MapChange, MapRefusal> Plan(const MapTable& table, int selectedIndex, std::u16string_view nameText,
                                         std::u16string_view musicText, std::int32_t visibility) {
  // Without a map there is nothing to compare a name with, nor to change.
  if (selectedIndex < 0 || selectedIndex >= table.count) return NoMapSelected{selectedIndex, table.count};
  auto name = NameToStore(table, selectedIndex, nameText);
  if (auto* refusal = std::get_if<MapRefusal>(&name)) return *refusal;
  MapChange change{selectedIndex, ReadMusicNumber(musicText), visibility, std::get<StoredName>(std::move(name))};

  const MapRecord& record = table.records[selectedIndex];
  const bool sameName = change.name.kept || NameInTable(table, change.name.Text());
  if (change.musicId == record.musicId() && change.visibility == record.visibility() && sameName)
    return NothingToChange{};
  if (!FitsImageSlot(table, change)) return RecordTooLarge{static_cast<std::size_t>(RecordSizeAfter(table, change))};
  if (!FitsLoadedTable(table, change)) return TableNotWhole{};
  return change;
}

EditOutcome Write(MapTable& table, FileEdit& edit, const MapChange& change, std::u16string_view nameText) {
  if (edit.size() < LeadingBlock) return ArchiveTooShort{edit.size()};
  // The table in memory may be minutes old: another program may have changed
  // the archive since. Writing it then would undo that program's edit.
  if (!TableUnchangedSinceLoad(table, edit.file())) return TableChangedSinceRead{};

  // The change is made on a copy: table stays what the window shows until
  // the archive holds the change, so that a failed write can be made again.
  const ChangeMade made = ChangeToMake(table, change, nameText);
  const auto next = std::make_unique<MapTable>(table);
  ApplyMapChange(*next, change);
  auto written = WriteTable(edit, *next, TableImagesSize(table), 0);
  if (auto* refusal = std::get_if<MapRefusal>(&written)) return *refusal;
  table = *next;
  return EditWritten{.change = made, .maps = table.count, .notes = std::get<EditNotes>(written)};
}

}  // namespace

EditOutcome ModifyMap(MapTable& table, const std::filesystem::path& archivePath, int selectedIndex,
                      std::u16string_view nameText, std::u16string_view musicText, bool shown) {
  return ModifyMapVisibility(table, archivePath, selectedIndex, nameText, musicText,
                             shown ? ShownVisibility : HiddenVisibility);
}

EditOutcome ModifyMapVisibility(MapTable& table, const std::filesystem::path& archivePath, int selectedIndex,
                                std::u16string_view nameText, std::u16string_view musicText,
                                std::int32_t visibility) {
  auto planned = Plan(table, selectedIndex, nameText, musicText, visibility);
  if (auto* refusal = std::get_if<MapRefusal>(&planned)) return *refusal;
  FileProblem openProblem;
  auto edit = FileEdit::Begin(archivePath, openProblem);
  if (!edit) throw FileError(archivePath, FileAction::OpenForEditing, openProblem);
  return Write(table, *edit, std::get<MapChange>(planned), nameText);
}

EditOutcome ModifyMapVisibility(MapTable& table, FileEdit& edit, int selectedIndex, std::u16string_view nameText,
                                std::u16string_view musicText, std::int32_t visibility) {
  auto planned = Plan(table, selectedIndex, nameText, musicText, visibility);
  if (auto* refusal = std::get_if<MapRefusal>(&planned)) return *refusal;
  return Write(table, edit, std::get<MapChange>(planned), nameText);
}

}  // namespace quelvo
