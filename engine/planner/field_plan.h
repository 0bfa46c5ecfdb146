#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quelvo {

// The fields of a map that an edit may change.
enum class MapField { Name, Music, Visibility };

// A field's value: the name as text, the music number or the visibility
// word as numbers.
using FieldValue = std::variant<std::u16string, std::int32_t>;

// What planning one field of a change set against the archive finds, from
// three values: the base (what the user saw), the archive's value now and
// the value the user wants.
enum class FieldVerdict {
  AlreadyAsWanted,  // the archive holds the wanted value: nothing to write
  Untouched,        // the user left the base as it was: the archive's value stays
  Write,            // the archive still holds the base: the wanted value is written
  Conflict,         // the user and the archive both changed it, or the base is unknown
};

// The one rule of what an edit does with a field. A base that cannot be
// known (nullopt) makes any difference a conflict.
template <typename Value>
FieldVerdict JudgeField(const std::optional<Value>& base, const Value& archive, const Value& wanted) {
  if (archive == wanted) return FieldVerdict::AlreadyAsWanted;
  if (!base) return FieldVerdict::Conflict;
  if (*base == wanted) return FieldVerdict::Untouched;
  if (*base == archive) return FieldVerdict::Write;
  return FieldVerdict::Conflict;
}

// A field that both the user and the archive changed since the base: the
// base (nullopt when it cannot be known), the archive's value and the
// wanted one.
struct FieldConflict {
  MapField field = MapField::Name;
  std::optional<FieldValue> base;
  FieldValue archive;
  FieldValue wanted;
  bool operator==(const FieldConflict&) const = default;
};

}  // namespace quelvo
