// The export commands of the grid's pop-up menu: the clipboard, single saves
// and batches, each written whole or not at all.
#include "main_window/frmMiniature.h"

#include "controls/WrappingCheckBox.h"
#include "liborvanta/Export.h"
#include "liborvanta/GroupExport.h"
#include "modules/AdvBFF.h"
#include "modules/ExportCommands.h"
#include "modules/IconTransfer.h"
#include "modules/Modulo1.h"
#include "modules/QtAdapter.h"
#include "modules/WindowTexts.h"
#include "platform/ErrorText.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>

#include <cerrno>
#include <functional>

namespace orv {

namespace {

// An error that ends a command and reaches its one error handler, which shows
// the error's text (Italian where the program knows it) and its number.
struct CommandError {
    int number;
};

// Writes one whole file through writeFileAtomically; a failure becomes CommandError, so the
// command stops here and its confirmation is skipped.
void writeOrFail(const QString &path, const QByteArray &bytes) {
    const WriteResult r = writeFileAtomically(nativePath(path), bytes);
    if (!r.ok())
        throw CommandError{r.errorNumber};
}

// The same write for the library's Bytes, converted to a QByteArray first.
void writeOrFail(const QString &path, const Bytes &bytes) {
    writeOrFail(path, toQByteArray(bytes));
}

// A batch's files reach the disk together at one sync. On a failure the
// files added before it are still put in place, as when each was written
// at once, and the command ends with the error.
void writeToBatch(BatchWriter &lotto, const QString &path, const QByteArray &bytes) {
    // The file is only added to the batch here; it reaches the disk at the next commit.
    const WriteResult r = addToBatch(lotto, nativePath(path), bytes);
    if (!r.ok()) {
        (void)lotto.commit();
        // The error thrown is the one from adding this file; the result of the commit just above
        // is dropped, so a failure while placing earlier files goes unreported.
        throw CommandError{r.errorNumber};
    }
}

void commitBatch(BatchWriter &lotto) {
    // The first failed result, in the order commit returns them, ends the command; later ones are
    // not looked at.
    for (const WriteResult &r : lotto.commit())
        if (!r.ok())
            throw CommandError{r.errorNumber};
}

// Being [[noreturn]], it can stand alone as the body of an if; ENODATA is shown when there is no
// picture to write.
[[noreturn]] void failNoImage() {
    throw CommandError{ENODATA};
}

QString errorBoxText(const CommandError &e) {
    return texts::errorText(QString::fromStdString(errorDescription(e.number)), e.number);
}

// The folder of a batch, with its separator; "" when the user cancels the picker.
QString batchFolder(DialogService &dialogs, QWidget *owner) {
    // The empty string is returned unchanged so callers test isEmpty for a cancel; any other
    // folder gets its separator from AggiungiBarra.
    const QString cartella = SfogliaCartelle(dialogs, owner, texts::kFolderPickerTitle);
    return cartella.isEmpty() ? cartella : AggiungiBarra(cartella);
}

// Whether every file written is there; each one is checked.
bool allWritten(const std::function<bool(const QString &)> &esisteFile, const std::vector<QString> &nomi) {
    // No early exit: every name is passed to esisteFile even after one is missing; an empty list
    // gives true.
    bool tutti = true;
    for (const QString &nome : nomi)
        if (!esisteFile(nome))
            tutti = false;
    return tutti;
}

} // namespace

QImage frmMiniature::CopiaIconaClipboard(const QImage &icon) {
    // The icon is drawn on a square of side picCopySide(TwipsPixelX) over the base colour, kept in
    // picCopy, put on the clipboard and returned, so a bitmap save encodes exactly what was
    // copied.
    picCopy = renderIconBitmap(icon, picCopySide(TwipsPixelX), palette().color(QPalette::Base));
    QGuiApplication::clipboard()->setImage(picCopy);
    return picCopy;
}

void frmMiniature::ConfermaSalvataggio(const QString &path) {
    // A present file gets a message only with chkVisMessaggi ticked; a missing one always gets the
    // warning.
    if (esisteFile_(path)) {
        if (chkVisMessaggi->isChecked())
            dialogs_->messageBox(this, texts::savedText(path), MessageButtons::Ok, MessageIcon::Information,
                                 texts::kTitoloApplicazione);
    } else {
        dialogs_->messageBox(this, texts::notSavedText(), MessageButtons::Ok, MessageIcon::Exclamation,
                             texts::kTitoloApplicazione);
    }
}

void frmMiniature::RiepilogoSalvataggio(bool tutte, const QString &cartella, int tipo, int quante) {
    // Only a fully written batch can pass unannounced; a missing file is always reported, with the
    // critical icon.
    if (tutte && !chkVisMessaggi->isChecked())
        return;
    dialogs_->messageBox(this, texts::summaryText(tutte, cartella, tipo, quante), MessageButtons::Ok,
                         tutte ? MessageIcon::Information : MessageIcon::Critical, texts::kTitoloApplicazione);
}

void frmMiniature::menu_Click(int index) {
    // Reset on every click, before any check, so the early returns below leave picCopy blank
    // rather than holding an older icon.
    picCopy = QImage(picCopySide(TwipsPixelX), picCopySide(TwipsPixelX), QImage::Format_RGB32);
    picCopy.fill(palette().color(QPalette::Base));
    if (FileCorrente.isEmpty())
        return;
    const std::filesystem::path file = currentPath_;
    try {
        // Tested before extraction, so a batch still runs when the current icon can no longer be
        // read.
        if (isBatchCommand(index)) {
            // A batch does not depend on the icon last clicked, perhaps in another file.
            runBatchCommand(index, file);
            return;
        }
        // A null image ends the command silently, without moving focus back to the list.
        const QImage icona = toQImage(ExtractIconImage(file, IconaCorrente));
        if (icona.isNull())
            return;
        // Default save names are the lower-case base name followed by the icon number, so icon 3
        // gets that base name with "3" appended.
        const QString base = EstraiNomeBase(FileCorrente).toLower();
        switch (index) {
        case kCopyToClipboard:
            CopiaIconaClipboard(icona);
            if (chkVisMessaggi->isChecked())
                dialogs_->messageBox(this, texts::copiedText(), MessageButtons::Ok, MessageIcon::Information,
                                     texts::kTitoloApplicazione);
            break;
        case kSaveBitmap:
        case kSaveIcon: {
            const bool bitmap = index == kSaveBitmap;
            const QString ext = bitmap ? QStringLiteral("bmp") : QStringLiteral("ico");
            const QString path =
                FinestraSalva(*dialogs_, this, bitmap ? texts::kSaveBitmapTitle : texts::kSaveIconTitle,
                              base + QString::number(IconaCorrente), texts::saveFilters(ext), ext);
            // An empty path is a cancelled dialog: nothing written, no message.
            if (path.isEmpty())
                return;
            // A bitmap is written from the one just rendered, not read back from
            // the clipboard that another program may have changed; an icon from
            // the large image extracted above from the real path.
            writeOrFail(path, bitmap ? encodeBmp24(CopiaIconaClipboard(icona)) : encodeIco16(icona));
            ConfermaSalvataggio(path);
            break;
        }
        default:
            break;
        }
    } catch (const CommandError &e) {
        // Every CommandError from the writes, the batch or the missing-image checks ends up here;
        // focus still returns to the list afterwards.
        dialogs_->messageBox(this, errorBoxText(e), MessageButtons::Ok, MessageIcon::Critical,
                             texts::kTitoloApplicazione);
    }
    List1->setFocus();
}

void frmMiniature::runBatchCommand(int index, const std::filesystem::path &file) {
    // A cancelled picker returns before the library is opened.
    const QString cartella = batchFolder(*dialogs_, this);
    if (cartella.isEmpty())
        return;
    const IconLibrary libreria = IconLibrary::open(file);
    // Each item holds a library index and a file-name number, chosen from the command, NumIcone
    // and Selezione.
    const std::vector<BatchItem> voci = batchItems(index, NumIcone, Selezione);
    const bool bitmap = writesBitmaps(index);
    const ExportFormat formato = bitmap ? ExportFormat::Bmp : ExportFormat::Ico;
    // Names are built once, before writing, and the same list is checked by allWritten after the
    // commit.
    std::vector<QString> nomi;
    for (const BatchItem &v : voci)
        nomi.push_back(exportFileName(cartella, FileCorrente, v.number, formato));

    BatchWriter lotto;
    if (bitmap) {
        // Each bitmap goes through CopiaIconaClipboard, so afterwards picCopy and the clipboard
        // hold the last item's picture.
        for (std::size_t k = 0; k < voci.size(); ++k)
            writeToBatch(lotto, nomi[k],
                         encodeBmp24(CopiaIconaClipboard(toQImage(libreria.image(voci[k].index, kLargeIconSize)))));
    } else {
        // Every picture is made before the first file is written.
        std::vector<QImage> holders;
        holders.reserve(voci.size());
        for (const BatchItem &v : voci)
            holders.push_back(toQImage(libreria.image(v.index, kLargeIconSize)));
        for (std::size_t k = 0; k < voci.size(); ++k) {
            // A null picture at position k commits the k files already added and ends with
            // ENODATA: with five items and the third null, two are placed.
            if (holders[k].isNull()) {
                (void)lotto.commit();
                failNoImage();
            }
            writeToBatch(lotto, nomi[k], encodeIco16(holders[k]));
        }
    }
    // Committed before allWritten, since until then none of the batch's files is on disk.
    commitBatch(lotto);
    // Type 0 is bitmaps and 1 icons; one missing file gives the failure summary.
    RiepilogoSalvataggio(allWritten(esisteFile_, nomi), cartella, bitmap ? 0 : 1, static_cast<int>(voci.size()));
}

} // namespace orv

