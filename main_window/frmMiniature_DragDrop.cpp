// Icons dragged out of the grid to other programs, and folders or files
// dropped onto the window.
#include "main_window/frmMiniature.h"

#include "controls/FolderList.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "controls/WrappingCheckBox.h"
#include "liborvanta/Export.h"
#include "modules/IconTransfer.h"
#include "modules/QtAdapter.h"
#include "modules/WindowTexts.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>

#include <system_error>

namespace orv {

namespace {

const QString kMimePng = QStringLiteral("image/png");
// The registered type of .ico files, and the older name many programs still ask for.
const QString kMimeIco = QStringLiteral("image/vnd.microsoft.icon");
const QString kMimeIcoOld = QStringLiteral("image/x-icon");

} // namespace

QString frmMiniature::dragFolder() const {
    return dragFolder_ && dragFolder_->isValid() ? dragFolder_->path() : QString();
}

std::unique_ptr<QMimeData> frmMiniature::dragMimeData(const std::vector<int> &icons) {
    auto mime = std::make_unique<QMimeData>();
    if (FileCorrente.isEmpty())
        return mime;
    if (!dragFolder_) {
        // One folder for the whole run; the drop target may read its files
        // long after the drag, so they stay until the program ends.
        dragFolder_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("orvanta-drag-XXXXXX")));
    }
    const IconLibrary lib = IconLibrary::open(currentPath_);
    QList<QUrl> urls;
    bool first = true;
    for (const int index : icons) {
        const auto picture = bestPicture(lib, index);
        if (!picture)
            continue;
        if (first) {
            first = false;
            mime->setData(kMimePng, toQByteArray(picture->png));
            if (const auto group = lib.group(index)) {
                const OriginalIco ico = encodeOriginalIco(*group, lib.kind());
                if (ico.error == OriginalIcoError::None) {
                    mime->setData(kMimeIco, toQByteArray(ico.bytes));
                    mime->setData(kMimeIcoOld, toQByteArray(ico.bytes));
                }
            }
        }
        const QString folder = dragFolder();
        if (folder.isEmpty())
            continue;
        const QString name = exportFileName(folder, FileCorrente, index, ExportFormat::Png);
        // A scratch copy: no need to wait for the disk.
        if (writeFileAtomically(nativePath(name), picture->png, false).ok())
            urls.push_back(QUrl::fromLocalFile(name));
    }
    if (!urls.isEmpty())
        mime->setUrls(urls);
    return mime;
}

void frmMiniature::startIconDrag(const std::vector<int> &icons) {
    std::unique_ptr<QMimeData> mime = dragMimeData(icons);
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
    // The drag took the release: no click is left to finish.
    gridPress_.reset();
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
    optTipoFile[static_cast<std::size_t>(*target->fileType)]->setChecked(true);
    const std::filesystem::path before = Dir1->path();
    if (!Dir1->setPath(target->path.parent_path()))
        return false;
    pendingShow_ = target->path;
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
    if (pendingShow_.empty())
        return;
    const std::filesystem::path wanted = pendingShow_;
    pendingShow_.clear();
    for (std::size_t row = 0; row < List2.size(); ++row) {
        std::error_code ec;
        if (List2[row] == wanted || std::filesystem::equivalent(List2[row], wanted, ec)) {
            List1->setCurrentRow(static_cast<int>(row));
            return;
        }
    }
}

} // namespace orv
