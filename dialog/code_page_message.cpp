/*
 * Words the refusal of a code page setting, ending either text with the list of usable choices.
 */
#include "dialog/code_page_message.h"

namespace quelvo {

std::u16string CodePageMessage(const CodePageRefused& refused) {
  constexpr std::u16string_view choices =
      u"可用的代码页：936（gbk）、950（big5）、932（shift_jis）、949、874、1250 至 1258、65001（utf-8）。";
  // An empty value has nothing to quote, so it gets its own text.
  if (refused.fault() == CodePageFault::Empty)
    return std::u16string(u"环境变量 QUELVO_CODEPAGE 为空，工具无法读写地图名字。请删除该变量（使用 GBK），"
                          u"或指定代码页。") +
           std::u16string(choices);
  return u"环境变量 QUELVO_CODEPAGE=" + Utf16FromUtf8(refused.value()) + u" 不是工具能使用的代码页，无法读写地图名字。" +
         std::u16string(choices);
}

}  // namespace quelvo
