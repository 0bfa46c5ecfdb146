#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/apply_listing.h"

namespace quelvo {

// A listing in the form `list --json` prints, edited by a person or a
// script: for each map its line and recordId, and the name, musicId and
// visibility it should have (what an entry leaves out stays); an entry with
// neither line nor recordId is a map to add, with at least its name. Every
// other field is read past. Raises ListingFileError, saying which entry and
// why, when the text is no such listing.
struct ListingFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
MapListing ReadMapListing(std::string_view json);

// One change, as quelvo-cli apply prints it: "map 3: name A -> B; music 2 -> 5".
std::string ListingChangeText(const ListingChange& change);

}  // namespace quelvo
