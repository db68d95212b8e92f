// SPDX-License-Identifier: MIT
// The commands of the grid's pop-up menu: the clipboard, single saves and
// batches, each written whole or not at all, and their confirmations and
// summaries.
#include "modules/MiniatureSession.h"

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

#include <algorithm>
#include <cerrno>
#include <optional>

namespace orv {

namespace {

// A command that ran out of its work budget: the file asks for far more work
// than its size holds. A batch says how many of its icons were saved into
// its folder before the stop; a single save or a copy (empty folder) none.
struct BudgetStop {
    int saved = 0;
    int total = 0;
    QString folder;
};

// What one command may do on the file, as the command line allows one call.
WorkBudget commandBudget(const IconLibrary &lib) {
    return WorkBudget::forInput(lib.fileSize());
}

// A write that failed ends the command in its one error handler (an
// orv::Error is what a command throws). The writers never replace what is
// not a file: the target of such a refusal goes with it, so that the box can
// say what stands there.
[[noreturn]] void failWrite(const QString &path, Error error) {
    if (isNonRegularRefusal(error))
        error.detail = nativePath(path).native();
    throw error;
}

void writeOrFail(const QString &path, const QByteArray &bytes) {
    const Expected<void> r = writeFileAtomically(nativePath(path), bytes);
    if (!r)
        failWrite(path, r.error());
}

void writeOrFail(const QString &path, const Bytes &bytes) {
    writeOrFail(path, toQByteArray(bytes));
}

// A batch's files reach the disk together at one sync. On a failure the
// files added before it are still put in place, as when each was written
// at once, and the command ends with the error.
void writeToBatch(BatchWriter &batch, const QString &path, const QByteArray &bytes) {
    const Expected<void> r = addToBatch(batch, nativePath(path), bytes);
    if (!r) {
        (void)batch.commit();
        failWrite(path, r.error());
    }
}

void commitBatch(BatchWriter &batch) {
    for (const Expected<void> &r : batch.commit())
        if (!r)
            throw r.error();
}

[[noreturn]] void failNoImage() {
    throw noReadableImage();
}

// The folder of a batch, with its separator; "" when the user cancels the picker.
QString batchFolder(DialogService &dialogs) {
    const QString folder = SfogliaCartelle(dialogs, texts::kFolderPickerTitle);
    return folder.isEmpty() ? folder : AggiungiBarra(folder);
}

// How many of the names are there; each one is checked.
int countWritten(const std::function<bool(const QString &)> &fileExists, const std::vector<QString> &names) {
    return static_cast<int>(std::count_if(names.begin(), names.end(), fileExists));
}

// Whether every file written is there.
bool allWritten(const std::function<bool(const QString &)> &fileExists, const std::vector<QString> &names) {
    return countWritten(fileExists, names) == static_cast<int>(names.size());
}

// What a batch of the window made on the export engine, up to where it ended.
struct BatchRun {
    std::vector<std::vector<QString>> names; // of each icon taken, its files' names
    std::optional<Error> failure;            // what ended it: a write, or an icon's problem
    bool stopped = false;                    // the budget ran out
    bool incomplete = false;                 // an icon had a problem that did not end it
    Bytes last;                              // the last file made

