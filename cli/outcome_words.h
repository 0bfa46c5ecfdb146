#pragma once

#include <string>

#include "cli/cli_texts.h"
#include "engine/apply_patch.h"
#include "engine/edit_outcome.h"
#include "engine/listing_refusal.h"
#include "engine/map_refusal.h"

namespace quelvo {

// An edit's outcome in the user's words: what the archive now holds, or the
// rule that refused the edit, with its values. archive is the archive as the
// user named it.
std::string WrittenWords(const EditWritten& written, const Words& words);
std::string RefusalWords(const MapRefusal& refusal, const std::string& archive, const Words& words);

// A refused entry of a listing and why: "line 2: name too short (at least 4
// bytes)"; a refusal of the whole listing alone.
std::string ListingRefusalText(const ListingRefusal& refusal, const std::string& archive, const Words& words);

// The map a patch's entry names, as a person knows it: "map 3 (A)", or
// "new map 2 (B)" for a map it adds.
std::string PatchEntryText(const PatchRefusal& refusal, const Words& words);

// A refused entry of a patch and why, its map named: "map 3 (A): music
// conflicts: ..."; a refusal of the whole patch alone.
std::string PatchRefusalText(const PatchRefusal& refusal, const ModPatch& patch, const std::string& archive,
                             const Words& words);

}  // namespace quelvo
