/*
 * Decodes a row's map name from the table while the row's hash still matches.
 */
#include "engine/listed_name.h"

#include "engine/code_page.h"
#include "engine/record_hash.h"
#include "engine/table_bytes.h"

namespace quelvo {

std::optional<std::u16string> ListedName(const MapTable& table, const MapWish& wish) {
  const int slot = wish.line - 1;
  if (!wish.recordHash || slot < 0 || slot >= table.count || *wish.recordHash != RecordHash(table, slot))
    return std::nullopt;
  return ArchiveCodePage().Decode(SlotText(table.nameTable[slot])).text;
}

}  // namespace quelvo
