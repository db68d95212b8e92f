/*
 * Handles the icon grid: paging and scroll values, cell hit-testing in twips, a keyboard cursor
 * clamped to the icon count, press-drag-release tracking, and painting a page into a QImage.
 * pagina clamps a scroll value into a page; origineCella and rettangoliCella turn a page position
 * into twips and then pixels for a StilePagina; disegnaPagina and the keyboard cursor draw from
 * those rectangles. GridPress must see press, then any moves, then release, which resets its
 * state.
 */
#include "GrigliaIcone.h"

#include "Export.h"
#include "IconLibrary.h"
#include "QtAdapter.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orv {

// Example: 45 icons, 20 per page, valore 30 gives scrollMax 25, primo 25 and icons 25 to 44. With
// 7 icons there is no scroll and lunghezza is 7. A negative count gives lunghezza 0.
GrigliaIcone::Pagina GrigliaIcone::pagina(int numIcone, int valore, int perPagina) {
    Pagina p;
    if (perPagina < numIcone) {
        p.scrollAbilitato = true;
        p.scrollMax = numIcone - perPagina;
        p.primo = std::clamp(valore, 0, p.scrollMax);
        // Since primo is at most scrollMax, primo + perPagina never passes numIcone, so a full
        // page always fits.
        p.lunghezza = perPagina;
    } else {
        p.primo = 0;
        p.lunghezza = std::max(numIcone, 0);
    }
    return p;
}

QPoint GrigliaIcone::origineCella(int k) {
    // Example: k = 5 is column 1, row 1, at (645, 900) twips.
    return QPoint((k % kColonne) * kPassoX, (k / kColonne) * kPassoY);
}

QPoint GrigliaIcone::rigaColonna(QPoint twips) {
    // floor rather than integer division, so a point just above or left of the grid gives -1 and
    // is rejected, not folded into row or column 0.
    const int riga = static_cast<int>(std::floor(static_cast<double>(twips.y()) / kPassoY));
    const int colonna = static_cast<int>(std::floor(static_cast<double>(twips.x()) / kPassoX));
    return QPoint(colonna, riga);
}

std::optional<int> GrigliaIcone::posizioneSotto(QPoint twips) {
    const QPoint rc = rigaColonna(twips);
    if (rc.x() < 0 || rc.y() < 0 || rc.x() >= kColonne)
        return std::nullopt;
    // No row limit is applied, so the result can pass the page's last icon.
    return rc.y() * kColonne + rc.x();
}

QString GrigliaIcone::testoConteggio(int numIcone) {
    return QStringLiteral("Il file selezionato contiene  ") + QString::number(numIcone) +
           (numIcone > 1 ? QStringLiteral("  Icone") : QStringLiteral("  Icona"));
}

// Entries 0, 1, 3, 4 and 5 always show. Entries 6 to 8 need more than one icon, and 9 to 11 also
// need a non-empty selection. Entry 2 stays false.
std::array<bool, 12> GrigliaIcone::vociMenu(int numIcone, bool selezioneVuota) {
    std::array<bool, 12> v{};
    for (int i : {0, 1, 3, 4, 5})
        v[static_cast<std::size_t>(i)] = true;
    if (numIcone > 1) {
        v[6] = v[7] = v[8] = true;
        v[9] = v[10] = v[11] = !selezioneVuota;
    }
    return v;
}

int GrigliaIcone::moveCursor(int cursor, int delta, int numIcone) {
    if (numIcone <= 0)
        return 0;
    // Widened to long long so a large delta cannot overflow before the clamp. Example: cursor 3,
    // delta -10 clamps to 0.
    const long long moved = static_cast<long long>(cursor) + delta;
    return static_cast<int>(std::clamp<long long>(moved, 0, numIcone - 1));
}

