#include "dialog/win32/dialog_template_win32.h"

#include "dialog/main_dialog.h"

namespace quelvo {
namespace {

// The predefined window classes, by their atoms.
constexpr WORD ButtonClass = 0x0080;
constexpr WORD EditClass = 0x0081;
constexpr WORD StaticClass = 0x0082;
constexpr WORD ListBoxClass = 0x0083;

WORD ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::PushButton:
    case ControlKind::GroupBox:
    case ControlKind::CheckBox: return ButtonClass;
    case ControlKind::ListBox: return ListBoxClass;
    case ControlKind::Edit: return EditClass;
    case ControlKind::Label: return StaticClass;
  }
  return StaticClass;
}

class Writer {
 public:
  explicit Writer(std::vector<WORD>& words) : words_(words) {}
  void Word(WORD value) { words_.push_back(value); }
  void DoubleWord(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Text(std::u16string_view text) {
    for (char16_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }
  // Each control starts on a DWORD boundary.
  void AlignToDoubleWord() {
    if (words_.size() % 2) Word(0);
  }

 private:
  std::vector<WORD>& words_;
};

}  // namespace

DWORD ControlStyle(const ControlTemplate& control) {
  DWORD style = WS_CHILD;
  if (!control.hidden) style |= WS_VISIBLE;
  if (control.disabled) style |= WS_DISABLED;
  switch (control.kind) {
    case ControlKind::PushButton: return style | BS_PUSHBUTTON | WS_TABSTOP;
    case ControlKind::ListBox:
      return style | LBS_NOTIFY | LBS_SORT | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER |
             WS_TABSTOP;
    case ControlKind::Edit:
      style |= (control.align == TextAlign::Left ? ES_LEFT : ES_CENTER) | WS_BORDER | WS_TABSTOP;
      // A box of several lines wraps its text (and scrolls down as one types
      // on); a one-line box scrolls sideways instead.
      style |= control.multiLine ? ES_MULTILINE | ES_AUTOVSCROLL : ES_AUTOHSCROLL;
      if (control.readOnly) style |= ES_READONLY;
      if (control.digitsOnly) style |= ES_NUMBER;
      return style;
    case ControlKind::Label: return style | SS_LEFT | WS_GROUP;
    case ControlKind::GroupBox: return style | BS_GROUPBOX;
    case ControlKind::CheckBox: return style | BS_AUTOCHECKBOX | BS_LEFTTEXT | WS_TABSTOP;
  }
  return style;
}

DialogTemplateBytes::DialogTemplateBytes() {
  Writer out(words_);
  out.Word(1);       // dlgVer
  out.Word(0xFFFF);  // signature: an extended template
  out.DoubleWord(0);  // helpID
  out.DoubleWord(DialogExtendedStyle);
  out.DoubleWord(DialogStyle);
  out.Word(static_cast<WORD>(DialogControls.size()));
  out.Word(0);  // x: 0, 0 and no DS_CENTER: centred by the dialog's opening
  out.Word(0);  // y
  out.Word(DialogWidthUnits);
  out.Word(DialogHeightUnits);
  out.Word(0);  // no menu
  out.Word(0);  // the standard dialog class
  out.Text(DialogCaption);
  out.Word(DialogFontPoints);
  out.Word(0);  // weight
  out.Word(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, character set
  out.Text(DialogFontFace);
  for (const ControlTemplate& control : DialogControls) {
    out.AlignToDoubleWord();
    out.DoubleWord(0);  // helpID
    out.DoubleWord(0);  // no extended style
    out.DoubleWord(ControlStyle(control));
    out.Word(static_cast<WORD>(control.x));
    out.Word(static_cast<WORD>(control.y));
    out.Word(static_cast<WORD>(control.width));
    out.Word(static_cast<WORD>(control.height));
    out.DoubleWord(static_cast<DWORD>(control.id));
    out.Word(0xFFFF);
    out.Word(ClassOf(control.kind));
    out.Text(control.text);
    out.Word(0);  // no creation data
  }
}

}  // namespace quelvo
