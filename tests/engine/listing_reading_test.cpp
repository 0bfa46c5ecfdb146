// A CSV whose bytes read as text both in UTF-8 and in GBK: which reading the
// archive bears out.
#include "engine/code_page.h"
#include "engine/listing_reading.h"
#include "engine/record_hash.h"
#include "tests/engine/engine_test_support.h"

namespace quelvo::test {
namespace listing_reading_test {

// 魏尉小校 in GBK is CE BA CE BE D0 A1 D0 A3, which in UTF-8 is κξСУ.
const std::string Gbk魏尉 = "\xCE\xBA\xCE\xBE\xD0\xA1\xD0\xA3";

struct Readings {
  LoadedArchive loaded{FixtureArchive{{Map(1, Gbk魏尉), Map(2, "\xC7\xE0\xC1\xFA\xC9\xBD\xB9\xC8")}}};  // 青龙山谷

  // The row of map 1 as a listing gives it, with name.
  MapWish Row(std::u16string name, bool hashed = true) const {
    MapWish wish{1, 1, std::move(name)};
    if (hashed) wish.recordHash = RecordHash(*loaded.table, 0);
    return wish;
  }
};

TEST(ReadingBorneOut, TheReadingInWhichUntouchedRowsGiveTheirNames) {
  Readings r;
  const MapListing asUtf8{{r.Row(u"κξСУ")}}, inGbk{{r.Row(u"魏尉小校")}};
  EXPECT_EQ(ReadingBorneOut(*r.loaded.table, asUtf8, inGbk), BorneOut::Second);
  EXPECT_EQ(ReadingBorneOut(*r.loaded.table, inGbk, asUtf8), BorneOut::First);
}

// New maps only: the reading whose names hold no script the archive's names
// lack, UTF-8 when both hold none; when both hold some, neither.
TEST(ReadingBorneOut, NewNamesByTheirScripts) {
  Readings r;
  auto adding = [](std::u16string name) { return MapListing{{}, {{std::move(name)}}}; };
  EXPECT_EQ(ReadingBorneOut(*r.loaded.table, adding(u"κξСУ"), adding(u"魏尉小校")), BorneOut::Second);
  EXPECT_EQ(ReadingBorneOut(*r.loaded.table, adding(u"星辰之海"), adding(u"鏄熻景涔嬫捣")), BorneOut::First);
  EXPECT_EQ(ReadingBorneOut(*r.loaded.table, adding(u"κξ"), adding(u"Ωmega")), BorneOut::Neither);
  // A row without a hash, renamed, is no evidence of its own.
  const MapListing renamed{{r.Row(u"Ωmega", false)}}, other{{r.Row(u"星辰", false)}};
  EXPECT_EQ(ReadingBorneOut(*r.loaded.table, renamed, other), BorneOut::Second);
  EXPECT_EQ(ReadingBorneOut(*r.loaded.table, MapListing{{r.Row(u"魏尉小校")}}, MapListing{{r.Row(u"魏尉小校")}}),
            BorneOut::First);
}

}  // namespace listing_reading_test
}  // namespace quelvo::test
