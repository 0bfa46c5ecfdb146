#include <gtest/gtest.h>

#include "dialog/code_page_message.h"

namespace quelvo {
namespace code_page_message_test {

// The window, which cannot open without its code page, says in Chinese which
// value was refused and what it takes instead.
TEST(CodePageMessage, SaysWhichValueWasRefusedAndWhatTheWindowTakes) {
  struct Case {
    CodePageFault fault;
    std::string value;
    std::u16string says;
  };
  const Case cases[] = {
      {CodePageFault::Unknown, "hz", u"QUELVO_CODEPAGE=hz 不是工具能使用的代码页"},
      {CodePageFault::Unknown, "地图", u"QUELVO_CODEPAGE=地图 不是"},
      {CodePageFault::Empty, "", u"QUELVO_CODEPAGE 为空"},
      {CodePageFault::Empty, "  ", u"请删除该变量（使用 GBK）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::u16string message = CodePageMessage(CodePageRefused(c.fault, c.value));
    EXPECT_NE(message.find(c.says), std::u16string::npos) << Utf8FromUtf16(message);
    EXPECT_NE(message.find(u"936（gbk）、950（big5）、932（shift_jis）"), std::u16string::npos);
  }
}

}  // namespace code_page_message_test
}  // namespace quelvo
