// SPDX-License-Identifier: MIT
#include "controls/ClassicLook.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <cmath>

// The macro must be used outside any namespace.
static void initAssets() {
#ifdef ORVANTA_HAVE_ASSETS
    Q_INIT_RESOURCE(assets);
#endif
}

namespace orv {

void registerPictures() {
    initAssets();
}

int twipsPerPixel(qreal dpi) {
    if (dpi <= 0)
        return 15;
    return static_cast<int>(std::nearbyint(1440.0 / dpi));
}

QFont systemFont() {
    return arialFont(8);
}

void fitFontToWidth(QLabel *label, const QFont &base, qreal smallestPoints) {
    constexpr qreal kStep = 0.25;
    const qreal room = label->contentsRect().width() - 2 * label->margin();
    QFont f = base;
    while (f.pointSizeF() - kStep >= smallestPoints && QFontMetricsF(f, label).horizontalAdvance(label->text()) > room)
        f.setPointSizeF(f.pointSizeF() - kStep);
    label->setFont(f);
}

QFont arialFont(qreal points, bool bold) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QPixmap pictureOr(const QString &resource, QSize size) {
    QPixmap pixmap(resource);
    if (pixmap.isNull()) {
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
    }
    return pixmap;
}

QCursor cursorFrom(const QString &resource, int hotX, int hotY, Qt::CursorShape fallback) {
    const QPixmap pixmap(resource);
    return pixmap.isNull() ? QCursor(fallback) : QCursor(pixmap, hotX, hotY);
}

void setColours(QWidget *w, QColor back, QColor text, bool opaque) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Button, back);
    if (text.isValid())
        pal.setColor(QPalette::WindowText, text);
    w->setPalette(pal);
    w->setAutoFillBackground(opaque);
}

} // namespace orv
