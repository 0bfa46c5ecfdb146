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
//    it ends.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "engine/byte_order.h"
#include "engine/map_table.h"
#include "engine/record_layout.h"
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

  for (int i = 0; i < table.count; ++i) {
    table.nameTable[i].fill(Untouched);
    table.markerTable[i].fill(Untouched);
    table.extraTable[i].fill(Untouched);
  }
  return 0;
}
