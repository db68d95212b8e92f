// SPDX-License-Identifier: MIT
// Draws Orvanta's bitmaps (icons, cursors, animation strips) and writes them
// as PNG files. The normal build does not run it: the PNGs are kept in the
// repository and embedded through assets.qrc. Build and run from the
// repository root:
//
//   g++ -std=c++20 -fPIC assets/draw_assets.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/draw_assets &&
//   QT_QPA_PLATFORM=offscreen /tmp/draw_assets assets/
//
// Most pictures are small pixel art, so they are written out as character
// maps or computed pixel by pixel; only the 256 px program icon is drawn with
// antialiased QPainter paths.

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

// The 16 standard Windows colours, plus a few softer tones for the pictures
// that are not limited to 16 colours.
constexpr QRgb kNone = 0x00000000;
constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kDarkRed = 0xFF800000;
constexpr QRgb kDarkGreen = 0xFF008000;
constexpr QRgb kDarkYellow = 0xFF808000;
constexpr QRgb kDarkBlue = 0xFF000080;
constexpr QRgb kDarkMagenta = 0xFF800080;
constexpr QRgb kDarkCyan = 0xFF008080;
constexpr QRgb kLightGrey = 0xFFC0C0C0;
constexpr QRgb kDarkGrey = 0xFF808080;
constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kGreen = 0xFF00FF00;
constexpr QRgb kYellow = 0xFFFFFF00;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kMagenta = 0xFFFF00FF;
constexpr QRgb kCyan = 0xFF00FFFF;
constexpr QRgb kWhite = 0xFFFFFFFF;

// One character per colour in the pixel maps below; '.' leaves the pixel
// untouched (transparent on a fresh image).
QRgb paletteColour(char ch) {
    switch (ch) {
    case 'K':
        return kBlack;
    case 'r':
        return kDarkRed;
    case 'g':
        return kDarkGreen;
    case 'y':
        return kDarkYellow;
    case 'b':
        return kDarkBlue;
    case 'm':
        return kDarkMagenta;
    case 'c':
        return kDarkCyan;
    case 's':
        return kLightGrey;
    case 'd':
        return kDarkGrey;
    case 'R':
        return kRed;
    case 'G':
        return kGreen;
    case 'Y':
        return kYellow;
    case 'B':
        return kBlue;
    case 'M':
        return kMagenta;
    case 'C':
        return kCyan;
    case 'W':
        return kWhite;
    // Extra tones, used only outside the 16-colour pictures.
    case 'e':
        return 0xFFFFFBF0; // cream
    case 'E':
        return 0xFFE6DCC0; // cream, shaded
    case 'l':
        return 0xFFA6CAF0; // light blue
    case 'L':
        return 0xFF6E9AD2; // light blue, shaded
    case 'h':
        return 0xFFDCEBFF; // light blue, lit
    case 'v':
        return 0xFF00C000; // green
    case 'V':
        return 0xFF80F080; // green, lit
    case 'u':
        return 0xFFFFFFB0; // yellow, lit
    case 'U':
        return 0xFFD0C000; // yellow, shaded
    default:
        break;
    }
    std::fprintf(stderr, "unknown palette character '%c'\n", ch);
    std::abort();
}

QImage blank(int w, int h, QRgb fill = kNone) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(fill);
    return img;
}

void put(QImage &img, int x, int y, QRgb c) {
    if (x >= 0 && y >= 0 && x < img.width() && y < img.height())
        img.setPixel(x, y, c);
}

void fill(QImage &img, int x0, int y0, int x1, int y1, QRgb c) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            put(img, x, y, c);
}

void blit(QImage &img, int x0, int y0, std::initializer_list<std::string_view> rows) {
    int y = y0;
    for (std::string_view row : rows) {
        for (int i = 0; i < int(row.size()); ++i)
            if (row[i] != '.')
                put(img, x0 + i, y, paletteColour(row[i]));
        ++y;
    }
}

QImage fromMap(std::initializer_list<std::string_view> rows) {
    const int h = int(rows.size());
    const int w = h ? int(rows.begin()->size()) : 0;
    for (std::string_view row : rows)
        if (int(row.size()) != w) {
            std::fprintf(stderr, "ragged pixel map row: %.*s\n", int(row.size()), row.data());
            std::abort();
        }
    QImage img = blank(w, h);
    blit(img, 0, 0, rows);
    return img;
}

// Copies the opaque pixels of src onto dst at (x, y).
void overlay(QImage &dst, const QImage &src, int x, int y) {
    for (int j = 0; j < src.height(); ++j)
        for (int i = 0; i < src.width(); ++i)
            if (qAlpha(src.pixel(i, j)) != 0)
                put(dst, x + i, y + j, src.pixel(i, j));
}

// ---------------------------------------------------------------------------
// Small program window: black outline, grey frame, dark-blue caption bar with
// three caption buttons, white client area. Used by the program icon and by
// every frame of the About animation, so both read as the same window.

