/*
 * Decides which of two readings of the same listing the table supports. Rows whose hash still
 * matches count first, by how many repeat their map's name; on a tie, the reading with fewer names
 * in scripts foreign to the table wins.
 */
#include "engine/listing_reading.h"

#include <set>

#include "engine/character_script.h"
#include "engine/code_page.h"
#include "engine/listed_name.h"
#include "engine/table_bytes.h"

namespace quelvo {
namespace {

// How many rows give the name their map had when listed.
int RowsAsListed(const MapTable& table, const MapListing& listing) {
  int rows = 0;
  for (const MapWish& wish : listing.maps)
    if (const auto listed = ListedName(table, wish); listed && wish.name && *wish.name == *listed) ++rows;
  return rows;
}

std::set<CharacterScript> ScriptsIn(std::u16string_view text) {
  // Common is left out, so a name made only of such characters never counts as strange.
  std::set<CharacterScript> scripts;
  for (char32_t character : CodePointsOf(text))
    if (const CharacterScript script = ScriptOf(character); script != CharacterScript::Common) scripts.insert(script);
  return scripts;
}

// How many of the listing's names hold a script that no name of table holds.
int NamesInStrangeScripts(const std::set<CharacterScript>& known, const MapListing& listing) {
  auto strange = [&](std::u16string_view name) {
    for (CharacterScript script : ScriptsIn(name))
      if (!known.contains(script)) return true;
    return false;
  };
  int names = 0;
  for (const MapWish& wish : listing.maps)
    if (wish.name && strange(*wish.name)) ++names;
  for (const NewMapWish& wish : listing.added)
    if (strange(wish.name)) ++names;
  return names;
}

BorneOut Fewer(int first, int second) {
  if (first == second) return BorneOut::Neither;
  return first < second ? BorneOut::First : BorneOut::Second;
}

}  // namespace

BorneOut ReadingBorneOut(const MapTable& table, const MapListing& presumed, const MapListing& other) {
  // Fewer prefers the smaller number, so the counts are negated to let more matches win: 5 against
  // 3 compares -5 with -3 and gives First.
  if (const BorneOut byRows = Fewer(-RowsAsListed(table, presumed), -RowsAsListed(table, other)); byRows != BorneOut::Neither)
    return byRows;
  std::set<CharacterScript> known;
  for (int slot = 0; slot < table.count; ++slot)
    known.merge(ScriptsIn(ArchiveCodePage().Decode(SlotText(table.nameTable[slot])).text));
  const int strangeInPresumed = NamesInStrangeScripts(known, presumed);
  // Zero cannot be beaten, so the presumed reading wins even when the other also has zero, where
  // Fewer would say Neither.
  if (strangeInPresumed == 0) return BorneOut::First;
  return Fewer(strangeInPresumed, NamesInStrangeScripts(known, other));
}

}  // namespace quelvo
