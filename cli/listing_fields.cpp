/*
 * Maps a fixed field to the name a listing gives it; words without a name of their own become
 * "value" and their number, so 3 gives "value3".
 */
#include "cli/listing_fields.h"

namespace quelvo {

std::string FixedValueField(int word) {
  if (word == 2) return "storyMode";
  if (word == 8) return "storyOrder";
  return "value" + std::to_string(word);
}

std::string FixedFieldName(FixedField field, int word) {
  switch (field) {
    case FixedField::Marker: return MarkerField;
    case FixedField::ByteSize: return ByteSizeField;
    case FixedField::Value: return FixedValueField(word);
    case FixedField::Extra: return "extra";
  }
  return FixedValueField(word);
}

}  // namespace quelvo
