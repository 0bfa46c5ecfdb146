// quelvo.exe as a person meets it: started beside an archive, its window
// found on the screen, driven with real mouse clicks at the lines' and the
// buttons' places and real key presses (SendInput: the input the system
// queues as if from the mouse and keyboard), and read back from outside.
// Needs a display (under Wine, an X server).
#include <windows.h>
#include <oleacc.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dialog/dialog_template.h"
#include "dialog/main_dialog.h"
#include "dialog/window_texts.h"
#include "engine/code_page.h"
#include "engine/file_error.h"
#include "tests/dialog/seen_whole_win32.h"
#include "tests/engine/engine_test_support.h"
#include "tests/fixture/environment_win32.h"
#include "tests/fixture/generations.h"
#include "tests/fixture/run_process.h"

namespace quelvo::test {
namespace {

const std::filesystem::path Quelvo = PathFromUtf8(QUELVO_EXE_PATH);
const std::filesystem::path QuelvoCli = PathFromUtf8(QUELVO_CLI_PATH);
const std::filesystem::path RecordingSkin = PathFromUtf8(RECORDING_SKIN_PATH);

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

// Waits for something for up to half a minute (Wine on a busy machine can
// take that long to show a window).
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 600; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// Brings the window to the front and waits until it stands still: a window
// manager may still place it after it is first shown, and a click aimed
// before would land where the window no longer is.
bool Settled(HWND window) {
  RECT last{};
  int still = 0;
  return Eventually([&] {
    ::SetForegroundWindow(window);
    RECT now{};
    ::GetWindowRect(window, &now);
    still = ::EqualRect(&now, &last) && ::GetForegroundWindow() == window ? still + 1 : 0;
    last = now;
    return still >= 5;
  });
}

// A running quelvo.exe, ended (if it has not ended) when the object goes.
class RunningQuelvo {
 public:
  RunningQuelvo(const std::filesystem::path& executable, const std::filesystem::path& folder,
                const std::wstring& environment = {}) {
    std::wstring command = L"\"" + executable.wstring() + L"\"";
    std::wstring block = fixture::EnvironmentBlock(environment.empty() ? std::vector<std::wstring>{}
                                                                        : std::vector<std::wstring>{environment});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                                block.data(), folder.c_str(), &startup, &process_);
  }
  ~RunningQuelvo() {
    if (!started_) return;
    if (::WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_.hProcess, 1);
    ::WaitForSingleObject(process_.hProcess, INFINITE);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  bool started() const { return started_; }
  // The exit status once it has ended within half a minute; -1 otherwise.
  int Ended() const {
    if (::WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0) return -1;
    DWORD status = 0;
    ::GetExitCodeProcess(process_.hProcess, &status);
    return static_cast<int>(status);
  }
  DWORD id() const { return process_.dwProcessId; }

 private:
  BOOL started_ = FALSE;
  PROCESS_INFORMATION process_{};
};

// The top-level dialog of a process with a caption.
HWND DialogOf(DWORD process, const std::wstring& caption) {
  struct Search {
    DWORD process;
    const std::wstring* caption;
    HWND found = nullptr;
  } search{process, &caption};
  ::EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        wchar_t text[256] = {}, kind[64] = {};
        ::GetWindowTextW(window, text, 256);
        ::GetClassNameW(window, kind, 64);
        if (owner == search->process && ::IsWindowVisible(window) && *search->caption == text &&
            std::wstring(kind) == L"#32770") {
          search->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::u16string TextOf(HWND control) {
  wchar_t text[512] = {};
  ::SendMessageW(control, WM_GETTEXT, std::size(text), reinterpret_cast<LPARAM>(text));
  const std::wstring wide(text);
  return std::u16string(wide.begin(), wide.end());
}

// A click as the mouse makes it, at a point of a window's client area.
void ClickAt(HWND window, POINT point) {
  ::ClientToScreen(window, &point);
  const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
  INPUT inputs[3] = {};
  for (INPUT& input : inputs) {
    input.type = INPUT_MOUSE;
    input.mi.dx = point.x * 65535 / (width - 1);
    input.mi.dy = point.y * 65535 / (height - 1);
  }
  inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
  inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
  ::SendInput(3, inputs, sizeof(INPUT));
}

void ClickMiddleOf(HWND control) {
  RECT area{};
  ::GetClientRect(control, &area);
  ClickAt(control, POINT{(area.left + area.right) / 2, (area.top + area.bottom) / 2});
}

void PressKey(WORD key) {
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = inputs[1].ki.wVk = key;
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(2, inputs, sizeof(INPUT));
}

// Characters as a keyboard types them.
void Type(std::u16string_view text) {
  for (char16_t c : text) {
    INPUT inputs[2] = {};
    inputs[0].type = inputs[1].type = INPUT_KEYBOARD;
    inputs[0].ki.wScan = inputs[1].ki.wScan = static_cast<WORD>(c);
    inputs[0].ki.dwFlags = KEYEVENTF_UNICODE;
    inputs[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    ::SendInput(2, inputs, sizeof(INPUT));
  }
}

// The control of a window's thread that has the keyboard focus.
HWND FocusOf(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &info);
  return info.hwndFocus;
}

// A file held open as the game holds its archive: shared with nobody.
class HeldFile {
 public:
  explicit HeldFile(const std::filesystem::path& path)
      : handle_(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldFile() {
    if (held()) ::CloseHandle(handle_);
  }
  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

// Waits for the tool's message box, reads it as a person does and presses
// Enter; its text (UTF-8), or "(no message)" when none came.
std::string AnswerMessage(const RunningQuelvo& quelvo) {
  HWND box = nullptr;
  if (!Eventually([&] { return (box = DialogOf(quelvo.id(), L"quelvo")) != nullptr; })) return "(no message)";
  // A message box shows its text in its static control.
  const std::string text = Utf8FromUtf16(TextOf(::GetDlgItem(box, 0xFFFF)));
  if (Settled(box)) PressKey(VK_RETURN);
  return text;
}

// Clicks into a box, selects its text and types another in its place.
void TypeInstead(HWND box, std::u16string_view text) {
  ClickMiddleOf(box);
  PressKey(VK_HOME);
  INPUT shiftEnd[4] = {};
  for (INPUT& input : shiftEnd) input.type = INPUT_KEYBOARD;
  shiftEnd[0].ki.wVk = VK_SHIFT;
  shiftEnd[1].ki.wVk = VK_END;
  shiftEnd[2].ki.wVk = VK_END;
  shiftEnd[2].ki.dwFlags = KEYEVENTF_KEYUP;
  shiftEnd[3].ki.wVk = VK_SHIFT;
  shiftEnd[3].ki.dwFlags = KEYEVENTF_KEYUP;
  ::SendInput(4, shiftEnd, sizeof(INPUT));
  Type(text);
}

// Starts quelvo.exe, waits for its window and ends it with Esc.
void OpenAndEscape(const std::filesystem::path& executable, const std::filesystem::path& folder,
                   const std::wstring& environment) {
  RunningQuelvo quelvo(executable, folder, environment);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Wide(DialogCaption))) != nullptr; }));
  ASSERT_TRUE(Settled(dialog));
  PressKey(VK_ESCAPE);
  EXPECT_EQ(quelvo.Ended(), 0);
}

// quelvo.exe copied into a folder of its own, beside an archive.
struct InstalledQuelvo {
  fixture::TempDir dir;
  std::filesystem::path folder = dir / "game";
  std::filesystem::path archive = folder / "Korvel.res";
  std::filesystem::path executable = folder / "quelvo.exe";
  explicit InstalledQuelvo(const std::optional<FixtureArchive>& contents) {
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(Quelvo, executable);
    if (contents) fixture::WriteFile(archive, contents->Encode());
  }
};

FixtureArchive Three() {
  return FixtureArchive{{Map(1, "Alpha", 3, 11), Map(2, "Bravo", 0, 10), Map(3, "Charlie", 9, 11)}};
}

const std::wstring Caption = Wide(DialogCaption);

TEST(QuelvoWindow, AClickedLineShowsThatMapAndAModifyOfItChangesNothing) {
  InstalledQuelvo installed(Three());
  const Bytes before = fixture::ReadFile(installed.archive);
  RunningQuelvo quelvo(installed.executable, installed.folder);
  ASSERT_TRUE(quelvo.started());
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  HWND list = ::GetDlgItem(dialog, MapListId);
  EXPECT_EQ(::SendMessageW(list, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 2) << "the last map is selected at the opening";
  EXPECT_EQ(TextOf(::GetDlgItem(dialog, NameBoxId)), u"Charlie");

  ASSERT_TRUE(Settled(dialog));
  RECT line{};
  ::SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&line));
  ClickAt(list, POINT{(line.left + line.right) / 2, (line.top + line.bottom) / 2});
  EXPECT_TRUE(Eventually([&] { return TextOf(::GetDlgItem(dialog, NameBoxId)) == u"Alpha"; }));
  EXPECT_EQ(TextOf(::GetDlgItem(dialog, MarkerBoxId)), u"SN1");
  EXPECT_EQ(TextOf(::GetDlgItem(dialog, MusicBoxId)), u"3");

