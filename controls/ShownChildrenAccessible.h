// SPDX-License-Identifier: MIT
#pragma once
// What assistive technology sees of a window: its controls that are shown.
// Qt lists a widget's hidden children too (only marked invisible), so a
// screen reader would read out a button the user cannot see or press.

#include <QAccessibleWidget>

namespace orv {

class ShownChildrenAccessible final : public QAccessibleWidget {
public:
    explicit ShownChildrenAccessible(QWidget *widget);

    [[nodiscard]] int childCount() const override;
    [[nodiscard]] QAccessibleInterface *child(int index) const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override;

private:
    [[nodiscard]] QList<QWidget *> shownChildren() const;
};

} // namespace orv