    [[nodiscard]] std::vector<QString> allNames() const {
        std::vector<QString> all;
        for (const std::vector<QString> &icon : names)
            all.insert(all.end(), icon.begin(), icon.end());
        return all;
    }
};

// What an icon's problem (no image, a missing one) does to a batch: ends it,
// the files of the icons before put in place or not; or only makes it incomplete.
enum class OnProblem { EndKeepingFiles, EndWritingNothing, Continue };

// The items of the open file made by the engine on this thread, under one
// budget for the file, and written as one batch: a write that fails ends it
// with the files added before put in place.
BatchRun runBatch(const IconLibrary &lib, const std::filesystem::path &path, const QString &shownName,
                  const ExportRecipe &recipe, const QString &folder, const std::vector<BatchItem> &items,
                  OnProblem onProblem) {
    std::vector<ExportSource> sources(1);
    sources.front().path = path;
    sources.front().named = nativePath(shownName);
    for (const BatchItem &item : items)
        sources.front().items.push_back({item.index, item.number});
    ExportRun engine(sources, recipe, nativePath(folder));
    engine.setOpener([&lib](const ExportSource &) -> Expected<IconLibrary> { return lib; });
    ExportTargets targets;
    BatchRun done;
    bool commit = true;
    engine.run(1, [&](const ExportSource &source, const ExportItem &, ExportedItem &&made) {
        if (made.stop) {
            done.stopped = true;
            return false;
        }
        std::vector<QString> names;
        for (auto &m : made.made) {
            if (Error *problem = std::get_if<Error>(&m)) {
                if (onProblem == OnProblem::Continue) {
                    done.incomplete = true;
                    continue;
                }
                done.failure = std::move(*problem);
                commit = onProblem == OnProblem::EndKeepingFiles;
                return false;
            }
            ExportedFile &file = std::get<ExportedFile>(m);
            const Expected<void> added = targets.write(file.target, source.path, file.bytes);
            done.last = std::move(file.bytes);
            if (!added) {
                done.failure = added.error();
                // What stands where the file was to go, for the box.
                if (isNonRegularRefusal(*done.failure))
                    done.failure->detail = file.target.native();
                return false;
            }
            names.push_back(displayPath(file.target));
        }
        done.names.push_back(std::move(names));
        return true;
    });
    if (commit) {
        for (const auto &[target, result] : targets.commit()) {
            if (!result && !done.failure)
                done.failure = result.error();
        }
    }
    return done;
}

// The icon as stored; nullopt when the budget cannot pay for it.
std::optional<QByteArray> originalIco(const IconLibrary &lib, int index, WorkBudget &budget) {
    const auto ico = originalIcoOf(lib, index, &budget);
    if (budget.exhausted())
        return std::nullopt;
    if (!ico)
        throw ico.error();
    return toQByteArray(*ico);
}

// Every image of group index at its own size, made before any is written;
// nullopt when the budget ran out before the last.
std::optional<SizedPictures> groupPictures(const IconLibrary &lib, int index, WorkBudget &budget) {
    SizedPictures result;
    const bool complete = nativePictures(
        lib, index,
        [&](const SizedPicture &p) {
            if (p.png.empty())
                result.brokenEntries.push_back(p.entry);
            else
                result.pictures.push_back(p);
        },
        &budget);
    if (!complete)
        return std::nullopt;
    return result;
}

// Says that the command stopped at its budget, and what it kept.
void showBudgetStop(DialogService &dialogs, const BudgetStop &stop, bool copy = false) {
    const QString text = !stop.folder.isEmpty() ? texts::budgetStoppedText(stop.saved, stop.total, stop.folder)
                         : copy                 ? texts::kBudgetNotCopied.toString()
                                                : texts::kBudgetNotSaved.toString();
    dialogs.messageBox(text, MessageButtons::Ok, MessageIcon::Exclamation, texts::kApplicationTitle);
}

// Writes every picture as a .png named by nameOf(picture, repeat), in one
// batch; the names written.
template <class NameOf>
std::vector<QString> writePngs(const std::vector<SizedPicture> &pictures, NameOf nameOf) {
    const std::vector<int> repeats = repeatNumbers(pictures);
    std::vector<QString> names;
    BatchWriter batch;
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        names.push_back(nameOf(pictures[k], repeats[k]));
        writeToBatch(batch, names.back(), toQByteArray(pictures[k].png));
    }
    commitBatch(batch);
    return names;
}

} // namespace

void MiniatureSession::information(const QString &text) {
    dialogs_->messageBox(text, MessageButtons::Ok, MessageIcon::Information, texts::kApplicationTitle);
}

