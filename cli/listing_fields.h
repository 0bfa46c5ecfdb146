#pragma once

#include <string>

#include "engine/listing_refusal.h"

namespace quelvo {

// The names under which a listing (JSON, CSV, a workbook) gives the fields
// of a map that no listing changes: "marker", "byteSize", "storyMode",
// "value3"...
inline constexpr const char* MarkerField = "marker";
inline constexpr const char* ByteSizeField = "byteSize";
std::string FixedValueField(int word);
std::string FixedFieldName(FixedField field, int word);

}  // namespace quelvo
