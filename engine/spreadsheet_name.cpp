/*
 * Compares a row's name cell with the name ListedName gives, and sorts the difference into
 * characters lost, a spreadsheet's rendering, or neither, which gives an empty result.
 */
#include "engine/spreadsheet_name.h"

#include "engine/code_page.h"
#include "engine/listed_name.h"
#include "engine/lost_characters.h"
#include "engine/spreadsheet_rendering.h"

namespace quelvo {

SpreadsheetName ReadSpreadsheetName(const MapTable& table, const MapWish& wish) {
  if (!wish.savedBySpreadsheet || !wish.name) return {};
  const std::optional<std::u16string> listed = ListedName(table, wish);
  if (!listed || *listed == *wish.name) return {};
  // Loss is tested before rendering, so a name that would pass both tests is reported as lost and
  // not as kept.
  if (const LostCharacters lost = CharactersLost(*wish.name, *listed); lost.loss != CharacterLoss::None)
    return {std::nullopt, CharactersLostInFile{lost.loss, Utf8FromUtf16(*wish.name), Utf8FromUtf16(*listed),
                                               lost.characters}};
  if (IsSpreadsheetRendering(*wish.name, *listed)) return {NameKept{wish.line, *listed, *wish.name}, std::nullopt};
  return {};
}

}  // namespace quelvo