void MiniatureSession::showError(const Error &error) {
    // Where a file was to go and something else stands, the box says what it
    // is, a folder above all, rather than that a file exists.
    QString reason;
    if (isNonRegularRefusal(error)) {
        std::error_code ec;
        const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(error.detail, ec));
        reason = (folder ? texts::kFolderInTheWay : texts::kNonFileInTheWay).toString();
    } else {
        reason = texts::systemReasonText(error);
    }
    dialogs_->messageBox(texts::errorText(reason, texts::shownErrorNumber(error)), MessageButtons::Ok,
                         MessageIcon::Critical, texts::kApplicationTitle);
}

QString MiniatureSession::proposedName() const {
    return EstraiNomeBase(fileCorrente_).toLower() + QString::number(iconaCorrente_);
}

QImage MiniatureSession::CopiaIconaClipboard(const QImage &icon) {
    picCopy_ = renderIconBitmap(icon, picCopySide(twipsPixelX_), copyBackground_);
    clipboard_(picCopy_);
    return picCopy_;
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

bool MiniatureSession::runClassicCommand(MenuCommand command) {
    picCopy_ = QImage(picCopySide(twipsPixelX_), picCopySide(twipsPixelX_), QImage::Format_RGB32);
    picCopy_.fill(copyBackground_);
    if (fileCorrente_.isEmpty())
        return false;
    try {
        if (isBatchCommand(command)) {
            // A batch does not depend on the icon last clicked, perhaps in
            // another file; the focus stays where it is unless it fails.
            runBatchCommand(command);
            return false;
        }
        // The large image read again from the real path, under the
        // command's own budget.
        const IconLibrary lib = IconLibrary::load(currentPath_, CutCopy::ShowHeld).value_or(IconLibrary{});
        WorkBudget budget = commandBudget(lib);
        const QImage icon = toQImage(lib.image(iconaCorrente_, kLargeIconSize, &budget));
        if (budget.exhausted())
            throw BudgetStop{};
        if (icon.isNull())
            return false;
        if (command == MenuCommand::CopyToClipboard) {
            CopiaIconaClipboard(icon);
            if (showMessages_)
                information(texts::copiedText());
            return true;
        }
        const bool bitmap = command == MenuCommand::SaveBitmap;
        const QString ext = bitmap ? QStringLiteral("bmp") : QStringLiteral("ico");
        const QString path = FinestraSalva(*dialogs_, bitmap ? texts::kSaveBitmapTitle : texts::kSaveIconTitle,
                                           proposedName(), texts::saveFilters(ext), ext);
        if (path.isEmpty())
            return false;
        // A bitmap is written from the one just rendered, not read back from
        // the clipboard that another program may have changed; an icon from
        // the large image extracted above.
        const QByteArray bytes = bitmap ? encodeBmp24(CopiaIconaClipboard(icon)) : encodeIco16(icon);
        if (!budget.spendFile(static_cast<std::uint64_t>(bytes.size())))
            throw BudgetStop{};
        writeOrFail(path, bytes);
        ConfermaSalvataggio(path);
    } catch (const Error &e) {
        showError(e);
    } catch (const BudgetStop &stop) {
        showBudgetStop(*dialogs_, stop, command == MenuCommand::CopyToClipboard);
    }
    return true;
}

void MiniatureSession::runBatchCommand(MenuCommand command) {
    const QString folder = batchFolder(*dialogs_);
    if (folder.isEmpty())
        return;
    const IconLibrary lib = IconLibrary::load(currentPath_, CutCopy::ShowHeld).value_or(IconLibrary{});
    const std::vector<BatchItem> items = batchItems(command, numIcone_, selezione_);
    const bool bitmap = writesBitmaps(command);
    // Each file made and charged in turn; those made before the budget runs
    // out are written whole, and the batch stops there. A bitmap is the copy's
    // (the window's side and background, bare where the icon has no image).
    ExportRecipe recipe;
    recipe.format = bitmap ? ExportFormat::Bmp : ExportFormat::Ico;
    recipe.settings = {twipsPixelX_, static_cast<std::uint32_t>(copyBackground_.rgb()) & 0xFFFFFFu};
    recipe.blankWithoutImage = true;
    const BatchRun done = runBatch(lib, currentPath_, fileCorrente_, recipe, folder, items, OnProblem::EndKeepingFiles);
    if (bitmap && !done.last.empty()) {
        // The last bitmap made is the copy's, as when each was copied in turn.
        picCopy_ = QImage::fromData(toQByteArray(done.last), "BMP").convertToFormat(QImage::Format_RGB32);
        clipboard_(picCopy_);
    }
    if (done.failure)
        throw *done.failure;
    const std::vector<QString> names = done.allNames();
    if (done.stopped)
        throw BudgetStop{countWritten(fileExists_, names), static_cast<int>(items.size()), folder};
    RiepilogoSalvataggio(allWritten(fileExists_, names), folder, bitmap ? SummaryKind::Bitmap : SummaryKind::Icon,
                         static_cast<int>(items.size()));
}

// What the PNG and original-icon saves share: nothing without a file; the
// file opened once for the command; with a selection, the batch into the
// folder the user picks (charged to the engine's budget of the file), else
// the single save of the current icon when the file has it (charged to one
// budget for all it does); an error ends the command in the
// error box, a budget that runs out in its own message.
bool MiniatureSession::runSaveCommand(const std::function<void(const IconLibrary &, const QString &)> &batch,
                                      const std::function<bool(const IconLibrary &, WorkBudget &)> &single) {
    if (fileCorrente_.isEmpty())
        return false;
    bool done = true;
    try {
        const IconLibrary lib = IconLibrary::load(currentPath_, CutCopy::ShowHeld).value_or(IconLibrary{});
        WorkBudget budget = commandBudget(lib);
        if (selezione_.empty()) {
            // The current icon, when the file still has it.
            const bool drawn = !lib.image(iconaCorrente_, kLargeIconSize, &budget).isNull();
            if (budget.exhausted())
                throw BudgetStop{};
            done = drawn && single(lib, budget);
        } else if (const QString folder = batchFolder(*dialogs_); folder.isEmpty()) {
            done = false;
        } else {
            batch(lib, folder);
        }
    } catch (const Error &e) {
        showError(e);
    } catch (const BudgetStop &stop) {
        showBudgetStop(*dialogs_, stop);
    }
    return done;
}

bool MiniatureSession::savePng() {
    return runSaveCommand([this](const IconLibrary &lib, const QString &folder) { savePngBatch(lib, folder); },
                          [this](const IconLibrary &lib, WorkBudget &budget) { return savePngSingle(lib, budget); });
}

// As the selected-bitmaps batch: names numbered by position from 1, each with
// every stored size. An icon the budget stops part way gives none of its
// files, so a budget that runs out leaves whole icons only.
void MiniatureSession::savePngBatch(const IconLibrary &lib, const QString &folder) {
    const std::vector<BatchItem> items = batchItems(MenuCommand::SaveSelectionBitmaps, numIcone_, selezione_);
    ExportRecipe recipe;
    recipe.shape = ExportShape::EverySize;
    recipe.wholeItemsOnly = true;
    const BatchRun done = runBatch(lib, currentPath_, fileCorrente_, recipe, folder, items, OnProblem::Continue);
    if (done.failure)
        throw *done.failure;
    // Each file checked once: for the icons saved whole and for the summary.
    bool all = !done.incomplete;
    int saved = 0; // icons with every file they made there
    int files = 0;
    for (const std::vector<QString> &iconNames : done.names) {
        const bool whole = allWritten(fileExists_, iconNames);
        all = whole && all;
        if (whole && !iconNames.empty())
            ++saved;
        files += static_cast<int>(iconNames.size());
    }
    if (done.stopped)
        throw BudgetStop{saved, static_cast<int>(items.size()), folder};
    RiepilogoSalvataggio(all, folder, SummaryKind::Png, files);
}

bool MiniatureSession::savePngSingle(const IconLibrary &lib, WorkBudget &budget) {
    const std::vector<QSize> sizes = storedSizes(lib, iconaCorrente_);
    QStringList filters{texts::kEverySizeFilter};
    for (const QSize &size : sizes)
        filters << texts::sizeFilter(size.width(), size.height());
    int filter = 0;
    const QString path = dialogs_->saveFileName(
        DialogService::SaveRequest{texts::kPngSaveTitle, proposedName(), filters, QStringLiteral("png"), &filter});
    if (path.isEmpty())
        return false;
    if (filter > 0 && filter <= static_cast<int>(sizes.size())) {
        // One size: the picture at its longer side, by the rule of every
        // picture at a size (a 20 by 32 image stays 20 by 32, centred on 32
        // by 32), written at the name chosen.
        const QSize chosen = sizes[static_cast<std::size_t>(filter - 1)];
        const auto picture = pictureAtSize(lib, iconaCorrente_, std::max(chosen.width(), chosen.height()), &budget);
        if (budget.exhausted())
            throw BudgetStop{};
        if (!picture)
            throw picture.error();
        writeOrFail(path, picture->png);
        ConfermaSalvataggio(path);
        return true;
    }
    // Every stored size, each named from the chosen name with its size and
    // depth; all made before any is written, so a budget that runs out
    // writes none.
    const auto pictures = groupPictures(lib, iconaCorrente_, budget);
    if (!pictures)
        throw BudgetStop{};
    if (pictures->pictures.empty())
        failNoImage();
    const std::vector<QString> names = writePngs(pictures->pictures, [&](const SizedPicture &p, int repeat) {
        return sizedSiblingName(path, p.width, p.height, p.bitCount, repeat);
    });
    if (names.size() == 1 && pictures->brokenEntries.empty()) {
        ConfermaSalvataggio(names.front());
    } else {
        const bool all = allWritten(fileExists_, names) && pictures->brokenEntries.empty();
        RiepilogoSalvataggio(all, EstraiPercorso(path), SummaryKind::Png,
                             static_cast<int>(names.size() + pictures->brokenEntries.size()));
    }
    return true;
}

bool MiniatureSession::saveOriginal() {
    return runSaveCommand(
        [this](const IconLibrary &lib, const QString &folder) { saveOriginalBatch(lib, folder); },
        [this](const IconLibrary &lib, WorkBudget &budget) { return saveOriginalSingle(lib, budget); });
}

// As the selected-icons batch: names numbered by position from 0; an icon
// that cannot be made as stored ends the batch with nothing written, and the
// icons made before the budget runs out are written.
void MiniatureSession::saveOriginalBatch(const IconLibrary &lib, const QString &folder) {
    const std::vector<BatchItem> items = batchItems(MenuCommand::SaveSelectionIcons, numIcone_, selezione_);
    ExportRecipe recipe;
    recipe.shape = ExportShape::Original;
    const BatchRun done =
        runBatch(lib, currentPath_, fileCorrente_, recipe, folder, items, OnProblem::EndWritingNothing);
    if (done.failure)
        throw *done.failure;
    const std::vector<QString> names = done.allNames();
    if (done.stopped)
        throw BudgetStop{countWritten(fileExists_, names), static_cast<int>(items.size()), folder};
    RiepilogoSalvataggio(allWritten(fileExists_, names), folder, SummaryKind::Icon, static_cast<int>(items.size()));
}

bool MiniatureSession::saveOriginalSingle(const IconLibrary &lib, WorkBudget &budget) {
    const QString path = FinestraSalva(*dialogs_, texts::kOriginalSaveTitle, proposedName(),
                                       {texts::fileFilter(QStringLiteral("ico"))}, QStringLiteral("ico"));
    if (path.isEmpty())
        return false;
    const auto icon = originalIco(lib, iconaCorrente_, budget);
    if (!icon)
        throw BudgetStop{};
    writeOrFail(path, *icon);
    ConfermaSalvataggio(path);
    return true;
}

} // namespace orv
