#pragma once

#include <string>

#include "cli/cli_texts.h"
#include "engine/archive_diff.h"

namespace quelvo {

// What quelvo-cli diff prints: a first line naming the two files and how
// many differences there are, then one line a difference, in the user's
// language; or one JSON object for tools.
std::string ArchiveDiffText(const ArchiveDiff& diff, const std::string& older, const std::string& newer,
                            const Words& words);
std::string ArchiveDiffJson(const ArchiveDiff& diff, const std::string& older, const std::string& newer);

}  // namespace quelvo
