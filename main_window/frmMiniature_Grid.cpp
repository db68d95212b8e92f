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
#include "modules/QtAdapter.h"
#include "modules/WindowTexts.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "platform/VersionInfo.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include <QScrollBar>

#include <algorithm>

namespace orv {

namespace {
constexpr qreal kSmallestCountPoints = 6; // points; smaller is hard to read
} // namespace

void frmMiniature::List1_Click() {
    const int row = List1->currentRow();
    if (row < 0 || row >= static_cast<int>(List2.size()))
        return;
    currentPath_ = List2[static_cast<std::size_t>(row)];
    FileCorrente = displayPath(currentPath_);
    const IconLibrary file = IconLibrary::open(currentPath_);
    lblDescrFile->clear();
    lblDescrFile->setText(toQString(FileDescription(file.resources())));
    if (lblDescrFile->text().isEmpty() && optTipoFile[2]->isChecked())
        lblDescrFile->setText(texts::kIclDescription);
    AzzeraSelezione();
    keyboardCursor_.reset();
    if (VScroll->isEnabled()) {
        updatingScroll_ = true;
        VScroll->setValue(0);
        updatingScroll_ = false;
    }
    MostraIcone(file);
}

namespace {

// Each cell's tip, over its icon and its caption.
std::vector<PictureBox::Tip> cellTipsOf(const std::vector<QString> &texts, const PageStyle &style) {
    std::vector<PictureBox::Tip> tips;
    for (std::size_t k = 0; k < texts.size(); ++k) {
        const CellRects r = cellRects(static_cast<int>(k), style);
        tips.push_back({r.cell.united(r.caption), texts[k]});
    }
    return tips;
}

} // namespace

void frmMiniature::MostraIcone() {
    MostraIcone(IconLibrary::open(currentPath_));
}

void frmMiniature::MostraIcone(const IconLibrary &file) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Shape1->hide();
    NumIcone = file.count();
    lblNumIcone->setText(texts::countText(NumIcone));
    // Four- and five-digit counts are wider than the label in its font.
    fitFontToWidth(lblNumIcone, font(), kSmallestCountPoints);

    const IconGrid::Page page = IconGrid::page(NumIcone, VScroll->value(), IconGrid::IconePerPagina);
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
    const int first = page.scrollEnabled ? VScroll->value() : 0;
    // The whole page is painted into the backing image, then shown in one update.
    drawPage(picMin->image(), file, first, page.length, Selezione, pageStyle());
    picMin->setTips(cellTipsOf(storedImagesTexts(file, first, page.length), pageStyle()));
    if (keyboardCursor_ && *keyboardCursor_ >= first && *keyboardCursor_ < first + page.length)
        drawKeyboardCursor(picMin->image(), *keyboardCursor_ - first, pageStyle());
    picMin->Refresh();
    gridChanged(*this);
    QApplication::restoreOverrideCursor();
}

void frmMiniature::VScroll_Change() {
    MostraIcone();
    List1->setFocus();
}

void frmMiniature::picMin_MouseMove(QPoint pixels) {
    const QPoint twips(pixels.x() * TwipsPixelX, pixels.y() * TwipsPixelY);
    const QPoint rc = IconGrid::rowColumn(twips);
    if (rc == lastRowColumn_ && Shape1->isVisible())
        return;
    const auto posizione = IconGrid::positionUnder(twips);
    if (!posizione || *posizione + 1 + VScroll->value() > NumIcone) {
        Shape1->hide();
        return;
    }
    Shape1->move(tx(rc.x() * IconGrid::kStepX), ty(rc.y() * IconGrid::kStepY));
    Shape1->show();
    Shape1->update();
    lastRowColumn_ = rc;
}

void frmMiniature::picMin_MouseDown(QPoint pixels, Qt::MouseButton button) {
    const QPoint twips(pixels.x() * TwipsPixelX, pixels.y() * TwipsPixelY);
    const auto posizione = IconGrid::positionUnder(twips);
    if (button == Qt::LeftButton) {
        gridPress_.reset(); // a release lost to another window leaves nothing pending
        if (!posizione) {
            // Right of the fourth column, by the scroll bar: no cell is there.
        } else if (NumIcone >= *posizione + 1 + VScroll->value()) {
            IconaCorrente = *posizione + VScroll->value();
            const bool scelta = std::find(Selezione.begin(), Selezione.end(), IconaCorrente) != Selezione.end();
            // A selected icon is deselected at the release unless it is dragged.
            if (gridPress_.press(pixels, IconaCorrente, scelta))
                toggleSelection(IconaCorrente);
        } else {
            dialogs_->beep();
        }
    } else if (button == Qt::RightButton) {
        showPopupMenu(picMin->mapToGlobal(pixels));
    }
    List1->setFocus();
}

void frmMiniature::picMin_MouseUp(QPoint, Qt::MouseButton button) {
    if (button != Qt::LeftButton)
        return;
    if (const auto toggle = gridPress_.release())
        toggleSelection(*toggle);
    List1->setFocus();
}

void frmMiniature::showPopupMenu(QPoint global) {
    if (!IconGrid::menuAvailable(NumIcone, VScroll->value()))
        return;
    const auto voci = IconGrid::menuEntries(NumIcone, Selezione.empty());
    for (std::size_t i = 6; i < menu.size(); ++i)
        menu[i]->setVisible(voci[i]);
    Q_EMIT menuAboutToShow(global);
    pop_menu->popup(global);
}

void frmMiniature::toggleSelection(int n) {
    VerificaSelezione(Selezione, n);
    EvidenziaSelezione();
}

void frmMiniature::EvidenziaSelezione() {
    MostraIcone();
}

} // namespace orv