namespace orv {

namespace {

[[noreturn]] void nessunGruppo(const OriginalIco &ico) {
    // TooLarge becomes EFBIG; any other encoding error is reported as ENODATA.
    const int numero = ico.error == OriginalIcoError::TooLarge ? EFBIG : ENODATA;
    throw CommandError{numero};
}

// Encodes the icon's stored group as the library holds it; a missing group gives ENODATA, an
// encoding error goes through nessunGruppo.
QByteArray originalIco(const IconLibrary &lib, int index) {
    const auto group = lib.group(index);
    if (!group)
        failNoImage();
    OriginalIco ico = encodeOriginalIco(*group, lib.kind());
    if (ico.error != OriginalIcoError::None)
        nessunGruppo(ico);
    return toQByteArray(ico.bytes);
}

} // namespace

void frmMiniature::runSaveCommand(const std::function<void(const IconLibrary &, const QString &)> &batch,
                                  const std::function<bool(const IconLibrary &)> &single) {
    // With no current file nothing happens, focus included.
    if (FileCorrente.isEmpty())
        return;
    // Decides whether focus returns to the list: it is cleared on a cancelled dialog or a missing
    // image, but a caught error leaves it true.
    bool done = true;
    try {
        const IconLibrary lib = IconLibrary::open(currentPath_);
        if (Selezione.empty()) {
            // The current icon, when the file still has it.
            done = !lib.image(IconaCorrente, kLargeIconSize).isNull() && single(lib);
        } else if (const QString cartella = batchFolder(*dialogs_, this); cartella.isEmpty()) {
            done = false;
        } else {
            // Errors thrown inside the batch reach the catch below, after the error box focus goes
            // back to the list.
            batch(lib, cartella);
        }
    } catch (const CommandError &e) {
        dialogs_->messageBox(this, errorBoxText(e), MessageButtons::Ok, MessageIcon::Critical,
                             texts::kTitoloApplicazione);
    }
    if (done)
        List1->setFocus();
}

void frmMiniature::savePng() {
    // As the selected-bitmaps batch: names numbered by position from 1, each
    // with every stored size.
    const auto batch = [this](const IconLibrary &lib, const QString &cartella) {
        std::vector<QString> nomi;
        bool tutte = true;
        BatchWriter lotto;
        // Pictures are numbered from the item's number; every stored size of each selected icon
        // becomes its own file.
        for (const BatchItem &v : batchItems(kSaveSelectionBitmaps, NumIcone, Selezione)) {
            const SizedPictures immagini = nativePictures(lib, v.index);
            // Broken entries or no pictures mark the summary incomplete, yet the good pictures are
            // still written.
            if (!immagini.brokenEntries.empty() || immagini.pictures.empty())
                tutte = false;
            // repeatNumbers separates pictures sharing width, height and bit count, so their names
            // stay distinct.
            const std::vector<int> ripetute = repeatNumbers(immagini.pictures);
            for (std::size_t k = 0; k < immagini.pictures.size(); ++k) {
                const SizedPicture &p = immagini.pictures[k];
                nomi.push_back(
                    sizedPngFileName(cartella, FileCorrente, v.number, p.width, p.height, p.bitCount, ripetute[k]));
                writeToBatch(lotto, nomi.back(), toQByteArray(p.png));
            }
        }
        commitBatch(lotto);
        // allWritten runs first, so every name is checked even when tutte is already false.
        tutte = allWritten(esisteFile_, nomi) && tutte;
        // The count is of PNG files named: two icons with three sizes each give 6.
        RiepilogoSalvataggio(tutte, cartella, texts::kSummaryPng, static_cast<int>(nomi.size()));
    };
    runSaveCommand(batch, [this](const IconLibrary &lib) {
        const std::vector<QSize> dimensioni = storedSizes(lib, IconaCorrente);
        QStringList filtri{texts::kEverySizeFilter};
        for (const QSize &d : dimensioni)
            filtri << texts::sizeFilter(d.width(), d.height());
        int filtro = 0;
        const QString path = dialogs_->saveFileName(
            this, DialogService::SaveRequest{texts::kPngSaveTitle,
                                             EstraiNomeBase(FileCorrente).toLower() + QString::number(IconaCorrente),
                                             filtri, QStringLiteral("png"), &filtro});
        if (path.isEmpty())
            return false;
        // Filter k saves dimensioni[k-1]: with stored 16x16 and 32x32, index 2 picks 32; index 0
        // or anything out of range falls to every size.
        if (filtro > 0 && filtro <= static_cast<int>(dimensioni.size())) {
            // One size: the image the system would draw at it, written at the name chosen.
            const auto picture =
                pictureAtSize(lib, IconaCorrente, dimensioni[static_cast<std::size_t>(filtro - 1)].width());
            if (!picture)
                failNoImage();
            writeOrFail(path, picture->png);
            ConfermaSalvataggio(path);
            return true;
        }
        // Every stored size, each named from the chosen name with its size and depth.
        const SizedPictures immagini = nativePictures(lib, IconaCorrente);
        if (immagini.pictures.empty())
            failNoImage();
        const std::vector<int> ripetute = repeatNumbers(immagini.pictures);
        std::vector<QString> nomi;
        BatchWriter lotto;
        for (std::size_t k = 0; k < immagini.pictures.size(); ++k) {
            const SizedPicture &p = immagini.pictures[k];
            // Names derive from the chosen path, each with its picture's size, depth and repeat
            // number.
            nomi.push_back(sizedSiblingName(path, p.width, p.height, p.bitCount, ripetute[k]));
            writeToBatch(lotto, nomi.back(), toQByteArray(p.png));
        }
        commitBatch(lotto);
        // One picture and no broken entries gets the single confirmation; otherwise 3 written and
        // 1 broken give a count of 4 and a failure summary.
        if (nomi.size() == 1 && immagini.brokenEntries.empty()) {
            ConfermaSalvataggio(nomi.front());
        } else {
            // allWritten runs first, so each name is checked whatever the broken entries.
            const bool tutte = allWritten(esisteFile_, nomi) && immagini.brokenEntries.empty();
            RiepilogoSalvataggio(tutte, EstraiPercorso(path), texts::kSummaryPng,
                                 static_cast<int>(nomi.size() + immagini.brokenEntries.size()));
        }
        return true;
    });
}

void frmMiniature::saveOriginal() {
    // As the selected-icons batch: names numbered by position from 0, every
    // icon made before the first file is written.
    const auto batch = [this](const IconLibrary &lib, const QString &cartella) {
        const std::vector<BatchItem> voci = batchItems(kSaveSelectionIcons, NumIcone, Selezione);
        std::vector<QByteArray> icone;
        std::vector<QString> nomi;
        for (const BatchItem &v : voci) {
            // Every icon is encoded before the batch exists, so a missing or oversized group ends
            // the command with no file written.
            icone.push_back(originalIco(lib, v.index));
            nomi.push_back(exportFileName(cartella, FileCorrente, v.number, ExportFormat::Ico));
        }
        BatchWriter lotto;
        for (std::size_t k = 0; k < voci.size(); ++k)
            writeToBatch(lotto, nomi[k], icone[k]);
        commitBatch(lotto);
        RiepilogoSalvataggio(allWritten(esisteFile_, nomi), cartella, 1, static_cast<int>(voci.size()));
    };
    runSaveCommand(batch, [this](const IconLibrary &lib) {
        const QString path = FinestraSalva(*dialogs_, this, texts::kOriginalSaveTitle,
                                           EstraiNomeBase(FileCorrente).toLower() + QString::number(IconaCorrente),
                                           {texts::fileFilter(QStringLiteral("ico"))}, QStringLiteral("ico"));
        // A cancel returns false, leaving focus where it is.
        if (path.isEmpty())
            return false;
        // Writes the group's stored bytes rather than a picture rendered from them.
        writeOrFail(path, originalIco(lib, IconaCorrente));
        ConfermaSalvataggio(path);
        return true;
    });
}

} // namespace orv
