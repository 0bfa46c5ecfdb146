#pragma once

#include <string>

#include "engine/archive_check.h"

namespace quelvo {

// What quelvo-cli check prints: a line that says how many maps there are and
// where and why the table ends, then one finding a line; or all of it as one
// JSON object.
std::string ArchiveReportText(const std::string& archive, const ArchiveReport& report);
std::string ArchiveReportJson(const std::string& archive, const ArchiveReport& report);

}  // namespace quelvo
