// SPDX-License-Identifier: MIT
// Icons dragged out of the grid to other programs, and folders or files
// dropped onto the window.
#include "main_window/frmMiniature.h"

#include "controls/FolderList.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "controls/WrappingCheckBox.h"
#include "liborvanta/Export.h"
#include "modules/IconTransfer.h"
#include "modules/WindowTexts.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "qt_adapter/QtAdapter.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include <system_error>

namespace orv {

namespace {
const QString kMimePng = QStringLiteral("image/png");
} // namespace

void frmMiniature::startIconDrag(const std::vector<int> &icons) {
    std::unique_ptr<QMimeData> mime = session_->dragMimeData(icons);
    if (mime->formats().isEmpty())
        return;
    if (startDrag_) {
        startDrag_(std::move(mime));
    } else {
        auto *drag = new QDrag(picMin);
        const QImage preview = QImage::fromData(mime->data(kMimePng));
        drag->setMimeData(mime.release());
        if (!preview.isNull())
            drag->setPixmap(QPixmap::fromImage(
                preview.scaled(kLargeIconSize, kLargeIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        // Qt frees the drag and its data once the receiver is done: on X11
        // the receiver asks for the data after exec() has returned.
        drag->exec(Qt::CopyAction);
    }
    session_->dragStarted();
    List1->setFocus();
}

void frmMiniature::dragEnterEvent(QDragEnterEvent *event) {
    if (event->mimeData()->hasUrls() && dropTarget(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void frmMiniature::dropEvent(QDropEvent *event) {
    const auto target = event->mimeData()->hasUrls() ? dropTarget(event->mimeData()->urls()) : std::nullopt;
    if (!target) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    activateWindow();
    openPath(target->path);
}

bool frmMiniature::openPath(const std::filesystem::path &path) {
    const auto target = openTarget(path);
    if (!target)
        return false;
    if (!target->fileType) {
        Dir1->setPath(target->path);
        List1->setFocus();
        return true;
    }
    fileTypeButton(*target->fileType)->setChecked(true);
    const std::filesystem::path before = Dir1->path();
    // Started on a file, the window is on its folder already: listed once.
    if (before != target->path.parent_path() && !Dir1->setPath(target->path.parent_path()))
        return false;
    session_->setPendingShow(target->path);
    // Its icons at once, not after the whole folder has been searched.
    if (const auto description = session_->showPendingAhead(*target->fileType))
        showCurrentFile(*description);
    // A folder change with the automatic search ticked has queued the search
    // already (and cleared nothing since); otherwise search now.
    if (!(chkRicAutom->isChecked() && Dir1->path() != before))
        cmdSearch_Click();
    return true;
}

void frmMiniature::showNoIcons(const std::filesystem::path &file) {
    Shape1->hide();
    picMin->Cls();
    currentXY_ = QPoint(10, 100);
    printOnPicMin(texts::noIconsInFileText(shownName(file.filename())));
}

void frmMiniature::showPendingFile() {
    const std::filesystem::path pending = session_->pendingShow();
    if (pending.empty())
        return;
    const bool shownAhead = session_->pendingShownAhead();
    if (const auto row = session_->takePendingRow()) {
        if (shownAhead) {
            // On show already: its row is selected without opening it again.
            const QSignalBlocker block(List1);
            List1->setCurrentRow(static_cast<int>(*row));
        } else {
            List1->setCurrentRow(static_cast<int>(*row));
        }
        return;
    }
    // Shown ahead and not listed (the search was stopped before it, or
    // failed): it stays on show.
    if (shownAhead)
        return;
    // Not listed: the file holds no icons (a library with only a version
    // block). Nothing of another file may stand for it.
    List1->setCurrentRow(-1);
    lblDescrFile->clear();
    lblNumIcone->clear();
    cmdCursors->hide();
    setScrollValue(0);
    VScroll->setEnabled(false);
    session_->forgetIcons();
    showNoIcons(pending);
}

} // namespace orv
