// SPDX-License-Identifier: MIT
#include "modules/IconGrid.h"

#include "liborvanta/Export.h"
#include "platform/IconLibrary.h"
#include "platform/Twips.h"
#include "qt_adapter/QtAdapter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orv {

// Example: 21 icons, 20 per page: scrollMax is 1, so value 5 clamps to first 1 and shows icons 1
// to 20.
IconGrid::Page IconGrid::page(int iconCount, int value, int perPage) {
    Page p;
    if (perPage < iconCount) {
        p.scrollEnabled = true;
        p.scrollMax = iconCount - perPage;
        p.first = std::clamp(value, 0, p.scrollMax);
        p.length = perPage;
    } else {
        p.first = 0;
        p.length = std::max(iconCount, 0);
    }
    return p;
}

QPoint IconGrid::cellOrigin(int k) {
    // Example: k = 7 is column 3, row 1, at (1935, 900) twips.
    return QPoint((k % kColumns) * kStepX, (k / kColumns) * kStepY);
}

QPoint IconGrid::rowColumn(QPoint twips) {
    // floor keeps x = -1 in column -1, so positionUnder rejects it; integer division would give 0.
    const int row = static_cast<int>(std::floor(static_cast<double>(twips.y()) / kStepY));
    const int column = static_cast<int>(std::floor(static_cast<double>(twips.x()) / kStepX));
    return QPoint(column, row);
}

std::optional<int> IconGrid::positionUnder(QPoint twips) {
    const QPoint rc = rowColumn(twips);
    // Columns from 4 on are refused, but rows have no upper limit.
    if (rc.x() < 0 || rc.y() < 0 || rc.x() >= kColumns)
        return std::nullopt;
    return rc.y() * kColumns + rc.x();
}

int IconGrid::moveCursor(int cursor, int delta, int iconCount) {
    if (iconCount <= 0)
        return 0;
    // Example: cursor 18, delta +4, 20 icons: 22 clamps to 19. No icons always gives 0.
    const long long moved = static_cast<long long>(cursor) + delta;
    return static_cast<int>(std::clamp<long long>(moved, 0, iconCount - 1));
}

// Example: 60 icons, 20 per page, value 25, index 50: 50 ≥ 45, so v += ((50 - 45) / 20 + 1) * 20,
// which is 45. That clamps to scrollMax 40 and shows 40 to 59.
int IconGrid::scrollValueShowing(int index, int value, int iconCount, int perPage) {
    const Page p = page(iconCount, value, perPage);
    if (!p.scrollEnabled || perPage <= 0)
        return 0;
    int v = p.first;
    if (index < v)
        v -= ((v - index) + perPage - 1) / perPage * perPage;
    else if (index >= v + perPage)
        v += ((index - (v + perPage)) / perPage + 1) * perPage;
    return std::clamp(v, 0, p.scrollMax);
}

int IconGrid::pagedScrollValue(int value, int pages, int iconCount, int perPage) {
    const Page p = page(iconCount, value, perPage);
    if (!p.scrollEnabled)
        return 0;
    // Example: value 10, pages -1: -10 clamps to 0.
    const long long v = static_cast<long long>(p.first) + static_cast<long long>(pages) * perPage;
    return static_cast<int>(std::clamp<long long>(v, 0, p.scrollMax));
}

bool GridPress::press(QPoint pixels, int index, bool selected) {
    pressed_ = index;
    at_ = pixels;
    deferred_ = selected;
    dragging_ = false;
    return !selected;
}

bool GridPress::move(QPoint pixels, int dragDistance) {
    // pressed_ is optional, so a press on icon 0 still counts as a press.
    if (!pressed_ || dragging_)
        return false;
    if ((pixels - at_).manhattanLength() < dragDistance)
        return false;
    dragging_ = true;
    return true;
}

std::optional<int> GridPress::release() {
    std::optional<int> toggle;
    // A drag or a press on an unselected icon gives no toggle at release.
    if (pressed_ && deferred_ && !dragging_)
        toggle = pressed_;
    reset();
    return toggle;
}

// The selection is returned unchanged when it holds the pressed icon.
std::vector<int> iconsToDrag(const std::vector<int> &selection, int pressed) {
    if (std::find(selection.begin(), selection.end(), pressed) != selection.end())
        return selection;
    return {pressed};
}

// Linear search. Adding puts n at the end; removing keeps the others in order.
bool VerificaSelezione(std::vector<int> &selezione, int n) {
    const auto it = std::find(selezione.begin(), selezione.end(), n);
    if (it != selezione.end()) {
        selezione.erase(it);
        return false;
    }
    selezione.push_back(n);
    return true;
}

