/*
 * Unpacks single entries of a zip archive that lies in memory. minizip expects to work on a file,
 * so the constructor gives it callbacks that read and seek in a ZipMemory instead, and later Entry
 * calls share the handle it returns. Entry searches the directory, unpacks the match piece by
 * piece and turns minizip's error codes into ZipError. The bytes are viewed, not copied, so they
 * must outlive the reader.
 */
#include "cli/zip_reader.h"

#include <unzip.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quelvo {

// The zip's bytes as minizip's file functions reach them (named outside
// the anonymous namespace: ZipReader::State, which has external linkage,
// holds one).
struct ZipMemory {
  std::string_view bytes;
  std::size_t at = 0;
};

namespace {

// Returns the opaque pointer as the stream, so the callbacks below receive the ZipMemory itself.
voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
  ZipMemory& memory = *static_cast<ZipMemory*>(stream);
  // SeekMemory keeps at within the size, so the subtraction cannot wrap. With 10 bytes and at 8, a
  // request for 4 yields 2.
  const std::size_t count = std::min<std::size_t>(size, memory.bytes.size() - memory.at);
  std::memcpy(buffer, memory.bytes.data() + memory.at, count);
  memory.at += count;
  return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) { return static_cast<ZipMemory*>(stream)->at; }

long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  ZipMemory& memory = *static_cast<ZipMemory*>(stream);
  // The check below subtracts offset from the size because adding it to base could overflow. With
  // 100 bytes, SEEK_END and offset 0 lands on 100, while offset 1 gives -1.
  const ZPOS64_T base = origin == ZLIB_FILEFUNC_SEEK_CUR   ? memory.at
                        : origin == ZLIB_FILEFUNC_SEEK_END ? memory.bytes.size()
                                                           : 0;
  // The offsets come from the zip's own headers: one past its end is a
  // damaged file, never a reason to read outside it.
  if (offset > memory.bytes.size() || base > memory.bytes.size() - offset) return -1;
  memory.at = static_cast<std::size_t>(base + offset);
  return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf) { return 0; }
int ZCALLBACK NoError(voidpf, voidpf) { return 0; }

bool SameName(std::string_view a, std::string_view b) {
  // Makes xl\Workbook.xml equal to XL/workbook.xml. The cast matters: tolower is undefined for a
  // negative char.
  auto folded = [](char c) { return c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return folded(x) == folded(y); });
}

}  // namespace

struct ZipReader::State {
  ZipMemory memory;
  unzFile zip = nullptr;
};

ZipReader::ZipReader(std::string_view bytes) : state_(std::make_unique<State>()) {
  state_->memory.bytes = bytes;
  // minizip uses this pointer until unzClose; State is on the heap, so its address stays put.
  zlib_filefunc64_def functions{OpenMemory, ReadMemory, WriteNothing, TellMemory, SeekMemory,
                                CloseMemory, NoError,   &state_->memory};
  state_->zip = unzOpen2_64("memory", &functions);
  if (!state_->zip) throw ZipError{ZipFault::NotZip, {}};
}

ZipReader::~ZipReader() {
  if (state_->zip) unzClose(state_->zip);
}

std::optional<std::string> ZipReader::Entry(std::string_view name, std::size_t limit) {
  unzFile zip = state_->zip;
  const std::string entry(name);
  bool found = false;
  for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
    char stored[512];
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, stored, sizeof stored, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // A longer name is no part of a workbook's; minizip cuts it short.
    if (info.size_filename < sizeof stored && SameName(std::string_view(stored, info.size_filename), name)) {
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  if (unzOpenCurrentFile(zip) != UNZ_OK) throw ZipError{ZipFault::Damaged, entry};
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const int read = unzReadCurrentFile(zip, buffer, sizeof buffer);
    if (read < 0) {
      unzCloseCurrentFile(zip);
      throw ZipError{ZipFault::Damaged, entry};
    }
    if (read == 0) break;
    // Checked before appending, so bytes never outgrows limit. With limit 65536, a full first
    // buffer passes and one more byte raises TooLarge.
    if (bytes.size() + static_cast<std::size_t>(read) > limit) {
      unzCloseCurrentFile(zip);
      throw ZipError{ZipFault::TooLarge, entry};
    }
    bytes.append(buffer, static_cast<std::size_t>(read));
  }
  // The checksum, now that the whole entry is read.
  if (unzCloseCurrentFile(zip) != UNZ_OK) throw ZipError{ZipFault::Damaged, entry};
  return bytes;
}

}  // namespace quelvo
