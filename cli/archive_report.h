#pragma once

#include <string>

#include "cli/cli_texts.h"
#include "engine/archive_check.h"

namespace quelvo {

// What quelvo-cli check prints: a line that says how many maps there are and
// where and why the table ends, then one finding a line, in the words given;
// or all of it as one JSON object, whose messages stay English so that a
// script reads the same text whatever the user's language.
std::string ArchiveReportText(const std::string& archive, const ArchiveReport& report, const Words& words);
std::string ArchiveReportJson(const std::string& archive, const ArchiveReport& report);

// One finding as a sentence.
std::string FindingText(const Finding& finding, const ArchiveReport& report, const Words& words);
// One leftover beside the archive called archive, and what the next edit
// does with it, as a sentence.
std::string LeftoverText(const LeftoverName& leftover, const std::string& archive, const Words& words);

}  // namespace quelvo
