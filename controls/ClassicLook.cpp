// SPDX-License-Identifier: MIT
#include "controls/ClassicLook.h"

#include "platform/PngCodec.h"
#include "qt_adapter/QtAdapter.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <functional>

// The macro must be used outside any namespace.
static void initAssets() {
#ifdef ORVANTA_HAVE_ASSETS
    // The resource macro runs only in builds that define ORVANTA_HAVE_ASSETS; in other builds
    // registering does nothing and every picture lookup falls back.
    Q_INIT_RESOURCE(assets);
#endif
}

namespace orv {

void registerPictures() {
    // Must run before pictureOf, pictureOr or cursorFrom read a resource path, or those calls find
    // no file and return their fallbacks.
    initAssets();
}

int twipsPerPixel(qreal dpi) {
    // A non-positive dpi would divide by zero or give a negative count, so 15 is returned instead,
    // the same value 96 dpi gives.
    if (dpi <= 0)
        return 15;
    // For example, 96 dpi gives 1440 / 96 = 15 and 120 dpi gives 12; a half such as 12.5 goes to
    // the even 12 in the default rounding mode.
    return static_cast<int>(std::nearbyint(1440.0 / dpi));
}

QFont systemFont() {
    return arialFont(8);
}

void fitFontToWidth(QLabel *label, const QFont &base, qreal smallestPoints) {
    constexpr qreal kStep = 0.25;
    // The width left for text is the contents width less the label's margin on both sides.
    const qreal room = label->contentsRect().width() - 2 * label->margin();
    QFont f = base;
    // The font shrinks a quarter point at a time while the next size is still at least
    // smallestPoints and the text is still too wide. With base 10 and smallest 8, it stops at 8.0
    // even if the text still overflows. A base already below smallestPoints is applied unchanged.
    while (f.pointSizeF() - kStep >= smallestPoints && QFontMetricsF(f, label).horizontalAdvance(label->text()) > room)
        f.setPointSizeF(f.pointSizeF() - kStep);
    label->setFont(f);
}

QFont arialFont(qreal points, bool bold) {
    // Liberation Sans has Arial's character widths, so layouts measured for Arial keep their
    // sizes.
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

QImage pictureOf(const QString &resource) {
    QFile file(resource);
    // A path that cannot be opened, for example before registerPictures, gives a null image.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    constexpr int kLargestPicture = 1024;
    // The whole file is read and handed to the program's own decoder, along with a limit of 1024.
    return toQImage(decodePngBytes(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                   static_cast<std::size_t>(bytes.size()), kLargestPicture));
}

QPixmap pictureOr(const QString &resource, QSize size) {
    QPixmap pixmap = QPixmap::fromImage(pictureOf(resource));
    // When the picture is missing, a transparent pixmap of the given size is used instead, so a
    // control still takes the space the picture would have filled.
    if (pixmap.isNull()) {
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
    }
    return pixmap;
}

QCursor cursorFrom(const QString &resource, int hotX, int hotY, Qt::CursorShape fallback) {
    const QPixmap pixmap = QPixmap::fromImage(pictureOf(resource));
    // A null pixmap means the resource was missing or unreadable, so the stock shape is used and
    // the hot spot is ignored.
    return pixmap.isNull() ? QCursor(fallback) : QCursor(pixmap, hotX, hotY);
}

void setColours(QWidget *w, QColor back, QColor text, bool opaque) {
    QPalette pal = w->palette();
    // Both Window and Button are set, so widgets that paint with either role get the same
    // background.
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Button, back);
    // An invalid colour, the default, leaves the inherited text colour as it is.
    if (text.isValid())
        pal.setColor(QPalette::WindowText, text);
    w->setPalette(pal);
    // When not opaque, the widget does not fill its background and its parent shows through.
    w->setAutoFillBackground(opaque);
}

namespace {

const QColor kFolderYellow(255, 255, 0);
const QColor kFolderShade(128, 128, 0);
const QColor kDriveLight(0, 255, 0);

// A 16 by 16 picture at one and two device pixels a pixel, drawn in logical pixels.
QIcon smallPicture(const std::function<void(QPainter &)> &draw) {
    QIcon icon;
    for (const int scale : {1, 2}) {
        // Each image is scale times 16 pixels wide and is filled transparent, so areas the drawing
        // leaves untouched stay see-through.
        QImage image(16 * scale, 16 * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            // The scale lets the drawing use 16 by 16 logical coordinates at both sizes.
            p.scale(scale, scale);
            // With no pen, polygons are filled without an outline and end exactly at their points.
            p.setPen(Qt::NoPen);
            // The painter is scoped to this block so it finishes with the image before the image
            // is moved into the icon.
            draw(p);
        }
        // The ratio of 2 lets QIcon choose the 32-pixel image on high-density screens while still
        // treating it as 16 logical pixels.
        image.setDevicePixelRatio(scale);
        icon.addPixmap(QPixmap::fromImage(std::move(image)));
    }
    return icon;
}

} // namespace

QIcon folderIcon(bool open) {
    return smallPicture([open](QPainter &p) {
        p.fillRect(QRect(1, 2, 6, 2), Qt::black); // the tab
        p.fillRect(QRect(2, 3, 4, 1), kFolderYellow);
        p.fillRect(QRect(0, 4, 15, 10), Qt::black);
        // A closed folder shows a yellow face with a white top edge and a shaded right edge, then
        // returns before the open-folder steps.
        if (!open) {
            p.fillRect(QRect(1, 5, 13, 8), kFolderYellow);
            p.fillRect(QRect(1, 5, 13, 1), Qt::white); // light from the top left
            p.fillRect(QRect(13, 5, 1, 8), kFolderShade);
            return;
        }
        // Open: the inside in shadow, the front flap tilted towards the viewer.
        p.fillRect(QRect(1, 5, 13, 8), kFolderShade);
        p.setBrush(Qt::black);
        // The black quadrilateral is drawn one pixel larger than the yellow one that follows,
        // which leaves a black rim around the tilted flap.
        p.drawPolygon(QPolygon({QPoint(3, 7), QPoint(16, 7), QPoint(13, 14), QPoint(0, 14)}));
        p.setBrush(kFolderYellow);
        p.drawPolygon(QPolygon({QPoint(4, 8), QPoint(14, 8), QPoint(12, 13), QPoint(2, 13)}));
    });
}

QIcon driveIcon() {
    return smallPicture([](QPainter &p) {
        p.fillRect(QRect(0, 5, 16, 7), Qt::black);
        p.fillRect(QRect(1, 6, 14, 5), kGrey);
        p.fillRect(QRect(1, 6, 14, 1), Qt::white);
        p.fillRect(QRect(3, 8, 7, 1), kDarkGrey); // the slot
        p.fillRect(QRect(12, 8, 2, 1), kDriveLight);
    });
}

} // namespace orv
