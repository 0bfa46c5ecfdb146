// tipsBox as the Windows dialog manager makes it from the window's template,
// at 96 DPI: every text the tool writes there is seen whole.
#include <windows.h>

#include <gtest/gtest.h>

#include "dialog/dialog_template.h"
#include "dialog/win32/dialog_template_win32.h"
#include "engine/code_page.h"
#include "tests/dialog/seen_whole_win32.h"
#include "tests/dialog/tips_texts.h"

namespace quelvo::test {
namespace tips_box_win32_test {

INT_PTR CALLBACK NoHandling(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST(TipsBox, EveryTextTheToolWritesThereIsSeenWhole) {
  HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  ASSERT_EQ(dpi, 96);
  static const DialogTemplateBytes Template;
  HWND dialog = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), Template.get(), nullptr, NoHandling, 0);
  ASSERT_NE(dialog, nullptr);
  HWND tips = ::GetDlgItem(dialog, TipsBoxId);
  bool wrapped = false;
  for (const std::u16string& text : AllTipsTexts()) {
    const std::wstring wide(text.begin(), text.end());
    ::SetWindowTextW(tips, wide.c_str());
    EXPECT_TRUE(SeenWhole(tips)) << Utf8FromUtf16(text);
    wrapped |= ::SendMessageW(tips, EM_GETLINECOUNT, 0, 0) > 1;
  }
  EXPECT_TRUE(wrapped) << "the longer texts take more than one line";
  ::DestroyWindow(dialog);
}

}  // namespace tips_box_win32_test
}  // namespace quelvo::test
