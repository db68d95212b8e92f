// SPDX-License-Identifier: MIT
// The icon grid of the main window: choosing a file, painting a page,
// paging, the hover highlight, the selection and the pop-up menu.
#include "main_window/frmMiniature.h"

#include "controls/ClassicLook.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "liborvanta/Export.h"
#include "liborvanta/IconFileSearch.h"
#include "main_window/GridAccessible.h"
#include "modules/IconTransfer.h"
#include "modules/Modulo1.h"
#include "modules/WindowTexts.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "qt_adapter/QtAdapter.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace orv {

namespace {
// Passed to fitFontToWidth as the floor below which the count label's font is not shrunk.
constexpr qreal kSmallestCountPoints = 6; // points; smaller is hard to read

// ORVANTA_EXIT_AFTER_FIRST_ICON=1, for bench/bench_window_start: once picMin
// has been painted with icons, "first icon painted" goes to standard output
// and the program quits, as closing the window would. Unset, nothing watches.
class ExitAfterPaint : public QObject {
public:
    explicit ExitAfterPaint(QWidget *grid) : QObject(grid) { grid->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // done_ limits this to the first paint, so later paints of the grid post nothing more.
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            // Posted ahead of other waiting events: it runs as soon as this
            // paint has reached the screen, not after work queued meanwhile.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }
    bool event(QEvent *event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        std::fputs("first icon painted\n", stdout);
        // Flushed before quitting, so a reader on a pipe gets the line even when standard output
        // is buffered.
        std::fflush(stdout);
        QCoreApplication::quit();
        return true;
    }

private:
    bool done_ = false;
};

void exitAfterFirstIconPaint(QWidget *grid) {
    // Read from the environment once per process, and only the value 1 turns the exit on.
    static bool asked = qEnvironmentVariableIntValue("ORVANTA_EXIT_AFTER_FIRST_ICON") == 1;
    if (!asked)
        return;
    // Cleared after the first install, so later pages never add a second filter to the grid.
    asked = false;
    new ExitAfterPaint(grid);
}
} // namespace

void frmMiniature::List1_Click() {
    const int row = List1->currentRow();
    if (row < 0)
        return;
    // The session opens the row's file for the chosen type; with no description back, the label
    // and the grid are left as they were.
    if (const auto description = session_->showFile(static_cast<std::size_t>(row), selectedFileType()))
        showCurrentFile(*description);
}

void frmMiniature::showCurrentFile(const QString &description) {
    lblDescrFile->clear();
    lblDescrFile->setText(description);
    animationTimer->stop(); // another file's step
    showCursorsButton();
    if (VScroll->isEnabled())
        setScrollValue(0);
    MostraIcone();
}

void frmMiniature::showCursorsButton() {
    cmdCursors->setChecked(session_->view() == GridView::Cursors);
    cmdCursors->setVisible(session_->holdsCursors());
}

void frmMiniature::cmdCursors_Click() {
    // The checked state picks the view, the steps after match showCurrentFile, and the focus
    // returns to List1, where the grid's keys are read.
    session_->setView(cmdCursors->isChecked() ? GridView::Cursors : GridView::Icons);
    animationTimer->stop();
    showCursorsButton();
    if (VScroll->isEnabled())
        setScrollValue(0);
    MostraIcone();
    List1->setFocus();
}

void frmMiniature::setScrollValue(int value) {
    // updatingScroll_ is true only while setValue runs, marking the change as made in code rather
    // than by the user.
    updatingScroll_ = true;
    VScroll->setValue(value);
    updatingScroll_ = false;
}

namespace {

// Each cell's tip, over its icon and its caption.
std::vector<PictureBox::Tip> cellTipsOf(const std::vector<QString> &texts, const PageStyle &style) {
    std::vector<PictureBox::Tip> tips;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        // Cell k's rectangles come from the page style alone, so texts must be in page order: tip
        // k covers the k-th cell and its caption.
        const CellRects r = cellRects(static_cast<int>(k), style);
        tips.push_back({r.cell.united(r.caption), texts[k]});
    }
    return tips;
}

} // namespace

void frmMiniature::MostraIcone() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Shape1->hide();
    // The hover is cleared along with Shape1, so a repainted page shows no highlight until the
    // pointer moves again.
    session_->setHovered(std::nullopt); // with Shape1
    const IconGrid::Page page = session_->MostraIcone(VScroll->value());
    lblNumIcone->setText(session_->view() == GridView::Cursors ? texts::cursorCountText(session_->NumIcone())
                                                               : texts::countText(session_->NumIcone()));
    // Four- and five-digit counts are wider than the label in its font.
    fitFontToWidth(lblNumIcone, font(), kSmallestCountPoints);

    // setMaximum clamps a value above the new maximum, and setValue(0) may change it; both can
    // emit valueChanged, so the flag is raised around them.
    updatingScroll_ = true;
    if (page.scrollEnabled) {
        picContainer->resize(picMin->width() + tx(75), picContainer->height());
        VScroll->setEnabled(true);
        VScroll->setMaximum(page.scrollMax);
        VScroll->setSingleStep(IconGrid::IconePerPagina);
        VScroll->setPageStep(IconGrid::IconePerPagina);
    } else {
        VScroll->setValue(0);
        VScroll->setEnabled(false);
    }
    updatingScroll_ = false;
    // The whole page is painted into the backing image, then shown in one update.
    session_->paintPage(picMin->image(), pageStyle());
    // setTips takes a callable, so the tips are built from the session and the page style when
    // picMin asks for them, not now.
    picMin->setTips([this] { return cellTipsOf(session_->pageTips(), pageStyle()); });
    picMin->Refresh();
    if (session_->NumIcone() > 0)
        exitAfterFirstIconPaint(picMin);
    gridChanged(*this);
    playAnimation();
    QApplication::restoreOverrideCursor();
}

