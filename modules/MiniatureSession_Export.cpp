// SPDX-License-Identifier: MIT
// The commands of the grid's pop-up menu: the clipboard, single saves and
// batches of icons and of cursors, all made and written by the export engine,
// each file whole or not at all, and their confirmations and summaries; and
// the cursor theme of Dir1's folder, made as orvanta-cli cursor-theme makes
// it. A command hands back how it ended or why it failed; runMenuCommand
// shows the failure.
#include "modules/MiniatureSession.h"

#include "liborvanta/CursorExport.h"
#include "liborvanta/CursorTheme.h"
#include "liborvanta/Export.h"
#include "liborvanta/ExportEngine.h"
#include "liborvanta/GroupExport.h"
#include "modules/AdvBFF.h"
#include "modules/IconTransfer.h"
#include "modules/Modulo1.h"
#include "modules/WindowTexts.h"
#include "platform/FileFinder.h"
#include "platform/PictureWriters.h"
#include "qt_adapter/QtAdapter.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QStandardPaths>

#include <algorithm>
#include <system_error>
#include <type_traits>

namespace orv {

namespace {

// What one command may do on the file, as the command line allows one call.
WorkBudget commandBudget(const IconLibrary &lib) {
    return WorkBudget::forInput(lib.fileSize());
}

// The PNG recipe of a size question's answer: 0 (or anything else that is
// not a size) every stored size; k the k-th of sizes, at its longer side.
// Whole icons only, as every PNG save of the window.
ExportRecipe pngRecipe(const std::vector<QSize> &sizes, int choice) {
    ExportRecipe recipe;
    recipe.wholeItemsOnly = true;
    if (choice > 0 && choice <= static_cast<int>(sizes.size())) {
        const QSize chosen = sizes[static_cast<std::size_t>(choice - 1)];
        recipe.shape = ExportShape::AtSize;
        recipe.size = std::max(chosen.width(), chosen.height());
    } else {
        recipe.shape = ExportShape::EverySize;
    }
    return recipe;
}

// The folder if it is one, else "".
QString ifFolder(const QString &folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

// How many of the names are there; each one is checked.
int countWritten(const std::function<bool(const QString &)> &fileExists, const std::vector<QString> &names) {
    return static_cast<int>(std::count_if(names.begin(), names.end(), fileExists));
}

// Whether every file written is there.
bool allWritten(const std::function<bool(const QString &)> &fileExists, const std::vector<QString> &names) {
    return countWritten(fileExists, names) == static_cast<int>(names.size());
}

// The engine's items of a batch's icons.
std::vector<ExportItem> exportItems(const std::vector<BatchItem> &items) {
    std::vector<ExportItem> out;
    for (const BatchItem &item : items)
        out.push_back({item.index, item.number});
    return out;
}

// A classic 32 by 32 file: a bitmap is the copy's (the window's side and
// background, bare where the icon has no image), an icon the 16-colour one.
ExportRecipe classicRecipe(bool bitmap, int twipsPixelX, const QColor &background) {
    ExportRecipe recipe;
    recipe.format = bitmap ? ExportFormat::Bmp : ExportFormat::Ico;
    recipe.settings = {twipsPixelX, static_cast<std::uint32_t>(background.rgb()) & 0xFFFFFFu};
    recipe.blankWithoutImage = true;
    return recipe;
}

// What a command of the window made on the export engine, up to where it ended.
struct BatchRun {
    std::vector<std::vector<QString>> names; // of each icon taken, its files' names
    Bytes last;                              // the last file made
    int problems = 0;                        // the icons' problems that did not end it
    // Every item taken; or BudgetExhausted where the budget ran out; or the
    // error that ended it (a write, or an icon's problem).
    Expected<void> end;

    [[nodiscard]] bool stopped() const { return !end && end.error().kind == ErrorKind::BudgetExhausted; }
    // What a summary tells, each file checked once: whether every item was
    // written whole, how many items have every file they made there, and how
    // many files were made.
    struct Tally {
        bool all = true;
        int saved = 0;
        int files = 0;
    };
    [[nodiscard]] Tally tally(const std::function<bool(const QString &)> &fileExists) const {
        Tally t;
        t.all = problems == 0;
        for (const std::vector<QString> &item : names) {
            const bool whole = allWritten(fileExists, item);
            t.all = whole && t.all;
            if (whole && !item.empty())
                ++t.saved;
            t.files += static_cast<int>(item.size());
        }
        return t;
    }
    [[nodiscard]] std::vector<QString> allNames() const {
        std::vector<QString> all;
        for (const std::vector<QString> &icon : names)
            all.insert(all.end(), icon.begin(), icon.end());
        return all;
    }
};

// What an icon's problem (no image, a missing one) does to a command: ends
// it, the files of the icons before put in place or not; or is counted.
enum class OnProblem { EndKeepingFiles, EndWritingNothing, Continue };

// The one source of a command: the shown file, its names made from the name shown.
std::vector<ExportSource> shownSource(const std::filesystem::path &path, const QString &shownName,
                                      std::vector<ExportItem> items) {
    std::vector<ExportSource> sources(1);
    sources.front().path = path;
    sources.front().named = nativePath(shownName);
    sources.front().items = std::move(items);
    return sources;
}

// The engine over the library the command opened, of icons or of cursors.
template <typename Library>
void useOpenLibrary(ExportRun &engine, const Library &lib) {
    if constexpr (std::is_same_v<Library, CursorLibrary>)
        engine.setCursorOpener([&lib](const ExportSource &) -> Expected<CursorLibrary> { return lib; });
    else
        engine.setOpener([&lib](const ExportSource &) -> Expected<IconLibrary> { return lib; });
}

// The items of the open file (its icons, or its cursor groups) made by the
// engine on this thread, under one budget for the file, and written
// together: a write that fails ends the command with the files added before
// put in place. A single save is the one item its name was chosen for.
template <typename Library>
BatchRun runBatch(const Library &lib, const std::filesystem::path &path, const QString &shownName,
                  const ExportRecipe &recipe, const QString &folder, std::vector<ExportItem> items,
                  OnProblem onProblem) {
    const std::vector<ExportSource> sources = shownSource(path, shownName, std::move(items));
    ExportRun engine(sources, recipe, nativePath(folder));
    useOpenLibrary(engine, lib);
    ExportTargets targets({}, recipe.group);
    BatchRun done;
    bool commit = true;
    engine.run(1, [&](const ExportSource &source, const ExportItem &, ExportedItem &&made) {
        if (made.stop) {
            done.end = std::move(*made.stop);
            return false;
        }
        std::vector<QString> names;
        for (auto &m : made.made) {
            if (Error *problem = std::get_if<Error>(&m)) {
                if (onProblem == OnProblem::Continue) {
                    ++done.problems;
                    continue;
                }
                done.end = std::move(*problem);
                commit = onProblem == OnProblem::EndKeepingFiles;
                return false;
            }
            ExportedFile &file = std::get<ExportedFile>(m);
            const Expected<void> added = targets.write(file.target, source.path, file.bytes);
            done.last = std::move(file.bytes);
            if (!added) {
                Error failure = added.error();
                // The writers never replace what is not a file: what stands
                // where the file was to go goes with the refusal, for the box.
                if (isNonRegularRefusal(failure))
                    failure.detail = file.target.native();
                done.end = std::move(failure);
                return false;
            }
            names.push_back(displayPath(file.target));
        }
        done.names.push_back(std::move(names));
        return true;
    });
    if (commit) {
        // A write that fails says more than the budget's stop.
        for (const auto &[target, result] : targets.commit()) {
            if (!result && (done.end || done.stopped()))
                done.end = result.error();
        }
    }
    return done;
}

// The one file the engine makes of a cursor group, held in memory (a copy):
// its bytes, or the group's problem, or the budget's stop.
Expected<Bytes> cursorFileBytes(const CursorLibrary &lib, const std::filesystem::path &path, const QString &shownName,
                                const ExportRecipe &recipe, int index) {
    const std::vector<ExportSource> sources = shownSource(path, shownName, {{index, index}});
    ExportRun engine(sources, recipe, {});
    useOpenLibrary(engine, lib);
    Expected<Bytes> made = Error(ErrorKind::NoImage);
    engine.run(1, [&](const ExportSource &, const ExportItem &, ExportedItem &&item) {
        if (item.stop)
            made = std::move(*item.stop);
        else if (!item.made.empty() && std::holds_alternative<Error>(item.made.front()))
            made = std::get<Error>(std::move(item.made.front()));
        else if (!item.made.empty())
            made = std::move(std::get<ExportedFile>(item.made.front()).bytes);
        return false;
    });
    return made;
}

// A cursor group's recipe of a shape.
ExportRecipe cursorRecipe(ExportShape shape) {
    ExportRecipe recipe;
    recipe.group = GroupKind::Cursor;
    recipe.shape = shape;
    return recipe;
}

// The sizes of a cursor group's images, largest first, each once (its first
// step's frame for an animation): those its PNG save offers.
std::vector<QSize> cursorSizes(const CursorLibrary &lib, int index) {
    std::vector<QSize> sizes;
    const auto group = lib.group(index);
    if (!group)
        return sizes;
    for (const IconEntry &e : cursorIconEntries(*group)) {
        const StoredImageInfo info = measureStoredImage(e);
        const QSize size(info.width, info.height);
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    return sizes;
}

// Sizes put largest first.
void largestFirst(std::vector<QSize> &sizes) {
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSize &a, const QSize &b) {
        return static_cast<long long>(a.width()) * a.height() > static_cast<long long>(b.width()) * b.height();
    });
}

// Every size any of count groups stores (sizesOf a group's), each once, largest first.
std::vector<QSize> sizesOfAll(int count, const std::function<std::vector<QSize>(int)> &sizesOf) {
    std::vector<QSize> sizes;
    for (int i = 0; i < count; ++i)
        for (const QSize &size : sizesOf(i))
            if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
                sizes.push_back(size);
    largestFirst(sizes);
    return sizes;
}

// The size question's choices: every size, then each of sizes.
QStringList sizeChoices(const std::vector<QSize> &sizes) {
    QStringList choices{texts::kEverySizeChoice};
    for (const QSize &size : sizes)
        choices << texts::kImageSize.arg(size.width()).arg(size.height());
    return choices;
}

// Says that a batch stopped at its budget, and how many of its icons (or
// cursors) it kept.
void showBudgetStop(DialogService &dialogs, int saved, int total, const QString &folder, bool cursors = false) {
    dialogs.messageBox(cursors ? texts::cursorBudgetStoppedText(saved, total, folder)
                               : texts::budgetStoppedText(saved, total, folder),
                       MessageButtons::Ok, MessageIcon::Exclamation, texts::kApplicationTitle);
}

} // namespace

void MiniatureSession::information(const QString &text) {
    dialogs_->messageBox(text, MessageButtons::Ok, MessageIcon::Information, texts::kApplicationTitle);
}

void MiniatureSession::reportFailure(const Error &error, MenuCommand command) {
    const bool cursors = view_ == GridView::Cursors;
    if (error.kind == ErrorKind::BudgetExhausted) {
        // A single save or a copy stopped by its budget has left nothing.
        const texts::Text copied = cursors ? texts::kBudgetCursorNotCopied : texts::kBudgetNotCopied;
        const texts::Text text = command == MenuCommand::CopyToClipboard ? copied : texts::kBudgetNotSaved;
        dialogs_->messageBox(text, MessageButtons::Ok, MessageIcon::Exclamation, texts::kApplicationTitle);
        return;
    }
    // Where a file was to go and something else stands, the box says what it
    // is, a folder above all, rather than that a file exists.
    QString reason;
    if (isNonRegularRefusal(error)) {
        std::error_code ec;
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(error.detail, ec));
        reason = (folder ? texts::kFolderInTheWay : texts::kNonFileInTheWay).toString();
    } else {
        reason = cursors ? texts::cursorReasonText(error) : texts::reasonText(error);
    }
    const std::optional<int> number = texts::shownErrorNumber(error);
    const QString text = command == MenuCommand::MakeCursorTheme
                             ? texts::themeFailedText(displayPath(userIconFolder()), reason, number)
                         : cursors ? texts::cursorErrorText(reason, number)
                                   : texts::errorText(reason, number);
    dialogs_->messageBox(text, MessageButtons::Ok, MessageIcon::Critical, texts::kApplicationTitle);
}

