#pragma once

#include <QByteArray>

namespace quelvo {

// The window icon's drawing as a Windows icon file: one 32-bit picture for
// each of IconSizes, the 256-pixel one as PNG, the others as bitmaps with
// their alpha. The Windows build takes it as icon resource 128.
QByteArray IconFileBytes();

}  // namespace quelvo
