#pragma once

#include <string>
#include <string_view>

#include "engine/mod_patch.h"

namespace quelvo {

// A mod patch as a file: one JSON object, named by its format and version,
// with the maps it changes, adds and removes.
inline constexpr std::string_view PatchFormat = "quelvo-patch";
inline constexpr int PatchVersion = 1;

// The patch as diff --patch prints it.
std::string ModPatchJson(const ModPatch& patch);

// A patch as ModPatchJson writes it, from anyone: every key known (a key
// no patch has is refused, with the nearest known key), every number in
// range of its field, every entry once. What the archive must allow (a
// name its code page stores, a music number the window can give) is the
// edit's to check. Raises ListingFileError, saying where and why.
ModPatch ReadModPatch(std::string_view json);

}  // namespace quelvo
