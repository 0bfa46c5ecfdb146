#pragma once

#include <filesystem>
#include <functional>

#include "engine/map_edits.h"

namespace quelvo::test {

// The two edits of the archive that the fault tests put under faults: an
// append, and a modify that changes the length of a name.
using Edit = std::function<EditResult(MapTable&, const std::filesystem::path&)>;

struct NamedEdit {
  const char* what;
  Edit run;
};

inline const NamedEdit Edits[] = {
    {"append", [](MapTable& t, const std::filesystem::path& p) { return AppendMap(t, p, u"Added", u"5", true); }},
    {"modify", [](MapTable& t, const std::filesystem::path& p) { return ModifyMap(t, p, 1, u"Renamed!", u"5", true); }},
};

}  // namespace quelvo::test
