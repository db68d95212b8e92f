// The icon grid of the main window: choosing a file, painting a page,
// paging, the hover highlight, the selection and the pop-up menu.
#include "frmMiniature.h"

#include "ClassicLook.h"
#include "Export.h"
#include "FileFinder.h"
#include "GridAccessible.h"
#include "IconLibrary.h"
#include "MaskShape.h"
#include "Modulo1.h"
#include "PictureBox.h"
#include "QtAdapter.h"
#include "Ricerca.h"
#include "VersionInfo.h"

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

std::filesystem::path frmMiniature::percorsoCorrente() const {
    // The list keeps the real path; FileCorrente is its text. The chosen row
    // holds it unless FileCorrente was left from an earlier list.
    const int row = List1->currentRow();
    if (row >= 0 && row < static_cast<int>(List2.size()) &&
        displayPath(List2[static_cast<std::size_t>(row)]) == FileCorrente)
        return List2[static_cast<std::size_t>(row)];
    for (const auto &p : List2)
        if (displayPath(p) == FileCorrente)
            return p;
    return nativePath(FileCorrente);
}

void frmMiniature::List1_Click() {
    const int row = List1->currentRow();
    if (row < 0 || row >= static_cast<int>(List2.size()))
        return;
    FileCorrente = displayPath(List2[static_cast<std::size_t>(row)]);
    lblDescrFile->clear();
    lblDescrFile->setText(toQString(FileDescription(List2[static_cast<std::size_t>(row)])));
    if (lblDescrFile->text().isEmpty() && optTipoFile[2]->isChecked())
        lblDescrFile->setText(QStringLiteral("Icon Library Microangelo"));
    AzzeraSelezione();
    keyboardCursor_.reset();
    if (VScroll->isEnabled()) {
        updatingScroll_ = true;
        VScroll->setValue(0);
        updatingScroll_ = false;
    }
    MostraIcone();
}

void frmMiniature::MostraIcone() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Shape1->hide();
    const IconLibrary file = IconLibrary::open(percorsoCorrente());
    NumIcone = file.count();
    lblNumIcone->setText(GrigliaIcone::testoConteggio(NumIcone));
    // Four- and five-digit counts are wider than the label in its font.
    fitFontToWidth(lblNumIcone, font(), kSmallestCountPoints);

    const GrigliaIcone::Pagina pagina = GrigliaIcone::pagina(NumIcone, VScroll->value(), IconePerPagina);
    updatingScroll_ = true;
    if (pagina.scrollAbilitato) {
        picContainer->resize(picMin->width() + tx(75), picContainer->height());
        VScroll->setEnabled(true);
        VScroll->setMaximum(pagina.scrollMax);
        VScroll->setSingleStep(IconePerPagina);
        VScroll->setPageStep(IconePerPagina);
    } else {
        VScroll->setValue(0);
        VScroll->setEnabled(false);
    }
    updatingScroll_ = false;
    const int primo = pagina.scrollAbilitato ? VScroll->value() : 0;
    // The whole page is painted into the backing image, then shown in one update.
    disegnaPagina(picMin->image(), file, primo, pagina.lunghezza, Selezione, stilePagina());
    if (keyboardCursor_ && *keyboardCursor_ >= primo && *keyboardCursor_ < primo + pagina.lunghezza)
        drawKeyboardCursor(picMin->image(), *keyboardCursor_ - primo, stilePagina());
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
    const QPoint rc = GrigliaIcone::rigaColonna(twips);
    if (rc == ultimaRigaColonna_ && Shape1->isVisible())
        return;
    const auto posizione = GrigliaIcone::posizioneSotto(twips);
    if (!posizione || *posizione + 1 + VScroll->value() > NumIcone) {
        Shape1->hide();
        return;
    }
    Shape1->move(tx(rc.x() * GrigliaIcone::kPassoX), ty(rc.y() * GrigliaIcone::kPassoY));
    Shape1->show();
    Shape1->update();
    ultimaRigaColonna_ = rc;
}

void frmMiniature::picMin_MouseDown(QPoint pixels, Qt::MouseButton button) {
    const QPoint twips(pixels.x() * TwipsPixelX, pixels.y() * TwipsPixelY);
    const auto posizione = GrigliaIcone::posizioneSotto(twips);
    if (button == Qt::LeftButton) {
        gridPress_.reset(); // a release lost to another window leaves nothing pending
        if (!posizione) {
            // Right of the fourth column, by the scroll bar: no cell is there.
        } else if (NumIcone >= *posizione + 1 + VScroll->value()) {
            IconaCorrente = *posizione + VScroll->value();
            const bool scelta = std::find(Selezione.begin(), Selezione.end(), IconaCorrente) != Selezione.end();
            // A selected icon is deselected at the release unless it is dragged.
            if (gridPress_.press(pixels, IconaCorrente, scelta))
                VerificaSelezioneIcona(IconaCorrente);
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
        VerificaSelezioneIcona(*toggle);
    List1->setFocus();
}

void frmMiniature::showPopupMenu(QPoint global) {
    if (!GrigliaIcone::menuDisponibile(NumIcone, VScroll->value()))
        return;
    const auto voci = GrigliaIcone::vociMenu(NumIcone, Selezione.empty());
    for (std::size_t i = 6; i < menu.size(); ++i)
        menu[i]->setVisible(voci[i]);
    Q_EMIT menuAboutToShow(global);
    pop_menu->popup(global);
}

void frmMiniature::VerificaSelezioneIcona(int n) {
    EvidenziaSelezione(VerificaSelezione(Selezione, n));
}

void frmMiniature::EvidenziaSelezione(bool) {
    MostraIcone();
}

} // namespace orv
