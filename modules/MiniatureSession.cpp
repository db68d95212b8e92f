// SPDX-License-Identifier: MIT
// The main window's session: the search and its results, the file shown, the
// page, the selection and the keyboard cursor, the dispatch of the menu's
// commands, and what a drag carries. The commands themselves are in
// MiniatureSession_Export.cpp.
#include "modules/MiniatureSession.h"

#include "liborvanta/CursorTheme.h"
#include "liborvanta/Export.h"
#include "liborvanta/ExportEngine.h"
#include "modules/IconTransfer.h"
#include "modules/Modulo1.h"
#include "modules/SearchRunner.h"
#include "modules/WindowTexts.h"
#include "platform/VersionInfo.h"
#include "qt_adapter/QtAdapter.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <system_error>

namespace orv {

namespace {

const QString kMimePng = QStringLiteral("image/png");
// The registered type of .ico files, and the older name many programs still ask for.
const QString kMimeIco = QStringLiteral("image/vnd.microsoft.icon");
const QString kMimeIcoOld = QStringLiteral("image/x-icon");

} // namespace

MiniatureSession::MiniatureSession(Seams seams)
    : dialogs_(std::move(seams.dialogs)),
      fileExists_(seams.fileExists ? std::move(seams.fileExists) : std::function<bool(const QString &)>(EsisteFile)),
      clipboard_(
          seams.clipboard
              ? std::move(seams.clipboard)
              : [](std::unique_ptr<QMimeData> mime) { QGuiApplication::clipboard()->setMimeData(mime.release()); }),
      onFound_(std::move(seams.onFound)), search_(new SearchRunner(this)) {
    QObject::connect(search_, &SearchRunner::finished, this,
                     [this](const SearchRunner::Outcome &outcome) { finishSearch(outcome); });
}

MiniatureSession::~MiniatureSession() {
    // No walk outlives what it would report to.
    search_->cancel();
}

// --- the search and its results ---------------------------------------------

void MiniatureSession::startSearch(ParametriRicerca p) {
    search_->cancel(); // never two walks at once
    (void)setResults({});
    if (!pendingShownAhead())
        forgetIcons();
    searchFolder_ = p.Cartella;
    search_->start(SearchRunner::walkJob(std::move(p), onFound_));
}

void MiniatureSession::stopSearch() {
    search_->requestStop();
}

void MiniatureSession::cancelSearch() {
    search_->cancel();
}

bool MiniatureSession::searching() const {
    return search_->running();
}

void MiniatureSession::finishSearch(Expected<std::vector<std::filesystem::path>> walked) {
    SearchOutcome outcome;
    if (walked) {
        outcome.names = setResults(std::move(*walked));
        for (const auto &path : results_)
            outcome.tips << shownName(path);
    } else {
        // A walk that failed leaves the window as an empty search does, and says why.
        (void)setResults({});
        outcome.failure = walked.error();
        if (outcome.failure->detail.empty())
            outcome.failure->detail = searchFolder_.native();
    }
    Q_EMIT searchFinished(outcome);
}

QStringList MiniatureSession::setResults(std::vector<std::filesystem::path> results) {
    results_ = std::move(results);
    QStringList names;
    names.reserve(static_cast<qsizetype>(results_.size()));
    for (const auto &path : results_)
        names << shownName(listName(path));
    return names;
}

std::optional<std::size_t> MiniatureSession::takePendingRow() {
    if (pendingShow_.empty())
        return std::nullopt;
    const std::filesystem::path wanted = std::exchange(pendingShow_, {});
    shownAhead_ = false;
    for (std::size_t row = 0; row < results_.size(); ++row) {
        std::error_code ec;
        if (results_[row] == wanted || std::filesystem::equivalent(results_[row], wanted, ec))
            return row;
    }
    return std::nullopt;
}

void MiniatureSession::forgetIcons() {
    numIcone_ = 0;
    page_ = {};
    firstShown_ = 0;
    hovered_.reset();
    cursorCells_.reset();
}

void MiniatureSession::clearFolder() {
    results_.clear();
    pendingShow_.clear();
    shownAhead_ = false;
    forgetIcons();
}

// --- showing a file and its pages -----------------------------------------------

IconLibrary MiniatureSession::openShownFile() const {
    return IconLibrary::load(currentPath_, CutCopy::ShowHeld).value_or(IconLibrary{});
}

auto MiniatureSession::openShownCursors() const -> OpenedCursors {
    OpenedCursors opened;
    // A .cur or .ani is read once, as itself; an executable's groups over its icons' file.
    if (cursors_ && cursors_->kind() != CursorFileKind::Resources) {
        if (auto file = CursorLibrary::load(currentPath_))
            opened.cursors = std::move(*file);
    } else {
        opened.file = openShownFile();
        opened.cursors = openCursors(opened.file, currentPath_);
    }
    if (opened.cursors && opened.cursors->count() == 0)
        opened.cursors.reset();
    return opened;
}

std::optional<CursorLibrary> MiniatureSession::openCursors(const IconLibrary &icons,
                                                           const std::filesystem::path &path) {
    switch (icons.kind()) {
    case ContainerKind::Pe32:
    case ContainerKind::Pe32Plus:
    case ContainerKind::Ne:
        return CursorLibrary::fromResources(icons.resources());
    case ContainerKind::Ico:
        return std::nullopt;
    case ContainerKind::None:
        break;
    }
    auto file = CursorLibrary::load(path);
    if (!file)
        return std::nullopt;
    return std::move(*file);
}

std::optional<QString> MiniatureSession::showFile(std::size_t row, FileType type) {
    if (row >= results_.size())
        return std::nullopt;
    shownAhead_ = false;
    std::filesystem::path path = results_[row];
    IconLibrary file = IconLibrary::load(path, CutCopy::ShowHeld).value_or(IconLibrary{});
    return showOpened(std::move(path), std::move(file), type);
}

std::optional<QString> MiniatureSession::showPendingAhead(FileType type) {
    if (pendingShow_.empty())
        return std::nullopt;
    IconLibrary file = IconLibrary::load(pendingShow_, CutCopy::ShowHeld).value_or(IconLibrary{});
    if (file.count() == 0) {
        const auto cursors = openCursors(file, pendingShow_);
        if (!cursors || cursors->count() == 0)
            return std::nullopt;
    }
    shownAhead_ = true;
    return showOpened(pendingShow_, std::move(file), type);
}

QString MiniatureSession::showOpened(std::filesystem::path path, IconLibrary file, FileType type) {
    currentPath_ = std::move(path);
    fileCorrente_ = displayPath(currentPath_);
    cursors_.reset(); // before the file it may read through
    file_ = std::move(file);
    cursors_ = openCursors(*file_, currentPath_);
    QString description = toQString(FileDescription(file_->resources()));
    if (description.isEmpty() && type == FileType::Icl)
        description = texts::kIclDescription;
    // A file of cursors alone opens on them; any other on its icons.
    setView(file_->count() == 0 && holdsCursors() ? GridView::Cursors : GridView::Icons);
    return description;
}

const AnimatedCursor *MiniatureSession::shownAnimation() const {
    return cursors_ && cursors_->animation() ? &*cursors_->animation() : nullptr;
}

const CursorLibrary *MiniatureSession::shownCursors() const {
    return cursors_ && cursors_->count() > 0 ? &*cursors_ : nullptr;
}

int MiniatureSession::cursorCount() const {
    return cursors_ ? cursors_->count() : 0;
}

void MiniatureSession::setView(GridView view) {
    const GridView before = view_;
    view_ = view == GridView::Cursors && holdsCursors() ? GridView::Cursors : GridView::Icons;
    // Indices of one view name other groups in the other.
    if (view_ != before)
        iconaCorrente_ = 0;
    AzzeraSelezione();
    keyboardCursor_.reset();
    gridPress_.reset();
    hovered_.reset();
    aniStep_ = 0;
    cursorCells_.reset();
}

bool MiniatureSession::setHovered(std::optional<int> index) {
    if (index == hovered_)
        return false;
    hovered_ = index;
    // Only a cursor has a hotspot to mark.
    return view_ == GridView::Cursors;
}

IconGrid::Page MiniatureSession::MostraIcone(int scrollValue) {
    if (view_ == GridView::Cursors)
        numIcone_ = cursorCount();
    else
        numIcone_ = file_ ? file_->count() : 0;
    page_ = IconGrid::page(numIcone_, scrollValue, IconGrid::IconePerPagina);
    firstShown_ = page_.first;
    return page_;
}

std::vector<QString> MiniatureSession::pageTips() const {
    if (view_ == GridView::Cursors) {
        std::vector<QString> tips;
        for (int i = page_.first; i < page_.first + page_.length; ++i)
            tips.push_back(cursorTipText(*cursors_, i));
        return tips;
    }
    if (!file_)
        return {};
    return storedImagesTexts(*file_, page_.first, page_.length);
}

auto MiniatureSession::cursorCellsFor(const QImage &image) const -> const CursorCells & {
    const int pixels = cellPicturePixels(image);
    if (cursorCells_ && cursorCells_->first == page_.first && cursorCells_->length == page_.length &&
        cursorCells_->pixels == pixels)
        return *cursorCells_;
    CursorCells cells{page_.first, page_.length, pixels, {}, {}};
    // A page of cursors costs no more than the file's size allows, as a page
    // of icons; the pictures past that are left blank.
    WorkBudget budget = WorkBudget::forInput(cursors_->fileSize());
    for (int i = page_.first; i < page_.first + page_.length; ++i) {
        const auto group = cursors_->group(i);
        cells.cells.push_back(group ? drawCursor(*group, pixels, &budget) : CursorPicture{});
    }
    if (const auto &ani = cursors_->animation())
        for (const CursorGroup &frame : ani->frames)
            cells.frames.push_back(drawCursor(frame, pixels, &budget));
    cursorCells_ = std::move(cells);
    return *cursorCells_;
}

const CursorPicture *MiniatureSession::cursorPictureOf(const CursorCells &cells, int index) const {
    if (index == 0 && shownAnimation()) {
        const auto frame = static_cast<std::size_t>(aniFrame());
        return frame < cells.frames.size() ? &cells.frames[frame] : nullptr;
    }
    const int k = index - cells.first;
    return k >= 0 && k < static_cast<int>(cells.cells.size()) ? &cells.cells[static_cast<std::size_t>(k)] : nullptr;
}

void MiniatureSession::paintPage(QImage &image, const PageStyle &style) const {
    if (view_ == GridView::Cursors && holdsCursors()) {
        const CursorCells &cells = cursorCellsFor(image);
        drawPage(
            image,
            [&](int index, int) {
                const CursorPicture *picture = cursorPictureOf(cells, index);
                return picture ? picture->image : QImage();
            },
            page_.first, page_.length, selezione_, style);
        std::vector<int> marked = selezione_;
        if (hovered_)
            marked.push_back(*hovered_);
        for (const int index : marked) {
            const CursorPicture *picture = cursorPictureOf(cells, index);
            if (index >= page_.first && index < page_.first + page_.length && picture && picture->hotspot)
                drawHotspotMark(image, index - page_.first, *picture->hotspot, style);
        }
    } else if (file_) {
        drawPage(image, *file_, page_.first, page_.length, selezione_, style);
    } else {
        image.fill(style.background);
        return;
    }
    if (keyboardCursor_ && *keyboardCursor_ >= page_.first && *keyboardCursor_ < page_.first + page_.length)
        drawKeyboardCursor(image, *keyboardCursor_ - page_.first, style);
}

// --- an animated cursor in its cell -------------------------------------------------

bool MiniatureSession::animating() const {
    if (view_ != GridView::Cursors || !cursors_ || page_.length == 0 || page_.first != 0)
        return false;
    const AnimatedCursor *ani = shownAnimation();
    return ani && ani->steps.size() > 1;
}

int MiniatureSession::aniFrame() const {
    const AnimatedCursor *ani = shownAnimation();
    if (!ani || ani->steps.empty())
        return 0;
    return ani->steps[static_cast<std::size_t>(aniStep_) % ani->steps.size()].frame;
}

std::chrono::milliseconds MiniatureSession::aniStepDuration() const {
    const AnimatedCursor *ani = shownAnimation();
    if (!ani || ani->steps.empty())
        return std::chrono::milliseconds{0};
    return stepDuration(ani->steps[static_cast<std::size_t>(aniStep_) % ani->steps.size()]);
}

void MiniatureSession::nextAniStep() {
    const AnimatedCursor *ani = shownAnimation();
    if (!ani || ani->steps.empty())
        return;
    aniStep_ = static_cast<int>((static_cast<std::size_t>(aniStep_) + 1) % ani->steps.size());
}

// --- the pop-up menu's commands ----------------------------------------------------

// Every command has its case: a command added without one does not compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
bool MiniatureSession::runMenuCommand(MenuCommand command) {
    // A command of the other view's menu would take a cursor for an icon, or
    // an icon for a cursor.
    if (!menuHolds(view_, command))
        return false;
    const auto run = [this, command]() -> Expected<Focus> {
        switch (command) {
        case MenuCommand::CopyToClipboard:
            return copyToClipboard();
        case MenuCommand::SaveBitmap:
            return saveBitmap();
        case MenuCommand::SaveIcon:
            return saveIcon();
        case MenuCommand::SaveAllBitmaps:
            return saveAllBitmaps();
        case MenuCommand::SaveAllIcons:
            return saveAllIcons();
        case MenuCommand::SaveAllPng:
            return saveAllPng();
        case MenuCommand::SaveSelectionBitmaps:
            return saveSelectionBitmaps();
        case MenuCommand::SaveSelectionIcons:
            return saveSelectionIcons();
        case MenuCommand::SavePng:
            return savePng();
        case MenuCommand::SaveOriginal:
            return saveOriginal();
        case MenuCommand::SaveCursorPng:
            return saveCursorPng();
        case MenuCommand::SaveCursorOriginal:
            return saveCursorOriginal();
        case MenuCommand::SaveCursorXcursor:
            return saveCursorXcursor();
        case MenuCommand::SaveAllCursorsPng:
            return saveAllCursorsPng();
        case MenuCommand::SaveAllCursorsOriginal:
            return saveAllCursorsOriginal();
        case MenuCommand::SaveAllCursorsXcursor:
            return saveAllCursorsXcursor();
        case MenuCommand::MakeCursorTheme:
            return makeCursorTheme();
        }
        return Focus::Stays; // not a command (a value cast from elsewhere)
    };
    const Expected<Focus> ended = run();
    if (!ended) {
        // A command that failed has acted: the file list takes the focus back.
        reportFailure(ended.error(), command);
        return true;
    }
    return *ended == Focus::ToFileList;
}
#pragma GCC diagnostic pop

// The classic entries share one routine, as the classic menu_Click did; the
// copy of a cursor is its PNG.
auto MiniatureSession::copyToClipboard() -> Expected<Focus> {
    if (view_ == GridView::Cursors)
        return copyCursor();
    return runClassicCommand(MenuCommand::CopyToClipboard);
}
auto MiniatureSession::saveBitmap() -> Expected<Focus> {
    return runClassicCommand(MenuCommand::SaveBitmap);
}
auto MiniatureSession::saveIcon() -> Expected<Focus> {
    return runClassicCommand(MenuCommand::SaveIcon);
}
auto MiniatureSession::saveAllBitmaps() -> Expected<Focus> {
    return runClassicCommand(MenuCommand::SaveAllBitmaps);
}
auto MiniatureSession::saveAllIcons() -> Expected<Focus> {
    return runClassicCommand(MenuCommand::SaveAllIcons);
}
auto MiniatureSession::saveSelectionBitmaps() -> Expected<Focus> {
    return runClassicCommand(MenuCommand::SaveSelectionBitmaps);
}
auto MiniatureSession::saveSelectionIcons() -> Expected<Focus> {
    return runClassicCommand(MenuCommand::SaveSelectionIcons);
}

// --- the pointer and the keyboard on the grid ---------------------------------------

std::optional<int> MiniatureSession::iconAt(std::optional<int> position) const {
    if (!position || *position + 1 + firstShown_ > numIcone_)
        return std::nullopt;
    return *position + firstShown_;
}

bool MiniatureSession::pressIcon(QPoint pixels, std::optional<int> position) {
    gridPress_.reset(); // a release lost to another window leaves nothing pending
    if (!position)
        return false; // right of the fourth column, by the scroll bar: no cell is there
    const auto icon = iconAt(position);
    if (!icon) {
        dialogs_->beep();
        return false;
    }
    iconaCorrente_ = *icon;
    const bool selected = std::find(selezione_.begin(), selezione_.end(), iconaCorrente_) != selezione_.end();
    // A selected icon is deselected at the release unless it is dragged.
    if (!gridPress_.press(pixels, iconaCorrente_, selected))
        return false;
    toggleSelection(iconaCorrente_);
    return true;
}

std::optional<std::vector<int>> MiniatureSession::moveWithButton(QPoint pixels, int dragDistance) {
    if (!gridPress_.move(pixels, dragDistance))
        return std::nullopt;
    // The press was the start of a drag, not a click: the selection is as before it.
    if (gridPress_.toggledAtPress())
        toggleSelection(*gridPress_.pressedIcon());
    return iconsToDrag(selezione_, *gridPress_.pressedIcon());
}

bool MiniatureSession::releaseIcon() {
    const auto toggle = gridPress_.release();
    if (!toggle)
        return false;
    toggleSelection(*toggle);
    return true;
}

void MiniatureSession::toggleSelection(int n) {
    VerificaSelezione(selezione_, n);
}

int MiniatureSession::moveKeyboardCursor(int delta) {
    if (numIcone_ <= 0)
        return firstShown_;
    const int from = keyboardCursor_ ? *keyboardCursor_ : page_.first;
    keyboardCursor_ = IconGrid::moveCursor(from, keyboardCursor_ ? delta : 0, numIcone_);
    return IconGrid::scrollValueShowing(*keyboardCursor_, firstShown_, numIcone_, IconGrid::IconePerPagina);
}

int MiniatureSession::pageByKeyboard(int pages) {
    if (numIcone_ <= 0)
        return firstShown_;
    const int next = IconGrid::pagedScrollValue(firstShown_, pages, numIcone_, IconGrid::IconePerPagina);
    // The cursor keeps its place on the page.
    if (next != firstShown_ && keyboardCursor_)
        keyboardCursor_ = IconGrid::moveCursor(*keyboardCursor_, next - firstShown_, numIcone_);
    return next;
}

bool MiniatureSession::menuAvailable() const {
    return IconGrid::menuAvailable(numIcone_, firstShown_);
}

bool MiniatureSession::menuGroupShown(MenuGroup group) const {
    return orv::menuGroupShown(group, menuState());
}

MenuState MiniatureSession::menuState() const {
    MenuState state{view_, numIcone_, selezione_.empty(), false};
    // Only the cursor view offers the theme: the folder is read for it alone.
    if (view_ == GridView::Cursors && !shownFolder_.isEmpty()) {
        const auto scheme = readCursorScheme(nativePath(shownFolder_));
        state.cursorScheme = scheme && !scheme->inf.empty();
    }
    return state;
}

QString MiniatureSession::menuCaption(const MenuEntry &entry) const {
    return orv::menuCaption(entry, selezione_.empty());
}

// --- dragging icons out ------------------------------------------------------

QString MiniatureSession::dragFolder() const {
    return dragFolder_ && dragFolder_->isValid() ? dragFolder_->path() : QString();
}

std::unique_ptr<QMimeData> MiniatureSession::dragMimeData(const std::vector<int> &icons) {
    auto mime = std::make_unique<QMimeData>();
    if (fileCorrente_.isEmpty())
        return mime;
    if (!dragFolder_) {
        // One folder for the whole run; the drop target may read its files
        // long after the drag, so they stay until the program ends.
        dragFolder_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("orvanta-drag-XXXXXX")));
    }
    if (view_ == GridView::Cursors) {
        addCursorDragData(*mime, icons);
        return mime;
    }
    const IconLibrary lib = openShownFile();
    // One budget for the drag, as for a command: past it the drag carries
    // the icons made so far (a drag under way has no room for a message).
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    QList<QUrl> urls;
    bool first = true;
    for (const int index : icons) {
        // The largest image at its own size, by the rule of every picture handed on.
        const auto picture = pictureAtSize(lib, index, 0, &budget);
        if (!picture && picture.error().kind == ErrorKind::BudgetExhausted)
            break;
        if (!picture)
            continue;
        if (first) {
            first = false;
            mime->setData(kMimePng, toQByteArray(picture->png));
            if (const auto ico = originalIcoOf(lib, index, &budget)) {
                mime->setData(kMimeIco, toQByteArray(*ico));
                mime->setData(kMimeIcoOld, toQByteArray(*ico));
            }
        }
        const QString folder = dragFolder();
        if (folder.isEmpty())
            continue;
        const QString name = exportFileName(folder, fileCorrente_, index, ExportFormat::Png);
        // A scratch copy: no need to wait for the disk.
        if (writeFileAtomically(nativePath(name), picture->png, false))
            urls.push_back(QUrl::fromLocalFile(name));
    }
    if (!urls.isEmpty())
        mime->setUrls(urls);
    return mime;
}

