// SPDX-License-Identifier: MIT
#include "modules/WindowPlacement.h"

#include <algorithm>

namespace orv {

// For an area (0,0,1920,1040) and a frame 800x600, x is 560 and y is 220; a 2000-wide frame gives
// x 0.
QPoint placeInside(const QRect &available, const QSize &frame) {
    const int x = available.x() + std::max(0, (available.width() - frame.width()) / 2);
    const int y = available.y() + std::max(0, (available.height() - frame.height()) / 2);
    return {x, y};
}

} // namespace orv