// Moves the scroll value in whole pages until index is on the page. Example: 100 icons, 20 per
// page, value 0, index 45: v += ((45 - 20) / 20 + 1) * 20 = 40, showing 40 to 59. Going back from
// 40 to index 5: v -= ceil(35 / 20) * 20 = 40, so v becomes 0.
int GrigliaIcone::scrollValueShowing(int index, int value, int numIcone, int perPagina) {
    const Pagina p = pagina(numIcone, value, perPagina);
    if (!p.scrollAbilitato || perPagina <= 0)
        return 0;
    int v = p.primo;
    if (index < v)
        v -= ((v - index) + perPagina - 1) / perPagina * perPagina;
    else if (index >= v + perPagina)
        v += ((index - (v + perPagina)) / perPagina + 1) * perPagina;
    return std::clamp(v, 0, p.scrollMax);
}

int GrigliaIcone::pagedScrollValue(int value, int pages, int numIcone, int perPagina) {
    const Pagina p = pagina(numIcone, value, perPagina);
    if (!p.scrollAbilitato)
        return 0;
    // Example: value 70, one page forward, 100 icons: 90 clamps to scrollMax 80.
    const long long v = static_cast<long long>(p.primo) + static_cast<long long>(pages) * perPagina;
    return static_cast<int>(std::clamp<long long>(v, 0, p.scrollMax));
}

// Returns true when the press should act at once, that is, the icon was not selected. On a
// selected icon the toggle is deferred to release, so dragging a selection does not unselect it.
bool GridPress::press(QPoint pixels, int index, bool selected) {
    pressed_ = index;
    at_ = pixels;
    deferred_ = selected;
    dragging_ = false;
    return !selected;
}

bool GridPress::move(QPoint pixels, int dragDistance) {
    if (!pressed_ || dragging_)
        return false;
    // Manhattan distance from the press point. Only the first move that reaches dragDistance
    // returns true.
    if ((pixels - at_).manhattanLength() < dragDistance)
        return false;
    dragging_ = true;
    return true;
}

// Yields the deferred toggle only for a press on a selected icon that never became a drag. State
// is reset in every case.
std::optional<int> GridPress::release() {
    std::optional<int> toggle;
    if (pressed_ && deferred_ && !dragging_)
        toggle = pressed_;
    reset();
    return toggle;
}

// A press inside the selection drags the whole selection in its order; otherwise only the pressed
// icon.
std::vector<int> iconsToDrag(const std::vector<int> &selection, int pressed) {
    if (std::find(selection.begin(), selection.end(), pressed) != selection.end())
        return selection;
    return {pressed};
}

bool VerificaSelezione(std::vector<int> &selezione, int n) {
    const auto it = std::find(selezione.begin(), selezione.end(), n);
    if (it != selezione.end()) {
        // erase keeps the remaining icons in the order they were selected.
        selezione.erase(it);
        return false;
    }
    selezione.push_back(n);
    return true;
}

// Example at 15 twips per pixel, k = 0: the cell runs from (0, 0) to (35, 35), i.e. 540 / 15 = 36
// pixels each way.
RettangoliCella rettangoliCella(int k, const StilePagina &s) {
    const QPoint o = GrigliaIcone::origineCella(k);
    auto px = [&](int t) { return twipsToPixels(t, s.twipsPixelX); };
    auto py = [&](int t) { return twipsToPixels(t, s.twipsPixelY); };
    RettangoliCella r;
    r.cella = QRect(QPoint(px(o.x()), py(o.y())), QPoint(px(o.x() + 540) - 1, py(o.y() + 540) - 1));
    // One pixel left of and above the bar, so the sunken edge frames the bar from outside.
    r.didascalia = QRect(QPoint(px(o.x()) - 1, py(o.y() + 585) - 1), QPoint(px(o.x() + 540), py(o.y() + 785) - 1));
    // The box is drawn with a 2-pixel line, so it covers both corner pixels.
    r.barra = QRect(QPoint(px(o.x()), py(o.y() + 585)), QPoint(px(o.x() + 540), py(o.y() + 750)));
    // Inset two pixels so the icon sits inside the cell's one-pixel frame.
    r.icona = QPoint(px(o.x()) + 2, py(o.y()) + 2);
    return r;
}

namespace {

// A one-pixel inner edge: raised is light at the top and left, shadow at the
// bottom and right; sunken the other way round.
void bordoInterno(QPainter &p, const QRect &r, bool rialzato, const StilePagina &s) {
    const QColor alto = rialzato ? s.luce : s.ombraPulsante;
    const QColor basso = rialzato ? s.ombraPulsante : s.luce;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), alto);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), alto);
    // Bottom and right are filled last, so the top-right and bottom-left corners take the bottom
    // colour.
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), basso);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), basso);
}

