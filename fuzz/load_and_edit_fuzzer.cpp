// Feeds arbitrary bytes to the loader as the map table of an archive, then
// runs a modify, an append and a copy on what loaded, and checks after each
// that the archive still says what it should: the records that were not
// edited are byte for byte where they were, every loaded record's size adds
// up, the count word rose by exactly one on an append and is one lower in
// the copy.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/file_error.h"
#include "engine/map_edits.h"
#include "engine/record_layout.h"
#include "fuzz/require.h"
#include "tests/fixture/archive_builder.h"

namespace {

namespace fs = std::filesystem;
using quelvo::fixture::Bytes;
using quelvo::fixture::ReadFile;
using quelvo::fixture::WordAt;
using quelvo::fixture::WriteFile;

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "quelvo-fuzz-XXXXXX").string();
    REQUIRE(::mkdtemp(pattern.data()) != nullptr);
    return fs::path(pattern);
  }();
  return folder;
}

// Tables are large; the fuzzer reuses three, each reset to a fresh one.
quelvo::MapTable& FreshTable(int which) {
  static const auto pristine = std::make_unique<quelvo::MapTable>();
  static std::unique_ptr<quelvo::MapTable> tables[3] = {
      std::make_unique<quelvo::MapTable>(), std::make_unique<quelvo::MapTable>(),
      std::make_unique<quelvo::MapTable>()};
  *tables[which] = *pristine;
  return *tables[which];
}

// Checks every loaded record against the archive's bytes and returns where
// each one starts.
std::vector<std::size_t> CheckLoaded(const quelvo::MapTable& table, const Bytes& archive) {
  REQUIRE(table.count >= 0 && table.count <= quelvo::MaxLoadedMaps);
  std::vector<std::size_t> starts;
  std::size_t at = quelvo::TableOffset;
  for (int i = 0; i < table.count; ++i) {
    const quelvo::MapRecord& record = table.records[i];
    REQUIRE(record.kind == 5 && record.nameLength >= 5);
    REQUIRE(record.byteSize == record.nameLength + record.markerLength + record.extraLength + 64);
    REQUIRE(record.byteSize == table.imageLengths[i] && record.byteSize <= quelvo::ImageSlotSize);
    REQUIRE(at + static_cast<std::size_t>(record.byteSize) <= archive.size());
    REQUIRE(std::memcmp(table.images[i].data(), archive.data() + at, static_cast<std::size_t>(record.byteSize)) == 0);
    starts.push_back(at);
    at += static_cast<std::size_t>(record.byteSize);
  }
  starts.push_back(at);
  return starts;
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path archive = Folder() / "Korvel.res";
  static const Bytes leading = [] {
    Bytes block(quelvo::LeadingBlock);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = std::byte(i * 7 % 251);
    return block;
  }();
  Bytes original = leading;
  original.insert(original.end(), reinterpret_cast<const std::byte*>(data),
                  reinterpret_cast<const std::byte*>(data) + size);
  WriteFile(archive, original);

  quelvo::MapTable* table = &FreshTable(0);
  REQUIRE(quelvo::LoadMapTable(*table, archive) == quelvo::LoadOutcome::Loaded);
  const std::vector<std::size_t> starts = CheckLoaded(*table, original);
  const int count = table->count;
  const std::size_t tableEnd = starts.back();

  try {
    // A modify of the first map that changes its name's length.
    if (count > 0) {
      const quelvo::EditResult modified =
          quelvo::ModifyMap(*table, archive, 0, u"FuzzedName", u"7", false);
      const Bytes after = ReadFile(archive);
      if (modified.status == quelvo::EditStatus::Written) {
        REQUIRE(after.size() >= original.size());
        REQUIRE(std::memcmp(after.data(), original.data(), quelvo::LeadingBlock) == 0);
        quelvo::MapTable* reloaded = &FreshTable(1);
        quelvo::LoadMapTable(*reloaded, archive);
        const std::vector<std::size_t> moved = CheckLoaded(*reloaded, after);
        REQUIRE(reloaded->count >= 1);
        REQUIRE(reloaded->records[0].musicId() == 7 && reloaded->records[0].visibility() == 10);
        // Every other loaded record is the same bytes, moved by the name's change.
        const std::size_t newTableEnd = quelvo::TableOffset + (moved[1] - moved[0]) + (tableEnd - starts[1]);
        REQUIRE(Slice(after, moved[1], newTableEnd) == Slice(original, starts[1], tableEnd));
      } else {
        REQUIRE(after == original);
      }
      WriteFile(archive, original);
      quelvo::LoadMapTable(*table, archive);
    }

    // An append: the table grows by the record, the count word by one.
    const quelvo::EditResult appended = quelvo::AppendMap(*table, archive, u"新地图Fz", u"3", true);
    const Bytes after = ReadFile(archive);
    if (appended.status == quelvo::EditStatus::Written) {
      REQUIRE(WordAt(after, quelvo::CountOffset) == WordAt(original, quelvo::CountOffset) + 1);
      REQUIRE(Slice(after, quelvo::TableOffset, tableEnd) == Slice(original, quelvo::TableOffset, tableEnd));
      quelvo::MapTable* reloaded = &FreshTable(2);
      quelvo::LoadMapTable(*reloaded, archive);
      CheckLoaded(*reloaded, after);
      REQUIRE(reloaded->count >= count + 1);
    } else {
      REQUIRE(after == original);
      REQUIRE(count == quelvo::MaxLoadedMaps || !table->wholeTableLoaded);
    }
    WriteFile(archive, original);
    quelvo::LoadMapTable(*table, archive);

    // The copy without the middle map.
    const fs::path copy = Folder() / "buf.res";
    REQUIRE(quelvo::WriteCopyWithoutMap(*table, archive, copy, count / 2) == quelvo::CopyOutcome::Written);
    Bytes expected = Slice(original, 0, quelvo::TableOffset);
    // One map left out: the copy counts one map less than the archive.
    const std::uint32_t countWord = WordAt(expected, quelvo::CountOffset);
    if (count > 0 && countWord > 0)
      for (int i = 0; i < 4; ++i) expected[quelvo::CountOffset + i] = std::byte((countWord - 1) >> (8 * i) & 0xFF);
    for (int i = 0; i < count; ++i)
      if (i != count / 2) {
        const Bytes image = Slice(original, starts[i], starts[i + 1]);
        expected.insert(expected.end(), image.begin(), image.end());
      }
    REQUIRE(ReadFile(copy) == expected);
  } catch (const quelvo::FileError& error) {
    std::fprintf(stderr, "unexpected file error: %s\n", error.what());
    std::abort();
  }
  return 0;
}
