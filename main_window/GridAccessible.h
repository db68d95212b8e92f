#pragma once
// What assistive technology sees of the icon grid: a list named "Icone del
// file" whose items are the cells of the page shown, "Icona N" each, selected
// as the grid's selection is, followed by the grid's scroll bar.

namespace orv {

// Installs, once per program, the factory that gives a main window's picMin
// this interface.
void installGridAccessible();

// Tells assistive technology that the page or its selection changed.
class frmMiniature;
void gridChanged(frmMiniature &window);

} // namespace orv
