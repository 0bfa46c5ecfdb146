#include "cli/listing_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

#include "engine/code_page.h"

namespace quelvo {
namespace {

using Json = nlohmann::json;

template <typename Number>
std::optional<Number> WholeNumber(const Json& map, const char* key, std::size_t entry) {
  if (!map.contains(key)) return std::nullopt;
  const Json& value = map.at(key);
  if (!value.is_number_integer()) throw ListingFileError(ListingFault::NotWholeNumber, entry, key);
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<Number>::max())
                        : value.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<Number>::min()) &&
                              value.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<Number>::max());
  if (!fits) throw ListingFileError(ListingFault::OutOfRange, entry, key);
  return static_cast<Number>(value.get<std::int64_t>());
}

std::optional<std::u16string> TextField(const Json& map, const char* key, std::size_t entry) {
  if (!map.contains(key)) return std::nullopt;
  if (!map.at(key).is_string()) throw ListingFileError(ListingFault::NotText, entry, key);
  return Utf16FromUtf8(map.at(key).get<std::string>());
}

// Where the parser stopped, counted as a text editor counts: the last
// character it read, or the end of the text when it ran out.
ListingFileError NotJsonAt(std::string_view text, std::size_t charactersRead) {
  const bool endsEarly = charactersRead > text.size();
  const std::size_t at = std::min(charactersRead, text.size() + 1) - (charactersRead > 0 ? 1 : 0);
  const std::string_view before = text.substr(0, std::min(at, text.size()));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
  return ListingFileError(endsEarly ? ListingFault::EndsEarly : ListingFault::NotJson, 0, {}, line,
                          at - lineStart + 1);
}

std::string Visibility(std::int32_t value, const Words& words) {
  if (value == ShownVisibility) return words(Text::Shown);
  if (value == HiddenVisibility) return words(Text::Hidden);
  return std::to_string(value);
}

}  // namespace

ListingFileError::ListingFileError(ListingFault fault, std::size_t entry, std::string key, std::size_t line,
                                   std::size_t column)
    : std::runtime_error("not a listing"), fault(fault), entry(entry), key(std::move(key)), line(line), column(column) {}

MapListing ReadMapListing(std::string_view text) {
  Json maps;
  try {
    maps = Json::parse(text);
  } catch (const Json::parse_error& error) {
    throw NotJsonAt(text, error.byte);
  }
  if (!maps.is_array()) throw ListingFileError(ListingFault::NotAList, 0);
  MapListing listing;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const Json& map = maps[i];
    const std::size_t entry = i + 1;
    if (!map.is_object()) throw ListingFileError(ListingFault::NotAMap, entry);
    const auto line = WholeNumber<int>(map, "line", entry);
    const auto recordId = WholeNumber<std::uint32_t>(map, "recordId", entry);
    const auto name = TextField(map, "name", entry);
    const auto musicId = WholeNumber<std::int32_t>(map, "musicId", entry);
    const auto visibility = WholeNumber<std::int32_t>(map, "visibility", entry);
    if (line || recordId) {
      if (!line || !recordId) throw ListingFileError(ListingFault::NeedsLineAndId, entry);
      listing.maps.push_back({*line, *recordId, name, musicId, visibility});
      continue;
    }
    if (!name) throw ListingFileError(ListingFault::AddNeedsName, entry);
    if (visibility && *visibility != ShownVisibility && *visibility != HiddenVisibility)
      throw ListingFileError(ListingFault::AddVisibility, entry);
    listing.added.push_back({*name, musicId.value_or(0), visibility.value_or(ShownVisibility) == ShownVisibility});
  }
  return listing;
}

std::string ListingFileErrorText(const ListingFileError& error, const std::string& file, const Words& words) {
  const std::string line = std::to_string(error.line), column = std::to_string(error.column);
  auto entry = [&](std::string why) { return words(Text::ListingEntry, {file, std::to_string(error.entry), why}); };
  switch (error.fault) {
    case ListingFault::NotJson: return words(Text::ListingNotJson, {file, line, column});
    case ListingFault::EndsEarly: return words(Text::ListingEndsEarly, {file, line, column});
    case ListingFault::NotAList: return words(Text::ListingNotAList, {file});
    case ListingFault::NotAMap: return entry(words(Text::ListingNotAMap));
    case ListingFault::NotWholeNumber: return entry(words(Text::ListingNotWholeNumber, {error.key}));
    case ListingFault::OutOfRange: return entry(words(Text::ListingOutOfRange, {error.key}));
    case ListingFault::NotText: return entry(words(Text::ListingNotText, {error.key}));
    case ListingFault::NeedsLineAndId: return entry(words(Text::ListingNeedsLineAndId));
    case ListingFault::AddNeedsName: return entry(words(Text::ListingAddNeedsName));
    case ListingFault::AddVisibility: return entry(words(Text::ListingAddVisibility));
  }
  return file;
}

std::string ListingChangeText(const ListingChange& change, const Words& words) {
  const std::string name = Utf8FromUtf16(change.name);
  if (change.added)
    return words(Text::AddedMap, {std::to_string(change.line), name, std::to_string(change.musicId->second),
                                  Visibility(change.visibility->second, words)});
  std::vector<std::string> parts;
  if (change.oldName) parts.push_back(words(Text::ChangedName, {name}));
  if (change.musicId)
    parts.push_back(words(Text::ChangedMusic,
                          {std::to_string(change.musicId->first), std::to_string(change.musicId->second)}));
  if (change.visibility)
    parts.push_back(words(Text::ChangedVisibility, {Visibility(change.visibility->first, words),
                                                    Visibility(change.visibility->second, words)}));
  std::string text =
      words(Text::ChangedMap, {std::to_string(change.line), change.oldName ? Utf8FromUtf16(*change.oldName) : name});
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? " " : words(Text::ChangeSeparator)) + parts[i];
  return text;
}

std::string ListingRefusalText(const ListingRefusal& refusal, const std::string& archive, const Words& words) {
  const std::string entry = words(refusal.added ? Text::EntryAdded : Text::EntryLine, {std::to_string(refusal.line)});
  std::string why;
  switch (refusal.problem) {
    case ListingProblem::WindowRule: why = Utf8FromUtf16(refusal.rule); break;
    case ListingProblem::NoSuchLine: why = words(Text::NoSuchLine, {words.Count(Text::MapsOne, Text::MapsMany, refusal.found)}); break;
    case ListingProblem::ListedTwice: why = words(Text::ListedTwice); break;
    case ListingProblem::OtherArchive:
      why = words(Text::OtherArchive,
                  {std::to_string(refusal.given), std::to_string(refusal.line), std::to_string(refusal.found)});
      break;
    case ListingProblem::MusicOutOfRange: why = words(Text::MusicOutOfRange, {std::to_string(refusal.given)}); break;
    case ListingProblem::ArchiveTooShort: return words(Text::NotAnArchive, {archive});
  }
  return words(Text::EntryReason, {entry, why});
}

}  // namespace quelvo
