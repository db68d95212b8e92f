// The export commands of the grid's pop-up menu: the clipboard, single saves
// and batches, each written whole or not at all.
#include "frmMiniature.h"

#include "AdvBFF.h"
#include "ErrorText.h"
#include "Esportazione.h"
#include "Export.h"
#include "FileFinder.h"
#include "GroupExport.h"
#include "IconLibrary.h"
#include "IconTransfer.h"
#include "Modulo1.h"
#include "PictureWriters.h"
#include "QtAdapter.h"
#include "WrappingCheckBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>

#include <cerrno>

namespace orv {

namespace {

// An error that ends a command and reaches its one error handler, which shows
// the error's text (Italian where the program knows it) and its number.
struct ErroreComando {
    int numero;
};

// Writes one whole file through writeFileAtomically and turns a failed result into ErroreComando,
// so the command stops at this call and its later steps, the confirmation message included, are
// skipped.
void scrivi(const QString &path, const QByteArray &bytes) {
    const WriteResult r = writeFileAtomically(nativePath(path), bytes);
    if (!r.ok())
        throw ErroreComando{r.errorNumber};
}

// The same write for the library's Bytes, converted to a QByteArray first.
void scrivi(const QString &path, const Bytes &bytes) {
    scrivi(path, toQByteArray(bytes));
}

// A batch's files reach the disk together at one sync. On a failure the
// files added before it are still put in place, as when each was written
// at once, and the command ends with the error.
void scriviInLotto(BatchWriter &lotto, const QString &path, const QByteArray &bytes) {
    // The file is only added to the batch here; it reaches the disk at the next commit.
    const WriteResult r = addToBatch(lotto, nativePath(path), bytes);
    if (!r.ok()) {
        (void)lotto.commit();
        // The error thrown is the one from adding this file; what the commit just above returned
        // is dropped, so a failure while putting the earlier files in place is not reported.
        throw ErroreComando{r.errorNumber};
    }
}

void chiudiLotto(BatchWriter &lotto) {
    // Results are checked in the order commit returns them, and the first failed one ends the
    // command; results after it are not looked at.
    for (const WriteResult &r : lotto.commit())
        if (!r.ok())
            throw ErroreComando{r.errorNumber};
}

// Being [[noreturn]], it can stand alone as the body of an if, with nothing after it; ENODATA is
// the number shown when there is no picture to write.
[[noreturn]] void nessunaImmagine() {
    throw ErroreComando{ENODATA};
}

// Joins the description of the number, from errorDescription, with the number itself through
// testoErrore.
QString errorBoxText(const ErroreComando &e) {
    return testoErrore(QString::fromStdString(errorDescription(e.numero)), e.numero);
}

} // namespace

QImage frmMiniature::CopiaIconaClipboard(const QImage &icon) {
    // The icon is drawn onto a square of side picCopySide(TwipsPixelX) filled with the window's
    // base colour; that one picture is kept in picCopy, put on the clipboard and returned, so a
    // bitmap save encodes exactly what was copied.
    picCopy = renderIconBitmap(icon, picCopySide(TwipsPixelX), palette().color(QPalette::Base));
    QGuiApplication::clipboard()->setImage(picCopy);
    return picCopy;
}

void frmMiniature::ConfermaSalvataggio(const QString &path) {
    // Success is judged by the file being there after the write: a present file gets a message
    // only when chkVisMessaggi is ticked, while a missing one always gets the warning.
    if (esisteFile_(path)) {
        if (chkVisMessaggi->isChecked())
            dialogs_->messageBox(this, testoConferma(path), MessageButtons::Ok, MessageIcon::Information,
                                 kTitoloApplicazione);
    } else {
        dialogs_->messageBox(this, testoNonSalvato(), MessageButtons::Ok, MessageIcon::Exclamation,
                             kTitoloApplicazione);
    }
}

void frmMiniature::RiepilogoSalvataggio(bool tutte, const QString &cartella, int tipo, int quante) {
    // Only a fully written batch can pass unannounced, when messages are off; a missing file is
    // always reported, with the critical icon.
    if (tutte && !chkVisMessaggi->isChecked())
        return;
    dialogs_->messageBox(this, testoRiepilogo(tutte, cartella, tipo, quante), MessageButtons::Ok,
                         tutte ? MessageIcon::Information : MessageIcon::Critical, kTitoloApplicazione);
}

void frmMiniature::menu_Click(int index) {
    // picCopy is reset to a blank square of the base colour on every click, before any check, so
    // each early return below leaves it blank rather than holding an older icon.
    picCopy = QImage(picCopySide(TwipsPixelX), picCopySide(TwipsPixelX), QImage::Format_RGB32);
    picCopy.fill(palette().color(QPalette::Base));
    if (FileCorrente.isEmpty())
        return;
    const std::filesystem::path file = percorsoCorrente();
    try {
        // Checked before the extraction below, so a batch still runs when the current icon can no
        // longer be read.
        if (comandoDiLotto(index)) {
            // A batch does not depend on the icon last clicked, perhaps in another file.
            comandoLotto(index, file);
            return;
        }
        // A null image ends the command silently: no message, and focus is not moved back to the
        // list.
        const QImage icona = toQImage(ExtractIconImage(file, IconaCorrente));
        if (icona.isNull())
            return;
        // The default save name is the file's base name in lower case followed by the icon number,
        // so icon 3 gets that base name with "3" appended.
        const QString base = EstraiNomeBase(FileCorrente).toLower();
        switch (index) {
        case kCopiaClipboard:
            CopiaIconaClipboard(icona);
            if (chkVisMessaggi->isChecked())
                dialogs_->messageBox(this, testoCopiato(), MessageButtons::Ok, MessageIcon::Information,
                                     kTitoloApplicazione);
            break;
        case kSalvaBitmap:
        case kSalvaIcona: {
            const bool bitmap = index == kSalvaBitmap;
            const QString ext = bitmap ? QStringLiteral("bmp") : QStringLiteral("ico");
            const QString path =
                FinestraSalva(*dialogs_, this,
                              bitmap ? QStringLiteral(" - Salva come bitmap") : QStringLiteral(" - Salva come icona"),
                              base + QString::number(IconaCorrente),
                              {QStringLiteral("File (*.%1)").arg(ext), QStringLiteral("File*.%1 (*.%1)").arg(ext)}, ext);
            // An empty path is a cancelled dialog: nothing is written and no message is shown.
            if (path.isEmpty())
                return;
            // A bitmap is written from the one just rendered, not read back from
            // the clipboard that another program may have changed; an icon from
            // the large image extracted above from the real path.
            scrivi(path, bitmap ? encodeBmp24(CopiaIconaClipboard(icona)) : encodeIco16(icona));
            ConfermaSalvataggio(path);
            break;
        }
        default:
            break;
        }
    } catch (const ErroreComando &e) {
        // Every ErroreComando thrown by the writes, the batch or the missing-image checks ends up
        // here, and focus still returns to the list afterwards.
        dialogs_->messageBox(this, errorBoxText(e), MessageButtons::Ok, MessageIcon::Critical, kTitoloApplicazione);
    }
    List1->setFocus();
}

void frmMiniature::comandoLotto(int index, const std::filesystem::path &file) {
    // Cancelling the folder picker returns before the library is opened or anything is written.
    QString cartella = SfogliaCartelle(*dialogs_, this, kTitoloCartella);
    if (cartella.isEmpty())
        return;
    cartella = AggiungiBarra(cartella);
    const IconLibrary libreria = IconLibrary::open(file);
    // Each item carries an index into the library and a number for its file name, chosen by
    // listaLotto from the command, NumIcone and the current Selezione.
    const std::vector<VoceLotto> voci = listaLotto(index, NumIcone, Selezione);
    const bool bitmap = comandoBitmap(index);
    const ExportFormat formato = bitmap ? ExportFormat::Bmp : ExportFormat::Ico;
    // The same lambda builds the names when writing and when checking afterwards, so the check
    // looks at exactly the paths that were written.
    auto nome = [&](const VoceLotto &v) { return exportFileName(cartella, FileCorrente, v.numero, formato); };

    BatchWriter lotto;
    if (bitmap) {
        // Each bitmap goes through CopiaIconaClipboard, so when the loop ends picCopy and the
        // clipboard hold the last item's picture.
        for (const VoceLotto &v : voci)
            scriviInLotto(lotto, nome(v),
                          encodeBmp24(CopiaIconaClipboard(toQImage(libreria.image(v.indice, kLargeIconSize)))));
    } else {
        // Every picture is made before the first file is written.
        std::vector<QImage> holders;
        holders.reserve(voci.size());
        for (const VoceLotto &v : voci)
            holders.push_back(toQImage(libreria.image(v.indice, kLargeIconSize)));
        for (std::size_t k = 0; k < voci.size(); ++k) {
            // A null picture at position k commits the k files already added and ends the command
            // with ENODATA; with five items and the third null, the first two are put in place.
            if (holders[k].isNull()) {
                (void)lotto.commit();
                nessunaImmagine();
            }
            scriviInLotto(lotto, nome(voci[k]), encodeIco16(holders[k]));
        }
        // picTemp is left holding only the first picture, or a null image when there were no
        // items.
        picTemp.assign(1, holders.empty() ? QImage() : holders.front());
    }
    // The batch is committed before any existence check, since until then none of its files is on
    // disk.
    chiudiLotto(lotto);
    bool tutte = true;
    for (const VoceLotto &v : voci)
        if (!esisteFile_(nome(v)))
            tutte = false;
    // The type passed is 0 for bitmaps and 1 for icons; one missing file turns the summary into
    // the failure message.
    RiepilogoSalvataggio(tutte, cartella, bitmap ? 0 : 1, static_cast<int>(voci.size()));
}

} // namespace orv