QString MiniatureSession::proposedName() const {
    return EstraiNomeBase(fileCorrente_).toLower() + QString::number(iconaCorrente_);
}

QString MiniatureSession::saveStartFolder() const {
    for (const QString &folder : {lastSaveFolder_, displayPath(currentPath_.parent_path()),
                                  QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)})
        if (const QString found = ifFolder(folder); !found.isEmpty())
            return found;
    return QDir::homePath();
}

QString MiniatureSession::batchFolder() {
    const QString start = ifFolder(shownFolder_);
    const QString folder =
        SfogliaCartelle(*dialogs_, texts::kFolderPickerTitle, start.isEmpty() ? QDir::homePath() : start);
    if (folder.isEmpty())
        return folder;
    savedInto(folder);
    return AggiungiBarra(folder);
}

void MiniatureSession::putImageOnClipboard(const QImage &image) {
    auto mime = std::make_unique<QMimeData>();
    mime->setImageData(image);
    clipboard_(std::move(mime));
}

QImage MiniatureSession::CopiaIconaClipboard(const QImage &icon) {
    picCopy_ = renderIconBitmap(icon, picCopySide(twipsPixelX_), copyBackground_);
    putImageOnClipboard(picCopy_);
    return picCopy_;
}

void MiniatureSession::takeCopy(const Bytes &bitmap) {
    if (bitmap.empty())
        return;
    picCopy_ = QImage::fromData(toQByteArray(bitmap), "BMP").convertToFormat(QImage::Format_RGB32);
    putImageOnClipboard(picCopy_);
}

