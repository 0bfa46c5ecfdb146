#include "cli/json_fields.h"

#include <algorithm>

#include "cli/edit_distance.h"
#include "engine/code_page.h"

namespace quelvo {

std::optional<std::u16string> TextField(const Json& map, const char* key, std::size_t entry) {
  if (!map.contains(key)) return std::nullopt;
  if (!map.at(key).is_string()) throw ListingFileError(ListingFault::NotText, entry, key);
  return Utf16FromUtf8(map.at(key).get<std::string>());
}

namespace {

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

// Why the JSON parser stopped, as the parser reports it to a reader of its
// events: where, the token it read last, and which of its errors it was.
struct ParseStop : nlohmann::json_sax<Json> {
  std::size_t position = 0;
  std::string lastToken;
  int error = 0;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& ex) override {
    position = at;
    lastToken = token;
    error = ex.id;
    return false;
  }
};

// The parser's own error number for a number no double holds.
constexpr int NumberOverflow = 406;

}  // namespace

ListingFileError JsonSyntaxError(std::string_view text) {
  ParseStop stop;
  Json::sax_parse(text, &stop);
  if (stop.error == NumberOverflow) return ListingFileError(ListingFault::NumberTooLarge, 0, stop.lastToken);
  return NotJsonAt(text, stop.position);
}

void RefuseUnknownKeys(const Json& object, std::span<const std::string_view> known, std::size_t entry) {
  for (const auto& [key, value] : object.items()) {
    if (std::find(known.begin(), known.end(), key) != known.end()) continue;
    ListingFileError error(ListingFault::UnknownKey, entry, key);
    std::size_t best = key.size() / 2 + 2;
    for (std::string_view candidate : known)
      if (const std::size_t distance = EditDistance(key, candidate, LetterCase::Ignored); distance < best) {
        best = distance;
        error.detail = candidate;
      }
    throw error;
  }
}

}  // namespace quelvo
