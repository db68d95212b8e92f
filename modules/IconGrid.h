// SPDX-License-Identifier: MIT
#pragma once
// The icon grid below the widget: page and scroll-bar values, the cell under a
// point, the cells' rectangles, the selection, the visible menu entries, and
// the painting of one page into an image.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace orv {

class IconLibrary;

// What the grid shows of the shown file: its icon groups or its cursor groups.
enum class GridView { Icons, Cursors };

struct IconGrid {
    static constexpr int kColumns = 4;
    static constexpr int kStepX = 645; // cell 540 + gap 105
    static constexpr int kStepY = 900;
    static constexpr int kCell = 540;
    static constexpr int IconePerPagina = 20; // the window's classic page of icons

    struct Page {
        bool scrollEnabled = false;
        int scrollMax = 0;
        int first = 0;  // first icon index of the page
        int length = 0; // icons on the page
    };
    // The scroll bar and the icons of a page for a file of iconCount icons when
    // the scroll bar's value is value (clamped to its range).
    [[nodiscard]] static Page page(int iconCount, int value, int perPage = IconePerPagina);

    // Top-left corner in twips of page position k.
    [[nodiscard]] static QPoint cellOrigin(int k);
    // Page position under a point in twips; nullopt left of or above the grid,
    // and right of the fourth column (the strip by the scroll bar).
    [[nodiscard]] static std::optional<int> positionUnder(QPoint twips);
    // Row and column under a point, unclamped, as the hover highlight uses them.
    [[nodiscard]] static QPoint rowColumn(QPoint twips);

    // The right button opens the menu only when the page shows an icon.
    [[nodiscard]] static bool menuAvailable(int iconCount, int value) { return iconCount >= 1 + value; }

    // The keyboard cursor, an icon index: moved by delta and kept within the
    // file's icons (0 when it has none).
    [[nodiscard]] static int moveCursor(int cursor, int delta, int iconCount);
    // The scroll-bar value that shows icon index, reached from value by whole
    // pages as the scroll bar's page clicks would (clamped to its range).
    [[nodiscard]] static int scrollValueShowing(int index, int value, int iconCount, int perPage = IconePerPagina);
    // The scroll-bar value pages pages after (negative: before) value.
    [[nodiscard]] static int pagedScrollValue(int value, int pages, int iconCount, int perPage = IconePerPagina);
};

// A left press on the grid becomes a click or the start of a drag. An icon
// not yet selected is selected at the press, as the classic grid does, and
// deselected again when the press becomes a drag; one already selected is
// deselected at the release, and only when no drag started. So a drag never
// changes the selection: it leaves it as it was before the press.
class GridPress {
public:
    // A press on icon index (selected or not). True: toggle it now.
    bool press(QPoint pixels, int index, bool selected);
    // Whether the press toggled its icon, which a drag then toggles back.
    [[nodiscard]] bool toggledAtPress() const { return pressed_ && !deferred_; }
    // The pointer moved with the button down. True once, when it first goes
    // past dragDistance (Manhattan length) from the press: start a drag.
    bool move(QPoint pixels, int dragDistance);
    // The button was released: the icon to toggle now, if any.
    std::optional<int> release();
    [[nodiscard]] std::optional<int> pressedIcon() const { return pressed_; }
    void reset() { *this = GridPress(); }

private:
    std::optional<int> pressed_;
    QPoint at_;
    bool deferred_ = false;
    bool dragging_ = false;
};

// What a drag from icon pressed carries: the whole selection, in its order,
// when pressed is in it; otherwise pressed alone.
[[nodiscard]] std::vector<int> iconsToDrag(const std::vector<int> &selection, int pressed);

// Toggles n in the selection (kept in the order of selecting); true when added.
bool VerificaSelezione(std::vector<int> &selezione, int n);

struct PageStyle {
    int twipsPixelX = 15;
    int twipsPixelY = 15;
    QColor background{192, 192, 192};
    QColor buttonShadow{128, 128, 128}; // the button-shadow colour
    QColor highlight{255, 255, 255};    // the 3D highlight
    QColor selected{0, 0, 255};
};

// Pixel rectangles of a cell at page position k (right and bottom exclusive).
struct CellRects {
    QRect cell;    // the icon cell
    QRect caption; // the sunken frame around the caption
    QRect bar;     // the caption bar
    QPoint icon;   // top-left of the 32 by 32 icon
};
[[nodiscard]] CellRects cellRects(int k, const PageStyle &style);

// What cell index shows: its picture drawn pixels by pixels (the device
// pixels of the cell's 32 by 32 square), a null image when there is none.
using CellPicture = std::function<QImage(int index, int pixels)>;
// The device pixels of a cell's picture in image: 32, or more on a
// high-density screen, where the picture is chosen for them by the same rule
// as at 32 and drawn one to one.
[[nodiscard]] int cellPicturePixels(const QImage &image);

// Paints cells [first, first + length) into image (cleared first), each with
// what picture gives; selected cells are inverted with a sunken edge and a
// blue caption bar.
void drawPage(QImage &image, const CellPicture &picture, int first, int length, const std::vector<int> &selection,
              const PageStyle &style);
// The same of the icons of the library, drawn under one budget for the page.
void drawPage(QImage &image, const IconLibrary &file, int first, int length, const std::vector<int> &selection,
              const PageStyle &style);

// A cursor's hotspot on the cell at page position k, at a point of its
// picture in logical pixels from the picture's top-left: a small cross-hair,
// black around white, that shows on any picture, selected or not.
void drawHotspotMark(QImage &image, int k, QPoint inPicture, const PageStyle &style);
// The centre of that mark in image's logical pixels.
[[nodiscard]] QPoint hotspotMarkCentre(int k, QPoint inPicture, const PageStyle &style);

// The keyboard cursor on the cell at page position k: a dotted frame one
// pixel inside the cell's edge (every other pixel inverted, so it shows on
// selected and unselected cells alike), unlike the hover's cyan fill.
void drawKeyboardCursor(QImage &image, int k, const PageStyle &style);
// The pixels drawKeyboardCursor inverts, in logical pixels.
[[nodiscard]] std::vector<QPoint> keyboardCursorDots(int k, const PageStyle &style);

} // namespace orv
