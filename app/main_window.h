#pragma once

#include <memory>

#include "app/quelvo_app.h"
#include "engine/map_table.h"

namespace quelvo {

// What the application shell needs of the system's window toolkit: to be
// ready for the dialog, and the main dialog to run modally. One
// implementation per system (app/qt, app/win32).
class ModalWindow {
 public:
  virtual ~ModalWindow() = default;
  virtual void RunModal() = 0;
};

// Done first, before the dialog is made (the common controls on Windows).
void PrepareWindowing();

// The main dialog over table, the archive and copy of paths.
std::unique_ptr<ModalWindow> MakeMainWindow(MapTable& table, const AppPaths& paths);

}  // namespace quelvo
