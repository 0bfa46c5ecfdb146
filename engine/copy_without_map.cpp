#include <vector>

#include "engine/file_layer.h"
#include "engine/map_edits.h"
#include "engine/table_bytes.h"

namespace quelvo {

CopyOutcome WriteCopyWithoutMap(const MapTable& table, const std::filesystem::path& archivePath,
                                const std::filesystem::path& copyPath, int selectedIndex) {
  // A short archive leaves zero bytes at the end of the block, never
  // whatever a buffer held before.
  std::vector<std::byte> block(LeadingBlock);
  {
    int openError = 0;
    auto archive = ReadableFile::Open(archivePath, openError);
    if (!archive) return CopyOutcome::ArchiveNotOpened;
    archive->ReadAt(0, block);
  }
  const std::vector<std::byte> images = TableImages(table, selectedIndex);
  const std::span<const std::byte> pieces[] = {block, images};
  return WriteWholeFile(copyPath, pieces) ? CopyOutcome::Written : CopyOutcome::CopyNotCreated;
}

}  // namespace quelvo
