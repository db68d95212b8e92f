// SPDX-License-Identifier: MIT
#pragma once
// What assistive technology sees of the icon grid: a list named "Icone del
// file" whose items are the cells of the page shown, "Icona N" each (in the
// cursor view "Cursori del file" and "Cursore N"), selected as the grid's
// selection is, followed by the grid's scroll bar.

class QWidget;

namespace orv {

// Installs, once per program, the factory that gives a main window's picMin
// this interface.
void installGridAccessible();

class frmMiniature;
class PictureBox;

// Tells assistive technology that the page or its selection changed.
void gridChanged(frmMiniature &window);

// What the grid's interface reads of a main window, a friend of its controls.
struct GridWidgets {
    [[nodiscard]] static PictureBox *picture(const frmMiniature &window);
    [[nodiscard]] static QWidget *scrollBar(const frmMiniature &window);
};

} // namespace orv
