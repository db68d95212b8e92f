// SPDX-License-Identifier: MIT
#pragma once
// The cursor groups of the shown file as the grid shows them, below the
// widgets: a group's picture for a cell and where its hotspot falls, the tip
// of a cell, and the steps of an animated cursor in time.

#include "platform/CursorLibrary.h"
#include "platform/WorkBudget.h"

#include <QImage>
#include <QPoint>
#include <QString>

#include <chrono>
#include <optional>

namespace orv {

// A cursor group drawn for a cell.
struct CursorPicture {
    QImage image; // pixels by pixels; null when there is nothing to draw
    // Where the hotspot of the image drawn falls, in logical pixels of the
    // cell's 32 by 32 square; none when it lies outside the image.
    std::optional<QPoint> hotspot;
};
// The group drawn at pixels by pixels by the rule of the grid's icons
// (drawnImage over its images as icon entries), with the hotspot of the
// image that rule chose; decoding and scaling are charged to the budget.
[[nodiscard]] CursorPicture drawCursor(const CursorGroup &group, int pixels, WorkBudget *budget);

// The tip of the cell of cursor group index: each stored image with its
// size, depth and hotspot, largest first, a line each ("32x32 1 bit (2
// colori), punto attivo (5, 3)"); an animation lists the images of its
// frames (each alike once) and, on a last line, its frames, steps and the
// length of its loop. Empty for a group that cannot be read.
[[nodiscard]] QString cursorTipText(const CursorLibrary &lib, int index);

// How long a step of an animation shows. A step of no delay would keep the
// timer spinning: it shows for one jiffy, as the system shows it.
[[nodiscard]] std::chrono::milliseconds stepDuration(const AniStep &step);
// One pass through the steps, each as long as stepDuration says.
[[nodiscard]] std::chrono::milliseconds loopDuration(const AnimatedCursor &ani);

} // namespace orv