void drawMiniWindow(QImage &img, int x, int y, int w, int h, int captionH) {
    const int x1 = x + w - 1, y1 = y + h - 1;
    fill(img, x, y, x1, y1, kBlack);
    fill(img, x + 1, y + 1, x1 - 1, y1 - 1, kLightGrey);
    // The frame's inner top-left edge is lit, as on the real 3D frames.
    fill(img, x + 1, y + 1, x1 - 1, y + 1, kWhite);
    fill(img, x + 1, y + 1, x + 1, y1 - 1, kWhite);
    fill(img, x + 2, y + 2, x1 - 2, y + 1 + captionH, kDarkBlue);
    // Caption buttons: close stands a pixel apart from minimise/maximise.
    const int bs = captionH >= 6 ? 4 : 3;
    const int by = y + 2 + (captionH - bs) / 2;
    const int closeX = x1 - 2 - bs, maxX = closeX - 1 - bs, minX = maxX - bs;
    for (int b0 : {closeX, maxX, minX}) {
        fill(img, b0, by, b0 + bs - 1, by + bs - 1, kLightGrey);
        fill(img, b0 + bs - 1, by, b0 + bs - 1, by + bs - 1, kBlack);
        fill(img, b0, by + bs - 1, b0 + bs - 1, by + bs - 1, kBlack);
        put(img, b0, by, kWhite);
    }
    fill(img, x + 2, y + 2 + captionH, x1 - 2, y1 - 2, kWhite);
}

// ---------------------------------------------------------------------------
// Corkscrew: a helical worm on a short shaft with a T-handle at its foot,
// drawn pixel by pixel so that it can be placed and turned freely.

struct Corkscrew {
    int centre2;        // twice the axis x: odd = middle of a pixel, even = between two
    int tipY;           // first row of the worm
    int wormRows;       // rows taken by the worm
    double radius;      // worm radius in pixels
    double pitch;       // rows per turn
    double phase;       // turning angle, radians
    int shaftRows;      // rows of bare shaft between worm and handle
    int shaftWidth;     // 1 or 2, same parity as centre2
    int barWidth;       // T-bar as seen, outline included; 0 = seen end-on
    int barRows;        // thickness of the T-bar inside its outline
    bool small = false; // fixed nine-pixel worm pattern (radius and pitch unused)
};

// Left pixel of a run of `width` pixels centred on centre2 / 2.
int runStart(int centre2, int width) {
    return (centre2 - width) / 2;
}

// One turn of the small worm, eight rows: the front half of the wire runs
// down to the right, the back half returns to the left; both are outlined in
// black. The front is white so it also stands out on a grey background.
constexpr int kSmallWormTurn = 8;
constexpr std::string_view kSmallWorm[kSmallWormTurn] = {
    "KWWKK....", ".KWWWKK..", "..KKWWWK.", "....KKWWK", "....KKKKK", "..KKdddK.", ".KdddKK..", "KKKKK....",
};

void drawSmallWorm(QImage &img, const Corkscrew &k) {
    // Turning the worm shifts its pattern by whole rows.
    const int n = kSmallWormTurn;
    const int shift = ((int(std::lround(k.phase / (2 * M_PI) * n)) % n) + n) % n;
    const int x0 = runStart(k.centre2, 9);
    for (int r = 0; r < k.wormRows; ++r) {
        const std::string_view row = kSmallWorm[(shift + r) % n];
        for (int i = 0; i < 9; ++i) {
            if (row[i] == '.')
                continue;
            put(img, x0 + i, k.tipY + r, paletteColour(row[i]));
            // Close the cut end of the wire at the tip.
            if (r == 0 && row[i] != 'K')
                put(img, x0 + i, k.tipY - 1, kBlack);
        }
    }
    // Bring the wire's end back to the axis, where the shaft starts.
    const int y = k.tipY + k.wormRows;
    const std::string_view last = kSmallWorm[(shift + k.wormRows - 1) % n];
    const size_t lit = last.find_first_of("Wd");
    if (lit != std::string_view::npos) {
        const int from = std::min<int>(int(lit), 4), to = std::max<int>(int(last.find_last_of("Wd")), 4);
        fill(img, x0 + from - 1, y, x0 + to + 1, y, kBlack);
        fill(img, x0 + from, y, x0 + to, y, last[lit] == 'W' ? kWhite : kDarkGrey);
    } else {
        put(img, x0 + 4, y, kBlack);
    }
}

