#pragma once

#include <string>

#include "engine/listing_refusal.h"

namespace quelvo {

// The names under which a listing (JSON, CSV, a workbook) gives the fields
// of a map that no listing changes: "marker", "byteSize", "storyMode",
// "value3"...
inline constexpr const char* MarkerField = "marker";
inline constexpr const char* ByteSizeField = "byteSize";
// The column that gives, in every map's row, the table the listing was
// taken from: its count of maps and its hash, as one text a spreadsheet
// keeps as it is ("42:fnv1a64:...").
inline constexpr const char* ListedTableField = "listedTable";
std::string FixedValueField(int word);
std::string FixedFieldName(FixedField field, int word);

}  // namespace quelvo
