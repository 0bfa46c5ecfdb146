// Feeds arbitrary bytes to the table parser as the region that starts at the
// table's offset, from memory only (no file is touched, so it tries inputs
// by the hundred thousand a second), and checks the parse's own promises:
//  - at most 200 maps, each a map record whose size adds up and fits its slot;
//  - the records lie back to back from the region's start, and every image
//    is exactly the bytes it was read from;
//  - every image re-encodes, from the parsed words and its own texts, to the
//    same bytes;
//  - every text slot holds its text up to the first zero, terminated within
//    the slot, and no slot past the last map was written;
//  - the table is "wholly read" exactly when it ends where the archive says
//    it ends;
//  - a loaded map renamed to a name of 1 to 29 bytes (the map and the length
//    chosen by the input, so that over a session names of every length meet
//    records of every size) either fits its slot of 256 bytes and is encoded
//    exactly, or is found too large and refused with its slot unchanged.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/byte_order.h"
#include "engine/map_change.h"
#include "engine/map_table.h"
#include "engine/record_layout.h"
#include "engine/record_scan.h"
#include "fuzz/require.h"

namespace {

constexpr char Untouched = 0x5A;

// One table for every input: each input restores what the one before it
// wrote, so that a write past the last map shows as a changed slot.
quelvo::MapTable& Table() {
  static const auto table = [] {
    auto fresh = std::make_unique<quelvo::MapTable>();
    for (int i = 0; i <= quelvo::MaxLoadedMaps; ++i) {
      fresh->nameTable[i].fill(Untouched);
      fresh->markerTable[i].fill(Untouched);
      fresh->extraTable[i].fill(Untouched);
    }
    return fresh;
  }();
  return *table;
}

template <typename Slot>
bool IsUntouched(const Slot& slot) {
  return std::all_of(slot.begin(), slot.end(), [](char c) { return c == Untouched; });
}

// The text a slot should hold: the stored bytes up to the first zero, at most
// keep of them.
void CheckSlot(std::span<const char> slot, std::span<const std::byte> stored, std::size_t keep) {
  const auto zero = std::find(stored.begin(), stored.end(), std::byte{0});
  const std::size_t length = std::min(static_cast<std::size_t>(zero - stored.begin()), keep);
  REQUIRE(length < slot.size());
  REQUIRE(std::memcmp(slot.data(), stored.data(), length) == 0);
  REQUIRE(slot[length] == '\0');
}

// Whether the table ends at offset at, as the archive intends: no kind word,
// a kind other than 5, or a name of four bytes or fewer.
bool EndsAt(std::span<const std::byte> region, std::size_t at) {
  if (at + 4 > region.size()) return true;
  if (quelvo::read_s4le(region, at) != quelvo::MapRecordKind) return true;
  return at + 12 <= region.size() && quelvo::read_s4le(region, at + 8) <= 4;
}

// Renames map s to a name of length bytes and puts the map back.
void Rename(quelvo::MapTable& table, int s, std::size_t length) {
  const quelvo::MapRecord record = table.records[s];
  const quelvo::RecordImage image = table.images[s];
  const std::int32_t imageLength = table.imageLengths[s];
  const quelvo::NameSlot nameSlot = table.nameTable[s];
  const std::string name(length, 'n');
  const quelvo::MapChange change{s, 5, quelvo::HiddenVisibility, quelvo::StoredName{false, name + '\0'}};
  const std::int64_t size = std::int64_t{record.byteSize} - record.nameLength + static_cast<std::int64_t>(length) + 1;
  REQUIRE(quelvo::FitsImageSlot(table, change) == (size <= quelvo::ImageSlotSize));
  if (size > quelvo::ImageSlotSize) {
    bool refused = false;
    try {
      quelvo::ApplyMapChange(table, change);
    } catch (const std::length_error&) {
      refused = true;
    }
    REQUIRE(refused);
    REQUIRE(table.records[s] == record && table.images[s] == image && table.imageLengths[s] == imageLength &&
            table.nameTable[s] == nameSlot);
    return;
  }
  quelvo::ApplyMapChange(table, change);
  const quelvo::MapRecord& renamed = table.records[s];
  REQUIRE(renamed.byteSize == size && table.imageLengths[s] == size);
  REQUIRE(renamed.nameLength == static_cast<std::int32_t>(length) + 1 && renamed.musicId() == 5);
  // The image holds the new name, then the old marker and third text with
  // their length words, then the values with the two changed: and a name of
  // 4 bytes or more reads back as that record.
  const std::span<const std::byte> bytes(table.images[s].data(), static_cast<std::size_t>(size));
  const std::span<const std::byte> old(image.data(), static_cast<std::size_t>(imageLength));
  const quelvo::RecordLayout oldLayout{record.nameLength, record.markerLength, record.extraLength};
  const quelvo::RecordLayout newLayout{renamed.nameLength, record.markerLength, record.extraLength};
  REQUIRE(std::memcmp(bytes.data() + quelvo::RecordLayout::NameOffset, name.c_str(), length + 1) == 0);
  const auto texts = [](std::span<const std::byte> b, const quelvo::RecordLayout& layout) {
    return b.subspan(layout.MarkerLengthOffset(), layout.ValuesOffset() - layout.MarkerLengthOffset());
  };
  REQUIRE(std::ranges::equal(texts(old, oldLayout), texts(bytes, newLayout)));
  for (int v = 0; v < quelvo::ValueCount; ++v) {
    const std::int32_t expected = v == 5 ? 5 : v == 1 ? quelvo::HiddenVisibility : record.values[v];
    REQUIRE(quelvo::read_s4le(bytes, newLayout.ValuesOffset() + 4 * static_cast<std::size_t>(v)) == expected);
  }
  const quelvo::ScannedRecord again = quelvo::ScanRecord(bytes, 0);
  REQUIRE(length < 4 ? again.scan == quelvo::Scan::TableEnd
                     : again.scan == quelvo::Scan::Record && again.record.byteSize == size);
  table.records[s] = record;
  table.images[s] = image;
  table.imageLengths[s] = imageLength;
  table.nameTable[s] = nameSlot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::byte> input(reinterpret_cast<const std::byte*>(data), size);
  const std::span<const std::byte> region = input.first(std::min(size, quelvo::TableRegionSize));
  quelvo::MapTable& table = Table();
  quelvo::ReadMapTable(table, input);

  REQUIRE(table.count >= 0 && table.count <= quelvo::MaxLoadedMaps);
  std::size_t at = 0;
  for (int i = 0; i < table.count; ++i) {
    const quelvo::MapRecord& record = table.records[i];
    REQUIRE(record.kind == quelvo::MapRecordKind && record.nameLength >= 5);
    REQUIRE(record.markerLength >= 0 && record.extraLength >= 0);
    REQUIRE(record.byteSize == record.nameLength + record.markerLength + record.extraLength + 64);
    REQUIRE(record.byteSize == table.imageLengths[i] && record.byteSize <= quelvo::ImageSlotSize);
    const std::size_t length = static_cast<std::size_t>(record.byteSize);
    REQUIRE(at + length <= region.size());
    const std::span<const std::byte> image(table.images[i].data(), length);
    REQUIRE(std::equal(image.begin(), image.end(), region.begin() + static_cast<std::ptrdiff_t>(at)));

    const quelvo::RecordLayout layout{record.nameLength, record.markerLength, record.extraLength};
    const auto name = image.subspan(quelvo::RecordLayout::NameOffset, static_cast<std::size_t>(record.nameLength));
    const auto marker = image.subspan(layout.MarkerOffset(), static_cast<std::size_t>(record.markerLength));
    const auto extra = image.subspan(layout.ExtraOffset(), static_cast<std::size_t>(record.extraLength));
    quelvo::RecordImage again{};
    REQUIRE(quelvo::EncodeRecord(record, name, marker, extra, again) == length);
    REQUIRE(std::equal(image.begin(), image.end(), again.begin()));

    CheckSlot(table.nameTable[i], name, quelvo::NameSlotSize - 1);
    CheckSlot(table.markerTable[i], marker, quelvo::MarkerSlotSize - 1);
    CheckSlot(table.extraTable[i], extra, quelvo::ExtraBytesKept);
    at += length;
  }
  REQUIRE(IsUntouched(table.nameTable[table.count]));
  REQUIRE(IsUntouched(table.markerTable[table.count]));
  REQUIRE(IsUntouched(table.extraTable[table.count]));
  if (table.count > 0) REQUIRE(table.lastRecord == table.records[table.count - 1]);
  // Below 200 maps the table is wholly read exactly where the archive ends
  // it; at 200, exactly when no record follows.
  REQUIRE(table.wholeTableLoaded == EndsAt(region, at));
  if (table.count > 0)
    Rename(table, static_cast<int>(size % static_cast<std::size_t>(table.count)), 1 + data[size - 1] % 29u);

  for (int i = 0; i < table.count; ++i) {
    table.nameTable[i].fill(Untouched);
    table.markerTable[i].fill(Untouched);
    table.extraTable[i].fill(Untouched);
  }
  return 0;
}
