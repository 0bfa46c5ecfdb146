#include <vector>

#include "engine/byte_order.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/map_edits.h"
#include "engine/table_bytes.h"

namespace quelvo {

CopyOutcome WriteCopyWithoutMap(const MapTable& table, const std::filesystem::path& archivePath,
                                const std::filesystem::path& copyPath, int selectedIndex) {
  // The copy is made of the loaded images: the maps after the 200th, or after
  // a record the load could not hold, would be missing from it while its
  // count word still counted them.
  if (!table.wholeTableLoaded) return TableNotWhole{};
  // A short archive leaves zero bytes at the end of the block, never
  // whatever a buffer held before.
  std::vector<std::byte> block(LeadingBlock);
  std::vector<FileIdentity> notOver;  // the archive, then the backups there are
  {
    FileProblem openProblem;
    auto archive = ReadableFile::Open(archivePath, openProblem);
    if (!archive) throw FileError(archivePath, FileAction::Open, openProblem);
    archive->ReadAt(0, block);
    notOver.push_back(archive->identity());
  }
  for (const Backup which : {Backup::Previous, Backup::Original}) {
    FileProblem ignored;
    if (auto backup = ReadableFile::Open(BackupOfFile(archivePath, which), ignored))
      notOver.push_back(backup->identity());
  }
  // A copy that kept the archive's count word would count the map it left
  // out: a game reading it would take the bytes after the last record for
  // one more. A count word of 0 already counts nothing to take away.
  const bool mapLeftOut = selectedIndex >= 0 && selectedIndex < table.count;
  if (mapLeftOut && read_u4le(block, CountOffset) > 0)
    write_u4le(block, CountOffset, read_u4le(block, CountOffset) - 1);
  const std::vector<std::byte> images = TableImages(table, selectedIndex);
  const std::span<const std::byte> pieces[] = {block, images};
  // The copy holds less than the archive: written over it or a backup of it,
  // it would lose maps.
  if (auto problem = WriteWholeFile(copyPath, pieces, notOver))
    throw FileError(copyPath, FileAction::WriteCopy, *problem);
  return CopyWritten{.leftOut = mapLeftOut ? selectedIndex + 1 : 0, .maps = table.count - (mapLeftOut ? 1 : 0)};
}

}  // namespace quelvo