void MiniatureSession::ConfermaSalvataggio(const QString &path) {
    if (!fileExists_(path)) {
        dialogs_->messageBox(texts::notSavedText(), MessageButtons::Ok, MessageIcon::Exclamation,
                             texts::kApplicationTitle);
    } else if (showMessages_) {
        information(texts::savedText(path));
    }
}

void MiniatureSession::RiepilogoSalvataggio(bool allWritten, const QString &folder, SummaryKind kind, int count) {
    if (allWritten && !showMessages_)
        return;
    dialogs_->messageBox(texts::summaryText(allWritten, folder, kind, count), MessageButtons::Ok,
                         allWritten ? MessageIcon::Information : MessageIcon::Critical, texts::kApplicationTitle);
}

auto MiniatureSession::currentIcon(const IconLibrary &lib) -> Expected<QImage> {
    // The large image read again from the real path, under the command's own budget.
    WorkBudget budget = commandBudget(lib);
    const auto icon = lib.image(iconaCorrente_, kLargeIconSize, &budget);
    if (icon)
        return toQImage(*icon);
    if (icon.error().kind == ErrorKind::BudgetExhausted)
        return icon.error();
    return QImage();
}

auto MiniatureSession::runClassicCommand(MenuCommand command) -> Expected<Focus> {
    picCopy_ = QImage(picCopySide(twipsPixelX_), picCopySide(twipsPixelX_), QImage::Format_RGB32);
    picCopy_.fill(copyBackground_);
    if (fileCorrente_.isEmpty())
        return Focus::Stays;
    const IconLibrary lib = openShownFile();
    if (scopeOf(command) != CommandScope::CurrentIcon)
        return runBatchCommand(command, lib);
    const Expected<QImage> icon = currentIcon(lib);
    if (!icon)
        return icon.error();
    if (icon->isNull())
        return Focus::Stays;
    if (command == MenuCommand::CopyToClipboard) {
        CopiaIconaClipboard(*icon);
        if (showMessages_)
            information(texts::copiedText());
        return Focus::ToFileList;
    }
    const bool bitmap = writesBitmaps(command);
    const QString ext = bitmap ? QStringLiteral("bmp") : QStringLiteral("ico");
    const QString path = FinestraSalva(*dialogs_, bitmap ? texts::kSaveBitmapTitle : texts::kSaveIconTitle,
                                       proposedName(), texts::saveFilters(ext), ext, saveStartFolder());
    if (path.isEmpty())
        return Focus::Stays;
    savedInto(QFileInfo(path).absolutePath());
    // The file made by the engine as a batch's, at the name chosen; a bitmap
    // is the copy's, never read back from the clipboard that another program
    // may have changed.
    ExportRecipe recipe = classicRecipe(bitmap, twipsPixelX_, copyBackground_);
    recipe.chosen = nativePath(path);
    const BatchRun done = runBatch(lib, currentPath_, fileCorrente_, recipe, EstraiPercorso(path),
                                   {{iconaCorrente_, 0}}, OnProblem::EndWritingNothing);
    if (bitmap)
        takeCopy(done.last);
    if (!done.end)
        return done.end.error();
    ConfermaSalvataggio(path);
    return Focus::ToFileList;
}