void frmMiniature::playAnimation() {
    // When nothing is animating, or the window is hidden or minimized, the timer stops and no step
    // is painted.
    if (!session_->animating() || !isVisible() || isMinimized()) {
        animationTimer->stop();
        return;
    }
    // start restarts an active timer, so this check keeps repeated repaints from pushing the next
    // step back.
    if (!animationTimer->isActive())
        animationTimer->start(session_->aniStepDuration());
}

void frmMiniature::nextAnimationStep() {
    // What the grid shows may have changed since (a search, another folder).
    if (!session_->animating() || !isVisible() || isMinimized())
        return;
    // Only the page image is repainted, so the count and the scroll stay as they are; the duration
    // is read again for each step.
    session_->nextAniStep();
    session_->paintPage(picMin->image(), pageStyle());
    picMin->Refresh();
    animationTimer->start(session_->aniStepDuration());
}

void frmMiniature::VScroll_Change() {
    MostraIcone();
    List1->setFocus();
}

void frmMiniature::picMin_MouseMove(QPoint pixels) {
    // The mouse gives pixels, but the grid's layout is in twips, hence the scaling by TwipsPixelX
    // and TwipsPixelY.
    const QPoint twips(pixels.x() * TwipsPixelX, pixels.y() * TwipsPixelY);
    const QPoint rc = IconGrid::rowColumn(twips);
    // Inside the cell that is already highlighted nothing is done, so moving within a cell
    // repaints nothing.
    if (rc == lastRowColumn_ && Shape1->isVisible())
        return;
    const std::optional<int> index = session_->iconAt(IconGrid::positionUnder(twips));
    // No index means no icon is under the pointer, either past the last icon or off the cells, so
    // the highlight and the hover are both removed.
    if (!index) {
        Shape1->hide();
        hoverCell(std::nullopt);
        return;
    }
    // The frame goes to the cell's corner: column 2, row 1 puts it at tx(2 × kStepX), ty(kStepY)
    // pixels.
    Shape1->move(tx(rc.x() * IconGrid::kStepX), ty(rc.y() * IconGrid::kStepY));
    Shape1->show();
    Shape1->update();
    lastRowColumn_ = rc;
    hoverCell(index);
}

void frmMiniature::hoverCell(std::optional<int> index) {
    if (!session_->setHovered(index))
        return;
    session_->paintPage(picMin->image(), pageStyle());
    picMin->Refresh();
}

void frmMiniature::picMin_MouseDown(QPoint pixels, Qt::MouseButton button) {
    const QPoint twips(pixels.x() * TwipsPixelX, pixels.y() * TwipsPixelY);
    if (button == Qt::LeftButton) {
        // A true return means the selection changed, so the page is repainted to show it.
        if (session_->pressIcon(pixels, IconGrid::positionUnder(twips)))
            EvidenziaSelezione();
    } else if (button == Qt::RightButton) {
        showPopupMenu(picMin->mapToGlobal(pixels));
    }
    List1->setFocus();
}

void frmMiniature::picMin_MouseUp(QPoint, Qt::MouseButton button) {
    if (button != Qt::LeftButton)
        return;
    if (session_->releaseIcon())
        EvidenziaSelezione();
    List1->setFocus();
}

void frmMiniature::showPopupMenu(QPoint global) {
    if (!session_->menuAvailable())
        return;
    const MenuState state = session_->menuState();
    // Each menu row is shown according to the session's state; only command rows take their
    // caption from the session.
    for (std::size_t i = 0; i < kMenuLayout.size(); ++i) {
        menu[i]->setVisible(menuRowShown(kMenuLayout[i], state));
        if (kMenuLayout[i].command)
            menu[i]->setText(session_->menuCaption(kMenuLayout[i]));
    }
    Q_EMIT menuAboutToShow(global);
    pop_menu->popup(global);
}

void frmMiniature::toggleSelection(int n) {
    session_->toggleSelection(n);
    EvidenziaSelezione();
}

void frmMiniature::EvidenziaSelezione() {
    MostraIcone();
}

void frmMiniature::menu_Click(MenuCommand command) {
    if (session_->runMenuCommand(command))
        List1->setFocus();
}

} // namespace orv
