// SPDX-License-Identifier: MIT
#include "controls/ShownChildrenAccessible.h"

#include <QWidget>

namespace orv {

// Top-level widgets take the Window role and any other widget the Client role.
ShownChildrenAccessible::ShownChildrenAccessible(QWidget *widget)
    : QAccessibleWidget(widget, widget->isWindow() ? QAccessible::Window : QAccessible::Client) {}

// Rebuilt from the widget's current children on every call, so childCount, child and indexOfChild
// always share one order: the children's own, less non-widget objects, separate windows and hidden
// widgets.
QList<QWidget *> ShownChildrenAccessible::shownChildren() const {
    QList<QWidget *> shown;
    for (QObject *o : widget()->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        // Windows of their own (menus, dialogs) are not part of this one.
        if (w && !w->isWindow() && !w->isHidden())
            shown.push_back(w);
    }
    return shown;
}

int ShownChildrenAccessible::childCount() const {
    return static_cast<int>(shownChildren().size());
}

// An index counted before a child was hidden may now be out of range, and then gives null.
QAccessibleInterface *ShownChildrenAccessible::child(int index) const {
    const QList<QWidget *> shown = shownChildren();
    if (index < 0 || index >= shown.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(shown[index]);
}

// A child whose object is not a widget, or is hidden now, is not in the list and gives -1.
int ShownChildrenAccessible::indexOfChild(const QAccessibleInterface *child) const {
    if (!child)
        return -1;
    return static_cast<int>(shownChildren().indexOf(qobject_cast<QWidget *>(child->object())));
}

} // namespace orv
