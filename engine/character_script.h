#pragma once

namespace quelvo {

// The writing systems the game's names come in, told apart well enough to
// see a text that mixes ones no name of an archive uses. A small table of
// Unicode's blocks rather than ICU's script property, which the Windows build
// has not: Common holds digits, punctuation, symbols and full-width forms,
// which every script uses.
enum class CharacterScript { Common, Latin, Greek, Cyrillic, Han, Kana, Hangul, Thai, Arabic, Hebrew, PrivateUse, Other };

CharacterScript ScriptOf(char32_t character);

}  // namespace quelvo
