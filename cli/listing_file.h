#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/cli_texts.h"
#include "engine/apply_listing.h"

namespace quelvo {

// What makes a text no listing.
enum class ListingFault {
  NotJson,         // at line, column
  EndsEarly,       // the JSON ends before it is whole, at line, column
  NotAList,
  NotAMap,         // entry
  NotWholeNumber,  // entry, key
  OutOfRange,      // entry, key
  NotText,         // entry, key
  NeedsLineAndId,  // entry
  AddNeedsName,    // entry
  AddVisibility,   // entry
};

// A listing in the form `list --json` prints, edited by a person or a
// script: for each map its line and recordId, and the name, musicId and
// visibility it should have (what an entry leaves out stays); an entry with
// neither line nor recordId is a map to add, with at least its name. Every
// other field is read past. Raises ListingFileError, saying where and why,
// when the text is no such listing.
struct ListingFileError : std::runtime_error {
  ListingFault fault;
  std::size_t entry = 0;  // from 1
  std::string key;
  std::size_t line = 0, column = 0;  // from 1

  ListingFileError(ListingFault fault, std::size_t entry, std::string key = {}, std::size_t line = 0,
                   std::size_t column = 0);
};
MapListing ReadMapListing(std::string_view json);

// The error, in a person's words: "maps.json is not JSON: ... line 3, column 5".
std::string ListingFileErrorText(const ListingFileError& error, const std::string& file, const Words& words);

// One change, as quelvo-cli apply prints it: "map 3 (A): name -> B; music 2 -> 5".
std::string ListingChangeText(const ListingChange& change, const Words& words);

// A refused entry and why: "line 2: 名字过短(至少4字节)!".
std::string ListingRefusalText(const ListingRefusal& refusal, const std::string& archive, const Words& words);

}  // namespace quelvo
