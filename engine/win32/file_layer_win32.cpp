// The file layer on Windows: reading through handles.
#include <string>
#include <utility>

#include "engine/edit_folder.h"
#include "engine/file_error.h"
#include "engine/file_layer.h"
#include "engine/win32/win32_calls.h"
#include "engine/win32/win32_files.h"

namespace quelvo {
namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// ReadableFile

// Others may go on reading while we read; one that writes without letting
// others read makes the open fail.
std::optional<ReadableFile> ReadableFile::Open(const fs::path& path, FileProblem& why) {
  BY_HANDLE_FILE_INFORMATION information{};
  auto file = OpenRegular(path.wstring(), FILE_SHARE_READ, why, information);
  if (!file) return std::nullopt;
  return ReadableFile(path, reinterpret_cast<std::intptr_t>(file->release()), SizeOf(information),
                      IdentityOf(information), WrittenAt(information));
}

void ReadableFile::Close() {
  if (handle_ != -1) CurrentWin32Calls().Close(reinterpret_cast<HANDLE>(std::exchange(handle_, -1)));
}

std::size_t ReadableFile::ReadAt(std::uint64_t offset, std::span<std::byte> buffer) const {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - total, 1u << 30));
    DWORD got = 0;
    if (!CurrentWin32Calls().ReadAt(reinterpret_cast<HANDLE>(handle_), buffer.data() + total, piece,
                                    offset + total, &got))
      throw FileError(path_, FileAction::Read, LastProblem());
    if (got == 0) break;
    total += got;
  }
  return total;
}

}  // namespace quelvo
