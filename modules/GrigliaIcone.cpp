#include "GrigliaIcone.h"

#include "Export.h"
#include "IconLibrary.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orv {

GrigliaIcone::Pagina GrigliaIcone::pagina(int numIcone, int valore, int perPagina) {
    Pagina p;
    if (perPagina < numIcone) {
        p.scrollAbilitato = true;
        p.scrollMax = numIcone - perPagina;
        p.primo = std::clamp(valore, 0, p.scrollMax);
        p.lunghezza = perPagina;
    } else {
        p.primo = 0;
        p.lunghezza = std::max(numIcone, 0);
    }
    return p;
}

QPoint GrigliaIcone::origineCella(int k) {
    return QPoint((k % kColonne) * kPassoX, (k / kColonne) * kPassoY);
}

QPoint GrigliaIcone::rigaColonna(QPoint twips) {
    const int riga = static_cast<int>(std::floor(static_cast<double>(twips.y()) / kPassoY));
    const int colonna = static_cast<int>(std::floor(static_cast<double>(twips.x()) / kPassoX));
    return QPoint(colonna, riga);
}

std::optional<int> GrigliaIcone::posizioneSotto(QPoint twips) {
    const QPoint rc = rigaColonna(twips);
    if (rc.x() < 0 || rc.y() < 0 || rc.x() >= kColonne)
        return std::nullopt;
    return rc.y() * kColonne + rc.x();
}

QString GrigliaIcone::testoConteggio(int numIcone) {
    return QStringLiteral("Il file selezionato contiene  ") + QString::number(numIcone) +
           (numIcone > 1 ? QStringLiteral("  Icone") : QStringLiteral("  Icona"));
}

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

bool VerificaSelezione(std::vector<int> &selezione, int n) {
    const auto it = std::find(selezione.begin(), selezione.end(), n);
    if (it != selezione.end()) {
        selezione.erase(it);
        return false;
    }
    selezione.push_back(n);
    return true;
}

RettangoliCella rettangoliCella(int k, const StilePagina &s) {
    const QPoint o = GrigliaIcone::origineCella(k);
    auto px = [&](int t) { return twipsToPixels(t, s.twipsPixelX); };
    auto py = [&](int t) { return twipsToPixels(t, s.twipsPixelY); };
    RettangoliCella r;
    r.cella = QRect(QPoint(px(o.x()), py(o.y())), QPoint(px(o.x() + 540) - 1, py(o.y() + 540) - 1));
    r.didascalia = QRect(QPoint(px(o.x()) - 1, py(o.y() + 585) - 1), QPoint(px(o.x() + 540), py(o.y() + 785) - 1));
    // The box is drawn with a 2-pixel line, so it covers both corner pixels.
    r.barra = QRect(QPoint(px(o.x()), py(o.y() + 585)), QPoint(px(o.x() + 540), py(o.y() + 750)));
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
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), basso);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), basso);
}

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
    // A page of a file whose groups all name huge images costs no more than
    // the file's size allows; the icons past that are left blank.
    WorkBudget budget = WorkBudget::forInput(file.fileSize());
    for (int k = 0; k < lunghezza; ++k) {
        const int i = primo + k;
        const RettangoliCella r = rettangoliCella(k, s);
        const QImage icon = file.image(i, kLargeIconSize, &budget);
        const bool scelta = std::find(selezione.begin(), selezione.end(), i) != selezione.end();
        {
            QPainter p(&image);
            if (!icon.isNull())
                p.drawImage(r.icona, icon);
            bordoInterno(p, r.didascalia, false, s);
        }
        if (scelta)
            inverti(image, r.cella);
        QPainter p(&image);
        bordoInterno(p, r.cella, !scelta, s);
        p.fillRect(r.barra, scelta ? s.selezionata : s.ombraPulsante);
        const QString testo = QString::number(i);
        const int larghezzaTwips = static_cast<int>(std::lround(metrics.horizontalAdvance(testo) * s.twipsPixelX));
        const QPoint o = GrigliaIcone::origineCella(k);
        const int sinistra = twipsToPixels(o.x() + 270 - larghezzaTwips / 2, s.twipsPixelX);
        const int alto = twipsToPixels(o.y() + 555, s.twipsPixelY);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QPoint(sinistra, alto + metrics.ascent()), testo);
    }
}

} // namespace orv