// Scales the logical rectangle by the device pixel ratio and clips it to the image. Then it flips
// the RGB bits and keeps alpha. Pixels are read as QRgb, so a 32-bit format is expected.
void inverti(QImage &image, const QRect &logical) {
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

void disegnaPagina(QImage &image, const IconLibrary &file, int primo, int lunghezza,
                   const std::vector<int> &selezione, const StilePagina &s) {
    image.fill(s.sfondo);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSize(8);
    // Crisp white digits on the bar, as the classic grid draws them.
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font, &image);
    // On a high-density screen the icon is chosen for the device pixels of its
    // 32 by 32 square, by the same rule as at 32, and drawn one to one.
    const qreal dpr = image.devicePixelRatio();
    // Example: kLargeIconSize 32 at ratio 1.25 gives 40 pixels. Below ratio 1 it stays at 32.
    const int iconPixels = std::max(kLargeIconSize, static_cast<int>(std::lround(kLargeIconSize * dpr)));
    // A page of a file whose groups all name huge images costs no more than
    // the file's size allows; the icons past that are left blank.
    WorkBudget budget = WorkBudget::forInput(file.fileSize());
    for (int k = 0; k < lunghezza; ++k) {
        const int i = primo + k;
        const RettangoliCella r = rettangoliCella(k, s);
        QImage icon = toQImage(file.image(i, iconPixels, &budget));
        // The ratio makes the iconPixels image cover the same 32 logical pixels.
        icon.setDevicePixelRatio(static_cast<qreal>(iconPixels) / kLargeIconSize);
        const bool scelta = std::find(selezione.begin(), selezione.end(), i) != selezione.end();
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::SmoothPixmapTransform); // for ratios like 1.25
            if (!icon.isNull())
                p.drawImage(r.icona, icon);
            bordoInterno(p, r.didascalia, false, s);
        }
        // Inverting before the frame and bar are drawn keeps their colours unchanged on selected
        // cells.
        if (scelta)
            inverti(image, r.cella);
        QPainter p(&image);
        bordoInterno(p, r.cella, !scelta, s);
        p.fillRect(r.barra, scelta ? s.selezionata : s.ombraPulsante);
        const QString testo = QString::number(i);
        // Text width is converted to twips so it can be centred on 270, half the 540-twip cell.
        const int larghezzaTwips = static_cast<int>(std::lround(metrics.horizontalAdvance(testo) * s.twipsPixelX));
        const QPoint o = GrigliaIcone::origineCella(k);
        const int sinistra = twipsToPixels(o.x() + 270 - larghezzaTwips / 2, s.twipsPixelX);
        const int alto = twipsToPixels(o.y() + 555, s.twipsPixelY);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPoint(sinistra, alto + metrics.ascent()), testo);
    }
}

// Example: a 36-pixel cell shrinks to 34 by 34. The ring holds 4 × 33 = 132 points, each corner
// once, which gives 66 dots starting at the top-left.
std::vector<QPoint> keyboardCursorDots(int k, const StilePagina &s) {
    const QRect r = rettangoliCella(k, s).cella.adjusted(1, 1, -1, -1);
    std::vector<QPoint> dots;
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

void drawKeyboardCursor(QImage &image, int k, const StilePagina &s) {
    const qreal dpr = image.devicePixelRatio();
    for (const QPoint &dot : keyboardCursorDots(k, s)) {
        // One logical pixel covers dpr by dpr device pixels.
        const QRect device =
            QRect((QPointF(dot) * dpr).toPoint(), (QSizeF(1, 1) * dpr).toSize().expandedTo(QSize(1, 1)))
                .intersected(image.rect());
        for (int y = device.top(); y <= device.bottom(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            // Inverting twice restores a pixel, so drawing the cursor again erases it.
            for (int x = device.left(); x <= device.right(); ++x)
                line[x] = (line[x] & 0xFF000000u) | (~line[x] & 0x00FFFFFFu);
        }
    }
}

} // namespace orv