// A batch does not depend on the icon last clicked, perhaps in another file:
// the focus stays where it is unless it fails or stops.
auto MiniatureSession::runBatchCommand(MenuCommand command, const IconLibrary &lib) -> Expected<Focus> {
    const QString folder = batchFolder();
    if (folder.isEmpty())
        return Focus::Stays;
    const std::vector<BatchItem> items = batchItems(command, numIcone_, selezione_);
    const bool bitmap = writesBitmaps(command);
    // Each file made and charged in turn; those made before the budget runs
    // out are written whole, and the batch stops there.
    const BatchRun done =
        runBatch(lib, currentPath_, fileCorrente_, classicRecipe(bitmap, twipsPixelX_, copyBackground_), folder,
                 exportItems(items), OnProblem::EndKeepingFiles);
    // The last bitmap made is the copy's, as when each was copied in turn.
    if (bitmap)
        takeCopy(done.last);
    if (!done.end && !done.stopped())
        return done.end.error();
    const std::vector<QString> names = done.allNames();
    if (done.stopped()) {
        showBudgetStop(*dialogs_, countWritten(fileExists_, names), static_cast<int>(items.size()), folder);
        return Focus::ToFileList;
    }
    RiepilogoSalvataggio(allWritten(fileExists_, names), folder, bitmap ? SummaryKind::Bitmap : SummaryKind::Icon,
                         static_cast<int>(items.size()));
    return Focus::Stays;
}