  ClickMiddleOf(::GetDlgItem(dialog, ModifyButtonId));
  EXPECT_TRUE(Eventually([&] { return TextOf(::GetDlgItem(dialog, TipsBoxId)) == u"数据相同，更改失败!"; }))
      << Utf8FromUtf16(TextOf(::GetDlgItem(dialog, TipsBoxId)));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(installed.archive), before));

  PressKey(VK_ESCAPE);
  EXPECT_EQ(quelvo.Ended(), 0) << "Esc ends it";
}

// IAccessible, as oleacc.dll knows it (the import library's copy of the
// interface id is not the one oleacc answers to).
const IID AccessibleInterface = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// A control's name as every MSAA client reads it from a running window.
std::u16string AccessibleName(HWND control) {
  IAccessible* accessible = nullptr;
  if (FAILED(::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), AccessibleInterface,
                                          reinterpret_cast<void**>(&accessible))))
    return u"(no accessible object)";
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::u16string text = u"(no name)";
  if (accessible->get_accName(self, &name) == S_OK && name) {
    text.assign(reinterpret_cast<const char16_t*>(name), ::SysStringLen(name));
    ::SysFreeString(name);
  }
  accessible->Release();
  return text;
}

// A screen reader names each box after its label, the list and the results
// box after what they hold, and the check box after its own text; the names
// stay as they are while the clock ticks. The tab order of the controls that
// take the focus is the template's as it was: the labels moved, nothing else.
TEST(QuelvoWindow, AScreenReaderNamesEveryBoxAfterItsLabel) {
  ASSERT_EQ(::CoInitialize(nullptr), S_OK);
  InstalledQuelvo installed(Three());
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  const std::pair<int, std::u16string_view> names[] = {
      {NameBoxId, u"名字编号:"},     {MarkerBoxId, u"标记字符:"},  {StoryModeBoxId, u"剧情模式:"},
      {StoryOrderBoxId, u"剧情排号:"}, {ByteSizeBoxId, u"占用字节:"}, {MusicBoxId, u"音乐编号:"},
      {TipsBoxId, u"操作提示"},       {MapListId, u"地图列表"},     {VisibleCheckId, u"(显示/隐藏) 地图:"},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [id, name] : names)
      EXPECT_EQ(Utf8FromUtf16(AccessibleName(::GetDlgItem(dialog, id))), Utf8FromUtf16(name)) << id;
    EXPECT_TRUE(Eventually([&] { return !TextOf(::GetDlgItem(dialog, ClockLabelId)).empty(); }));
  }
  std::vector<int> tabOrder;
  HWND first = ::GetNextDlgTabItem(dialog, nullptr, FALSE);
  for (HWND at = first; at && (tabOrder.empty() || at != first); at = ::GetNextDlgTabItem(dialog, at, FALSE))
    tabOrder.push_back(::GetDlgCtrlID(at));
  EXPECT_EQ(tabOrder, (std::vector<int>{ReloadButtonId, MapListId, NameBoxId, AddButtonId, MusicBoxId, ModifyButtonId,
                                        VisibleCheckId, TipsBoxId}))
      << "the disabled and read-only boxes take no tab stop once disabled";
  ::CoUninitialize();
}

