/*
 * Turns a mod patch into JSON text and back. Writing builds ordered objects, dumps them indented
 * and then pulls the number lists together. Reading checks encoding, syntax, format and version in
 * turn, and only then walks the changed, added and removed lists, storing an entry once it has
 * passed its checks. Small helpers fetch one field each and raise an error at the first fault, so
 * a caller gets a whole patch or none. Errors number entries from 1; 0 stands for the document
 * itself.
 */
#include "cli/patch_file.h"

#include <regex>
#include <set>
#include <tuple>

#include "cli/json_fields.h"
#include "cli/listing_file.h"
#include "engine/code_page.h"

namespace quelvo {
namespace {

using Out = nlohmann::ordered_json;

std::string Utf8(const std::u16string& text) { return Utf8FromUtf16(text); }

// The wanted value goes out under the key "new", where ReadEdit looks for it. Only text needs
// turning into UTF-8.
template <typename Value>
Out EditJson(const FieldEdit<Value>& edit) {
  if constexpr (std::is_same_v<Value, std::u16string>) return Out{{"base", Utf8(edit.base)}, {"new", Utf8(edit.wanted)}};
  else return Out{{"base", edit.base}, {"new", edit.wanted}};
}

// The music number and visibility repeat what the value words already hold; ReadWholeMap refuses a
// map in which they differ.
Out WholeMapJson(const WholeMap& map) {
  return Out{{"name", Utf8(map.name)},      {"marker", Utf8(map.marker)},
             {"extra", Utf8(map.extra)},    {"musicId", map.musicId()},
             {"visibility", map.visibility()}, {"values", map.values}};
}

// A map's eleven value words one to a line would make most of a patch: a
// list of numbers is kept on one line, as a person writes it.
std::string WithNumberListsOnOneLine(const std::string& json) {
  // Only lists the dump broke into lines: a text never holds a line break.
  static const std::regex numbers(R"(\[\n *(-?[0-9]+,\n *)*-?[0-9]+\n *\])");
  std::string out;
  auto from = json.cbegin();
  // Copies the stretch before each match unchanged, then the match on one line, and moves from
  // past it; what follows the last match is added after the loop.
  for (std::sregex_iterator found(json.begin(), json.end(), numbers), end; found != end; ++found) {
    out.append(from, json.cbegin() + found->position());
    std::string list = found->str();
    // This leaves a list such as [1,2,3], which the loop makes [1, 2, 3]: the space goes in after
    // the comma at 2, and the search goes on from 4, beyond that space.
    std::erase_if(list, [](char c) { return c == '\n' || c == ' '; });
    for (std::size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', comma + 2))
      list.insert(comma + 1, " ");
    out += list;
    from = json.cbegin() + found->position() + found->length();
  }
  out.append(from, json.cend());
  return out;
}

// The keys of the patch and of an entry of each of its parts.
constexpr std::string_view PatchKeys[] = {"format", "version", "changed", "added", "removed"};
// These lists must keep step with ModPatchJson: a key written but not listed would make
// ReadModPatch refuse the patch. The name here is the map's own, beside its identity; the one in
// ChangeKeys is an edit.
constexpr std::string_view ChangedKeys[] = {"recordId", "marker", "line", "name", "changes"};
constexpr std::string_view ChangeKeys[] = {"name", "musicId", "visibility"};
constexpr std::string_view EditKeys[] = {"base", "new"};
constexpr std::string_view AddedKeys[] = {"name", "marker", "extra", "musicId", "visibility", "values"};
constexpr std::string_view RemovedKeys[] = {"recordId", "marker", "line", "name", "extra", "musicId", "visibility", "values"};

// Each error raised while an entry of a part is read says which.
template <typename Read>
auto InPart(const char* part, Read read) {
  try {
    return read();
  } catch (ListingFileError& error) {
    // An error with entry 0 concerns no single entry, so it gets no part. It is caught by
    // reference, so the bare throw passes on the same object with its part set.
    if (error.entry > 0) error.part = part;
    throw;
  }
}

// The result refers into object, which must outlive its use.
const Json& Needed(const Json& object, const char* key, std::size_t entry) {
  if (!object.contains(key)) throw ListingFileError(ListingFault::NeedsKey, entry, key);
  return object.at(key);
}

// Needed comes first so that a missing key raises NeedsKey; the optional from WholeNumber is then
// dereferenced without a further test.
template <typename Number>
Number NeededNumber(const Json& object, const char* key, std::size_t entry) {
  Needed(object, key, entry);
  return *WholeNumber<Number>(object, key, entry);
}

std::u16string NeededText(const Json& object, const char* key, std::size_t entry) {
  Needed(object, key, entry);
  return *TextField(object, key, entry);
}

// No key means no edit of that field, just as ModPatchJson leaves it out. With the key there, both
// base and new are needed; braces evaluate from left to right, so when both are missing it is base
// that is named.
template <typename Value>
std::optional<FieldEdit<Value>> ReadEdit(const Json& changes, const char* key, std::size_t entry) {
  if (!changes.contains(key)) return std::nullopt;
  const Json& edit = changes.at(key);
  if (!edit.is_object()) throw ListingFileError(ListingFault::NotAMap, entry, key);
  RefuseUnknownKeys(edit, EditKeys, entry);
  if constexpr (std::is_same_v<Value, std::u16string>)
    return FieldEdit<Value>{NeededText(edit, "base", entry), NeededText(edit, "new", entry)};
  else
    return FieldEdit<Value>{NeededNumber<Value>(edit, "base", entry), NeededNumber<Value>(edit, "new", entry)};
}

// Lines count from 1, so 0 and negative numbers are refused although an int can hold them.
MapIdentity ReadIdentity(const Json& entry, std::size_t number) {
  const int line = NeededNumber<int>(entry, "line", number);
  if (line < 1) throw ListingFileError(ListingFault::OutOfRange, number, "line");
  return {NeededNumber<std::uint32_t>(entry, "recordId", number), NeededText(entry, "marker", number), line};
}

// A whole map: its value words, and the music number and visibility where
// given besides, which must be the words' own.
WholeMap ReadWholeMap(const Json& entry, std::size_t number) {
  WholeMap map{NeededText(entry, "name", number), NeededText(entry, "marker", number),
               TextField(entry, "extra", number).value_or(u"")};
  const Json& values = Needed(entry, "values", number);
  // The count must be exact, as the loop below stores one word of the map for each element.
  if (!values.is_array() || values.size() != ValueCount) throw ListingFileError(ListingFault::NotValueWords, number, "values");
  for (std::size_t word = 0; word < values.size(); ++word) {
    // The JSON library does not count true, a text or 5.0 as an integer, so they stop here.
    if (!values[word].is_number_integer()) throw ListingFileError(ListingFault::NotValueWords, number, "values");
    // WholeNumber reads a field of an object by its key, so each word is first wrapped in an
    // object under "values".
    const Json one = Json::object({{"values", values[word]}});
    map.values[word] = *WholeNumber<std::int32_t>(one, "values", number);
  }
  // Built only after the loop, as both numbers come from the value words. If the words give music
  // number 5, an entry saying musicId 7 raises ValuesDisagree for musicId, while one without that
  // key passes.
  const std::pair<const char*, std::int32_t> named[] = {{"musicId", map.musicId()}, {"visibility", map.visibility()}};
  for (const auto& [key, word] : named)
    if (const auto given = WholeNumber<std::int32_t>(entry, key, number); given && *given != word)
      throw ListingFileError(ListingFault::ValuesDisagree, number, key);
  return map;
}

// A part left out reads as an empty list. That list is static because a reference to it is
// returned; otherwise the result refers into document, which must stay alive while entries are
// read.
const Json& SectionOf(const Json& document, const char* part) {
  static const Json none = Json::array();
  if (!document.contains(part)) return none;
  if (!document.at(part).is_array()) throw ListingFileError(ListingFault::NotAPatch, 0, part);
  return document.at(part);
}

// insert gives false when the key is already in the set, so the error carries the number of the
// later of two equal entries.
template <typename Entry, typename Key>
void Once(std::set<Key>& seen, Key key, std::size_t number) {
  if (!seen.insert(std::move(key)).second) throw ListingFileError(ListingFault::EntryTwice, number);
}

}  // namespace

// Changed and removed maps must have their record id set, as it is dereferenced here. The lists
// and changes start as explicit arrays and objects: a default JSON value would be written as null,
// which ReadModPatch refuses in those places.
std::string ModPatchJson(const ModPatch& patch) {
  Out changed = Out::array(), added = Out::array(), removed = Out::array();
  for (const PatchedMap& map : patch.changed) {
    Out changes = Out::object();
    if (map.newName) changes["name"] = EditJson(*map.newName);
    if (map.musicId) changes["musicId"] = EditJson(*map.musicId);
    if (map.visibility) changes["visibility"] = EditJson(*map.visibility);
    changed.push_back(Out{{"recordId", *map.map.recordId},
                          {"marker", Utf8(map.map.marker)},
                          {"line", map.map.line},
                          {"name", Utf8(map.name)},
                          {"changes", changes}});
  }
  for (const WholeMap& map : patch.added) added.push_back(WholeMapJson(map));
  for (const RemovedMap& map : patch.removed) {
    Out entry{{"recordId", *map.map.recordId}, {"marker", Utf8(map.map.marker)}, {"line", map.map.line}};
    // Both objects hold a marker. update replaces the value where it stands, so the entry keeps
    // one marker key, in second place.
    entry.update(WholeMapJson(map.whole));
    removed.push_back(entry);
  }
  const Out out{{"format", PatchFormat}, {"version", PatchVersion}, {"changed", changed}, {"added", added},
                {"removed", removed}};
  return WithNumberListsOnOneLine(out.dump(2)) + "\n";
}

ModPatch ReadModPatch(std::string_view text) {
  // JSON text never holds a zero byte, and UTF-8 comes back from UTF-16 as
  // it went: a patch saved as UTF-16 or GBK is said to be so, not reported
  // as a syntax error somewhere in it.
  if (text.find('\0') != std::string_view::npos || Utf8FromUtf16(Utf16FromUtf8(text)) != text)
    throw ListingFileError(ListingFault::PatchNotUtf8, 0);
  // With exceptions turned off, bad syntax comes back as a discarded value, tested next.
  const Json document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) throw JsonSyntaxError(text);
  // Checked before the keys, so that some other JSON file is refused as no patch rather than for
  // an unknown key.
  if (!document.is_object() || !document.contains("format") || document.at("format") != PatchFormat)
    throw ListingFileError(ListingFault::NotAPatch, 0);
  RefuseUnknownKeys(document, PatchKeys, 0);
  const int version = NeededNumber<int>(document, "version", 0);
  if (version < 1) throw ListingFileError(ListingFault::NotAPatch, 0);
  // With PatchVersion at 1, version 0 has already been refused as no patch, 2 is refused here with
  // "2" as the detail, and 1 goes on.
  if (version > PatchVersion) {
    ListingFileError error(ListingFault::NewerPatch, 0, "version");
    error.detail = std::to_string(version);
    throw error;
  }
  ModPatch patch;
  // Two entries may share a record id as long as their marker or line differs.
  std::set<std::tuple<std::uint32_t, std::u16string, int>> identities;
  const Json& changed = SectionOf(document, "changed");
  for (std::size_t i = 0; i < changed.size(); ++i)
    InPart("changed", [&] {
      const std::size_t number = i + 1;
      const Json& entry = changed[i];
      if (!entry.is_object()) throw ListingFileError(ListingFault::NotAMap, number);
      RefuseUnknownKeys(entry, ChangedKeys, number);
      PatchedMap map{.map = ReadIdentity(entry, number), .name = TextField(entry, "name", number).value_or(u"")};
      Once<PatchedMap>(identities, std::tuple(*map.map.recordId, map.map.marker, map.map.line), number);
      const Json& changes = Needed(entry, "changes", number);
      if (!changes.is_object()) throw ListingFileError(ListingFault::NotAMap, number, "changes");
      RefuseUnknownKeys(changes, ChangeKeys, number);
      // An empty changes object gets this far and leaves all three edits unset.
      map.newName = ReadEdit<std::u16string>(changes, "name", number);
      map.musicId = ReadEdit<std::int32_t>(changes, "musicId", number);
      map.visibility = ReadEdit<std::int32_t>(changes, "visibility", number);
      patch.changed.push_back(std::move(map));
    });
  // Maps that differ only in extra or in their other value words count as the same here.
  std::set<std::tuple<std::u16string, std::u16string, std::int32_t, std::int32_t>> addedMaps;
  const Json& added = SectionOf(document, "added");
  for (std::size_t i = 0; i < added.size(); ++i)
    InPart("added", [&] {
      const std::size_t number = i + 1;
      if (!added[i].is_object()) throw ListingFileError(ListingFault::NotAMap, number);
      RefuseUnknownKeys(added[i], AddedKeys, number);
      WholeMap map = ReadWholeMap(added[i], number);
      // Two maps alike in all a patch knows an added map by could never
      // be told apart in the archive: one would be taken for the other.
      Once<WholeMap>(addedMaps, std::tuple(map.name, map.marker, map.musicId(), map.visibility()), number);
      patch.added.push_back(std::move(map));
    });
  // A map changed and removed by one patch: which comes first is nowhere
  // said, so the two lists share one set.
  std::set<std::tuple<std::uint32_t, std::u16string, int>>& removedMaps = identities;
  const Json& removed = SectionOf(document, "removed");
  for (std::size_t i = 0; i < removed.size(); ++i)
    InPart("removed", [&] {
      const std::size_t number = i + 1;
      if (!removed[i].is_object()) throw ListingFileError(ListingFault::NotAMap, number);
      RefuseUnknownKeys(removed[i], RemovedKeys, number);
      // The marker is read from one key into both the identity and the whole map, so the two agree
      // in a patch read from text.
      RemovedMap map{ReadIdentity(removed[i], number), ReadWholeMap(removed[i], number)};
      Once<RemovedMap>(removedMaps, std::tuple(*map.map.recordId, map.map.marker, map.map.line), number);
      patch.removed.push_back(std::move(map));
    });
  return patch;
}

}  // namespace quelvo
