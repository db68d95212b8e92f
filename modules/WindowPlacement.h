// SPDX-License-Identifier: MIT
#pragma once
// Where a window opens on its screen.

#include <QPoint>
#include <QRect>
#include <QSize>

namespace orv {

// The top left corner of a window of frame size (title bar and borders
// included) centred in the screen's available area; a window larger than the
// area in one direction starts at the area's edge there, so its title bar and
// its top left controls stay on the screen. The window is never made smaller.
[[nodiscard]] QPoint placeInside(const QRect &available, const QSize &frame);

} // namespace orv