void MiniatureSession::addCursorDragData(QMimeData &mime, const std::vector<int> &cursors) {
    const OpenedCursors opened = openShownCursors();
    const QString folder = dragFolder();
    if (!opened.cursors)
        return;
    // The engine's files of each cursor, as a save makes them, under one
    // budget for the drag: past it the drag carries the cursors made so far.
    ExportRecipe stored;
    stored.group = GroupKind::Cursor;
    stored.shape = ExportShape::Original;
    ExportRecipe largest = stored;
    largest.shape = ExportShape::AtSize;
    largest.size = 0;
    const ExportSource source{currentPath_, nativePath(fileCorrente_), {}, {}};
    WorkBudget budget = WorkBudget::forInput(opened.cursors->fileSize());
    QList<QUrl> urls;
    bool first = true;
    for (const int index : cursors) {
        const ExportItem item{index, index};
        ExportedItem png = exportItem(*opened.cursors, largest, nativePath(folder), source, item, budget);
        ExportedItem file = exportItem(*opened.cursors, stored, nativePath(folder), source, item, budget);
        if (png.stop || file.stop)
            break;
        for (ExportedItem *made : {&file, &png}) {
            if (made->made.empty() || !std::holds_alternative<ExportedFile>(made->made.front()))
                continue;
            const ExportedFile &f = std::get<ExportedFile>(made->made.front());
            if (made == &png && first) {
                first = false;
                mime.setData(kMimePng, toQByteArray(f.bytes));
            }
            // A scratch copy: no need to wait for the disk.
            if (!folder.isEmpty() && writeFileAtomically(f.target, f.bytes, false))
                urls.push_back(QUrl::fromLocalFile(displayPath(f.target)));
        }
    }
    if (!urls.isEmpty())
        mime.setUrls(urls);
}

} // namespace orv