// Example at 15 twips per pixel, k = 1: origin x 645 is pixel 43, and the cell runs from 43 to 78,
// since 1185 / 15 = 79.
CellRects cellRects(int k, const PageStyle &s) {
    const QPoint o = IconGrid::cellOrigin(k);
    auto px = [&](int t) { return twipsToPixels(t, s.twipsPixelX); };
    auto py = [&](int t) { return twipsToPixels(t, s.twipsPixelY); };
    // The caption under each cell, in twips from the cell's top: the bar from
    // kCaptionTop to kBarBottom in a sunken box down to kCaptionBoxBottom.
    constexpr int kCaptionTop = 585;
    constexpr int kBarBottom = 750;
    constexpr int kCaptionBoxBottom = 785;
    CellRects r;
    // Subtracting 1 makes right and bottom the last pixels inside the cell, giving 36 pixels for
    // 540 twips at 15.
    r.cell =
        QRect(QPoint(px(o.x()), py(o.y())), QPoint(px(o.x() + IconGrid::kCell) - 1, py(o.y() + IconGrid::kCell) - 1));
    r.caption = QRect(QPoint(px(o.x()) - 1, py(o.y() + kCaptionTop) - 1),
                      QPoint(px(o.x() + IconGrid::kCell), py(o.y() + kCaptionBoxBottom) - 1));
    // The box is drawn with a 2-pixel line, so it covers both corner pixels.
    r.bar =
        QRect(QPoint(px(o.x()), py(o.y() + kCaptionTop)), QPoint(px(o.x() + IconGrid::kCell), py(o.y() + kBarBottom)));
    // Two pixels in, clear of the one-pixel frame.
    r.icon = QPoint(px(o.x()) + 2, py(o.y()) + 2);
    return r;
}

namespace {

// A one-pixel inner edge: raised is light at the top and left, shadow at the
// bottom and right; sunken the other way round.
void drawInnerEdge(QPainter &p, const QRect &r, bool raised, const PageStyle &s) {
    const QColor topLeft = raised ? s.highlight : s.buttonShadow;
    const QColor bottomRight = raised ? s.buttonShadow : s.highlight;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
    // The bottom and right are filled after the top and left, so those two corners take
    // bottomRight.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
}

// Only the part inside the image is touched. Alpha is kept and the colour bits are flipped.
void invert(QImage &image, const QRect &logical) {
    const qreal dpr = image.devicePixelRatio();
    const QRect r = QRect((QPointF(logical.topLeft()) * dpr).toPoint(), (QSizeF(logical.size()) * dpr).toSize())
                        .intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x)
            line[x] = (line[x] & 0xFF000000u) | (~line[x] & 0x00FFFFFFu);
    }
}

} // namespace

// Example: ratio 2 gives twice kLargeIconSize. A ratio under 1 never gives less than
// kLargeIconSize.
int cellPicturePixels(const QImage &image) {
    const qreal dpr = image.devicePixelRatio();
    return std::max(kLargeIconSize, static_cast<int>(std::lround(kLargeIconSize * dpr)));
}

// picture gives the image for an icon index at a pixel size. A null result leaves the cell without
// a picture but still framed and captioned.
void drawPage(QImage &image, const CellPicture &picture, int first, int length, const std::vector<int> &selection,
              const PageStyle &s) {
    image.fill(s.background);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    // Crisp white digits on the bar, as the classic grid draws them.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font, &image);
    const int iconPixels = cellPicturePixels(image);
    // Linear search per call, so the cost grows with the selection's size.
    const auto isSelected = [&](int i) { return std::find(selection.begin(), selection.end(), i) != selection.end(); };
    // A selected cell is inverted after its picture is drawn and before its
    // frame and caption are: one painter draws every cell up to that point,
    // and one more the selected cells' frames after the inversion.
    const auto drawFrameAndCaption = [&](QPainter &p, int k, bool selected) {
        const CellRects r = cellRects(k, s);
        drawInnerEdge(p, r.cell, !selected, s);
        p.fillRect(r.bar, selected ? s.selected : s.buttonShadow);
        const QString caption = QString::number(first + k);
        const int captionWidthTwips = static_cast<int>(std::lround(metrics.horizontalAdvance(caption) * s.twipsPixelX));
        const QPoint o = IconGrid::cellOrigin(k);
        const int left = twipsToPixels(o.x() + 270 - captionWidthTwips / 2, s.twipsPixelX);
        const int top = twipsToPixels(o.y() + 555, s.twipsPixelY);
        p.drawText(QPoint(left, top + metrics.ascent()), caption);
    };
    // Lets a page with no selected cell skip the inversion and the second painter.
    bool anySelected = false;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::SmoothPixmapTransform); // for ratios like 1.25
        p.setFont(font);
        p.setPen(Qt::white);
        // Unselected cells are finished here. Selected cells get only their picture and caption
        // box until after the inversion.
        for (int k = 0; k < length; ++k) {
            const int i = first + k;
            const CellRects r = cellRects(k, s);
            QImage icon = picture(i, iconPixels);
            icon.setDevicePixelRatio(static_cast<qreal>(iconPixels) / kLargeIconSize);
            if (!icon.isNull())
                p.drawImage(r.icon, icon);
            drawInnerEdge(p, r.caption, false, s);
            if (isSelected(i))
                anySelected = true;
            else
                drawFrameAndCaption(p, k, false);
        }
    }
    if (!anySelected)
        return;
    // Raw pixel writes run after the first painter ends, so the pictures are already in the image.
    for (int k = 0; k < length; ++k)
        if (isSelected(first + k))
            invert(image, cellRects(k, s).cell);
    // Frames and bars drawn after the inversion keep their normal colours.
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::white);
    for (int k = 0; k < length; ++k)
        if (isSelected(first + k))
            drawFrameAndCaption(p, k, true);
}

