#include "dialog/win32/quelvo_dlg.h"

#include <ctime>
#include <iterator>
#include <utility>

#include "dialog/win32/dialog_template_win32.h"
#include "dialog/window_texts.h"
#include "engine/map_table.h"

namespace quelvo {
namespace {

constexpr UINT_PTR ClockTimer = 1;
constexpr UINT ClockPeriod = 500;
constexpr int WindowIcon = 128;
// The system menu's two items (ids that the system keeps clear of: below
// 0xF000, the low four bits zero); the first is also Ctrl+Z's command.
constexpr UINT UndoCommand = 0x0010;
constexpr UINT RestoreOriginalCommand = 0x0020;

const wchar_t* Wide(std::u16string_view text) { return reinterpret_cast<const wchar_t*>(text.data()); }
std::wstring WideText(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Centres a window over an area.
void CentreOver(HWND window, const RECT& area) {
  RECT frame{};
  ::GetWindowRect(window, &frame);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  ::SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  return monitor.rcWork;
}

// A message box stands where Windows puts it (the screen's middle, or its
// corner under Wine); this moves it over its owner, or the middle of the
// screen when the owner is not shown, the moment it is activated.
thread_local HWND centreOver = nullptr;
thread_local HHOOK centring = nullptr;

// A question's buttons say 是(&Y) and 否(&N) whatever the system's language.
thread_local bool answersInChinese = false;

LRESULT CALLBACK CentreOnActivate(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    const HWND box = reinterpret_cast<HWND>(wParam);
    RECT area = WorkAreaOf(box);
    if (centreOver && ::IsWindowVisible(centreOver)) ::GetWindowRect(centreOver, &area);
    CentreOver(box, area);
    if (answersInChinese) {
      ::SetDlgItemTextW(box, IDYES, WideText(texts::YesAnswer).c_str());
      ::SetDlgItemTextW(box, IDNO, WideText(texts::NoAnswer).c_str());
    }
    ::UnhookWindowsHookEx(std::exchange(centring, nullptr));
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

int ShowCentredBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style) {
  const std::wstring body = WideText(text), title = WideText(caption);
  centreOver = owner;
  answersInChinese = (style & MB_TYPEMASK) == MB_YESNO;
  centring = ::SetWindowsHookExW(WH_CBT, CentreOnActivate, nullptr, ::GetCurrentThreadId());
  const int answer = ::MessageBoxW(owner, body.c_str(), title.c_str(), style);
  if (centring) ::UnhookWindowsHookEx(std::exchange(centring, nullptr));
  centreOver = nullptr;
  answersInChinese = false;
  return answer;
}

// Keys that the dialog manager would give a control, taken first for the
// window: Ctrl+Z outside a box one types in, and Escape in a question box,
// which has no Cancel button to take it (and, on Windows, would ignore it).
thread_local HWND keysOf = nullptr;
thread_local HHOOK keys = nullptr;

bool TypedIn(HWND control) {
  wchar_t kind[16] = {};
  ::GetClassNameW(control, kind, 16);
  return ::lstrcmpiW(kind, L"Edit") == 0 && !(::GetWindowLongW(control, GWL_STYLE) & ES_READONLY);
}

bool Down(int key) { return ::GetKeyState(key) < 0; }

LRESULT CALLBACK KeysOfTheWindow(int code, WPARAM wParam, LPARAM lParam) {
  const MSG* message = reinterpret_cast<const MSG*>(lParam);
  if (code == MSGF_DIALOGBOX && message->message == WM_KEYDOWN && keysOf) {
    const HWND root = ::GetAncestor(message->hwnd, GA_ROOT);
    if (message->wParam == 'Z' && Down(VK_CONTROL) && !Down(VK_MENU) && !Down(VK_SHIFT) && root == keysOf &&
        !TypedIn(message->hwnd)) {
      ::PostMessageW(keysOf, WM_COMMAND, UndoCommand, 0);
      return TRUE;
    }
    if (message->wParam == VK_ESCAPE && root != keysOf && ::GetWindow(root, GW_OWNER) == keysOf &&
        ::GetDlgItem(root, IDNO) && !::GetDlgItem(root, IDCANCEL)) {
      ::PostMessageW(root, WM_COMMAND, IDNO, 0);
      return TRUE;
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

std::u16string ApplicationName() {
  const std::wstring name = ExecutablePath().stem().wstring();
  return std::u16string(name.begin(), name.end());
}

void ShowCentredMessage(HWND owner, std::u16string_view text, std::u16string_view caption) {
  ShowCentredBox(owner, text, caption, MB_OK);
}

CQuelvoDlg::CQuelvoDlg(MapTable& table, std::filesystem::path archivePath, std::filesystem::path copyPath)
    : dialog_(table, *this, std::move(archivePath), std::move(copyPath)),
      icon_(::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(WindowIcon))) {}

CQuelvoDlg::~CQuelvoDlg() {
  if (inputFont_) ::DeleteObject(inputFont_);
  if (inputBrush_) ::DeleteObject(inputBrush_);
}

INT_PTR CQuelvoDlg::DoModal() {
  static const DialogTemplateBytes Template;
  return ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), Template.get(), nullptr, DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK CQuelvoDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    reinterpret_cast<CQuelvoDlg*>(lParam)->window_ = window;
  }
  auto* self = reinterpret_cast<CQuelvoDlg*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CQuelvoDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_TIMER:
      OnTimer();
      return TRUE;
    case WM_CTLCOLOREDIT:
      return reinterpret_cast<INT_PTR>(OnCtlColorEdit(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_PAINT:
      if (!::IsIconic(window_)) return FALSE;
      OnPaint();
      return TRUE;
    case WM_QUERYDRAGICON: return reinterpret_cast<INT_PTR>(icon_);
    case WM_INITMENUPOPUP:
      if (HIWORD(lParam)) EnableWindowMenuItems(reinterpret_cast<HMENU>(wParam));
      return FALSE;
    case WM_SYSCOMMAND:
      return OnSysCommand(wParam & 0xFFF0);
    case WM_DESTROY:
      if (keys) ::UnhookWindowsHookEx(std::exchange(keys, nullptr));
      keysOf = nullptr;
      ::KillTimer(window_, ClockTimer);
      window_ = nullptr;
      return FALSE;
    default: return FALSE;
  }
}

BOOL CQuelvoDlg::OnInitDialog() {
  initialising_ = true;
  ::SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  ::SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
  ::SendDlgItemMessageW(window_, NameBoxId, EM_LIMITTEXT, NameBoxLimit, 0);
  ::SendDlgItemMessageW(window_, MusicBoxId, EM_LIMITTEXT, MusicBoxLimit, 0);
  SetControlText(BuildLabelId, BuildText);
  SetControlText(ClockLabelId, u"");
  // The input boxes' 10-point face, made once and kept while they draw.
  HDC screen = ::GetDC(nullptr);
  const int height = -::MulDiv(InputFontPoints, ::GetDeviceCaps(screen, LOGPIXELSY), 72);
  ::ReleaseDC(nullptr, screen);
  inputFont_ = ::CreateFontW(height, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, Wide(InputFontFace));
  inputBrush_ = ::CreateSolidBrush(RGB(0, 255, 0));
  for (int id : {NameBoxId, MusicBoxId})
    ::SendDlgItemMessageW(window_, id, WM_SETFONT, reinterpret_cast<WPARAM>(inputFont_), FALSE);
  // Screen readers name the list after the hidden label before it; those
  // that take a list's own text (Wine's) find the same name there.
  SetControlText(MapListId, LabelOf(MapListId)->text);
  ::SetTimer(window_, ClockTimer, ClockPeriod, nullptr);
  AddWindowMenuItems();
  keysOf = window_;
  keys = ::SetWindowsHookExW(WH_MSGFILTER, KeysOfTheWindow, nullptr, ::GetCurrentThreadId());
  dialog_.Open();
  initialising_ = false;
  if (closeRequested_) {
    ::EndDialog(window_, IDCANCEL);
    return FALSE;
  }
  // Template position 0, 0 and no DS_CENTER: the opening centres the window
  // on the screen's work area before it is first shown.
  CentreOver(window_, WorkAreaOf(window_));
  return TRUE;  // the focus goes to the first control with a tab stop
}

// The ways back stand in the system menu (Alt+Space, a click on the icon or
// a right click on the caption): the template keeps its controls.
void CQuelvoDlg::AddWindowMenuItems() {
  HMENU menu = ::GetSystemMenu(window_, FALSE);
  ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(menu, MF_STRING, UndoCommand, WideText(texts::UndoItem).c_str());
  ::AppendMenuW(menu, MF_STRING, RestoreOriginalCommand, WideText(texts::RestoreOriginalItem).c_str());
}

// Each enabled only when its backup is there, asked each time the menu opens.
void CQuelvoDlg::EnableWindowMenuItems(HMENU menu) {
  const auto enabled = [&](Backup which) { return dialog_.CanGoBackTo(which) ? MF_ENABLED : MF_GRAYED; };
  ::EnableMenuItem(menu, UndoCommand, MF_BYCOMMAND | enabled(Backup::Previous));
  ::EnableMenuItem(menu, RestoreOriginalCommand, MF_BYCOMMAND | enabled(Backup::Original));
}

INT_PTR CQuelvoDlg::OnSysCommand(WPARAM command) {
  if (command != UndoCommand && command != RestoreOriginalCommand) return FALSE;
  command == UndoCommand ? dialog_.UndoLastEdit() : dialog_.RestoreOriginal();
  if (closeRequested_) ::EndDialog(window_, IDCANCEL);
  return TRUE;
}

void CQuelvoDlg::OnTimer() { SetControlText(ClockLabelId, ClockText(std::time(nullptr))); }

// The push button that has the keyboard focus, if one has.
HWND CQuelvoDlg::FocusedPushButton() const {
  HWND focus = ::GetFocus();
  if (!focus || !::IsChild(window_, focus)) return nullptr;
  const LRESULT code = ::SendMessageW(focus, WM_GETDLGCODE, 0, 0);
  return code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON) ? focus : nullptr;
}

// Enter presses the push button that has the focus and ends the dialog
// anywhere else; Esc and the close box end it too. The dialog manager sends
// Enter on to a focused button only once Tab made it the default one; at the
// opening or after a click it sends IDOK, as there is no default button, so
// IDOK first looks for a focused button to press.
void CQuelvoDlg::OnCommand(int id, int notification) {
  if (id == IDOK) {
    if (HWND button = FocusedPushButton()) return OnCommand(::GetDlgCtrlID(button), BN_CLICKED);
  }
  switch (id) {
    case ReloadButtonId:
      if (notification == BN_CLICKED) dialog_.Reload();
      break;
    case AddButtonId:
      if (notification == BN_CLICKED) dialog_.AddMap();
      break;
    case ModifyButtonId:
      if (notification == BN_CLICKED) dialog_.ModifyMap();
      break;
    case DeleteButtonId:
      if (notification == BN_CLICKED) dialog_.DeleteMap();
      break;
    case MapListId:
      if (notification == LBN_SELCHANGE) dialog_.SelectionChanged();
      break;
    case UndoCommand:  // Ctrl+Z
      dialog_.UndoLastEdit();
      break;
    case IDOK:
    case IDCANCEL:
      ::EndDialog(window_, id);
      return;
  }
  if (closeRequested_) ::EndDialog(window_, IDCANCEL);
}

// Red on green in the 10-point face, for the two input boxes only; every
// other control keeps the standard look, and so do they under a
// high-contrast theme (asked each time: the theme can change while the
// window is open).
HBRUSH CQuelvoDlg::OnCtlColorEdit(HDC dc, HWND control) {
  const int id = ::GetDlgCtrlID(control);
  if (id != NameBoxId && id != MusicBoxId) return nullptr;
  HIGHCONTRASTW contrast{};
  contrast.cbSize = sizeof contrast;
  if (::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
      (contrast.dwFlags & HCF_HIGHCONTRASTON))
    return nullptr;
  ::SetTextColor(dc, RGB(255, 0, 0));
  ::SetBkColor(dc, RGB(0, 255, 0));
  ::SelectObject(dc, inputFont_);
  return inputBrush_;
}

void CQuelvoDlg::OnPaint() {
  PAINTSTRUCT paint{};
  HDC dc = ::BeginPaint(window_, &paint);
  ::SendMessageW(window_, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client{};
  ::GetClientRect(window_, &client);
  ::DrawIcon(dc, (client.right - ::GetSystemMetrics(SM_CXICON) + 1) / 2,
             (client.bottom - ::GetSystemMetrics(SM_CYICON) + 1) / 2, icon_);
  ::EndPaint(window_, &paint);
}

std::u16string CQuelvoDlg::ControlText(int id) const {
  HWND control = ::GetDlgItem(window_, id);
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return std::u16string(text.begin(), text.end());
}

void CQuelvoDlg::SetControlText(int id, std::u16string_view text) {
  ::SetDlgItemTextW(window_, id, WideText(text).c_str());
}

std::u16string CQuelvoDlg::NameText() { return ControlText(NameBoxId); }

std::u16string CQuelvoDlg::MusicText() { return ControlText(MusicBoxId); }

bool CQuelvoDlg::VisibleChecked() { return ::IsDlgButtonChecked(window_, VisibleCheckId) != BST_UNCHECKED; }

int CQuelvoDlg::SelectedLine() {
  return static_cast<int>(::SendDlgItemMessageW(window_, MapListId, LB_GETCURSEL, 0, 0));
}

// Inserted at their positions: the list's sort style orders only what is
// added, never what is inserted, so line i stays slot i.
void CQuelvoDlg::SetMapLines(std::span<const std::u16string> lines) {
  ::SendDlgItemMessageW(window_, MapListId, LB_RESETCONTENT, 0, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::wstring line = WideText(lines[i]);
    ::SendDlgItemMessageW(window_, MapListId, LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(line.c_str()));
  }
}

// LB_SETCURSEL sends no selection notice: the callers show the map.
void CQuelvoDlg::SelectLine(int line) {
  const int lines = static_cast<int>(::SendDlgItemMessageW(window_, MapListId, LB_GETCOUNT, 0, 0));
  ::SendDlgItemMessageW(window_, MapListId, LB_SETCURSEL, line >= 0 && line < lines ? line : -1, 0);
}

void CQuelvoDlg::ShowDetails(const MapDetails& details) {
  SetControlText(NameBoxId, details.name);
  SetControlText(MarkerBoxId, details.marker);
  SetControlText(StoryModeBoxId, details.storyMode);
  SetControlText(StoryOrderBoxId, details.storyOrder);
  SetControlText(ByteSizeBoxId, details.byteSize);
  SetControlText(MusicBoxId, details.musicId);
  if (details.checked) ::CheckDlgButton(window_, VisibleCheckId, *details.checked ? BST_CHECKED : BST_UNCHECKED);
}

// A result is announced: a screen reader does not watch a box the focus is
// not in.
void CQuelvoDlg::SetTips(std::u16string_view text) {
  SetControlText(TipsBoxId, text);
  ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, ::GetDlgItem(window_, TipsBoxId), OBJID_CLIENT, CHILDID_SELF);
}

void CQuelvoDlg::ShowMessage(std::u16string_view text) {
  ShowCentredMessage(window_ && ::IsWindowVisible(window_) ? window_ : nullptr, text, ApplicationName());
}

bool CQuelvoDlg::Confirm(std::u16string_view question) {
  return ShowCentredBox(window_, question, ApplicationName(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The dialog ends once the command (or the opening) that asked has run to
// its end.
void CQuelvoDlg::RequestClose() { closeRequested_ = true; }

}  // namespace quelvo