void drawCorkscrew(QImage &img, const Corkscrew &k) {
    if (k.small) {
        drawSmallWorm(img, k);
    } else {
        // The wire's centre line is sampled densely along the helix, then
        // each half is drawn with a one-pixel black outline: the back half
        // (dark grey) first, the front half (light grey) over it.
        const double axisX = k.centre2 / 2.0;
        const int x0 = int(std::floor(axisX - k.radius)) - 2;
        const int w = int(2 * k.radius) + 6, h = k.wormRows + 2;
        const double tEnd = 2 * M_PI * k.wormRows / k.pitch;
        for (int layer = 0; layer < 2; ++layer) {
            std::vector<char> centre(size_t(w * h), 0);
            for (double t = 0; t < tEnd; t += 0.01) {
                const bool front = std::cos(t + k.phase) >= 0;
                if (front != (layer == 1))
                    continue;
                // The last quarter turn runs into the axis, where the shaft starts.
                const double r = k.radius * std::min(1.0, (tEnd - t) / (M_PI / 2));
                const int px = int(std::floor(axisX + r * std::sin(t + k.phase))) - x0;
                const int py = int(std::floor(1 + k.pitch * t / (2 * M_PI)));
                if (px >= 0 && px < w && py >= 0 && py < h)
                    centre[size_t(py * w + px)] = 1;
            }
            auto on = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && centre[size_t(y * w + x)]; };
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    if (on(x, y))
                        put(img, x0 + x, k.tipY - 1 + y, layer ? kLightGrey : kDarkGrey);
                    else if (on(x - 1, y) || on(x + 1, y) || on(x, y - 1) || on(x, y + 1))
                        put(img, x0 + x, k.tipY - 1 + y, kBlack);
                }
        }
    }
    const int shaft0 = k.tipY + k.wormRows + 1;
    const int sx = runStart(k.centre2, k.shaftWidth);
    for (int y = shaft0; y < shaft0 + k.shaftRows; ++y) {
        if (k.shaftWidth == 2)
            put(img, sx, y, kDarkGrey);
        put(img, sx + k.shaftWidth - 1, y, kBlack);
    }
    // T-bar: outlined, lit from above. Seen end-on it shows only its round
    // end, which is how the turning handle is drawn between side views.
    const int h0 = shaft0 + k.shaftRows;
    const int bw = k.barWidth ? k.barWidth : (k.centre2 % 2 ? 5 : 4);
    const int hx0 = runStart(k.centre2, bw), hx1 = hx0 + bw - 1;
    fill(img, hx0 + 1, h0, hx1 - 1, h0 + k.barRows + 1, kBlack);
    fill(img, hx0, h0 + 1, hx1, h0 + k.barRows, kBlack);
    for (int r = 0; r < k.barRows; ++r) {
        const QRgb c = r == 0 ? kCyan : (r == k.barRows - 1 ? kDarkBlue : kBlue);
        fill(img, hx0 + 1, h0 + 1 + r, hx1 - 1, h0 + 1 + r, c);
    }
    if (!k.barWidth) // a lit spot on the round end
        put(img, hx0 + 1, h0 + 1, kWhite);
}

// ---------------------------------------------------------------------------

QImage programIcon48() {
    QImage img = blank(48, 48);
    drawMiniWindow(img, 1, 2, 46, 30, 7);
    Corkscrew k{48, 13, 19, 6.0, 9.0, 0.0, 4, 2, 22, 4};
    drawCorkscrew(img, k);
    return img;
}

QImage programIcon16() {
    return fromMap({
        "KKKKKKKKKKKKKKKK",
        "KbbbbbbbbbbbbbbK",
        "KbbbbbbWsWsbWsbK",
        "KbbbbbbsKsKbsKbK",
        "KbbbbbbbbbbbbbbK",
        "KWWWWWWKKWWWWWWK",
        "KWWWWWWWWKKWWWWK",
        "KWWWWWddddWWWWWK",
        "KWWWWKKWWWWWWWWK",
        "KWWWWWWKKWWWWWWK",
        "KKKKKKKKKKKKKKKK",
        ".......dK.......",
        "...KKKKKKKKKK...",
        "..KCCCCCCCCCCK..",
        "..KBBBBBBBBBBK..",
        "...KKKKKKKKKK...",
    });
}

QImage programIcon32() {
    QImage img = blank(32, 32);
    drawMiniWindow(img, 1, 1, 30, 20, 5);
    Corkscrew k{32, 9, 10, 4.0, 7.0, 0.0, 5, 2, 14, 3};
    drawCorkscrew(img, k);
    return img;
}

