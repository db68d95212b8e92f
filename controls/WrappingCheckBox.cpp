// SPDX-License-Identifier: MIT
#include "controls/WrappingCheckBox.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace orv {

void WrappingCheckBox::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
    QStyleOptionButton box = opt;
    // Keeps the style's horizontal place for the box but centres it in the whole height, matching
    // the caption that AlignVCenter centres, however many lines it wraps to.
    box.rect = QRect(indicator.left(), (height() - indicator.height()) / 2, indicator.width(), indicator.height());
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &p, this);
    // As close to the box as the classic controls put their captions.
    const int textLeft = indicator.right() + 4;
    // Runs from just past the box to the right edge, so word wrap breaks lines at the widget's
    // width.
    const QRect textRect(textLeft, 0, width() - textLeft, height());
    // The Disabled group greys the caption when the box cannot be used.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    const int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap | Qt::TextShowMnemonic;
    p.drawText(textRect, flags, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        // Measured with the same flags as the drawn text, so the focus frame hugs the wrapped
        // lines, widened one pixel on each side.
        focus.rect = p.boundingRect(textRect, flags, text()).adjusted(-1, 0, 1, 0);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace orv
