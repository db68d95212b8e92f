// SPDX-License-Identifier: MIT
#include "controls/MaskShape.h"

#include "controls/PictureBox.h"

#include <QPainter>

namespace orv {

// The shape is a child of the picture box, so its geometry is in the box's coordinates, and only
// the RGB bits of the fill are kept for the mask.
MaskShape::MaskShape(PictureBox *under, QColor fill) : QWidget(under), under_(under), fill_(fill.rgb()) {
    // The grid below keeps receiving the pointer.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MaskShape::paintEvent(QPaintEvent *) {
    const QImage &src = under_->image();
    const qreal dpr = src.devicePixelRatio();
    // The copied area is the shape's logical rectangle times the picture's ratio. At a ratio of 2,
    // a shape at (10, 5) of size 20 by 8 copies (20, 10) with size 40 by 16.
    const QRect area((QPointF(geometry().topLeft()) * dpr).toPoint(), (QSizeF(size()) * dpr).toSize());
    QImage part = src.copy(area).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < part.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(part.scanLine(y));
        for (int x = 0; x < part.width(); ++x)
            line[x] = 0xFF000000u | (line[x] & fill_);
    }
    part.setDevicePixelRatio(dpr);
    // Every pixel of the rectangle is painted, which the opaque-paint attribute relies on.
    QPainter p(this);
    p.drawImage(0, 0, part);
}

} // namespace orv