// The 256 px icon is smooth vector art on a 256-unit grid: the same window
// and corkscrew, with shading the pixel versions have no room for.
QImage programIconVector(int size) {
    QImage img = blank(size, size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);
    const QColor black(0, 0, 0), white(255, 255, 255), grey(192, 192, 192), dark(128, 128, 128);

    // Window.
    const QRectF win(10, 14, 236, 156);
    p.setPen(Qt::NoPen);
    p.setBrush(black);
    p.drawRect(win);
    p.setBrush(grey);
    p.drawRect(win.adjusted(6, 6, -6, -6));
    p.setBrush(white);
    p.drawRect(QRectF(win.left() + 6, win.top() + 6, win.width() - 12, 4));
    p.drawRect(QRectF(win.left() + 6, win.top() + 6, 4, win.height() - 12));
    p.setBrush(dark);
    p.drawRect(QRectF(win.left() + 6, win.bottom() - 10, win.width() - 12, 4));
    p.drawRect(QRectF(win.right() - 10, win.top() + 6, 4, win.height() - 12));
    const QRectF caption(win.left() + 12, win.top() + 12, win.width() - 24, 34);
    QLinearGradient capGrad(caption.topLeft(), caption.topRight());
    capGrad.setColorAt(0, QColor(0, 0, 128));
    capGrad.setColorAt(1, QColor(16, 40, 160));
    p.setBrush(capGrad);
    p.drawRect(caption);
    // Caption buttons: minimise, maximise, then close a little apart.
    const double bw = 26, bh = 22, by = caption.top() + 6;
    const double bxs[3] = {caption.right() - 6 - bw, caption.right() - 6 - 2 * bw - 6,
                           caption.right() - 6 - 3 * bw - 8};
    for (int i = 0; i < 3; ++i) {
        const QRectF b(bxs[i], by, bw, bh);
        p.setBrush(black);
        p.drawRect(b);
        p.setBrush(white);
        p.drawRect(b.adjusted(0, 0, -3, -3));
        p.setBrush(dark);
        p.drawRect(b.adjusted(3, 3, -3, -3));
        p.setBrush(grey);
        p.drawRect(b.adjusted(3, 3, -6, -6));
        p.setBrush(black);
        const QPointF c = b.center() - QPointF(1.5, 1.5);
        if (i == 2) {
            p.drawRect(QRectF(c.x() - 7, c.y() + 3, 12, 4));
        } else if (i == 1) {
            p.drawRect(QRectF(c.x() - 7, c.y() - 7, 14, 13));
            p.setBrush(grey);
            p.drawRect(QRectF(c.x() - 5, c.y() - 3, 10, 7));
        } else {
            p.setPen(QPen(black, 3.5, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(c.x() - 6, c.y() - 6), QPointF(c.x() + 6, c.y() + 6));
            p.drawLine(QPointF(c.x() + 6, c.y() - 6), QPointF(c.x() - 6, c.y() + 6));
            p.setPen(Qt::NoPen);
        }
    }
    p.setBrush(white);
    p.drawRect(
        QRectF(win.left() + 12, caption.bottom() + 4, win.width() - 24, win.bottom() - 16 - caption.bottom() - 4));

    // Corkscrew: worm, shaft and T-handle.
    const double cx = 128, tipY = 66, wormEnd = 186, radius = 34, pitch = 40, wire = 13;
    const double turns = (wormEnd - tipY) / pitch;
    auto point = [&](double t) {
        const double r = radius * std::min(1.0, 0.35 + t / M_PI);
        return QPointF(cx + r * std::sin(t), tipY + pitch * t / (2 * M_PI));
    };
    // Split the helix into arcs lying wholly in front of or behind the axis.
    std::vector<std::vector<double>> arcs[2];
    const double tEnd = 2 * M_PI * turns;
    for (double t = 0; t < tEnd; t += 0.02) {
        const int front = std::cos(t) >= 0 ? 1 : 0;
        auto &list = arcs[front];
        const bool startNew = t == 0 || ((std::cos(t - 0.02) >= 0 ? 1 : 0) != front);
        if (startNew)
            list.emplace_back();
        list.back().push_back(t);
    }
    // Each arc is drawn as short round-capped segments so the wire can taper
    // to a point at the tip: outline pass, body pass, then a highlight.
    auto widthAt = [&](double t) { return wire * std::min(1.0, 0.25 + 0.75 * t / 1.6); };
    auto drawArc = [&](const std::vector<double> &ts, bool front) {
        p.setBrush(Qt::NoBrush);
        for (int pass = 0; pass < (front ? 3 : 2); ++pass) {
            for (size_t i = 1; i < ts.size(); ++i) {
                const double w = widthAt(ts[i]);
                QColor c = pass == 0 ? black : (front ? QColor(176, 176, 184) : QColor(96, 96, 104));
                double pw = pass == 0 ? w + 6 : w;
                QPointF a = point(ts[i - 1]), b = point(ts[i]);
                if (pass == 2) {
                    c = QColor(248, 248, 255);
                    pw = w * 0.35;
                    a.ry() -= w * 0.2;
                    b.ry() -= w * 0.2;
                }
                p.setPen(QPen(c, pw, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(a, b);
            }
        }
    };
    for (const auto &a : arcs[0])
        drawArc(a, false);
    // Shaft, between worm and handle.
    const QRectF shaft(cx - 8, wormEnd - 6, 16, 216 - wormEnd);
    QLinearGradient shaftGrad(shaft.topLeft(), shaft.topRight());
    shaftGrad.setColorAt(0, QColor(240, 240, 240));
    shaftGrad.setColorAt(1, QColor(110, 110, 110));
    p.setPen(QPen(black, 6));
    p.setBrush(shaftGrad);
    p.drawRect(shaft);
    for (const auto &a : arcs[1])
        drawArc(a, true);
    // T-handle.
    const QRectF bar(36, 210, 184, 36);
    QLinearGradient barGrad(bar.topLeft(), bar.bottomLeft());
    barGrad.setColorAt(0, QColor(0, 255, 255));
    barGrad.setColorAt(0.35, QColor(0, 0, 255));
    barGrad.setColorAt(1, QColor(0, 0, 128));
    p.setPen(QPen(black, 6));
    p.setBrush(barGrad);
    p.drawRoundedRect(bar, 18, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawRoundedRect(QRectF(bar.left() + 14, bar.top() + 6, bar.width() - 28, 6), 3, 3);
    p.end();
    return img;
}

// ---------------------------------------------------------------------------
// Searching animation: a magnifying glass circling a compact disc.

QRgb discColour(double x, double y, double cx, double cy, QRgb bg) {
    const double dx = x - cx, dy = y - cy, d = std::hypot(dx, dy);
    if (d > 15.0)
        return bg;
    if (d > 14.0)
        return kBlack;
    if (d < 2.0)
        return bg;
    if (d < 3.0)
        return kDarkGrey;
    if (d < 5.5)
        return kLightGrey;
    if (d < 6.5)
        return kDarkGrey;
    // Silver surface: two broad bright sectors facing the light, rainbow
    // fringes at their edges, grey where the disc turns away.
    const double a = std::atan2(dy, dx) * 180.0 / M_PI;
    const double t = std::remainder(a - 135.0, 180.0);
    if (std::fabs(t) < 24)
        return kWhite;
    if (t >= 24 && t < 33)
        return kCyan;
    if (t <= -24 && t > -33)
        return kYellow;
    if (t >= 33 && t < 39)
        return kMagenta;
    return kLightGrey;
}

QImage searchFrame(int k) {
    const QRgb bg = kLightGrey;
    QImage img = blank(46, 46, bg);
    const double cx = 21.0, cy = 21.0;
    const double ang = (-90.0 + 45.0 * k) * M_PI / 180.0;
    const double lx = cx + 8.0 * std::cos(ang), ly = cy + 8.0 * std::sin(ang);
    const double glassR = 5.5, rimR = 6.5, outR = 7.5;
    const double ux = M_SQRT1_2, uy = M_SQRT1_2;
    for (int y = 0; y < 46; ++y)
        for (int x = 0; x < 46; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double dl = std::hypot(px - lx, py - ly);
            QRgb c;
            if (dl <= outR) {
                if (dl > rimR)
                    c = kBlack;
                else if (dl > glassR)
                    c = kDarkGrey;
                else {
                    c = discColour(lx + (px - lx) / 1.6, ly + (py - ly) / 1.6, cx, cy, bg);
                    const double ga = std::atan2(py - ly, px - lx) * 180.0 / M_PI;
                    if (dl > glassR - 2.0 && dl < glassR - 0.8 && ga < -110 && ga > -160)
                        c = kWhite;
                }
            } else {
                // Handle: distance along and across the handle axis.
                const double along = (px - lx) * ux + (py - ly) * uy;
                const double across = (px - lx) * uy - (py - ly) * ux;
                if (along > outR - 1 && along < outR + 9.5 && std::fabs(across) < 2.3) {
                    if (std::fabs(across) > 1.5 || along > outR + 8.7)
                        c = kBlack;
                    else if (along < outR + 1.5)
                        c = kDarkGrey;
                    else
                        c = across < 0 ? kRed : kDarkRed;
                } else {
                    c = discColour(px, py, cx, cy, bg);
                }
            }
            img.setPixel(x, y, c);
        }
    return img;
}

QImage searchAnimation() {
    QImage strip = blank(367, 46, kLightGrey);
    for (int k = 0; k < 8; ++k)
        overlay(strip, searchFrame(k), 46 * k, 0);
    return strip;
}

// ---------------------------------------------------------------------------
// About animation: a corkscrew screws itself into an empty program window,
// then pulls a picture icon out of it.

// The icon being pulled out: a sheet with a red disc, a blue square and a
// green hill, its top-right corner folded.
void drawPictureSheet(QImage &img, int x, int y) {
    blit(img, x, y,
         {
             "KKKKKKKK...",
             "KWWWWWWKK..",
             "KWWRRWWKWK.",
             "KWRRRRWKKKK",
             "KWRRRRWWWWK",
             "KWWRRWWWWWK",
             "KWWWWWBBBWK",
             "KWWgWWBBBWK",
             "KWgggWBBBWK",
             "KgggggWWWWK",
             "KKKKKKKKKKK",
         });
}

QImage aboutAnimation() {
    constexpr int kFrameW = 29, kFrames = 9;
    QImage strip = blank(kFrameW * kFrames, 47, kLightGrey);
    // Frames 1-5 screw in (tip rising, handle turning); 6-9 pull the icon out
    // along the same path, so the strip loops back smoothly.
    const int tips[kFrames] = {27, 22, 17, 12, 8, 12, 17, 22, 27};
    const int bars[kFrames] = {13, 9, 0, 9, 13, 13, 13, 13, 13};
    constexpr int kWinY = 1, kWinH = 21;
    for (int f = 0; f < kFrames; ++f) {
        QImage fr = blank(kFrameW, 47, kLightGrey);
        drawMiniWindow(fr, 1, kWinY, 27, kWinH, 4);
        const double phase = (f < 5 ? f : 4) * M_PI / 2;
        Corkscrew k{29, tips[f], 11, 0, 0, phase, 3, 1, bars[f], 3};
        k.small = true;
        drawCorkscrew(fr, k);
        // The worm goes through the window's bottom edge: repaint the edge
        // over it, leaving only the shaft on top.
        const int shaftTop = k.tipY + k.wormRows + 1;
        const int edge0 = kWinY + kWinH - 2, edge1 = kWinY + kWinH - 1;
        for (int y = edge0; y <= edge1; ++y) {
            if (y >= shaftTop)
                continue;
            for (int x = 2; x <= 26; ++x)
                put(fr, x, y, y == edge1 ? kBlack : kLightGrey);
        }
        if (f >= 5)
            drawPictureSheet(fr, 9, tips[f] - 4);
        overlay(strip, fr, kFrameW * f, 0);
    }
    return strip;
}

// ---------------------------------------------------------------------------

QImage cursorPointing() {
    QImage img = blank(32, 32);
    blit(img, 0, 0,
         {
             ".....KK..........", "....KWWK.........", "....KWWK.........", "....KWWK.........", "....KWWK.........",
             "....KWWKKK.......", "....KWWKWWKKK....", "....KWWKWWKWWKK..", ".KK.KWWKWWKWWKWK.", "KWWKKWWWWWWWWKWWK",
             "KWWWKWWWWWWWWWWWK", ".KWWKWWWWWWWWWWWK", "..KWWWWWWWWWWWWWK", "..KWWWWWWWWWWWWWK", "...KWWWWWWWWWWWWK",
             "...KWWWWWWWWWWWK.", "....KWWWWWWWWWWK.", "....KWWWWWWWWWK..", ".....KWWWWWWWWK..", ".....KWWWWWWWWK..",
             ".....KKKKKKKKKK..",
         });
    return img;
}

// Index finger pointing up and to the left; the fingertip is the hot spot
// (6, 5). Drawn on 45-degree lines so the outline stays one pixel wide.
QImage cursorHand() {
    QImage img = blank(32, 32);
    blit(img, 0, 5,
         {
             "......KKK",
             "......KWWK",
             "......KWWWK.....KKK",
             ".......KWWWK.KKKWWWKKKK",
             "........KWWWKWWWKWWWKWWK",
             ".........KWWWKWWWKWWWWWWK",
             "..........KWWWKWWWWWWWWWWK",
             ".......KKKKKWWWKWWWWWWWWWWK",
             ".....KKWWWWWKWWWWWWWWWWWWK",
             ".....KWWWWWWWKWWWWWWWWWWK",
             "......KWWWWWWWWWWWWWWWWK",
             ".......KWWWWWWWWWWWWWWK",
             "........KWWWWWWWWWWWWK",
             ".........KWWWWWWWWWWK",
             "..........KWWWWWWWWK",
             "...........KKKKKKKK",
         });
    return img;
}

// ---------------------------------------------------------------------------
// Toolbar glyphs.

QImage magnifierColour() {
    return fromMap({
        "...KKKKK........",
        ".KKsssssKK......",
        ".KssCCCsdK......",
        "KsCWWCCCCdK.....",
        "KsWCCCCCCdK.....",
        "KsWCCCCCCdK.....",
        "KsCCCCCCcdK.....",
        "KsCCCCCccdK.....",
        ".KddCCcddKKK....",
        ".KKdddddKKRRK...",
        "...KKKKKKrrRRK..",
        ".........KrrRRK.",
        "..........KrrRRK",
        "...........KrrK.",
        "............KK..",
        "................",
    });
}

// Disabled look: the same drawing with each colour swapped for a grey of
// similar weight, and a softer outline.
QImage magnifierGrey() {
    QImage img = magnifierColour();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            QRgb g = c;
            if (c == kBlack)
                g = kDarkGrey;
            else if (c == kLightGrey)
                g = kWhite;
            else if (c == kCyan)
                g = kLightGrey;
            else if (c == kDarkCyan)
                g = kDarkGrey;
            else if (c == kRed)
                g = kLightGrey;
            else if (c == kDarkRed)
                g = kDarkGrey;
            img.setPixel(x, y, g);
        }
    return img;
}

QImage infoGlyph() {
    return fromMap({
        ".......",
        "..bBb..",
        "..BBB..",
        "..bBb..",
        ".......",
        ".......",
        "bBBBB..",
        "..BBB..",
        "..BBB..",
        "..BBB..",
        "..BBB..",
        "..BBB..",
        "..BBB..",
        "..BBB..",
        "bBBBBBb",
        ".......",
    });
}

// One folder above three, like a small directory tree.
QImage folderTree() {
    QImage img = blank(20, 18);
    blit(img, 6, 0,
         {
             ".KKK....",
             "KYYYKKKK",
             "KWWWWWWK",
             "KWYYYYYK",
             "KWYYYYYK",
             "KWYYYYYK",
             "KKKKKKKK",
         });
    for (int y = 7; y <= 8; ++y)
        put(img, 9, y, kDarkGrey);
    fill(img, 2, 9, 16, 9, kDarkGrey);
    for (int x : {2, 9, 16})
        fill(img, x, 10, x, 11, kDarkGrey);
    for (int x : {0, 7, 14})
        blit(img, x, 12,
             {
                 ".KKK..",
                 "KYYYKK",
                 "KWWWWK",
                 "KWYYYK",
                 "KWYYYK",
                 "KKKKKK",
             });
    return img;
}

QImage envelope() {
    return fromMap({
        "ddddddddddddd.",
        "dKYYYYYYYYYKdK",
        "dYKYYYYYYYKYdK",
        "dYYKYYYYYKYYdK",
        "dYYYKYYYKYYYdK",
        "dYYYYKYKYYYYdK",
        "dYYYYYKYYYYYdK",
        "dYYYYYYYYYYYdK",
        "dYYYYYYYYYYYdK",
        "dddddddddddddK",
        ".KKKKKKKKKKKKK",
    });
}

// ---------------------------------------------------------------------------
// Four jigsaw pieces fitted together, each with one tab and one slot, so
// they turn like a pinwheel. Pieces are labelled per pixel, seams are black.

QImage aboutIcon() {
    enum { kOutside = -2, kSeam = -1 };
    int label[32][32];
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            if (x > 30 || y > 30)
                label[y][x] = kOutside;
            else if (x == 0 || y == 0 || x == 30 || y == 30 || x == 15 || y == 15)
                label[y][x] = kSeam;
            else
                label[y][x] = (x < 15 ? 0 : 1) + (y < 15 ? 0 : 2);
        }
    // A tab pointing right from a seam: 'a' is the piece owning the tab,
    // 'b' the piece it pokes into; columns run away from the seam.
    static const char *const tab[] = {
        "Kbbbbbb", "KbKKKbb", "KKaaaKb", "aaaaaaK", "aaaaaaK", "aaaaaaK", "KKaaaKb", "KbKKKbb", "Kbbbbbb",
    };
    struct Tab {
        int seamX, seamY, dx, dy, owner, other;
    };
    const Tab tabs[] = {
        {15, 7, 1, 0, 0, 1},   // top-left into top-right
        {23, 15, 0, 1, 1, 3},  // top-right into bottom-right
        {15, 23, -1, 0, 3, 2}, // bottom-right into bottom-left
        {7, 15, 0, -1, 2, 0},  // bottom-left into top-left
    };
    for (const Tab &t : tabs)
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 7; ++c) {
                const int across = r - 4;
                const int x = t.dx ? t.seamX + c * t.dx : t.seamX + across;
                const int y = t.dy ? t.seamY + c * t.dy : t.seamY + across;
                const char ch = tab[r][c];
                label[y][x] = ch == 'K' ? int(kSeam) : (ch == 'a' ? t.owner : t.other);
            }
    const char base[4] = {'v', 'Y', 'l', 'e'};
    const char lit[4] = {'V', 'u', 'h', 'W'};
    const char shade[4] = {'g', 'U', 'L', 'E'};
    QImage img = blank(32, 32);
    auto at = [&](int x, int y) { return (x < 0 || y < 0 || x > 31 || y > 31) ? int(kOutside) : label[y][x]; };
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const int l = label[y][x];
            if (l == kOutside) {
                // Drop shadow to the lower right of the whole puzzle.
                if ((x == 31 && y >= 1) || (y == 31 && x >= 1))
                    put(img, x, y, kDarkGrey);
                continue;
            }
            if (l == kSeam) {
                put(img, x, y, kBlack);
                continue;
            }
            // Bevel: lit along seams above/left, shaded along seams below/right.
            char ch = base[l];
            if (at(x, y - 1) != l || at(x - 1, y) != l)
                ch = lit[l];
            else if (at(x, y + 1) != l || at(x + 1, y) != l)
                ch = shade[l];
            put(img, x, y, paletteColour(ch));
        }
    return img;
}

