// SPDX-License-Identifier: MIT
#pragma once
// The forms are laid out in twips, as they were designed; this turns their
// positions and sizes into the screen's pixels. Both windows inherit it.

class QScreen;
class QWidget;

namespace orv {

class TwipsLayout {
public:
    // 15 twips a pixel (96 dots per inch) until useScreen is called.
    int TwipsPixelX = 15;
    int TwipsPixelY = 15;

    // Takes the screen's twips per pixel; 96 dots per inch when there is no screen.
    void useScreen(const QScreen *screen);
    [[nodiscard]] int tx(int twips) const;
    [[nodiscard]] int ty(int twips) const;
    // Sets a control's geometry from its left, top, width and height in twips.
    void place(QWidget *w, int left, int top, int width, int height) const;
};

} // namespace orv
