#pragma once

namespace quelvo {

// Whether the desktop asks for a high-contrast theme (GTK_THEME naming one,
// as "HighContrast" or "HighContrastInverse"): then the window keeps the
// theme's colours everywhere.
bool HighContrastTheme();

}  // namespace quelvo
