// SPDX-License-Identifier: MIT
// The icon grid by keyboard, while the file list keeps the focus: Ctrl+Left
// and Ctrl+Right move a dotted cursor between icons, Ctrl+Space selects, Ctrl+C
// copies, the Menu key or Shift+F10 opens the pop-up menu at the cursor, and
// Ctrl+Page Up / Page Down page. Enter presses the button that has the focus.
#include "main_window/frmMiniature.h"

#include "controls/PictureBox.h"
#include "modules/ExportCommands.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

namespace orv {

bool frmMiniature::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto &key = *static_cast<QKeyEvent *>(event);
    if (watched == List1 && gridKey(key))
        return true;
    // Outside a dialog Qt presses a button on Space only; marking the buttons
    // auto-default instead would narrow their classic bevel by a pixel. Enter
    // clicks at once, as the classic button does on the key going down: an
    // animated click lands a tenth of a second later, after whatever the
    // next event does (a search's end moving the focus, the window closing).
    auto *button = qobject_cast<QPushButton *>(watched);
    if (button && (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
        (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && button->isEnabled()) {
        if (!key.isAutoRepeat())
            button->click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool frmMiniature::gridKey(const QKeyEvent &key) {
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool menuKey = (key.key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
                         (key.key() == Qt::Key_F10 && mods == Qt::ShiftModifier);
    if (!menuKey && mods != Qt::ControlModifier)
        return false;
    switch (key.key()) {
    case Qt::Key_Left:
        moveKeyboardCursor(-1);
        return true;
    case Qt::Key_Right:
        moveKeyboardCursor(1);
        return true;
    case Qt::Key_PageUp:
        pageByKeyboard(-1);
        return true;
    case Qt::Key_PageDown:
        pageByKeyboard(1);
        return true;
    case Qt::Key_Space:
    case Qt::Key_C:
    case Qt::Key_Menu:
    case Qt::Key_F10:
        break;
    default:
        return false;
    }
    if (session_->NumIcone() <= 0)
        return true;
    // The first key shows the cursor on the page's first icon; a cursor left
    // on another page by the mouse's paging is brought back into view.
    moveKeyboardCursor(0);
    const auto cursor = session_->keyboardCursor();
    if (!cursor)
        return true;
    // What the keys do to the cursor's icon a left click, or the menu's copy,
    // does to the icon last clicked.
    session_->setIconaCorrente(*cursor);
    if (key.key() == Qt::Key_Space) {
        toggleSelection(*cursor);
    } else if (key.key() == Qt::Key_C) {
        menu_Click(MenuCommand::CopyToClipboard);
    } else {
        const int k = *cursor - VScroll->value();
        showPopupMenu(picMin->mapToGlobal(cellRects(k, pageStyle()).cell.center()));
    }
    List1->setFocus();
    return true;
}

void frmMiniature::moveKeyboardCursor(int delta) {
    if (session_->NumIcone() <= 0)
        return;
    const int next = session_->moveKeyboardCursor(delta);
    if (next != VScroll->value())
        VScroll->setValue(next); // repaints through VScroll_Change
    else
        MostraIcone();
}

void frmMiniature::pageByKeyboard(int pages) {
    const int next = session_->pageByKeyboard(pages);
    if (next != VScroll->value())
        VScroll->setValue(next);
}

} // namespace orv
