// A sample skin library for Quelvo on Windows. Placed beside quelvo.exe as
// Skin.dll, it reads the skin file it is given (Skin.skn in the current
// folder), lines of "name=#RRGGBB" for background, button and text, and
// applies them to the windows this thread makes: a hook on the thread sees
// each dialog made and subclasses it, so that the dialog's background, its
// labels and boxes' backgrounds and its push buttons take the colours.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

COLORREF background = RGB(0xE8, 0xEE, 0xF4);
COLORREF button = RGB(0xB8, 0xCC, 0xE4);
COLORREF text = RGB(0x10, 0x20, 0x40);
HBRUSH backgroundBrush = nullptr;
HBRUSH buttonBrush = nullptr;
HHOOK creationHook = nullptr;
constexpr UINT_PTR SubclassId = 0x5EE1;

bool ReadColour(const std::string& line, const char* name, COLORREF& colour) {
  const std::string prefix = std::string(name) + "=#";
  if (line.rfind(prefix, 0) != 0 || line.size() < prefix.size() + 6) return false;
  unsigned value = 0;
  if (std::sscanf(line.c_str() + prefix.size(), "%6x", &value) != 1) return false;
  colour = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return true;
}

// Push buttons drawn flat in the button colour, their text centred.
LRESULT DrawButton(NMCUSTOMDRAW& draw) {
  if (draw.dwDrawStage != CDDS_PREPAINT) return CDRF_DODEFAULT;
  wchar_t caption[64] = {};
  ::GetWindowTextW(draw.hdr.hwndFrom, caption, 64);
  const bool enabled = ::IsWindowEnabled(draw.hdr.hwndFrom);
  ::FillRect(draw.hdc, &draw.rc, buttonBrush);
  ::FrameRect(draw.hdc, &draw.rc, static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH)));
  ::SetBkMode(draw.hdc, TRANSPARENT);
  ::SetTextColor(draw.hdc, enabled ? text : RGB(0x80, 0x80, 0x80));
  ::DrawTextW(draw.hdc, caption, -1, &draw.rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (draw.uItemState & CDIS_FOCUS) {
    RECT focus = draw.rc;
    ::InflateRect(&focus, -3, -3);
    ::DrawFocusRect(draw.hdc, &focus);
  }
  return CDRF_SKIPDEFAULT;
}

LRESULT CALLBACK SkinnedDialog(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_CTLCOLORDLG: return reinterpret_cast<LRESULT>(backgroundBrush);
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Edit boxes (read-only ones send this too) keep their own look: only
      // labels, group boxes and the check box take the skin's colours.
      wchar_t kind[16] = {};
      ::GetClassNameW(reinterpret_cast<HWND>(lParam), kind, 16);
      if (::lstrcmpiW(kind, L"Edit") == 0) break;
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(dc, text);
      ::SetBkColor(dc, background);
      return reinterpret_cast<LRESULT>(backgroundBrush);
    }
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      wchar_t kind[16] = {};
      ::GetClassNameW(header->hwndFrom, kind, 16);
      const LONG style = ::GetWindowLongW(header->hwndFrom, GWL_STYLE);
      if (header->code == NM_CUSTOMDRAW && ::lstrcmpiW(kind, L"Button") == 0 && (style & BS_TYPEMASK) <= BS_DEFPUSHBUTTON)
        return DrawButton(*reinterpret_cast<NMCUSTOMDRAW*>(lParam));
      break;
    }
    case WM_NCDESTROY: ::RemoveWindowSubclass(window, SkinnedDialog, SubclassId); break;
  }
  return ::DefSubclassProc(window, message, wParam, lParam);
}

// Every dialog the thread makes from now on wears the skin.
LRESULT CALLBACK OnWindowMade(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    const auto* made = reinterpret_cast<CBT_CREATEWNDW*>(lParam);
    if (made->lpcs->lpszClass == MAKEINTATOM(32770)) ::SetWindowSubclass(reinterpret_cast<HWND>(wParam), SkinnedDialog, SubclassId, 0);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

extern "C" __declspec(dllexport) int LoadSkin(const char* skinFile) {
  std::FILE* file = std::fopen(skinFile, "r");
  if (!file) return 0;
  char line[128];
  while (std::fgets(line, sizeof line, file)) {
    std::string entry(line);
    entry.erase(entry.find_last_not_of("\r\n") + 1);
    ReadColour(entry, "background", background) || ReadColour(entry, "button", button) ||
        ReadColour(entry, "text", text);
  }
  std::fclose(file);
  backgroundBrush = ::CreateSolidBrush(background);
  buttonBrush = ::CreateSolidBrush(button);
  creationHook = ::SetWindowsHookExW(WH_CBT, OnWindowMade, nullptr, ::GetCurrentThreadId());
  return creationHook ? 1 : 0;
}

// The hook points into this library: it goes with it.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    if (creationHook) ::UnhookWindowsHookEx(creationHook);
    if (backgroundBrush) ::DeleteObject(backgroundBrush);
    if (buttonBrush) ::DeleteObject(buttonBrush);
  }
  return TRUE;
}
