#pragma once

#include <string>

#include "engine/code_page.h"

namespace quelvo {

// What the window says, before it opens, when QUELVO_CODEPAGE names no code
// page it can use: without one no name could be shown or stored correctly.
std::u16string CodePageMessage(const CodePageRefused& refused);

}  // namespace quelvo
