#pragma once

#include "engine/apply_listing.h"
#include "engine/map_table.h"

namespace quelvo {

// Which of two readings of one listing file (its bytes taken as UTF-8, and
// in the archive's code page) the archive bears out.
enum class BorneOut { First, Second, Neither };

// First the rows the user left as listed (their map still as their hash
// says): the reading in which more of them give their map's own name. When
// no such row decides (a file of new maps), the reading with fewer names that
// hold a character of a script no name of table uses ("κξСУ" among Chinese
// names). Neither when that does not decide either.
BorneOut ReadingBorneOut(const MapTable& table, const MapListing& first, const MapListing& second);

}  // namespace quelvo