// ---------------------------------------------------------------------------
// Link banner for the About window: coloured blocks, the program's name and
// "Home page" (the address is the package's to give, not the picture's). The
// letters are a small hand-drawn bitmap font, so the text stays
// sharp at 1x and the result does not depend on installed fonts.

struct Glyph {
    char ch;
    std::string_view rows[10]; // 2 rows above x-height, 6 rows x-height, 2 descender rows
};

const Glyph kFont[] = {
    {'o', {".....", ".....", ".XXX.", "X...X", "X...X", "X...X", "X...X", ".XXX.", ".....", "....."}},
    {'r', {"....", "....", "X.XX", "XX..", "X...", "X...", "X...", "X...", "....", "...."}},
    {'v', {".....", ".....", "X...X", "X...X", "X...X", ".X.X.", ".X.X.", "..X..", ".....", "....."}},
    {'a', {".....", ".....", ".XXX.", "....X", ".XXXX", "X...X", "X..XX", ".XX.X", ".....", "....."}},
    {'n', {".....", ".....", "X.XX.", "XX..X", "X...X", "X...X", "X...X", "X...X", ".....", "....."}},
    {'t', {"...", ".X.", "XXX", ".X.", ".X.", ".X.", ".X.", "..X", "...", "..."}},
    {'e', {".....", ".....", ".XXX.", "X...X", "XXXXX", "X....", "X...X", ".XXX.", ".....", "....."}},
    {'m',
     {".......", ".......", "XXX.XX.", "X..X..X", "X..X..X", "X..X..X", "X..X..X", "X..X..X", ".......", "......."}},
    {'p', {".....", ".....", "X.XX.", "XX..X", "X...X", "X...X", "XX..X", "X.XX.", "X....", "X...."}},
    {'l', {"X", "X", "X", "X", "X", "X", "X", "X", ".", "."}},
    {'g', {".....", ".....", ".XX.X", "X..XX", "X...X", "X...X", "X..XX", ".XX.X", "....X", "XXXX."}},
    {'O', {".XXXX.", "X....X", "X....X", "X....X", "X....X", "X....X", "X....X", ".XXXX.", "......", "......"}},
    {'H', {"X....X", "X....X", "X....X", "XXXXXX", "X....X", "X....X", "X....X", "X....X", "......", "......"}},
    {' ', {"..", "..", "..", "..", "..", "..", "..", "..", "..", ".."}},
};

