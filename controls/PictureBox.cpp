// SPDX-License-Identifier: MIT
#include "controls/PictureBox.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <utility>

namespace orv {

PictureBox::PictureBox(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse tracking makes mouseMoved fire even when no button is held.
    setMouseTracking(true);
    ensureImage();
}

void PictureBox::setBackColor(QColor c) {
    back_ = c;
    // Changing the back colour clears the whole picture and its tips.
    Cls();
}

void PictureBox::ensureImage() {
    const qreal dpr = devicePixelRatioF();
    // The backing image is measured in device pixels and is never smaller than 1 by 1, even when
    // the widget has no size.
    const QSize want = (QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1));
    // The image is rebuilt only when its pixel size or ratio has changed.
    if (image_.size() == want && qFuzzyCompare(image_.devicePixelRatio(), dpr))
        return;
    QImage next(want, QImage::Format_RGB32);
    next.setDevicePixelRatio(dpr);
    next.fill(back_);
    if (!image_.isNull()) {
        QPainter p(&next);
        // The old drawing is kept at the top left: growing the widget adds back-colour margins,
        // and shrinking crops the drawing.
        p.drawImage(0, 0, image_);
    }
    image_ = std::move(next);
}

const std::vector<PictureBox::Tip> &PictureBox::tips() const {
    if (makeTips_)
        tips_ = std::exchange(makeTips_, nullptr)();
    return tips_;
}

void PictureBox::Cls() {
    ensureImage();
    image_.fill(back_);
    tips_.clear();
    // The pending maker is dropped too, so tips built for the old picture cannot return.
    makeTips_ = nullptr;
    update();
}

void PictureBox::paintEvent(QPaintEvent *) {
    ensureImage();
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void PictureBox::resizeEvent(QResizeEvent *) {
    ensureImage();
}

bool PictureBox::event(QEvent *event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    for (const Tip &tip : tips()) {
        // The first tip, in list order, whose area holds the pointer and whose text is not empty
        // is shown.
        if (tip.area.contains(help->pos()) && !tip.text.isEmpty()) {
            // Shown until the pointer leaves the area.
            QToolTip::showText(help->globalPos(), tip.text, this, tip.area);
            return true;
        }
    }
    // Over no tip, any tip already showing is hidden. The event is marked ignored but reported as
    // handled.
    QToolTip::hideText();
    event->ignore();
    return true;
}

void PictureBox::mouseMoveEvent(QMouseEvent *event) {
    Q_EMIT mouseMoved(event->position().toPoint(), event->buttons());
}

void PictureBox::mousePressEvent(QMouseEvent *event) {
    Q_EMIT mousePressed(event->position().toPoint(), event->button());
}

void PictureBox::mouseReleaseEvent(QMouseEvent *event) {
    Q_EMIT mouseReleased(event->position().toPoint(), event->button());
}

void PictureBox::wheelEvent(QWheelEvent *event) {
    // Only the vertical turn is passed on, and the event is accepted so it does not reach the
    // parent.
    Q_EMIT wheelTurned(event->angleDelta().y());
    event->accept();
}

} // namespace orv
