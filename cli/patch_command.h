#pragma once

#include <string>

#include "engine/archive_diff.h"

namespace quelvo {

class ReadableFile;
class Session;

// diff --patch: the differences between older and newer (as CompareArchives
// found them) as a mod patch on standard output; exit 0 when there are
// none, 1 when there are, as diff, and 2 when either table cannot be read
// whole.
int PrintModPatch(Session& session, const ReadableFile& older, const ReadableFile& newer, const ArchiveDiff& diff,
                  const std::string& olderName, const std::string& newerName);

}  // namespace quelvo
