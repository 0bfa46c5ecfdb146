#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dialog/tips_text.h"
#include "dialog/window_texts.h"

namespace quelvo::test {

// Every text the window writes into tipsBox, the success texts at their
// longest: a name of 29 bytes (the most a name may hold) and 200 maps; the
// texts that name a character with the widest characters.
inline std::vector<std::u16string> AllTipsTexts() {
  std::vector<std::u16string> all;
  for (std::u16string_view text : {texts::Unchanged, texts::Modified, texts::NameTooLong, texts::NameTooShort,
                                   texts::TableFull, texts::NoMapSelected, texts::TableNotWhole, texts::TableChanged,
                                   texts::ArchiveTooShort, texts::RecordTooLarge, texts::Undone,
                                   texts::OriginalRestored, texts::NothingToUndo, texts::NoOriginal})
    all.emplace_back(text);
  // A character the name cannot hold, at its widest: a wide one beyond the
  // first plane, with a code point of five digits.
  for (char32_t character : {char32_t{0x2A6D6}, char32_t{0x1F600}, char32_t{0xEB}})
    all.push_back(TipsText(MapRefusal{CharacterNotInCodePage{character}}));
  all.push_back(TipsText(MapRefusal{ControlCharacterInName{0x9F}}));
  for (std::u16string name : {std::u16string(29, u'W'), std::u16string(29, u'@'), std::u16string(14, u'龍')})
    all.push_back(name + u"200" + std::u16string(texts::AppendedSuffix));
  return all;
}

}  // namespace quelvo::test