// What the PNG and original-icon saves share: nothing without a file; the
// file opened once for the command; with a selection, the batch into the
// folder the user picks, else the single save of the current icon when the
// file has it.
auto MiniatureSession::runSaveCommand(MenuCommand command) -> Expected<Focus> {
    if (fileCorrente_.isEmpty())
        return Focus::Stays;
    const bool png = command == MenuCommand::SavePng;
    const IconLibrary lib = openShownFile();
    if (selezione_.empty()) {
        const Expected<QImage> icon = currentIcon(lib);
        if (!icon)
            return icon.error();
        if (icon->isNull())
            return Focus::Stays;
        return png ? savePngSingle(lib) : saveOriginalSingle(lib);
    }
    const QString folder = batchFolder();
    if (folder.isEmpty())
        return Focus::Stays;
    if (!png)
        return saveOriginalBatch(lib, folder);
    return savePngBatch(lib, folder, pngRecipe({}, 0), batchItems(MenuCommand::SavePng, numIcone_, selezione_));
}

auto MiniatureSession::savePng() -> Expected<Focus> {
    return runSaveCommand(MenuCommand::SavePng);
}

// Every icon of the file as PNG: at every stored size, or all at one of the
// sizes the file stores (the choices of the single PNG save, for the whole
// file), asked before the folder; numbered by index as the classic batches.
auto MiniatureSession::saveAllPng() -> Expected<Focus> {
    if (fileCorrente_.isEmpty())
        return Focus::Stays;
    const IconLibrary lib = openShownFile();
    const std::vector<QSize> sizes = sizesOfAll(numIcone_, [&](int i) { return storedSizes(lib, i); });
    const std::optional<int> choice =
        dialogs_->choose({texts::kSaveAllPngTitle, texts::kPngSizeLabel, sizeChoices(sizes)});
    if (!choice)
        return Focus::Stays;
    const QString folder = batchFolder();
    if (folder.isEmpty())
        return Focus::Stays;
    return savePngBatch(lib, folder, pngRecipe(sizes, *choice),
                        batchItems(MenuCommand::SaveAllPng, numIcone_, selezione_));
}

// The PNG batches: the selection's, numbered by position from 1 as the
// selected-bitmaps batch, each with every stored size; and every icon's. An
// icon the budget stops part way gives none of its files, so a budget that
// runs out leaves whole icons only; an icon that gives no picture is counted
// and the others are saved.
auto MiniatureSession::savePngBatch(const IconLibrary &lib, const QString &folder, const ExportRecipe &recipe,
                                    const std::vector<BatchItem> &items) -> Expected<Focus> {
    const BatchRun done =
        runBatch(lib, currentPath_, fileCorrente_, recipe, folder, exportItems(items), OnProblem::Continue);
    if (!done.end && !done.stopped())
        return done.end.error();
    const BatchRun::Tally t = done.tally(fileExists_);
    if (done.stopped())
        showBudgetStop(*dialogs_, t.saved, static_cast<int>(items.size()), folder);
    else
        RiepilogoSalvataggio(t.all, folder, SummaryKind::Png, t.files);
    return Focus::ToFileList;
}

// One size (a filter of a stored size): the picture at its longer side, by
// the rule of every picture at a size (a 20 by 32 image stays 20 by 32,
// centred on 32 by 32), at the name chosen. Every size: each named from the
// chosen name with its size and depth, all made before any is written, so a
// budget that runs out writes none.
auto MiniatureSession::savePngSingle(const IconLibrary &lib) -> Expected<Focus> {
    const std::vector<QSize> sizes = storedSizes(lib, iconaCorrente_);
    QStringList filters{texts::kEverySizeFilter};
    for (const QSize &size : sizes)
        filters << texts::sizeFilter(size.width(), size.height());
    int filter = 0;
    const QString path = dialogs_->saveFileName(DialogService::SaveRequest{
        texts::kPngSaveTitle, proposedName(), filters, QStringLiteral("png"), &filter, saveStartFolder()});
    if (path.isEmpty())
        return Focus::Stays;
    savedInto(QFileInfo(path).absolutePath());
    ExportRecipe recipe = pngRecipe(sizes, filter);
    recipe.chosen = nativePath(path);
    const OnProblem onProblem =
        recipe.shape == ExportShape::AtSize ? OnProblem::EndWritingNothing : OnProblem::Continue;
    const BatchRun done =
        runBatch(lib, currentPath_, fileCorrente_, recipe, EstraiPercorso(path), {{iconaCorrente_, 0}}, onProblem);
    if (!done.end)
        return done.end.error();
    const std::vector<QString> names = done.allNames();
    if (names.empty())
        return noReadableImage();
    if (names.size() == 1 && done.problems == 0) {
        ConfermaSalvataggio(names.front());
    } else {
        const bool all = allWritten(fileExists_, names) && done.problems == 0;
        RiepilogoSalvataggio(all, EstraiPercorso(path), SummaryKind::Png,
                             static_cast<int>(names.size()) + done.problems);
    }
    return Focus::ToFileList;
}