void drawPage(QImage &image, const IconLibrary &file, int first, int length, const std::vector<int> &selection,
              const PageStyle &s) {
    // A page of a file whose groups all name huge images costs no more than
    // the file's size allows; the icons past that are left blank.
    WorkBudget budget = WorkBudget::forInput(file.fileSize());
    drawPage(
        image,
        [&](int index, int pixels) { return toQImage(file.image(index, pixels, &budget).value_or(RgbaImage{})); },
        first, length, selection, s);
}

QPoint hotspotMarkCentre(int k, QPoint inPicture, const PageStyle &s) {
    // inPicture is an offset in logical pixels from the picture's top-left corner.
    return cellRects(k, s).icon + inPicture;
}

void drawHotspotMark(QImage &image, int k, QPoint inPicture, const PageStyle &s) {
    // Arms of three pixels each way: white, in a black edge a pixel wide, so
    // one of the two colours stands out on any picture.
    constexpr int kArm = 3;
    const QPoint c = hotspotMarkCentre(k, inPicture, s);
    QPainter p(&image);
    // Black bars of 9 by 3 and 3 by 9 around the centre, then white lines of 7 by 1 and 1 by 7
    // inside them.
    p.fillRect(QRect(c.x() - kArm - 1, c.y() - 1, 2 * kArm + 3, 3), Qt::black);
    p.fillRect(QRect(c.x() - 1, c.y() - kArm - 1, 3, 2 * kArm + 3), Qt::black);
    p.fillRect(QRect(c.x() - kArm, c.y(), 2 * kArm + 1, 1), Qt::white);
    p.fillRect(QRect(c.x(), c.y() - kArm, 1, 2 * kArm + 1), Qt::white);
}

// The frame is one pixel inside the cell. Each side stops before its end corner, so each corner is
// visited once, and only even indices are kept. Example: a 36-pixel cell gives a 34-pixel frame,
// 132 points and 66 dots.
std::vector<QPoint> keyboardCursorDots(int k, const PageStyle &s) {
    const QRect r = cellRects(k, s).cell.adjusted(1, 1, -1, -1);
    std::vector<QPoint> dots;
    // A cell too small for a frame gets no dots.
    if (r.width() < 2 || r.height() < 2)
        return dots;
    // Walk the frame once round, inverting every other pixel like a focus rectangle.
    std::vector<QPoint> ring;
    for (int x = r.left(); x < r.right(); ++x)
        ring.emplace_back(x, r.top());
    for (int y = r.top(); y < r.bottom(); ++y)
        ring.emplace_back(r.right(), y);
    for (int x = r.right(); x > r.left(); --x)
        ring.emplace_back(x, r.bottom());
    for (int y = r.bottom(); y > r.top(); --y)
        ring.emplace_back(r.left(), y);
    for (std::size_t i = 0; i < ring.size(); i += 2)
        dots.push_back(ring[i]);
    return dots;
}

void drawKeyboardCursor(QImage &image, int k, const PageStyle &s) {
    const qreal dpr = image.devicePixelRatio();
    for (const QPoint &dot : keyboardCursorDots(k, s)) {
        // One logical pixel covers dpr by dpr device pixels.
        const QRect device =
            QRect((QPointF(dot) * dpr).toPoint(), (QSizeF(1, 1) * dpr).toSize().expandedTo(QSize(1, 1)))
                .intersected(image.rect());
        for (int y = device.top(); y <= device.bottom(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = device.left(); x <= device.right(); ++x)
                line[x] = (line[x] & 0xFF000000u) | (~line[x] & 0x00FFFFFFu);
        }
    }
}

} // namespace orv
