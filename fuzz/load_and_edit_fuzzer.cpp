// Feeds arbitrary bytes to the loader as the map table of an archive, then
// runs a modify, an append and a copy on what loaded, and checks after each
// that the archive still says what it should: the records that were not
// edited are byte for byte where they were, every loaded record's size adds
// up, the count word rose by exactly one on an append and is one lower in
// the copy.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/code_page.h"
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
  quelvo::LoadMapTable(*table, archive);
  const std::vector<std::size_t> starts = CheckLoaded(*table, original);
  const int count = table->count;
  const std::size_t tableEnd = starts.back();

  try {
    // A rename of one map to a name of 1 to 32 bytes, the map and the
    // length chosen by the input's last two bytes, so that names of every
    // length meet records of every size: written only when the record still
    // fits its slot, and refused otherwise with nothing changed.
    if (count > 0) {
      const int s = (size > 0 ? data[size - 1] : 0) % count;
      const std::uint8_t chosen = size > 1 ? data[size - 2] : 0;
      const std::size_t length = 1 + chosen % 32;
      const std::u16string name = chosen & 0x80 ? std::u16string(length / 2, u'\u5730') + (length % 2 ? u"x" : u"")
                                                : std::u16string(length, u'F');
      const quelvo::MapRecord record = table->records[s];
      const bool kept = quelvo::ArchiveCodePage().Decode(quelvo::SlotText(table->nameTable[s])).text == name;
      const std::int64_t newSize =
          kept ? record.byteSize : std::int64_t{record.byteSize} - record.nameLength + static_cast<std::int64_t>(length) + 1;
      const auto shown = std::make_unique<quelvo::MapTable>(*table);

      const quelvo::EditOutcome modified = quelvo::ModifyMap(*table, archive, s, name, u"7", false);

      const Bytes after = ReadFile(archive);
      if (std::holds_alternative<quelvo::EditWritten>(modified)) {
        REQUIRE(newSize <= quelvo::ImageSlotSize);
        REQUIRE(std::memcmp(after.data(), original.data(), quelvo::LeadingBlock) == 0);
        quelvo::MapTable* reloaded = &FreshTable(1);
        quelvo::LoadMapTable(*reloaded, archive);
        const std::vector<std::size_t> moved = CheckLoaded(*reloaded, after);
        REQUIRE(reloaded->count > s);
        REQUIRE(reloaded->records[s].musicId() == 7 && reloaded->records[s].visibility() == 10);
        REQUIRE(reloaded->records[s].byteSize == newSize);
        // The maps before it are where they were; those after it the same
        // bytes, moved by the name's change.
        REQUIRE(Slice(after, quelvo::TableOffset, moved[s]) == Slice(original, quelvo::TableOffset, starts[s]));
        const std::size_t newTableEnd = moved[s + 1] + (tableEnd - starts[s + 1]);
        REQUIRE(Slice(after, moved[s + 1], newTableEnd) == Slice(original, starts[s + 1], tableEnd));
        // A table that ran to the end of the file ends it; bytes after the
        // table stay where they were, with zeros where it no longer reaches.
        if (tableEnd == original.size()) {
          REQUIRE(after.size() == newTableEnd);
        } else if (newTableEnd <= tableEnd) {
          REQUIRE(after.size() == original.size());
          REQUIRE(Slice(after, newTableEnd, tableEnd) == Bytes(tableEnd - newTableEnd));
          REQUIRE(Slice(after, tableEnd, after.size()) == Slice(original, tableEnd, original.size()));
        } else {
          REQUIRE(after.size() == std::max(original.size(), newTableEnd));
          if (newTableEnd < original.size())
            REQUIRE(Slice(after, newTableEnd, after.size()) == Slice(original, newTableEnd, original.size()));
        }
      } else {
        REQUIRE(after == original);
        REQUIRE(table->count == shown->count && table->records[s] == shown->records[s] &&
                table->images[s] == shown->images[s] && table->imageLengths[s] == shown->imageLengths[s] &&
                table->nameTable[s] == shown->nameTable[s]);
        const auto* refusal = std::get_if<quelvo::MapRefusal>(&modified);
        REQUIRE(refusal);
        if (const auto* tooLarge = std::get_if<quelvo::RecordTooLarge>(refusal))
          REQUIRE(newSize > quelvo::ImageSlotSize && tooLarge->bytes == static_cast<std::size_t>(newSize));
      }
      WriteFile(archive, original);
      quelvo::LoadMapTable(*table, archive);
    }

    // An append: the table grows by the record, the count word by one.
    const quelvo::EditOutcome appended = quelvo::AppendMap(*table, archive, u"新地图Fz", u"3", true);
    const Bytes after = ReadFile(archive);
    if (std::holds_alternative<quelvo::EditWritten>(appended)) {
      REQUIRE(WordAt(after, quelvo::CountOffset) == WordAt(original, quelvo::CountOffset) + 1);
      REQUIRE(Slice(after, quelvo::TableOffset, tableEnd) == Slice(original, quelvo::TableOffset, tableEnd));
      quelvo::MapTable* reloaded = &FreshTable(2);
      quelvo::LoadMapTable(*reloaded, archive);
      CheckLoaded(*reloaded, after);
      REQUIRE(reloaded->count >= count + 1);
    } else {
      // Refused, with nothing written: a full table, one not read to its
      // end, or data after the table that the record would write over.
      REQUIRE(after == original);
      const auto* refusal = std::get_if<quelvo::MapRefusal>(&appended);
      REQUIRE(refusal);
      if (const auto* data = std::get_if<quelvo::DataAfterTable>(refusal)) {
        REQUIRE(data->count > 0 && data->offset >= tableEnd && data->offset < original.size());
        REQUIRE(original[data->offset] != std::byte{0});
      } else {
        REQUIRE(count == quelvo::MaxLoadedMaps || !table->wholeTableLoaded);
      }
    }
    WriteFile(archive, original);
    quelvo::LoadMapTable(*table, archive);

    // The copy without the middle map, of a table read to its end only.
    const fs::path copy = Folder() / "buf.res";
    const quelvo::CopyOutcome copied = quelvo::WriteCopyWithoutMap(*table, archive, copy, count / 2);
    if (!table->wholeTableLoaded) {
      REQUIRE(copied == quelvo::CopyOutcome{quelvo::TableNotWhole{}});
      return 0;
    }
    REQUIRE(std::holds_alternative<quelvo::CopyWritten>(copied));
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