// A result written to 操作提示 is announced: the window tells every screen
// reader that the box's value changed.
TEST(QuelvoWindow, AResultInTheTipsBoxIsAnnounced) {
  InstalledQuelvo installed(Three());
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  static HWND tips = nullptr;
  static int announced = 0;
  tips = ::GetDlgItem(dialog, TipsBoxId);
  announced = 0;
  HWINEVENTHOOK hook = ::SetWinEventHook(
      EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr,
      [](HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
        if (window == tips && object == OBJID_CLIENT && child == CHILDID_SELF) ++announced;
      },
      quelvo.id(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  ASSERT_TRUE(Settled(dialog));
  ClickMiddleOf(::GetDlgItem(dialog, ModifyButtonId));
  // Out-of-context events come as messages to this thread.
  EXPECT_TRUE(Eventually([&] {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    return announced > 0;
  })) << Utf8FromUtf16(TextOf(tips));
  EXPECT_EQ(TextOf(tips), u"数据相同，更改失败!");
  ::UnhookWinEvent(hook);
  PressKey(VK_ESCAPE);
  EXPECT_EQ(quelvo.Ended(), 0);
}

TEST(QuelvoWindow, AMapAddedThroughTheWindowIsInTheArchive) {
  InstalledQuelvo installed(Three());
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  ASSERT_TRUE(Settled(dialog));
  HWND name = ::GetDlgItem(dialog, NameBoxId);
  TypeInstead(name, u"Delta");
  ASSERT_TRUE(Eventually([&] { return TextOf(name) == u"Delta"; })) << Utf8FromUtf16(TextOf(name));
  ClickMiddleOf(::GetDlgItem(dialog, AddButtonId));
  EXPECT_TRUE(Eventually([&] { return TextOf(::GetDlgItem(dialog, TipsBoxId)) == u"Delta4 号成功添加!"; }))
      << Utf8FromUtf16(TextOf(::GetDlgItem(dialog, TipsBoxId)));
  EXPECT_EQ(::SendMessageW(::GetDlgItem(dialog, MapListId), LB_GETCOUNT, 0, 0), 4);
  auto table = FreshTable();
  LoadMapTable(*table, installed.archive);
  ASSERT_EQ(table->count, 4);
  EXPECT_EQ(Name(*table, 3), "Delta");
  PressKey(VK_ESCAPE);
  EXPECT_EQ(quelvo.Ended(), 0);
}

TEST(QuelvoWindow, WithoutAnArchiveItsMessageShowsAndTheProgramEnds) {
  InstalledQuelvo installed(std::nullopt);
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND box = nullptr;
  ASSERT_TRUE(Eventually([&] { return (box = DialogOf(quelvo.id(), L"quelvo")) != nullptr; }));
  // A message box shows its text in its static control.
  EXPECT_EQ(TextOf(::GetDlgItem(box, 0xFFFF)), u"请将工具放入Korvel.res同目录!");
  EXPECT_EQ(DialogOf(quelvo.id(), Caption), nullptr) << "the window is never shown";
  // With no window shown yet, the message stands in the middle of the screen.
  RECT frame{}, work{};
  ::GetWindowRect(box, &frame);
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_LE(std::abs((frame.left + frame.right) / 2 - (work.left + work.right) / 2), 2);
  EXPECT_LE(std::abs((frame.top + frame.bottom) / 2 - (work.top + work.bottom) / 2), 2);
  ASSERT_TRUE(Settled(box));
  PressKey(VK_RETURN);
  EXPECT_EQ(quelvo.Ended(), 0);
}

// The game holds the archive open and shares it with nobody: the tool names
// the file, says that another program uses it and what to do, and ends, at
// its opening as on 更    新.
TEST(QuelvoWindow, AnArchiveHeldByTheGameIsNamedAsHeldAndTheToolEnds) {
  InstalledQuelvo installed(Three());
  const std::u16string held = u"无法打开文件：\n" + Utf16FromUtf8(PathText(installed.archive)) +
                              u"\n原因：文件正被其他程序使用\n请先关闭正在使用它的程序（例如游戏），然后重新启动本工具。";
  {
    HeldFile game(installed.archive);
    ASSERT_TRUE(game.held());
    RunningQuelvo quelvo(installed.executable, installed.folder);
    EXPECT_EQ(AnswerMessage(quelvo), Utf8FromUtf16(held));
    EXPECT_EQ(quelvo.Ended(), 0);
  }
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  ASSERT_TRUE(Settled(dialog));
  HeldFile game(installed.archive);
  ASSERT_TRUE(game.held());
  ClickMiddleOf(::GetDlgItem(dialog, ReloadButtonId));
  EXPECT_EQ(AnswerMessage(quelvo), Utf8FromUtf16(held));
  EXPECT_EQ(quelvo.Ended(), 0) << "the tool ends once the message is read";
}

// Enter presses the push button that has the focus, however it got there:
// at the opening, after a click, after Tab; anywhere else it ends the tool.
// A text too long for one line of tipsBox wraps and is seen whole.
TEST(QuelvoWindow, EnterPressesTheFocusedButtonAndEndsTheToolElsewhere) {
  InstalledQuelvo installed(Three());
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  ASSERT_TRUE(Settled(dialog));
  HWND list = ::GetDlgItem(dialog, MapListId), tips = ::GetDlgItem(dialog, TipsBoxId);
  HWND reload = ::GetDlgItem(dialog, ReloadButtonId), modify = ::GetDlgItem(dialog, ModifyButtonId);
  const auto lines = [&] { return ::SendMessageW(list, LB_GETCOUNT, 0, 0); };
  const auto stillOpen = [&] { return ::IsWindow(dialog) && ::IsWindowVisible(dialog); };

  EXPECT_EQ(FocusOf(dialog), reload) << "the opening puts the focus on 更    新";
  fixture::WriteFile(installed.archive, Maps(4).Encode());
  PressKey(VK_RETURN);
  EXPECT_TRUE(Eventually([&] { return lines() == 4; })) << "Enter at the opening reloads";
  ASSERT_TRUE(stillOpen());

  HWND music = ::GetDlgItem(dialog, MusicBoxId);
  TypeInstead(music, u"7");
  ASSERT_TRUE(Eventually([&] { return TextOf(music) == u"7"; }));
  ClickMiddleOf(modify);
  EXPECT_TRUE(Eventually([&] { return TextOf(tips) == texts::Modified; })) << Utf8FromUtf16(TextOf(tips));
  EXPECT_EQ(FocusOf(dialog), modify);
  PressKey(VK_RETURN);  // the first map now shows, as it is: nothing to change
  EXPECT_TRUE(Eventually([&] { return TextOf(tips) == texts::Unchanged; }))
      << "Enter after a click presses 数据修改 again: " << Utf8FromUtf16(TextOf(tips));
  ASSERT_TRUE(stillOpen());

  TypeInstead(music, u"8");
  ASSERT_TRUE(Eventually([&] { return TextOf(music) == u"8"; }));
  fixture::WriteFile(installed.archive, Maps(5).Encode());
  ClickMiddleOf(modify);
  EXPECT_TRUE(Eventually([&] { return TextOf(tips) == texts::TableChanged; })) << Utf8FromUtf16(TextOf(tips));
  EXPECT_TRUE(SeenWhole(tips)) << "the whole refusal in tipsBox";
  EXPECT_GT(::SendMessageW(tips, EM_GETLINECOUNT, 0, 0), 1);

  ClickMiddleOf(tips);
  ASSERT_TRUE(Eventually([&] { return FocusOf(dialog) == tips; }));
  PressKey(VK_TAB);  // from the last tab stop round to the first
  ASSERT_TRUE(Eventually([&] { return FocusOf(dialog) == reload; }));
  EXPECT_EQ(TextOf(tips), texts::TableChanged) << "Tab moves on and types nothing";
  PressKey(VK_RETURN);
  EXPECT_TRUE(Eventually([&] { return lines() == 5; })) << "Enter after Tab reloads";
  ASSERT_TRUE(stillOpen());

  ClickMiddleOf(::GetDlgItem(dialog, NameBoxId));
  ASSERT_TRUE(Eventually([&] { return FocusOf(dialog) == ::GetDlgItem(dialog, NameBoxId); }));
  PressKey(VK_RETURN);
  EXPECT_EQ(quelvo.Ended(), 0) << "Enter in a box ends the tool";
  EXPECT_TRUE(SameBytes(fixture::ReadFile(installed.archive), Maps(5).Encode()));
}

// Keys pressed together, as fingers do: down in order, up in reverse.
void PressTogether(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The tool's question box, once it shows: its text and its two buttons.
struct Question {
  HWND box = nullptr;
  std::u16string text, yes, no;
};

Question QuestionOf(const RunningQuelvo& quelvo) {
  Question question;
  Eventually([&] {
    question.box = DialogOf(quelvo.id(), L"quelvo");
    return question.box && ::GetDlgItem(question.box, IDYES);
  });
  if (!question.box || !Settled(question.box)) return Question{};
  question.text = TextOf(::GetDlgItem(question.box, 0xFFFF));
  question.yes = TextOf(::GetDlgItem(question.box, IDYES));
  question.no = TextOf(::GetDlgItem(question.box, IDNO));
  return question;
}

bool Gone(HWND window) {
  return Eventually([&] { return !::IsWindow(window) || !::IsWindowVisible(window); });
}

// The system menu, opened by what Alt+Space becomes for the window
// (WM_SYSCOMMAND, SC_KEYMENU with a space). Under Wine the frame, Alt+Space
// and a right click on the caption are the window manager's, which shows its
// own menu; on Windows they open this one. Its items are then picked with
// real keys.
void OpenSystemMenu(HWND dialog) { ::PostMessageW(dialog, WM_SYSCOMMAND, SC_KEYMENU, ' '); }

// The menu shows as a window of the menu class; an item is picked once it
// stands there.
bool MenuShown() {
  return Eventually([] { return ::FindWindowW(L"#32768", nullptr) && ::IsWindowVisible(::FindWindowW(L"#32768", nullptr)); });
}

// 数据修改 of the shown map's music, typed and clicked as a person does;
// true once tipsBox says it was written.
bool ModifyMusic(HWND dialog, std::u16string_view music) {
  HWND box = ::GetDlgItem(dialog, MusicBoxId);
  TypeInstead(box, music);
  if (!Eventually([&] { return TextOf(box) == music; })) return false;
  ClickMiddleOf(::GetDlgItem(dialog, ModifyButtonId));
  return Eventually([&] { return TextOf(::GetDlgItem(dialog, TipsBoxId)) == texts::Modified; });
}

// Ctrl+Z, and 撤销上次修改 and 恢复原始文件 in the system menu, ask
// first: Escape, N and a click on 否 change nothing; Y and a click on 是 take
// back the last edit, or every edit. In a box one types in, Ctrl+Z takes back
// the typing and asks nothing.
TEST(QuelvoWindow, AnEditIsTakenBackThroughCtrlZAndTheSystemMenu) {
  InstalledQuelvo installed(Three());
  const Bytes original = fixture::ReadFile(installed.archive);
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  ASSERT_TRUE(Settled(dialog));
  HWND list = ::GetDlgItem(dialog, MapListId), tips = ::GetDlgItem(dialog, TipsBoxId);
  HWND music = ::GetDlgItem(dialog, MusicBoxId);
  const auto tipsSay = [&](std::u16string_view text) { return Eventually([&] { return TextOf(tips) == text; }); };

  PressTogether({VK_CONTROL, 'Z'});
  EXPECT_TRUE(tipsSay(texts::NothingToUndo)) << "before the first edit: " << Utf8FromUtf16(TextOf(tips));

  ASSERT_TRUE(ModifyMusic(dialog, u"7"));
  const Bytes edited = fixture::ReadFile(installed.archive);
  const fixture::Generations afterEdit = fixture::Generations::Of(installed.archive);

  // Three ways of saying no, the focus on the list.
  ClickMiddleOf(list);
  struct No {
    const char* what;
    std::function<void(const Question&)> answer;
  };
  const No noes[] = {
      {"Escape", [](const Question&) { PressKey(VK_ESCAPE); }},
      {"N", [](const Question&) { PressKey('N'); }},
      {"否 clicked", [](const Question& q) { ClickMiddleOf(::GetDlgItem(q.box, IDNO)); }},
  };
  for (const No& no : noes) {
    SCOPED_TRACE(no.what);
    ASSERT_TRUE(Settled(dialog));
    PressTogether({VK_CONTROL, 'Z'});
    const Question question = QuestionOf(quelvo);
    ASSERT_NE(question.box, nullptr);
    EXPECT_EQ(question.text, texts::UndoQuestion);
    EXPECT_EQ(question.yes, texts::YesAnswer);
    EXPECT_EQ(question.no, texts::NoAnswer);
    no.answer(question);
    EXPECT_TRUE(Gone(question.box));
    EXPECT_TRUE(fixture::AsBefore(afterEdit, fixture::Generations::Of(installed.archive)));
    EXPECT_EQ(TextOf(tips), texts::Modified);
  }

  // In the music box Ctrl+Z takes back what was typed.
  ClickMiddleOf(music);
  ASSERT_TRUE(Eventually([&] { return FocusOf(dialog) == music; }));
  PressKey(VK_END);
  Type(u"5");
  ASSERT_TRUE(Eventually([&] { return TextOf(music) == u"35"; })) << Utf8FromUtf16(TextOf(music));
  PressTogether({VK_CONTROL, 'Z'});
  EXPECT_TRUE(Eventually([&] { return TextOf(music) == u"3"; })) << Utf8FromUtf16(TextOf(music));
  EXPECT_EQ(DialogOf(quelvo.id(), L"quelvo"), nullptr) << "no question";

  // The system menu, 撤销上次修改 by its letter, Y.
  ClickMiddleOf(list);
  ASSERT_TRUE(Settled(dialog));
  OpenSystemMenu(dialog);
  ASSERT_TRUE(MenuShown());
  PressKey('U');
  Question question = QuestionOf(quelvo);
  ASSERT_NE(question.box, nullptr);
  EXPECT_EQ(question.text, texts::UndoQuestion);
  PressKey('Y');
  EXPECT_TRUE(tipsSay(texts::Undone)) << Utf8FromUtf16(TextOf(tips));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(installed.archive), original));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(installed.archive, Backup::Previous)), edited));
  EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 0) << "selected as after 数据修改";
  EXPECT_EQ(TextOf(::GetDlgItem(dialog, NameBoxId)), u"Alpha");

  // Ctrl+Z again, 是 clicked: the undo is undone.
  ASSERT_TRUE(Settled(dialog));
  PressTogether({VK_CONTROL, 'Z'});
  question = QuestionOf(quelvo);
  ASSERT_NE(question.box, nullptr);
  ClickMiddleOf(::GetDlgItem(question.box, IDYES));
  EXPECT_TRUE(Eventually([&] { return SameBytes(fixture::ReadFile(installed.archive), edited); }));

  // The system menu again, 恢复原始文件 by its letter, 是 clicked: every edit set aside, the archive it replaced in
  // Korvel.res.bak.
  ASSERT_TRUE(Settled(dialog));
  OpenSystemMenu(dialog);
  ASSERT_TRUE(MenuShown());
  PressKey('O');
  question = QuestionOf(quelvo);
  ASSERT_NE(question.box, nullptr);
  EXPECT_EQ(question.text, texts::RestoreOriginalQuestion);
  ClickMiddleOf(::GetDlgItem(question.box, IDYES));
  EXPECT_TRUE(tipsSay(texts::OriginalRestored)) << Utf8FromUtf16(TextOf(tips));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(installed.archive), original));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(installed.archive, Backup::Previous)), edited));
  EXPECT_TRUE(SameBytes(fixture::ReadFile(BackupPath(installed.archive, Backup::Original)), original));

  ASSERT_TRUE(Settled(dialog));
  PressKey(VK_ESCAPE);
  EXPECT_EQ(quelvo.Ended(), 0) << "Esc still ends it";
}

