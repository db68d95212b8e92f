// SPDX-License-Identifier: MIT
#include "controls/TwipsLayout.h"

#include "controls/ClassicLook.h"
#include "platform/Twips.h"

#include <QScreen>
#include <QWidget>

namespace orv {

void TwipsLayout::useScreen(const QScreen *screen) {
    // A null screen falls back to 96 dots per inch, and each axis takes its own logical density.
    TwipsPixelX = twipsPerPixel(screen ? screen->logicalDotsPerInchX() : 96);
    TwipsPixelY = twipsPerPixel(screen ? screen->logicalDotsPerInchY() : 96);
}

int TwipsLayout::tx(int twips) const {
    return twipsToPixels(twips, TwipsPixelX);
}

int TwipsLayout::ty(int twips) const {
    return twipsToPixels(twips, TwipsPixelY);
}

// Left and width go through tx, top and height through ty, so the two axes may scale differently
// on a screen with unequal densities.
void TwipsLayout::place(QWidget *w, int left, int top, int width, int height) const {
    w->setGeometry(tx(left), ty(top), tx(width), ty(height));
}

} // namespace orv