// Draws text with its top (ascender line) at y; bold doubles each column.
// Returns the x after the last glyph.
int drawText(QImage &img, int x, int y, std::string_view text, QRgb c, bool bold) {
    for (char ch : text) {
        const Glyph *g = nullptr;
        for (const Glyph &f : kFont)
            if (f.ch == ch)
                g = &f;
        if (!g) {
            std::fprintf(stderr, "no glyph for '%c'\n", ch);
            std::abort();
        }
        const int w = int(g->rows[0].size());
        for (int r = 0; r < 10; ++r)
            for (int i = 0; i < w; ++i)
                if (g->rows[r][i] == 'X') {
                    put(img, x + i, y + r, c);
                    if (bold)
                        put(img, x + i + 1, y + r, c);
                }
        x += w + 1 + (bold ? 1 : 0);
    }
    return x;
}

void drawBlock(QImage &img, int x, int y, QRgb lit, QRgb face, QRgb shade) {
    fill(img, x, y, x + 7, y + 7, kBlack);
    fill(img, x + 1, y + 1, x + 6, y + 6, shade);
    fill(img, x + 1, y + 1, x + 5, y + 5, lit);
    fill(img, x + 2, y + 2, x + 5, y + 5, face);
}

QImage webBanner() {
    QImage img = blank(165, 27, kLightGrey);
    struct B {
        int col, row;
        QRgb lit, face, shade;
    };
    const B blocks[] = {
        {0, 0, kWhite, kRed, kDarkRed},         {1, 0, kWhite, kYellow, kDarkYellow},
        {0, 1, kWhite, kGreen, kDarkGreen},     {1, 1, kWhite, kBlue, kDarkBlue},
        {2, 1, kWhite, kRed, kDarkRed},         {1, 2, kWhite, kCyan, kDarkCyan},
        {2, 2, kWhite, kMagenta, kDarkMagenta},
    };
    for (const B &b : blocks)
        drawBlock(img, 1 + 9 * b.col, 1 + 9 * b.row, b.lit, b.face, b.shade);
    drawText(img, 34, 1, "Orvanta", kDarkBlue, true);
    drawText(img, 34, 15, "Home page", kBlack, false);
    return img;
}

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    int failures = 0;
    auto save = [&](const QImage &img, const char *name) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        if (!img.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            ++failures;
        }
    };
    save(programIcon16(), "program_icon_16.png");
    save(programIcon32(), "program_icon.png");
    save(programIconVector(256), "program_icon_256.png");
    save(programIcon48(), "program_icon_48.png");
    // The other sizes of the desktop's icon theme (hicolor), from the drawing of the large one.
    for (const int side : {22, 24, 64, 128})
        save(programIconVector(side), qPrintable(QStringLiteral("program_icon_%1.png").arg(side)));
    save(searchAnimation(), "search_animation.png");
    save(cursorPointing(), "cursor_pointing.png");
    save(aboutAnimation(), "about_animation.png");
    save(cursorHand(), "cursor_hand.png");
    save(magnifierColour(), "magnifier_colour.png");
    save(magnifierGrey(), "magnifier_grey.png");
    save(infoGlyph(), "info.png");
    save(folderTree(), "folder_tree.png");
    save(envelope(), "envelope.png");
    save(aboutIcon(), "about_icon.png");
    save(webBanner(), "web_banner.png");
    return failures ? 1 : 0;
}
