/*
 * Compares the start of GTK_THEME, ignoring case; an unset variable gives false.
 */
#include "dialog/qt/high_contrast.h"

#include <QString>
#include <QtGlobal>

namespace quelvo {

bool HighContrastTheme() {
  return qEnvironmentVariable("GTK_THEME").startsWith(QLatin1String("HighContrast"), Qt::CaseInsensitive);
}

}  // namespace quelvo
