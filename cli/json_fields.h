#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/listing_file.h"

namespace quelvo {

// Reading the JSON files quelvo-cli takes (listings, patches): each field
// read or refused with the entry it stands in and its key.
using Json = nlohmann::json;

// The whole number at key, nullopt when the map has no such key; refused
// when it is no whole number or Number cannot hold it.
template <typename Number>
std::optional<Number> WholeNumber(const Json& map, const char* key, std::size_t entry) {
  if (!map.contains(key)) return std::nullopt;
  const Json& value = map.at(key);
  // A whole number past 64 bits reaches us as a double: too large, not
  // a fraction.
  if (value.is_number_float() && std::fabs(value.get<double>()) >= 0x1p63 &&
      std::trunc(value.get<double>()) == value.get<double>())
    throw ListingFileError(ListingFault::OutOfRange, entry, key);
  if (!value.is_number_integer()) throw ListingFileError(ListingFault::NotWholeNumber, entry, key);
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Number>::max())
                        : value.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<Number>::min()) &&
                              value.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<Number>::max());
  if (!fits) throw ListingFileError(ListingFault::OutOfRange, entry, key);
  return static_cast<Number>(value.get<std::int64_t>());
}

// The text at key, nullopt when the map has no such key; refused when it is
// no text.
std::optional<std::u16string> TextField(const Json& map, const char* key, std::size_t entry);

// Where and why text is no JSON, in the parser's own terms.
ListingFileError JsonSyntaxError(std::string_view text);

// Refuses the first key of object that is none of known, with the nearest
// known key as a hint: a key beyond them asks for something the file's
// reader does not apply (or is misspelt), and is never read past.
void RefuseUnknownKeys(const Json& object, std::span<const std::string_view> known, std::size_t entry);

}  // namespace quelvo