auto MiniatureSession::saveOriginal() -> Expected<Focus> {
    return runSaveCommand(MenuCommand::SaveOriginal);
}

// As the selected-icons batch: names numbered by position from 0; an icon
// that cannot be made as stored ends the batch with nothing written, and the
// icons made before the budget runs out are written.
auto MiniatureSession::saveOriginalBatch(const IconLibrary &lib, const QString &folder) -> Expected<Focus> {
    const std::vector<BatchItem> items = batchItems(MenuCommand::SaveOriginal, numIcone_, selezione_);
    ExportRecipe recipe;
    recipe.shape = ExportShape::Original;
    const BatchRun done =
        runBatch(lib, currentPath_, fileCorrente_, recipe, folder, exportItems(items), OnProblem::EndWritingNothing);
    if (!done.end && !done.stopped())
        return done.end.error();
    const std::vector<QString> names = done.allNames();
    if (done.stopped())
        showBudgetStop(*dialogs_, countWritten(fileExists_, names), static_cast<int>(items.size()), folder);
    else
        RiepilogoSalvataggio(allWritten(fileExists_, names), folder, SummaryKind::Icon, static_cast<int>(items.size()));
    return Focus::ToFileList;
}

auto MiniatureSession::saveOriginalSingle(const IconLibrary &lib) -> Expected<Focus> {
    const QString path =
        FinestraSalva(*dialogs_, texts::kOriginalSaveTitle, proposedName(), {texts::fileFilter(QStringLiteral("ico"))},
                      QStringLiteral("ico"), saveStartFolder());
    if (path.isEmpty())
        return Focus::Stays;
    savedInto(QFileInfo(path).absolutePath());
    ExportRecipe recipe;
    recipe.shape = ExportShape::Original;
    recipe.chosen = nativePath(path);
    const BatchRun done = runBatch(lib, currentPath_, fileCorrente_, recipe, EstraiPercorso(path),
                                   {{iconaCorrente_, 0}}, OnProblem::EndWritingNothing);
    if (!done.end)
        return done.end.error();
    ConfermaSalvataggio(path);
    return Focus::ToFileList;
}

// --- the cursor view ------------------------------------------------------------

// The largest image of the current cursor (an animation's first step's
// frame) at its own size, as the engine makes a cursor's PNG: on the
// clipboard as its PNG bytes and as the image with its alpha.
auto MiniatureSession::copyCursor() -> Expected<Focus> {
    if (fileCorrente_.isEmpty())
        return Focus::Stays;
    const OpenedCursors opened = openShownCursors();
    if (!opened.cursors || iconaCorrente_ < 0 || iconaCorrente_ >= opened.cursors->count())
        return Focus::Stays;
    ExportRecipe recipe = cursorRecipe(ExportShape::AtSize);
    recipe.size = 0;
    const Expected<Bytes> png = cursorFileBytes(*opened.cursors, currentPath_, fileCorrente_, recipe, iconaCorrente_);
    if (!png)
        return png.error();
    auto mime = std::make_unique<QMimeData>();
    const QByteArray bytes = toQByteArray(*png);
    mime->setImageData(QImage::fromData(bytes, "PNG"));
    mime->setData(QStringLiteral("image/png"), bytes);
    clipboard_(std::move(mime));
    if (showMessages_)
        information(texts::cursorCopiedText());
    return Focus::ToFileList;
}

auto MiniatureSession::saveCursorPng() -> Expected<Focus> {
    return runCursorSave(MenuCommand::SaveCursorPng);
}
auto MiniatureSession::saveCursorOriginal() -> Expected<Focus> {
    return runCursorSave(MenuCommand::SaveCursorOriginal);
}
auto MiniatureSession::saveCursorXcursor() -> Expected<Focus> {
    return runCursorSave(MenuCommand::SaveCursorXcursor);
}
auto MiniatureSession::saveAllCursorsPng() -> Expected<Focus> {
    return saveAllCursors(MenuCommand::SaveAllCursorsPng);
}
auto MiniatureSession::saveAllCursorsOriginal() -> Expected<Focus> {
    return saveAllCursors(MenuCommand::SaveAllCursorsOriginal);
}
auto MiniatureSession::saveAllCursorsXcursor() -> Expected<Focus> {
    return saveAllCursors(MenuCommand::SaveAllCursorsXcursor);
}

