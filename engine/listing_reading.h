#pragma once

#include "engine/apply_listing.h"
#include "engine/map_table.h"

namespace quelvo {

// Which of two readings of one listing file the archive bears out: the
// presumed one (its bytes as UTF-8), unless the evidence is for the other (in
// the archive's code page).
enum class BorneOut { First, Second, Neither };

// First the rows the user left as listed (their map still as their hash
// says): the reading in which more of them give their map's own name. When
// no such row decides (a file of new maps), the reading with fewer names that
// hold a character of a script no name of table uses ("κξСУ" among Chinese
// names), the presumed one when neither has any. Neither when both have as
// many.
BorneOut ReadingBorneOut(const MapTable& table, const MapListing& presumed, const MapListing& other);

}  // namespace quelvo
