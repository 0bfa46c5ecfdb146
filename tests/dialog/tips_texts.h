#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/result_texts.h"

namespace quelvo::test {

// Every text the window writes into tipsBox, the success texts at their
// longest: a name of 29 bytes (the most a name may hold) and 200 maps.
inline std::vector<std::u16string> AllTipsTexts() {
  std::vector<std::u16string> all;
  for (std::u16string_view text : {texts::Unchanged, texts::Modified, texts::NameTooLong, texts::NameTooShort,
                                   texts::NameNotStorable, texts::TableFull, texts::NoMapSelected,
                                   texts::TableNotWhole, texts::TableChanged, texts::ArchiveTooShort,
                                   texts::RecordTooLarge})
    all.emplace_back(text);
  for (std::u16string name : {std::u16string(29, u'W'), std::u16string(29, u'@'), std::u16string(14, u'龍')})
    all.push_back(name + u"200" + std::u16string(texts::AppendedSuffix));
  return all;
}

}  // namespace quelvo::test