// As the icons' PNG and as-stored saves: the file opened once for the
// command; with a selection, the batch into the folder the user picks (each
// cursor named by its index, every size of each as PNG), else the single
// save of the current cursor.
auto MiniatureSession::runCursorSave(MenuCommand command) -> Expected<Focus> {
    if (fileCorrente_.isEmpty())
        return Focus::Stays;
    const OpenedCursors opened = openShownCursors();
    if (!opened.cursors)
        return Focus::Stays;
    const CursorLibrary &lib = *opened.cursors;
    if (selezione_.empty()) {
        if (iconaCorrente_ < 0 || iconaCorrente_ >= lib.count())
            return Focus::Stays;
        return saveCursorSingle(command, lib);
    }
    const QString folder = batchFolder();
    if (folder.isEmpty())
        return Focus::Stays;
    const std::vector<BatchItem> items = batchItems(command, numIcone_, selezione_);
    if (command == MenuCommand::SaveCursorPng)
        return saveCursorBatch(lib, folder, cursorRecipe(ExportShape::EverySize), items, SummaryKind::Png);
    if (command == MenuCommand::SaveCursorXcursor)
        return saveCursorBatch(lib, folder, cursorRecipe(ExportShape::Xcursor), items, SummaryKind::Xcursor);
    return saveCursorBatch(lib, folder, cursorRecipe(ExportShape::Original), items, SummaryKind::Cursor);
}

// The current cursor at the name the user chose: as PNG of one of its sizes
// or every size (the icons' filters), as stored (a group of an executable as
// a .cur, a .cur or .ani file as it is), or as an Xcursor file. All its files
// or none.
auto MiniatureSession::saveCursorSingle(MenuCommand command, const CursorLibrary &lib) -> Expected<Focus> {
    const bool png = command == MenuCommand::SaveCursorPng;
    QString path;
    ExportRecipe recipe;
    if (png) {
        std::vector<QSize> sizes = cursorSizes(lib, iconaCorrente_);
        largestFirst(sizes);
        QStringList filters{texts::kEverySizeFilter};
        for (const QSize &size : sizes)
            filters << texts::sizeFilter(size.width(), size.height());
        int filter = 0;
        path = dialogs_->saveFileName(DialogService::SaveRequest{texts::kPngSaveTitle, proposedName(), filters,
                                                                 QStringLiteral("png"), &filter, saveStartFolder()});
        recipe = pngRecipe(sizes, filter);
        recipe.group = GroupKind::Cursor;
    } else {
        const bool xcursor = command == MenuCommand::SaveCursorXcursor;
        const QString ext = xcursor                             ? QString::fromLatin1(kXcursorExtension + 1)
                            : lib.kind() == CursorFileKind::Ani ? QStringLiteral("ani")
                                                                : QStringLiteral("cur");
        path = FinestraSalva(*dialogs_, xcursor ? texts::kXcursorSaveTitle : texts::kCursorOriginalSaveTitle,
                             proposedName(), {texts::fileFilter(ext)}, ext, saveStartFolder());
        recipe = cursorRecipe(xcursor ? ExportShape::Xcursor : ExportShape::Original);
    }
    if (path.isEmpty())
        return Focus::Stays;
    savedInto(QFileInfo(path).absolutePath());
    recipe.chosen = nativePath(path);
    const BatchRun done = runBatch(lib, currentPath_, fileCorrente_, recipe, EstraiPercorso(path),
                                   {{iconaCorrente_, iconaCorrente_}}, OnProblem::EndWritingNothing);
    if (!done.end)
        return done.end.error();
    const std::vector<QString> names = done.allNames();
    if (names.size() == 1)
        ConfermaSalvataggio(names.front());
    else
        RiepilogoSalvataggio(allWritten(fileExists_, names), EstraiPercorso(path), SummaryKind::Png,
                             static_cast<int>(names.size()));
    return Focus::ToFileList;
}

