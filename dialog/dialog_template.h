#pragma once

#include <array>
#include <string_view>

namespace quelvo {

// Dialog template 102: every control with its id, name, kind, text and
// rectangle in dialog units, in template order, which is also the tab order
// of the controls that take the focus. Each label stands directly before the
// box it names, so that a screen reader names the box after it (every MSAA
// client takes the label before an edit box); the list and the results box,
// which have no label of their own, get a hidden one.
enum class ControlKind { PushButton, ListBox, Edit, Label, GroupBox, CheckBox };

// How an edit box places its text, and what may be typed into it.
enum class TextAlign { Left, Centre };

struct ControlTemplate {
  int id;
  std::string_view name;  // empty for controls no code refers to
  ControlKind kind;
  std::u16string_view text;
  int x, y, width, height;
  bool disabled = false;
  bool readOnly = false;
  TextAlign align = TextAlign::Centre;  // edit boxes
  bool digitsOnly = false;              // edit boxes
  bool multiLine = false;               // edit boxes: the text wraps onto the lines below
  bool hidden = false;                  // labels: read by screen readers, never drawn
};

inline constexpr std::u16string_view DialogFontFace = u"MS Shell Dlg";
inline constexpr int DialogFontPoints = 9;
// The two input boxes' face and size.
inline constexpr std::u16string_view InputFontFace = u"华文楷体";
inline constexpr int InputFontPoints = 10;
inline constexpr int DialogWidthUnits = 207;
inline constexpr int DialogHeightUnits = 203;
inline constexpr int NameBoxLimit = 16;   // characters
inline constexpr int MusicBoxLimit = 3;   // digits

inline constexpr int ReloadButtonId = 1000;
inline constexpr int MapListId = 1002;
inline constexpr int NameBoxId = 1003;
inline constexpr int MarkerBoxId = 1004;
inline constexpr int StoryModeBoxId = 1005;
inline constexpr int StoryOrderBoxId = 1006;
inline constexpr int ByteSizeBoxId = 1007;
inline constexpr int AddButtonId = 1008;
inline constexpr int MusicBoxId = 1009;
inline constexpr int BuildLabelId = 1018;
inline constexpr int ModifyButtonId = 1019;
inline constexpr int ClockLabelId = 1021;
inline constexpr int VisibleCheckId = 1023;
inline constexpr int DeleteButtonId = 1024;
inline constexpr int TipsBoxId = 1026;

inline constexpr int MapListLabelId = 1030;
inline constexpr int TipsLabelId = 1031;

inline constexpr std::array<ControlTemplate, 26> DialogControls{{
    {ReloadButtonId, "", ControlKind::PushButton, u"更    新", 61, 133, 42, 15},
    {MapListLabelId, "", ControlKind::Label, u"地图列表", 117, 17, 0, 0, false, false, TextAlign::Centre, false, false, true},
    {MapListId, "mapList", ControlKind::ListBox, u"", 117, 17, 74, 101},
    {1010, "", ControlKind::Label, u"名字编号:", 18, 22, 31, 9},
    {NameBoxId, "nameBox", ControlKind::Edit, u"", 53, 21, 44, 12},
    {1011, "", ControlKind::Label, u"标记字符:", 18, 36, 31, 9},
    {MarkerBoxId, "markerBox", ControlKind::Edit, u"", 53, 35, 44, 12, true, true},
    {1012, "", ControlKind::Label, u"剧情模式:", 18, 50, 31, 9},
    {StoryModeBoxId, "storyModeBox", ControlKind::Edit, u"", 53, 49, 44, 12, true, true},
    {1013, "", ControlKind::Label, u"剧情排号:", 18, 64, 31, 9},
    {StoryOrderBoxId, "storyOrderBox", ControlKind::Edit, u"", 53, 63, 44, 12, true, true},
    {1014, "", ControlKind::Label, u"占用字节:", 18, 78, 31, 9},
    {ByteSizeBoxId, "byteSizeBox", ControlKind::Edit, u"", 53, 77, 44, 12, true, true},
    {AddButtonId, "", ControlKind::PushButton, u"添加地图", 12, 133, 42, 15},
    {1015, "", ControlKind::Label, u"音乐编号:", 18, 91, 31, 9},
    {MusicBoxId, "musicBox", ControlKind::Edit, u"", 53, 91, 44, 12, false, false, TextAlign::Centre, true},
    {1016, "", ControlKind::GroupBox, u"地图列表", 112, 5, 86, 121},
    {1017, "", ControlKind::GroupBox, u"地图信息", 13, 5, 92, 122},
    {BuildLabelId, "buildLabel", ControlKind::Label, u"*", 16, 183, 81, 10},
    {ModifyButtonId, "", ControlKind::PushButton, u"数据修改", 12, 152, 42, 15},
    {VisibleCheckId, "visibleCheck", ControlKind::CheckBox, u"(显示/隐藏) 地图:", 23, 110, 71, 11},
    {DeleteButtonId, "", ControlKind::PushButton, u"删除地图", 62, 152, 42, 15, true},
    {ClockLabelId, "clockLabel", ControlKind::Label, u"*-*-*", 18, 172, 74, 8},
    {1020, "", ControlKind::GroupBox, u"操作提示", 112, 128, 86, 65},
    {TipsLabelId, "", ControlKind::Label, u"操作提示", 116, 138, 0, 0, false, false, TextAlign::Centre, false, false, true},
    // Several lines, so that every text the tool writes here is seen whole.
    {TipsBoxId, "tipsBox", ControlKind::Edit, u"", 116, 138, 77, 47, false, false, TextAlign::Left, false, true},
}};

// The label that names a box: the label directly before it in the template;
// nullptr for a control without one (buttons and the check box carry their
// own text).
constexpr const ControlTemplate* LabelOf(int id) {
  for (std::size_t i = 1; i < DialogControls.size(); ++i)
    if (DialogControls[i].id == id && DialogControls[i - 1].kind == ControlKind::Label &&
        (DialogControls[i].kind == ControlKind::Edit || DialogControls[i].kind == ControlKind::ListBox))
      return &DialogControls[i - 1];
  return nullptr;
}

// Dialog units to pixels, from the dialog font's average character width and
// height, as Windows places a dialog's controls.
struct DialogUnits {
  int charWidth;
  int charHeight;
  int X(int units) const { return units * charWidth / 4; }
  int Y(int units) const { return units * charHeight / 8; }
};

}  // namespace quelvo
