#pragma once

#include <QIcon>
#include <QImage>

namespace quelvo {

// The window icon: a folded map with a route and a pin, drawn for each size
// so that the small ones stay crisp.
inline constexpr int IconSizes[] = {16, 24, 32, 48, 256};

QImage DrawMapIcon(int size);
QIcon QuelvoIcon();

}  // namespace quelvo
