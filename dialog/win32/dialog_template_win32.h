#pragma once

#include <windows.h>

#include <vector>

#include "dialog/dialog_template.h"

namespace quelvo {

// Dialog template 102 as the Windows dialog manager takes it: a
// DLGTEMPLATEEX built in memory from DialogControls, the one description of
// the window's layout on both systems. Aligned for DialogBoxIndirectParamW.
class DialogTemplateBytes {
 public:
  DialogTemplateBytes();
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
  std::size_t size() const { return words_.size() * sizeof(WORD); }

 private:
  std::vector<WORD> words_;
};

// The window and control styles the template's kinds and flags stand for.
inline constexpr DWORD DialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_SETFONT | DS_FIXEDSYS;
inline constexpr DWORD DialogExtendedStyle = WS_EX_APPWINDOW;
DWORD ControlStyle(const ControlTemplate& control);

}  // namespace quelvo
