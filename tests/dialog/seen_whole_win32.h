#pragma once

#include <windows.h>

namespace quelvo::test {

// Whether an edit box shows its whole text: it is not scrolled, every
// character starts inside the box's text area, and the last line ends above
// its bottom. Asks the box itself, so it measures a box of another process
// as well.
inline bool SeenWhole(HWND edit) {
  RECT area{};
  ::SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  if (::SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0) != 0) return false;
  const auto at = [&](int index) {
    const LRESULT position = ::SendMessageW(edit, EM_POSFROMCHAR, index, 0);
    return POINT{static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
  };
  const int length = ::GetWindowTextLengthW(edit);
  for (int i = 0; i < length; ++i) {
    const POINT start = at(i);
    if (start.x < area.left || start.x >= area.right || start.y < area.top || start.y >= area.bottom) return false;
  }
  const int lines = static_cast<int>(::SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
  if (lines < 2) return true;
  const int lineHeight = at(static_cast<int>(::SendMessageW(edit, EM_LINEINDEX, 1, 0))).y - at(0).y;
  const int lastLineTop = at(static_cast<int>(::SendMessageW(edit, EM_LINEINDEX, lines - 1, 0))).y;
  return lastLineTop + lineHeight <= area.bottom;
}

}  // namespace quelvo::test
