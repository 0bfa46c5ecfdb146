#include "cli/listing_file.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "engine/code_page.h"

namespace quelvo {
namespace {

using Json = nlohmann::json;

[[noreturn]] void Broken(std::size_t entry, const std::string& why) {
  throw ListingFileError("entry " + std::to_string(entry + 1) + ": " + why);
}

template <typename Number>
std::optional<Number> WholeNumber(const Json& map, const char* key, std::size_t entry) {
  if (!map.contains(key)) return std::nullopt;
  const Json& value = map.at(key);
  if (!value.is_number_integer()) Broken(entry, std::string("\"") + key + "\" is not a whole number");
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Number>::max())
                        : value.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<Number>::min()) &&
                              value.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<Number>::max());
  if (!fits) Broken(entry, std::string("\"") + key + "\" is out of range");
  return static_cast<Number>(value.get<std::int64_t>());
}

std::optional<std::u16string> Text(const Json& map, const char* key, std::size_t entry) {
  if (!map.contains(key)) return std::nullopt;
  if (!map.at(key).is_string()) Broken(entry, std::string("\"") + key + "\" is not text");
  return Utf16FromUtf8(map.at(key).get<std::string>());
}

std::string Visibility(std::int32_t value) {
  if (value == ShownVisibility) return "shown";
  if (value == HiddenVisibility) return "hidden";
  return std::to_string(value);
}

}  // namespace

MapListing ReadMapListing(std::string_view text) {
  Json maps;
  try {
    maps = Json::parse(text);
  } catch (const Json::parse_error& error) {
    throw ListingFileError(std::string("not JSON: ") + error.what());
  }
  if (!maps.is_array()) throw ListingFileError("not a list of maps (as `list --json` prints)");
  MapListing listing;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const Json& map = maps[i];
    if (!map.is_object()) Broken(i, "not a map");
    const auto line = WholeNumber<int>(map, "line", i);
    const auto recordId = WholeNumber<std::uint32_t>(map, "recordId", i);
    const auto name = Text(map, "name", i);
    const auto musicId = WholeNumber<std::int32_t>(map, "musicId", i);
    const auto visibility = WholeNumber<std::int32_t>(map, "visibility", i);
    if (line || recordId) {
      if (!line || !recordId) Broken(i, "a map of the archive needs both its \"line\" and its \"recordId\"");
      listing.maps.push_back({*line, *recordId, name, musicId, visibility});
      continue;
    }
    if (!name) Broken(i, "a map to add needs its \"name\"");
    if (visibility && *visibility != ShownVisibility && *visibility != HiddenVisibility)
      Broken(i, "a map to add is shown (11) or hidden (10)");
    listing.added.push_back({*name, musicId.value_or(0), visibility.value_or(ShownVisibility) == ShownVisibility});
  }
  return listing;
}

std::string ListingChangeText(const ListingChange& change) {
  const std::string name = Utf8FromUtf16(change.name);
  if (change.added)
    return "added map " + std::to_string(change.line) + ": " + name + ", music " +
           std::to_string(change.musicId->second) + ", " + Visibility(change.visibility->second);
  std::string text = "map " + std::to_string(change.line) + " (" + (change.oldName ? Utf8FromUtf16(*change.oldName) : name) + "):";
  std::string separator = " ";
  if (change.oldName) {
    text += separator + "name -> " + name;
    separator = "; ";
  }
  if (change.musicId) {
    text += separator + "music " + std::to_string(change.musicId->first) + " -> " + std::to_string(change.musicId->second);
    separator = "; ";
  }
  if (change.visibility)
    text += separator + Visibility(change.visibility->first) + " -> " + Visibility(change.visibility->second);
  return text;
}

}  // namespace quelvo
