/*
 * Finds a character's writing system by searching a table of code point ranges in order, so where
 * two ranges overlap the earlier one decides.
 */
#include "engine/character_script.h"

#include <array>

namespace quelvo {
namespace {

// Both first and last belong to the range.
struct Block {
  char32_t first, last;
  CharacterScript script;
};

// Unicode's blocks as the names of games use them; ASCII letters are Latin.
constexpr std::array<Block, 26> Blocks{{
    {0x0041, 0x005A, CharacterScript::Latin},      {0x0061, 0x007A, CharacterScript::Latin},
    {0x0000, 0x00BF, CharacterScript::Common},     {0x00C0, 0x024F, CharacterScript::Latin},
    {0x0250, 0x036F, CharacterScript::Common},     {0x0370, 0x03FF, CharacterScript::Greek},
    {0x0400, 0x052F, CharacterScript::Cyrillic},   {0x0590, 0x05FF, CharacterScript::Hebrew},
    {0x0600, 0x06FF, CharacterScript::Arabic},     {0x0E00, 0x0E7F, CharacterScript::Thai},
    {0x1100, 0x11FF, CharacterScript::Hangul},     {0x1E00, 0x1EFF, CharacterScript::Latin},
    {0x1F00, 0x1FFF, CharacterScript::Greek},      {0x2000, 0x2BFF, CharacterScript::Common},
    {0x2E80, 0x2FDF, CharacterScript::Han},        {0x3000, 0x303F, CharacterScript::Common},
    {0x3040, 0x30FF, CharacterScript::Kana},       {0x3100, 0x31BF, CharacterScript::Han},  // bopomofo
    {0x3400, 0x4DBF, CharacterScript::Han},        {0x4E00, 0x9FFF, CharacterScript::Han},
    {0xAC00, 0xD7AF, CharacterScript::Hangul},     {0xE000, 0xF8FF, CharacterScript::PrivateUse},
    {0xF900, 0xFAFF, CharacterScript::Han},        {0xFF61, 0xFF9F, CharacterScript::Kana},
    {0xFE30, 0xFFFF, CharacterScript::Common},     {0x20000, 0x3134F, CharacterScript::Han},
}};

}  // namespace

// 'A' (0x41) lies in the first range and also in Common's 0x0000 to 0x00BF; it is Latin only
// because the first is tried earlier. U+FF71 is Kana for the same reason, ahead of 0xFE30 to
// 0xFFFF.
CharacterScript ScriptOf(char32_t character) {
  // The first block that holds it: the narrower ones come first.
  for (const Block& block : Blocks)
    if (character >= block.first && character <= block.last) return block.script;
  // Reached in the gaps between ranges, as for U+0900 or half a surrogate pair, and above 0x3134F.
  return CharacterScript::Other;
}

}  // namespace quelvo
