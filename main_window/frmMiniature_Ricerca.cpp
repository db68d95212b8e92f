// The icon file search of the main window: the walk runs on a worker thread
// so the window answers throughout; its results come back to this thread.
#include "frmMiniature.h"

#include "Export.h"
#include "FolderList.h"
#include "MaskShape.h"
#include "PictureBox.h"
#include "QtAdapter.h"
#include "Ricerca.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include "WrappingCheckBox.h"

namespace orv {

namespace {
// Animation frames are 46-pixel squares placed side by side in Picture1; the last starts at x 322,
// so there are eight, at 0, 46, … 322.
constexpr int kFotogramma = 46;
constexpr int kUltimoFotogramma = 322;
const QPoint kPosizioneFotogramma(115, 2); // pixels in picMin
} // namespace


// Text is drawn into picMin's image from currentXY_, which is kept in twips and turned into pixels
// by tx and ty; drawText takes a baseline, hence the ascent added.
void frmMiniature::stampa(const QString &text) {
    QImage &img = picMin->image();
    QPainter p(&img);
    p.setFont(picMin->font());
    p.setPen(Qt::black);
    const QFontMetrics m(picMin->font(), &img);
    int x = tx(currentXY_.x());
    int y = ty(currentXY_.y());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            x = 0; // each further line starts at the left edge
            y += m.height();
        }
        p.drawText(QPoint(x, y + m.ascent()), lines[i]);
    }
    // currentXY_ ends at the start of the line below, back in twips: one line drawn from (10, 100)
    // leaves x 0 and y (ty(100) + height) × TwipsPixelY.
    currentXY_ = QPoint(0, (y + m.height()) * TwipsPixelY);
    picMin->Refresh();
}

void frmMiniature::cmdSearch_Click() {
    if (unloaded_)
        return;
    cancelSearch(); // never two walks at once
    NumIcone = 0;
    lblNumIcone->clear();
    {
        // Blocked so that clearing List1 raises no List1_Click while List2 is being emptied.
        const QSignalBlocker block(List1);
        List1->clear();
        List2.clear();
    }
    lblDescrFile->clear();
    picMin->Cls();

    StopRicerca = false;
    cmdSearch->hide();
    picButton->hide();
    cmdStop->show();

    ParametriRicerca p;
    p.Cartella = Dir1->path();
    p.Filtro = filtroPerTipo(optTipoFile[0]->isChecked()   ? TipoFile::Exe
                             : optTipoFile[1]->isChecked() ? TipoFile::Dll
                                                           : TipoFile::Icl);
    p.Sottocartelle = Check1->isChecked();

    setCursor(Qt::WaitCursor);
    currentXY_ = QPoint(10, 100);
    stampa(QStringLiteral("Ricerca in corso..... "));
    tmrSearch->start();

    // Each walk gets a new generation, and finishSearch drops any results whose number is not the
    // latest.
    const unsigned generation = ++searchGeneration_;
    // The stop flag is shared, so the thread keeps its own reference after searchStop_ is reset.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    searchStop_ = stop;
    frmMiniature *window = this; // alive until it joins this thread
    searchThread_ = std::thread([window, stop, p, generation, onFound = onFound_] {
        RicercaIcone ricerca(*stop, onFound);
        std::vector<std::filesystem::path> results = ricerca.CercaCartella(p);
        OrdinaRisultati(results);
        // Runs on the window's thread; dropped if the window is gone by then.
        QMetaObject::invokeMethod(
            window,
            [window, generation, results = std::move(results)]() mutable {
                window->finishSearch(generation, std::move(results));
            },
            Qt::QueuedConnection);
    });
}

void frmMiniature::cancelSearch() {
    // The flag asks the walk to stop, and join then waits until the thread has ended.
    if (searchStop_)
        searchStop_->store(true);
    if (searchThread_.joinable())
        searchThread_.join();
    searchStop_.reset();
    // Results still queued from it carry an old generation and are dropped.
    ++searchGeneration_;
    // The buttons and the cursor are restored only when the running timer shows that a search was
    // under way.
    if (tmrSearch && tmrSearch->isActive()) {
        tmrSearch->stop();
        unsetCursor();
        StopRicerca = false;
        cmdSearch->show();
        picButton->show();
        cmdStop->hide();
    }
}

void frmMiniature::finishSearch(unsigned generation, std::vector<std::filesystem::path> results) {
    if (generation != searchGeneration_)
        return;
    // The thread posts its results as its last step, so this join waits only for the thread to
    // return.
    if (searchThread_.joinable())
        searchThread_.join();
    searchStop_.reset();
    {
        const QSignalBlocker block(List1);
        // List2 is replaced before the rows are added, so row k of List1 names List2[k].
        List2 = std::move(results);
        List1->clear();
        for (const auto &path : List2)
            List1->addItem(toQString(nomeInLista(path)));
    }
    tmrSearch->stop();
    unsetCursor();
    VerificaIcone();
    StopRicerca = false;
    cmdSearch->show();
    picButton->show();
    cmdStop->hide();
    List1->setFocus();
    showPendingFile();
    Q_EMIT searchFinished();
}

void frmMiniature::VerificaIcone() {
    if (!List2.empty()) {
        // Passing through -1 makes row 0 a change even when it was already current, so List1_Click
        // runs.
        List1->setCurrentRow(-1);
        List1->setCurrentRow(0); // raises List1_Click
    } else {
        const TipoFile tipo = optTipoFile[0]->isChecked()   ? TipoFile::Exe
                              : optTipoFile[1]->isChecked() ? TipoFile::Dll
                                                            : TipoFile::Icl;
        Shape1->hide();
        picMin->Cls();
        currentXY_ = QPoint(10, 100);
        stampa(toQString(testoNessunFile(tipo)));
    }
    // The selection is cleared whether or not any files were found.
    AzzeraSelezione();
}

void frmMiniature::tmrSearch_Timer() {
    {
        // The painter is scoped so it ends before Refresh shows the image.
        QPainter p(&picMin->image());
        p.drawImage(kPosizioneFotogramma, Picture1, QRect(posFotogramma_, 0, kFotogramma, kFotogramma));
    }
    picMin->Refresh();
    posFotogramma_ += kFotogramma;
    // Past 322 the offset wraps: 322 + 46 = 368, which goes back to 0.
    if (posFotogramma_ > kUltimoFotogramma)
        posFotogramma_ = 0;
}

} // namespace orv
