// SPDX-License-Identifier: MIT
#pragma once
// A rectangle drawn over a picture box in the mask-pen mode: what shows is the
// picture's pixels AND the fill colour, so a cyan fill tints the cell.

#include <QColor>
#include <QWidget>

namespace orv {

class PictureBox;

class MaskShape : public QWidget {
    Q_OBJECT
public:
    MaskShape(PictureBox *under, QColor fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PictureBox *under_;
    QRgb fill_;
};

} // namespace orv
