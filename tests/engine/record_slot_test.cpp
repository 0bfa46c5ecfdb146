// A record lives in an image slot of 256 bytes: whatever writes one either
// fits it there whole or refuses, the slot and the table unchanged.
#include <stdexcept>

#include "engine/map_change.h"
#include "engine/record_layout.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace record_slot_test {

// Every record size a map may have, from the smallest with a one-byte third
// text up to the whole slot, each renamed to names of every length a name may
// have: the change fits and is made exactly, or is found too large and
// refused with nothing changed.
TEST(RecordSlot, EveryNameLengthOnEveryRecordSizeFitsOrIsRefused) {
  int made = 0, refused = 0;
  const auto table = FreshTable();
  for (std::size_t extra = 1; extra <= 182; ++extra) {
    FixtureRecord record = Map(1, "Bravo");  // 6 + 4 + extra + 64 bytes
    record.extra = Stored(std::string(extra - 1, 'e'));
    const Bytes region = record.Encode();
    ReadMapTable(*table, region);
    ASSERT_EQ(table->count, 1);
    // Only slot 0 may change; it is put back after each rename.
    const MapRecord loaded = table->records[0];
    const RecordImage image = table->images[0];
    const NameSlot name = table->nameTable[0];
    const auto slotAsLoaded = [&] {
      return table->records[0] == loaded && table->images[0] == image && table->imageLengths[0] == loaded.byteSize &&
             table->nameTable[0] == name;
    };
    for (std::size_t length = 4; length <= 29; ++length) {
      SCOPED_TRACE(std::to_string(region.size()) + " bytes, a name of " + std::to_string(length));
      const std::string newName(length, 'n');
      const MapChange change{0, 8, HiddenVisibility, StoredName{false, newName + '\0'}};
      const std::size_t size = region.size() - 6 + length + 1;
      ASSERT_EQ(FitsImageSlot(*table, change), size <= 256);
      if (size > 256) {
        EXPECT_THROW(ApplyMapChange(*table, change), std::length_error);
        EXPECT_TRUE(slotAsLoaded());
        ++refused;
        continue;
      }
      ApplyMapChange(*table, change);
      FixtureRecord renamed = record;
      renamed.name = Stored(newName);
      renamed.values[5] = 8;
      renamed.values[1] = HiddenVisibility;
      EXPECT_EQ(ImageOf(*table, 0), renamed.Encode());
      EXPECT_EQ(table->records[0].byteSize, static_cast<std::int32_t>(size));
      EXPECT_EQ(Name(*table, 0), newName);
      ++made;
      table->records[0] = loaded;
      table->images[0] = image;
      table->imageLengths[0] = loaded.byteSize;
      table->nameTable[0] = name;
    }
  }
  EXPECT_GT(made, 0);
  EXPECT_GT(refused, 0);
}

TEST(RecordSlot, EncodeRecordWritesNothingThatDoesNotFit) {
  MapRecord record;
  record.nameLength = 10;
  record.markerLength = 4;
  record.extraLength = 1;
  const Bytes name(10, std::byte{'n'}), marker(4, std::byte{'m'}), extra(1, std::byte{0});
  RecordImage image;
  image.fill(std::byte{0x5A});
  const RecordImage untouched = image;

  // 79 bytes do not go into 78.
  EXPECT_THROW(EncodeRecord(record, name, marker, extra, std::span(image).first(78)), std::length_error);
  // A text longer or shorter than its length word.
  EXPECT_THROW(EncodeRecord(record, Bytes(11, std::byte{'n'}), marker, extra, image), std::length_error);
  EXPECT_THROW(EncodeRecord(record, name, marker, Bytes{}, image), std::length_error);
  EXPECT_EQ(image, untouched);

  EXPECT_EQ(EncodeRecord(record, name, marker, extra, std::span(image).first(79)), 79u);
  EXPECT_EQ(image[79], std::byte{0x5A}) << "not a byte past the record";
}

}  // namespace record_slot_test
}  // namespace quelvo::test
