// SPDX-License-Identifier: MIT
#pragma once
// A check box whose caption wraps onto several lines when its box is tall
// enough, as the classic check boxes do.

#include <QCheckBox>

namespace orv {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

} // namespace orv