// An undo while the game holds the archive is refused: the message says
// why, and the archive, both backups and the window stay as they were.
TEST(QuelvoWindow, AnUndoRefusedWhileTheGameHoldsTheArchiveChangesNothing) {
  InstalledQuelvo installed(Three());
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  ASSERT_TRUE(Settled(dialog));
  HWND list = ::GetDlgItem(dialog, MapListId), tips = ::GetDlgItem(dialog, TipsBoxId);
  ASSERT_TRUE(ModifyMusic(dialog, u"7"));
  RECT line{};
  ::SendMessageW(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&line));
  ClickAt(list, POINT{(line.left + line.right) / 2, (line.top + line.bottom) / 2});
  ASSERT_TRUE(Eventually([&] { return TextOf(::GetDlgItem(dialog, NameBoxId)) == u"Charlie"; }));
  const fixture::Generations before = fixture::Generations::Of(installed.archive);
  {
    HeldFile game(installed.archive);
    ASSERT_TRUE(game.held());
    ASSERT_TRUE(Settled(dialog));
    PressTogether({VK_CONTROL, 'Z'});
    const Question question = QuestionOf(quelvo);
    ASSERT_NE(question.box, nullptr);
    PressKey('Y');
    ASSERT_TRUE(Gone(question.box));
    const std::string message = AnswerMessage(quelvo);
    EXPECT_NE(message.find("原因：文件正被其他程序使用"), std::string::npos) << message;
    EXPECT_EQ(TextOf(tips), texts::Modified);
    EXPECT_EQ(::SendMessageW(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(TextOf(::GetDlgItem(dialog, NameBoxId)), u"Charlie");
    EXPECT_TRUE(::IsWindowVisible(dialog));
  }
  EXPECT_TRUE(fixture::AsBefore(before, fixture::Generations::Of(installed.archive)));
  ASSERT_TRUE(Settled(dialog));
  PressKey(VK_ESCAPE);
  EXPECT_EQ(quelvo.Ended(), 0);
}

// The package as a person uses it: its files unzipped into the game's
// folder, beside the archive, where quelvo.exe lists the maps (and so does
// quelvo-cli.exe). The zip is unzipped into a fresh folder before this test
// runs; the archive is put beside what it unpacked.
TEST(QuelvoPackage, UnzippedIntoTheGameFolderTheToolListsTheMaps) {
  const std::filesystem::path game = PathFromUtf8(QUELVO_UNZIPPED_PACKAGE);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(game)) names.push_back(PathText(entry.path().filename()));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"README.txt", "Skin.dll", "quelvo-cli.exe", "quelvo.exe"}))
      << "every file at the zip's root";
  fixture::WriteFile(game / "Korvel.res", Three().Encode());
  RunningQuelvo quelvo(game / "quelvo.exe", game);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  EXPECT_EQ(::SendMessageW(::GetDlgItem(dialog, MapListId), LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(TextOf(::GetDlgItem(dialog, NameBoxId)), u"Charlie");
  ASSERT_TRUE(Settled(dialog));
  PressKey(VK_ESCAPE);
  EXPECT_EQ(quelvo.Ended(), 0);
  const fixture::ProcessResult listed = fixture::RunProcess(PathText(game / "quelvo-cli.exe"), {"list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("Charlie"), std::string::npos) << listed.out;
}

// The readme opens as UTF-8 in every Notepad and in `type`: a byte-order
// mark first, every line ended by CR LF, and no line end without its CR.
TEST(QuelvoPackage, TheReadmeIsUtf8WithItsMarkAndWindowsLineEnds) {
  const Bytes bytes = fixture::ReadFile(PathFromUtf8(QUELVO_UNZIPPED_PACKAGE) / "README.txt");
  const std::string readme(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  ASSERT_GE(readme.size(), 3u);
  EXPECT_EQ(readme.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_TRUE(IsUtf8(readme));
  std::size_t lines = 0;
  for (std::size_t at = readme.find('\n'); at != std::string::npos; at = readme.find('\n', at + 1)) {
    ++lines;
    EXPECT_TRUE(at > 0 && readme[at - 1] == '\r') << "line " << lines << " ends without CR";
  }
  EXPECT_GT(lines, 10u);
  EXPECT_EQ(readme.back(), '\n');
  EXPECT_NE(readme.find("Quelvo 4.07"), std::string::npos) << "the version is filled in";
}

// Every resource of both programs is tagged Chinese (PRC), the window's
// language; both carry version information in it. The manifest still takes
// effect: the window draws with the version 6 common controls.
TEST(QuelvoPackage, BothProgramsCarryChineseResourcesAndVersionInformation) {
  constexpr LANGID Chinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
  for (const std::filesystem::path& program : {Quelvo, QuelvoCli}) {
    SCOPED_TRACE(PathText(program));
    HMODULE module = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    struct Found {
      std::vector<LANGID> languages;
      bool version = false;
    } found;
    ::EnumResourceTypesW(
        module,
        [](HMODULE module, LPWSTR type, LONG_PTR data) -> BOOL {
          if (IS_INTRESOURCE(type) && type == RT_VERSION) reinterpret_cast<Found*>(data)->version = true;
          ::EnumResourceNamesW(
              module, type,
              [](HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR data) -> BOOL {
                ::EnumResourceLanguagesW(
                    module, type, name,
                    [](HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR data) -> BOOL {
                      reinterpret_cast<Found*>(data)->languages.push_back(language);
                      return TRUE;
                    },
                    data);
                return TRUE;
              },
              data);
          return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&found));
    ::FreeLibrary(module);
    EXPECT_TRUE(found.version);
    EXPECT_FALSE(found.languages.empty());
    for (LANGID language : found.languages) EXPECT_EQ(language, Chinese);

    std::vector<char> info(::GetFileVersionInfoSizeW(program.c_str(), nullptr));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    WORD* translation = nullptr;
    UINT size = 0;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &size));
    ASSERT_GE(size, 4u);
    EXPECT_EQ(translation[0], Chinese);
    EXPECT_EQ(translation[1], 1200);
    wchar_t* description = nullptr;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\080404b0\\FileDescription",
                                 reinterpret_cast<void**>(&description), &size));
    EXPECT_GT(size, 1u);
    wchar_t* original = nullptr;
    ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\StringFileInfo\\080404b0\\OriginalFilename",
                                 reinterpret_cast<void**>(&original), &size));
    EXPECT_EQ(std::wstring(original), program.filename().wstring());
  }

  InstalledQuelvo installed(Three());
  RunningQuelvo quelvo(installed.executable, installed.folder);
  HWND dialog = nullptr;
  ASSERT_TRUE(Eventually([&] { return (dialog = DialogOf(quelvo.id(), Caption)) != nullptr; }));
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, quelvo.id());
  ASSERT_NE(process, nullptr);
  HMODULE modules[512];
  DWORD bytes = 0;
  ASSERT_TRUE(::EnumProcessModules(process, modules, sizeof modules, &bytes));
  std::vector<std::wstring> controls;
  for (DWORD i = 0; i < bytes / sizeof(HMODULE); ++i) {
    wchar_t name[MAX_PATH * 2] = {};
    ::GetModuleFileNameExW(process, modules[i], name, static_cast<DWORD>(std::size(name)));
    std::wstring lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return std::towlower(c); });
    if (lower.ends_with(L"\\comctl32.dll")) controls.push_back(lower);
  }
  ::CloseHandle(process);
  ASSERT_EQ(controls.size(), 1u);
  EXPECT_NE(controls[0].find(L"common-controls_6595b64144ccf1df_6.0"), std::wstring::npos)
      << PathText(controls[0]);
  ASSERT_TRUE(Settled(dialog));
  PressKey(VK_ESCAPE);
  EXPECT_EQ(quelvo.Ended(), 0);
}

// Skin.dll is loaded only from quelvo.exe's own folder: one planted in the
// folder it is started from never runs; one beside it gets the one call.
TEST(QuelvoWindow, OnlyTheSkinBesideTheProgramIsLoaded) {
  InstalledQuelvo installed(Three());
  const auto started = installed.dir / "elsewhere";
  std::filesystem::create_directory(started);
  fixture::WriteFile(started / "Skin.skn", Bytes{});
  std::filesystem::copy_file(RecordingSkin, started / "Skin.dll");
  const auto log = installed.dir / "skin.log";
  const std::wstring environment = L"QUELVO_SKIN_LOG=" + log.wstring();
  OpenAndEscape(installed.executable, started, environment);
  EXPECT_FALSE(std::filesystem::exists(log)) << "a library from the current folder ran";

  std::filesystem::copy_file(RecordingSkin, installed.folder / "Skin.dll");
  OpenAndEscape(installed.executable, started, environment);
  const Bytes recorded = fixture::ReadFile(log);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(recorded.data()), recorded.size()),
            "loaded\nLoadSkin 536b696e2e736b6e00 before the window\nreleased\n");
}

}  // namespace
}  // namespace quelvo::test
