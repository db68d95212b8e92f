// SPDX-License-Identifier: MIT
// The icon file search of the main window: the session runs the walk on the
// search's thread so the window answers throughout; the window starts and
// stops it, animates, and shows what the session says once it has finished
// (finishSearch).
#include "main_window/frmMiniature.h"

#include "controls/ClassicLook.h"
#include "controls/FolderList.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "liborvanta/Export.h"
#include "liborvanta/IconFileSearch.h"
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
    if (optCursorFiles->isChecked())
        return FileType::Cursor;
    return optTipoFile[0]->isChecked() ? FileType::Exe : optTipoFile[1]->isChecked() ? FileType::Dll : FileType::Icl;
}

QRadioButton *frmMiniature::fileTypeButton(FileType type) const {
    if (type == FileType::Cursor)
        return optCursorFiles;
    return optTipoFile[static_cast<std::size_t>(type)];
}

void frmMiniature::showSearchButtons(bool searching) {
    cmdSearch->setVisible(!searching);
    picButton->setVisible(!searching);
    cmdStop->setVisible(searching);
}

void frmMiniature::fillResultList(const QStringList &names, const QStringList &tips) {
    const QSignalBlocker block(List1);
    List1->clear();
    List1->addItems(names);
    // The list shows names only: the tip tells two files of one name apart.
    for (int row = 0; row < List1->count() && row < tips.size(); ++row)
        List1->item(row)->setToolTip(tips[row]);
}

bool frmMiniature::searching() const {
    return session_->searching();
}

void frmMiniature::cmdSearch_Click() {
    if (unloaded_)
        return;
    cancelSearch(); // never two walks at once
    fillResultList({}, {});
    // A file opened by name stays on show, usable, while its folder is searched.
    const bool keepShown = session_->pendingShownAhead();
    if (!keepShown) {
        lblNumIcone->clear();
        lblDescrFile->clear();
        cmdCursors->hide();
        picMin->Cls();
    }

    // STOP shows at once for a search the user asked for; beside a file on
    // show, only once the search has outlasted a step of the animation, so
    // that a short one does not flash the buttons.
    if (!keepShown)
        showSearchButtons(true);

    ParametriRicerca p;
    p.Cartella = Dir1->path();
    chooseFileType(p, selectedFileType());
    p.Sottocartelle = Check1->isChecked();

    if (!keepShown) {
        setCursor(Qt::WaitCursor);
        currentXY_ = QPoint(10, 100);
        printOnPicMin(texts::kSearching);
    }
    tmrSearch->start();

    session_->startSearch(std::move(p));
}

void frmMiniature::cancelSearch() {
    session_->cancelSearch();
    if (tmrSearch && tmrSearch->isActive()) {
        tmrSearch->stop();
        unsetCursor();
        showSearchButtons(false);
    }
}

void frmMiniature::finishSearch(const SearchOutcome &outcome) {
    fillResultList(outcome.names, outcome.tips);
    tmrSearch->stop();
    unsetCursor();
    if (session_->pendingShownAhead()) {
        // The file on show stays as it is; only its row is selected below.
    } else if (outcome.failure) {
        // Nothing was searched: the grid shows no "no file" notice, the box says why.
        Shape1->hide();
        picMin->Cls();
        session_->AzzeraSelezione();
    } else {
        VerificaIcone();
    }
    showSearchButtons(false);
    List1->setFocus();
    showPendingFile();
    // The same box as a command that failed: the folder, the system's reason and its number.
    if (outcome.failure)
        dialogs_->messageBox(texts::searchFailedText(*outcome.failure), MessageButtons::Ok, MessageIcon::Critical,
                             texts::kApplicationTitle);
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
    if (session_->pendingShownAhead()) {
        showSearchButtons(true);
        return; // the grid shows the file's icons, not the animation
    }
    if (Picture1.isNull()) {
        // Read at the first search, not at start.
        Picture1 = pictureOf(QStringLiteral(":/assets/search_animation.png"));
        if (Picture1.isNull()) {
            Picture1 = QImage(367, 46, QImage::Format_RGB32);
            Picture1.fill(kGrey);
        }
    }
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
