// SPDX-License-Identifier: MIT
#pragma once
// A picture box with a persistent image: drawing goes into a backing image
// that the widget repaints from, so what was drawn stays until cleared.

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

namespace orv {

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    void setBackColor(QColor c);
    // The backing image, in device pixels (its devicePixelRatio is set);
    // draw with a QPainter in logical pixels.
    [[nodiscard]] QImage &image() { return image_; }
    [[nodiscard]] const QImage &image() const { return image_; }
    // Fills the whole image with the background colour.
    void Cls();
    // Shows what was drawn (one screen update).
    void Refresh() { update(); }

    // Tips for areas of what was drawn, shown while the pointer rests in
    // one; Cls() clears them with the picture.
    struct Tip {
        QRect area;
        QString text;
    };
    void setTips(std::vector<Tip> tips) {
        makeTips_ = nullptr;
        tips_ = std::move(tips);
    }
    // Tips made when they are first asked for, not each time the picture is
    // drawn: most drawings are never rested on.
    void setTips(std::function<std::vector<Tip>()> make) {
        tips_.clear();
        makeTips_ = std::move(make);
    }
    [[nodiscard]] const std::vector<Tip> &tips() const;

Q_SIGNALS:
    void mouseMoved(QPoint pos, Qt::MouseButtons buttons);
    void mousePressed(QPoint pos, Qt::MouseButton button);
    void mouseReleased(QPoint pos, Qt::MouseButton button);
    // The wheel turned over the picture (angle in eighths of a degree, 120 a
    // step; positive away from the user).
    void wheelTurned(int angleDelta);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void ensureImage();
    QColor back_{192, 192, 192};
    QImage image_;
    mutable std::vector<Tip> tips_;
    mutable std::function<std::vector<Tip>()> makeTips_;
};

} // namespace orv
