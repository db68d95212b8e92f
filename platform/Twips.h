// SPDX-License-Identifier: MIT
#pragma once
// Twips, the classic unit of position and size (1/1440 inch, 15 to a pixel at
// 96 DPI), in pixels: for the forms' layout, the grid and the export bitmap.

namespace orv {

// Twips become pixels by division, rounded to the nearest integer, ties to even.
[[nodiscard]] constexpr int twipsToPixels(int twips, int twipsPerPixel) {
    if (twipsPerPixel <= 0)
        return 0;
    const int q = twips / twipsPerPixel;
    const int r = twips % twipsPerPixel;
    if (2 * r > twipsPerPixel || (2 * r == twipsPerPixel && q % 2 != 0))
        return q + 1;
    return q;
}

} // namespace orv