namespace orv {

namespace {

[[noreturn]] void nessunGruppo(const OriginalIco &ico) {
    // TooLarge from encodeOriginalIco becomes EFBIG; any other error is reported as ENODATA.
    const int numero = ico.error == OriginalIcoError::TooLarge ? EFBIG : ENODATA;
    throw ErroreComando{numero};
}

// Builds the .ico bytes of the icon's stored group as the library holds it: a missing group ends
// the command with ENODATA, an encoding error through nessunGruppo.
QByteArray icoOriginale(const IconLibrary &lib, int index) {
    const auto group = lib.group(index);
    if (!group)
        nessunaImmagine();
    OriginalIco ico = encodeOriginalIco(*group, lib.kind());
    if (ico.error != OriginalIcoError::None)
        nessunGruppo(ico);
    return toQByteArray(ico.bytes);
}

} // namespace

void frmMiniature::savePng() {
    if (FileCorrente.isEmpty())
        return;
    const std::filesystem::path file = percorsoCorrente();
    try {
        const IconLibrary lib = IconLibrary::open(file);
        // A non-empty selection turns the save into a batch into a chosen folder; with none, only
        // the current icon is saved.
        if (!Selezione.empty()) {
            // As the selected-bitmaps batch: a folder, and names numbered by
            // position from 1, each with every stored size.
            QString cartella = SfogliaCartelle(*dialogs_, this, kTitoloCartella);
            if (cartella.isEmpty())
                return;
            cartella = AggiungiBarra(cartella);
            std::vector<QString> nomi;
            bool tutte = true;
            BatchWriter lotto;
            for (const VoceLotto &v : listaLotto(kSalvaSelezioneBitmap, NumIcone, Selezione)) {
                // An icon with broken entries or no pictures marks the summary as incomplete, but
                // its good pictures are still written.
                const SizedPictures immagini = nativePictures(lib, v.indice);
                if (!immagini.brokenEntries.empty() || immagini.pictures.empty())
                    tutte = false;
                // repeatNumbers tells apart pictures that share width, height and bit count, so
                // their file names stay distinct.
                const std::vector<int> ripetute = repeatNumbers(immagini.pictures);
                for (std::size_t k = 0; k < immagini.pictures.size(); ++k) {
                    const SizedPicture &p = immagini.pictures[k];
                    nomi.push_back(
                        sizedPngFileName(cartella, FileCorrente, v.numero, p.width, p.height, p.bitCount, ripetute[k]));
                    scriviInLotto(lotto, nomi.back(), toQByteArray(p.png));
                }
            }
            chiudiLotto(lotto);
            for (const QString &nome : nomi)
                if (!esisteFile_(nome))
                    tutte = false;
            // The count is of PNG files named, not of icons: two icons with three sizes each give
            // 6.
            RiepilogoSalvataggio(tutte, cartella, kSummaryPng, static_cast<int>(nomi.size()));
            List1->setFocus();
            return;
        }
        // The current icon must still be extractable, or the command ends silently.
        if (ExtractIconImage(file, IconaCorrente).isNull())
            return;
        const std::vector<QSize> dimensioni = storedSizes(lib, IconaCorrente);
        // Filter 0 saves every size and filter k saves dimensioni[k-1]: with stored sizes 16x16
        // and 32x32 the list is the every-size filter, "16x16 (*.png)" and "32x32 (*.png)", and
        // choosing index 2 picks 32.
        QStringList filtri{kEverySizeFilter};
        for (const QSize &d : dimensioni)
            filtri << QStringLiteral("%1x%2 (*.png)").arg(d.width()).arg(d.height());
        int filtro = 0;
        const QString path = dialogs_->saveFileName(
            this, DialogService::SaveRequest{kPngSaveTitle,
                                             EstraiNomeBase(FileCorrente).toLower() + QString::number(IconaCorrente),
                                             filtri, QStringLiteral("png"), &filtro});
        if (path.isEmpty())
            return;
        // Any other index, 0 or out of range, falls through to the every-size branch below.
        if (filtro > 0 && filtro <= static_cast<int>(dimensioni.size())) {
            // One size: the image the system would draw at it, written at the name chosen.
            const auto picture =
                pictureAtSize(lib, IconaCorrente, dimensioni[static_cast<std::size_t>(filtro - 1)].width());
            if (!picture)
                nessunaImmagine();
            scrivi(path, picture->png);
            ConfermaSalvataggio(path);
            List1->setFocus();
            return;
        }
        // Every stored size, each named from the chosen name with its size and depth.
        const SizedPictures immagini = nativePictures(lib, IconaCorrente);
        if (immagini.pictures.empty())
            nessunaImmagine();
        const std::vector<int> ripetute = repeatNumbers(immagini.pictures);
        std::vector<QString> nomi;
        BatchWriter lotto;
        for (std::size_t k = 0; k < immagini.pictures.size(); ++k) {
            const SizedPicture &p = immagini.pictures[k];
            // The names derive from the path chosen in the dialog, each carrying its picture's
            // size, depth and repeat number.
            nomi.push_back(sizedSiblingName(path, p.width, p.height, p.bitCount, ripetute[k]));
            scriviInLotto(lotto, nomi.back(), toQByteArray(p.png));
        }
        chiudiLotto(lotto);
        // One picture and no broken entries gets the single-file confirmation; otherwise the
        // summary counts broken entries too, so 3 written and 1 broken give 4 and a failure
        // message.
        if (nomi.size() == 1 && immagini.brokenEntries.empty()) {
            ConfermaSalvataggio(nomi.front());
        } else {
            bool tutte = immagini.brokenEntries.empty();
            for (const QString &nome : nomi)
                if (!esisteFile_(nome))
                    tutte = false;
            // The folder named in the summary is the one of the chosen path.
            RiepilogoSalvataggio(tutte, EstraiPercorso(path), kSummaryPng,
                                 static_cast<int>(nomi.size() + immagini.brokenEntries.size()));
        }
    } catch (const ErroreComando &e) {
        dialogs_->messageBox(this, errorBoxText(e), MessageButtons::Ok, MessageIcon::Critical, kTitoloApplicazione);
    }
    List1->setFocus();
}

void frmMiniature::saveOriginal() {
    if (FileCorrente.isEmpty())
        return;
    const std::filesystem::path file = percorsoCorrente();
    try {
        const IconLibrary lib = IconLibrary::open(file);
        if (!Selezione.empty()) {
            // As the selected-icons batch: names numbered by position from 0,
            // every icon made before the first file is written.
            QString cartella = SfogliaCartelle(*dialogs_, this, kTitoloCartella);
            if (cartella.isEmpty())
                return;
            cartella = AggiungiBarra(cartella);
            // Every icon is encoded by icoOriginale before the batch is opened, so a missing or
            // oversized group ends the command before any file is written.
            const std::vector<VoceLotto> voci = listaLotto(kSalvaSelezioneIcona, NumIcone, Selezione);
            std::vector<QByteArray> icone;
            for (const VoceLotto &v : voci)
                icone.push_back(icoOriginale(lib, v.indice));
            auto nome = [&](const VoceLotto &v) {
                return exportFileName(cartella, FileCorrente, v.numero, ExportFormat::Ico);
            };
            BatchWriter lotto;
            for (std::size_t k = 0; k < voci.size(); ++k)
                scriviInLotto(lotto, nome(voci[k]), icone[k]);
            chiudiLotto(lotto);
            bool tutte = true;
            for (const VoceLotto &v : voci)
                if (!esisteFile_(nome(v)))
                    tutte = false;
            RiepilogoSalvataggio(tutte, cartella, 1, static_cast<int>(voci.size()));
            List1->setFocus();
            return;
        }
        // As for the PNG save, an icon that no longer extracts ends the command silently.
        if (ExtractIconImage(file, IconaCorrente).isNull())
            return;
        const QString path = FinestraSalva(*dialogs_, this, kOriginalSaveTitle,
                                           EstraiNomeBase(FileCorrente).toLower() + QString::number(IconaCorrente),
                                           {QStringLiteral("File (*.ico)")}, QStringLiteral("ico"));
        if (path.isEmpty())
            return;
        // Writes the group's stored bytes rather than a picture rendered from them.
        scrivi(path, icoOriginale(lib, IconaCorrente));
        ConfermaSalvataggio(path);
    } catch (const ErroreComando &e) {
        dialogs_->messageBox(this, errorBoxText(e), MessageButtons::Ok, MessageIcon::Critical, kTitoloApplicazione);
    }
    List1->setFocus();
}

} // namespace orv
