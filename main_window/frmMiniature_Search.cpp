// SPDX-License-Identifier: MIT
// The icon file search of the main window: the walk runs on the search
// runner's thread so the window answers throughout; its results come back to
// this thread through finishSearch.
#include "main_window/frmMiniature.h"

#include "controls/FolderList.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "liborvanta/Export.h"
#include "liborvanta/IconFileSearch.h"
#include "modules/SearchRunner.h"
#include "modules/WindowTexts.h"
#include "qt_adapter/QtAdapter.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

#include <utility>

#include "controls/WrappingCheckBox.h"

namespace orv {

namespace {
constexpr int kFrameSide = 46;
constexpr int kLastFrame = 322;
const QPoint kFramePosition(115, 2); // pixels in picMin
} // namespace

void frmMiniature::printOnPicMin(const QString &text) {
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
    currentXY_ = QPoint(0, (y + m.height()) * TwipsPixelY);
    picMin->Refresh();
}

FileType frmMiniature::selectedFileType() const {
    return optTipoFile[0]->isChecked() ? FileType::Exe : optTipoFile[1]->isChecked() ? FileType::Dll : FileType::Icl;
}

void frmMiniature::showSearchButtons(bool searching) {
    cmdSearch->setVisible(!searching);
    picButton->setVisible(!searching);
    cmdStop->setVisible(searching);
}

void frmMiniature::fillResultList(std::vector<std::filesystem::path> results) {
    const QSignalBlocker block(List1);
    List1->clear();
    List1->addItems(session_->setResults(std::move(results)));
    // The list shows names only: the tip tells two files of one name apart.
    const auto &paths = session_->results();
    for (int row = 0; row < List1->count(); ++row)
        List1->item(row)->setToolTip(shownName(paths[static_cast<std::size_t>(row)]));
}

bool frmMiniature::searching() const {
    return search_->running();
}

void frmMiniature::cmdSearch_Click() {
    if (unloaded_)
        return;
    cancelSearch(); // never two walks at once
    fillResultList({});
    session_->forgetIcons();
    lblNumIcone->clear();
    lblDescrFile->clear();
    picMin->Cls();

    showSearchButtons(true);

    ParametriRicerca p;
    p.Cartella = Dir1->path();
    p.Filtro = filterForType(selectedFileType());
    p.Sottocartelle = Check1->isChecked();

    setCursor(Qt::WaitCursor);
    currentXY_ = QPoint(10, 100);
    printOnPicMin(texts::kSearching);
    tmrSearch->start();

    search_->start(SearchRunner::walkJob(std::move(p), onFound_));
}

void frmMiniature::cancelSearch() {
    search_->cancel();
    if (tmrSearch && tmrSearch->isActive()) {
        tmrSearch->stop();
        unsetCursor();
        showSearchButtons(false);
    }
}

void frmMiniature::finishSearch(const std::vector<std::filesystem::path> &results) {
    fillResultList(results);
    tmrSearch->stop();
    unsetCursor();
    VerificaIcone();
    showSearchButtons(false);
    List1->setFocus();
    showPendingFile();
    if (!searchFailure_.isEmpty()) {
        // A walk that failed leaves the window as an empty search does, and says why.
        const QString reason = std::exchange(searchFailure_, QString());
        dialogs_->messageBox(this, texts::searchFailedText(reason), MessageButtons::Ok, MessageIcon::Exclamation,
                             texts::kApplicationTitle);
    }
    Q_EMIT searchFinished();
}

void frmMiniature::VerificaIcone() {
    if (!session_->results().empty()) {
        List1->setCurrentRow(-1);
        List1->setCurrentRow(0); // raises List1_Click
    } else {
        Shape1->hide();
        picMin->Cls();
        currentXY_ = QPoint(10, 100);
        printOnPicMin(texts::noFilesText(selectedFileType()));
    }
    session_->AzzeraSelezione();
}

void frmMiniature::tmrSearch_Timer() {
    {
        QPainter p(&picMin->image());
        p.drawImage(kFramePosition, Picture1, QRect(posFotogramma_, 0, kFrameSide, kFrameSide));
    }
    picMin->Refresh();
    posFotogramma_ += kFrameSide;
    if (posFotogramma_ > kLastFrame)
        posFotogramma_ = 0;
}

} // namespace orv
