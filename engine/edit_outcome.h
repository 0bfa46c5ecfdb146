#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "engine/file_layer.h"
#include "engine/map_refusal.h"

namespace quelvo {

// One map as an edit changed it (or, planned, would change it), for a person
// to read: what it is called after the edit, and each field the edit changed,
// old and new.
struct ChangeMade {
  int line = 0;         // the map's line (from 1); the new line of an added map
  bool added = false;
  std::u16string name;  // the name after the edit
  std::optional<std::u16string> oldName = std::nullopt;  // when the name changes
  std::optional<std::pair<std::int32_t, std::int32_t>> musicId = std::nullopt;     // old, new
  std::optional<std::pair<std::int32_t, std::int32_t>> visibility = std::nullopt;  // old, new

  bool operator==(const ChangeMade&) const = default;
};

// An edit of one map that the archive now holds.
struct EditWritten {
  ChangeMade change;
  int maps = 0;     // the table's maps after the edit
  EditNotes notes;  // what else a person should know

  bool operator==(const EditWritten&) const = default;
};

// What one edit of one map came to: written, or refused with nothing written.
// A failure of the system (the archive cannot be opened or written) is no
// outcome: it raises FileError.
using EditOutcome = std::variant<EditWritten, MapRefusal>;

}  // namespace quelvo