// Every cursor of the file into the folder the user picks, named by index:
// as PNG at every size or at one of the sizes the file's cursors store
// (asked first, as for every icon), as stored, or as Xcursor files.
auto MiniatureSession::saveAllCursors(MenuCommand command) -> Expected<Focus> {
    if (fileCorrente_.isEmpty())
        return Focus::Stays;
    const OpenedCursors opened = openShownCursors();
    if (!opened.cursors)
        return Focus::Stays;
    const CursorLibrary &lib = *opened.cursors;
    ExportRecipe recipe =
        cursorRecipe(command == MenuCommand::SaveAllCursorsXcursor ? ExportShape::Xcursor : ExportShape::Original);
    SummaryKind kind = command == MenuCommand::SaveAllCursorsXcursor ? SummaryKind::Xcursor : SummaryKind::Cursor;
    if (command == MenuCommand::SaveAllCursorsPng) {
        const std::vector<QSize> sizes = sizesOfAll(numIcone_, [&](int i) { return cursorSizes(lib, i); });
        const std::optional<int> choice =
            dialogs_->choose({texts::kSaveAllCursorsPngTitle, texts::kPngSizeLabel, sizeChoices(sizes)});
        if (!choice)
            return Focus::Stays;
        recipe = pngRecipe(sizes, *choice);
        recipe.group = GroupKind::Cursor;
        kind = SummaryKind::Png;
    }
    const QString folder = batchFolder();
    if (folder.isEmpty())
        return Focus::Stays;
    return saveCursorBatch(lib, folder, recipe, batchItems(command, numIcone_, selezione_), kind);
}

// A batch of cursors: each gives all its files or none, so a budget that
// runs out leaves whole cursors only; a cursor that gives none (a group that
// is not one) is told by the summary and the others are saved.
auto MiniatureSession::saveCursorBatch(const CursorLibrary &lib, const QString &folder, const ExportRecipe &recipe,
                                       const std::vector<BatchItem> &items, SummaryKind kind) -> Expected<Focus> {
    const BatchRun done =
        runBatch(lib, currentPath_, fileCorrente_, recipe, folder, exportItems(items), OnProblem::Continue);
    if (!done.end && !done.stopped())
        return done.end.error();
    const BatchRun::Tally t = done.tally(fileExists_);
    const int total = static_cast<int>(items.size());
    if (done.stopped())
        showBudgetStop(*dialogs_, t.saved, total, folder, true);
    else
        RiepilogoSalvataggio(t.all, folder, kind, kind == SummaryKind::Png ? t.files : total);
    return Focus::ToFileList;
}

std::filesystem::path MiniatureSession::userIconFolder() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base =
        !data.isEmpty() && QDir::isAbsolutePath(data) ? data : QDir::homePath() + QStringLiteral("/.local/share");
    return nativePath(base) / "icons";
}

// The Windows cursor scheme of Dir1's folder as an X cursor theme in the
// user's icon folder, made as orvanta-cli cursor-theme makes it, named as the
// scheme; a theme of that name is replaced only when the user says so.
namespace {

// A scheme's name as a theme's folder can hold it: a '/' or a control
// character becomes '_', a name longer than a folder's is cut at a whole
// character, and a name of nothing, "." or ".." is the scheme folder's own.
std::string themeFolderName(const std::string &schemeName, const std::filesystem::path &schemeFolder) {
    std::string name;
    for (const char c : schemeName)
        name += c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '_' : c;
    constexpr std::size_t kMaxFolderName = 255;
    if (name.size() > kMaxFolderName) {
        std::size_t cut = kMaxFolderName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 character
        name.resize(cut);
    }
    if (name.empty() || name == "." || name == "..")
        name = schemeFolder.filename().native();
    return checkThemeName(name) ? name : std::string("cursors");
}

} // namespace

auto MiniatureSession::makeCursorTheme() -> Expected<Focus> {
    const std::filesystem::path folder = nativePath(shownFolder_);
    const auto scheme = readCursorScheme(folder);
    if (!scheme)
        return scheme.error();
    // The window asks for no name: one the scheme gives that no folder can
    // take is made one.
    const std::string themeName = themeFolderName(scheme->name, folder);
    const QString name = QString::fromStdString(themeName);
    const std::filesystem::path themes = userIconFolder();
    const std::filesystem::path theme = themes / themeName;
    std::error_code ec;
    if (std::filesystem::is_regular_file(theme / "index.theme", ec) &&
        dialogs_->messageBox(texts::themeReplaceText(name, displayPath(theme)), MessageButtons::YesNo,
                             MessageIcon::Exclamation, texts::kApplicationTitle) != MessageResult::Yes)
        return Focus::Stays;
    const auto made = writeCursorTheme(*scheme, folder, themes, themeName);
    if (!made)
        return made.error();
    information(texts::themeReadyText(name, displayPath(made->folder), made->rolesFailed));
    return Focus::ToFileList;
}

} // namespace orv
