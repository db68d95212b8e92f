// SPDX-License-Identifier: MIT
#include "modules/WindowTexts.h"

#include "modules/ExportCommands.h"
#include "modules/Modulo1.h"
#include "qt_adapter/QtAdapter.h"

#include <QCoreApplication>
#include <QVersionNumber>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace orv::texts {

namespace {

// The messages below are whole sentences with %1 where the program puts a
// name or a number, so that a translation may order its words freely.
QString translated(const char *source) {
    // Lookups use kContext, so the context each QT_TRANSLATE_NOOP below names must be the same
    // string for a translation to be found; with none installed, the Italian source comes back
    // unchanged.
    return QCoreApplication::translate(kContext, source);
}

} // namespace

QString Text::toString() const {
    // A Text with no source gives a null string instead of asking the translator.
    return source_ ? translated(source_) : QString();
}

QString noFilesText(FileType type) {
    // Cursors have a sentence of their own with nothing to fill in; the other types share one
    // sentence whose %1 gets the extension.
    if (type == FileType::Cursor)
        return translated(QT_TRANSLATE_NOOP("orv::texts", "           Nessun file cursore\r\n"
                                                          "           né programma con cursori\r\n"
                                                          "presente nella directory corrente."));
    // The extension carries a space on each side, so the words around %1 stay apart in every
    // translation.
    const QString extension = type == FileType::Exe   ? QStringLiteral(" .exe ")
                              : type == FileType::Dll ? QStringLiteral(" .dll ")
                                                      : QStringLiteral(" .icl ");
    return translated(QT_TRANSLATE_NOOP("orv::texts", "           Nessun file %1\r\n"
                                                      "           contenente icone\r\n"
                                                      "presente nella directory corrente."))
        .arg(extension);
}

// Above one takes the plural sentence and exactly one the singular; zero and any negative count
// take the singular source under the "no icon" comment, a separate entry that a translator can
// word for the empty case.
QString countText(int iconCount) {
    // Italian says "0 Icona"; other languages may not: none has a text of its own.
    static constexpr struct {
        // QT_TRANSLATE_NOOP3 expands to a braced source and comment pair, which this struct holds.
        const char *source;
        const char *comment;
    } kNone = QT_TRANSLATE_NOOP3("orv::texts", "Il file selezionato contiene  %1  Icona", "no icon");
    const QString text =
        iconCount > 1    ? translated(QT_TRANSLATE_NOOP("orv::texts", "Il file selezionato contiene  %1  Icone"))
        : iconCount == 1 ? translated(QT_TRANSLATE_NOOP("orv::texts", "Il file selezionato contiene  %1  Icona"))
                         : QCoreApplication::translate(kContext, kNone.source, kNone.comment);
    return text.arg(iconCount);
}

// Only counts above one take the plural; one, zero and negatives take the singular.
QString cursorCountText(int cursorCount) {
    const QString text = cursorCount > 1
                             ? translated(QT_TRANSLATE_NOOP("orv::texts", "Il file selezionato contiene  %1  Cursori"))
                             : translated(QT_TRANSLATE_NOOP("orv::texts", "Il file selezionato contiene  %1  Cursore"));
    return text.arg(cursorCount);
}

QString noIconsInFileText(const QString &fileName) {
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Il file\r\n%1\r\nnon contiene icone")).arg(fileName);
}

QString missingPathText(const QString &path) {
    return translated(
               QT_TRANSLATE_NOOP("orv::texts", "Impossibile aprire\r\n%1\r\n\r\nIl file o la cartella non esiste."))
        .arg(path);
}

QString unknownOptionText(const QString &option) {
    // The two-argument arg fills %1 and %2 in one pass, so a "%2" typed inside the option is not
    // replaced by the usage hint.
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Opzione sconosciuta: %1\r\n\r\n%2")).arg(option, kUsageHint);
}

QString missingValueText(const QString &option) {
    return translated(QT_TRANSLATE_NOOP("orv::texts", "All'opzione %1 manca il valore\r\n\r\n%2"))
        .arg(option, kUsageHint);
}

QString tooManyPathsText(int given) {
    // given is a number, so filling it first cannot put a marker into the text for the second arg
    // to replace.
    return translated(QT_TRANSLATE_NOOP("orv::texts",
                                        "Si può aprire una sola cartella o un solo file (indicati: %1).\r\n\r\n%2"))
        .arg(given)
        .arg(kUsageHint);
}

QString copiedText() {
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Icona copiata nella clipboard"));
}

QString savedText(const QString &path) {
    // "/tmp/a.ico" fills in "a.ico" and "/tmp/"; a path without a separator gives two null parts,
    // shown as empty lines.
    return translated(QT_TRANSLATE_NOOP("orv::texts", "%1\r\nSalvato correttamente in.......\r\n\r\n%2"))
        .arg(EstraiNomeFile(path), EstraiPercorso(path));
}

QString cursorCopiedText() {
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Cursore copiato nella clipboard"));
}

QString notSavedText() {
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Attenzione: Il file NON è stato salvato!"));
}

QString searchFailedText(const Error &error) {
    // detail holds the folder the search failed on, shown in the program's own form of a path.
    const QString folder = shownName(std::filesystem::path(error.detail));
    const QString reason =
        error.errnum == 0 && !error.text.empty() ? QString::fromStdString(error.text) : reasonText(error);
    // Only errors with a system number get the closing line that shows it.
    if (const std::optional<int> number = shownErrorNumber(error)) {
        return translated(QT_TRANSLATE_NOOP("orv::texts", "La ricerca nella cartella\r\n%1\r\n"
                                                          "non è stata possibile perché si è verificato il "
                                                          "seguente errore:\r\n%2\r\nErrore numero : %3"))
            .arg(folder, reason, QString::number(*number));
    }
    return translated(QT_TRANSLATE_NOOP("orv::texts", "La ricerca nella cartella\r\n%1\r\n"
                                                      "non è stata possibile perché si è verificato il "
                                                      "seguente errore:\r\n%2"))
        .arg(folder, reason);
}

// description is already a finished reason; a number adds a last line showing it.
QString errorText(const QString &description, std::optional<int> number) {
    if (!number) {
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il salvataggio dell'immagine dell'icona non è stato\r\n"
                                                          "possibile perchè si è verificato il seguente errore:\r\n"
                                                          "%1"))
            .arg(description);
    }
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Il salvataggio dell'immagine dell'icona non è stato\r\n"
                                                      "possibile perchè si è verificato il seguente errore:\r\n"
                                                      "%1\r\n"
                                                      "Errore nunero : %2"))
        .arg(description, QString::number(*number));
}

// The same two shapes as errorText, worded for a cursor.
QString cursorErrorText(const QString &description, std::optional<int> number) {
    if (!number) {
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il salvataggio del cursore non è stato\r\n"
                                                          "possibile perché si è verificato il seguente errore:\r\n"
                                                          "%1"))
            .arg(description);
    }
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Il salvataggio del cursore non è stato\r\n"
                                                      "possibile perché si è verificato il seguente errore:\r\n"
                                                      "%1\r\n"
                                                      "Errore numero : %2"))
        .arg(description, QString::number(*number));
}

// Each entry pairs an errno value with the source of its sentence; the macros that are not defined
// on every system are only listed where they exist.
QString systemReasonText(int errorNumber) {
    // The errors a folder walk, an open for reading or an atomic write
    // (temporary file, flush, rename) can return.
    static constexpr struct {
        int number;
        const char *source;
    } kReasons[] = {
        {ENOENT, QT_TRANSLATE_NOOP("orv::texts", "Il file o la cartella non esiste")},
        {EACCES, QT_TRANSLATE_NOOP("orv::texts", "Permesso negato")},
        {EPERM, QT_TRANSLATE_NOOP("orv::texts", "Operazione non permessa")},
        {ENOSPC, QT_TRANSLATE_NOOP("orv::texts", "Spazio esaurito sul disco")},
#ifdef EDQUOT
        {EDQUOT, QT_TRANSLATE_NOOP("orv::texts", "Quota del disco superata")},
#endif
        {EROFS, QT_TRANSLATE_NOOP("orv::texts", "Il file system è in sola lettura")},
        {EISDIR, QT_TRANSLATE_NOOP("orv::texts", "È una cartella")},
        {ENOTDIR, QT_TRANSLATE_NOOP("orv::texts", "Non è una cartella")},
        {ENAMETOOLONG, QT_TRANSLATE_NOOP("orv::texts", "Nome del file troppo lungo")},
        {EEXIST, QT_TRANSLATE_NOOP("orv::texts", "Il file esiste già")},
        {EIO, QT_TRANSLATE_NOOP("orv::texts", "Errore di input/output")},
        {EMFILE, QT_TRANSLATE_NOOP("orv::texts", "Troppi file aperti")},
        {ENFILE, QT_TRANSLATE_NOOP("orv::texts", "Troppi file aperti nel sistema")},
#ifdef ENODATA
        {ENODATA, QT_TRANSLATE_NOOP("orv::texts", "Nessun dato disponibile")},
#endif
        {ELOOP, QT_TRANSLATE_NOOP("orv::texts", "Troppi livelli di collegamenti simbolici")},
        {EFBIG, QT_TRANSLATE_NOOP("orv::texts", "File troppo grande")},
        {EBUSY, QT_TRANSLATE_NOOP("orv::texts", "Dispositivo o risorsa occupata")},
        {ETXTBSY, QT_TRANSLATE_NOOP("orv::texts", "File eseguibile in uso")},
        {EXDEV, QT_TRANSLATE_NOOP("orv::texts", "Collegamento tra dispositivi diversi non permesso")},
        {ENODEV, QT_TRANSLATE_NOOP("orv::texts", "Dispositivo inesistente")},
        {ENXIO, QT_TRANSLATE_NOOP("orv::texts", "Dispositivo o indirizzo inesistente")},
        {ENOTEMPTY, QT_TRANSLATE_NOOP("orv::texts", "La cartella non è vuota")},
        {EINVAL, QT_TRANSLATE_NOOP("orv::texts", "Argomento non valido")},
        {ENOMEM, QT_TRANSLATE_NOOP("orv::texts", "Memoria esaurita")},
        {EINTR, QT_TRANSLATE_NOOP("orv::texts", "Chiamata di sistema interrotta")},
#ifdef ESTALE
        {ESTALE, QT_TRANSLATE_NOOP("orv::texts", "Riferimento al file non più valido")},
#endif
    };
    // The first entry with the number wins; a number missing from the table gets the system's own
    // message, which is not translated by this program.
    for (const auto &reason : kReasons)
        if (reason.number == errorNumber)
            return translated(reason.source);
    // std::system_category, unlike strerror, is safe on any thread.
    return QString::fromStdString(std::system_category().message(errorNumber));
}

QString kindReasonText(ErrorKind kind) {
    // Several sentences are the same source text as ones in systemReasonText, so one translation
    // serves both.
    switch (kind) {
    case ErrorKind::NotFound:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il file o la cartella non esiste"));
    case ErrorKind::Permission:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Permesso negato"));
    case ErrorKind::NotRegularFile:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Non è un file"));
    case ErrorKind::ReadFailed:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Lettura del file non riuscita"));
    case ErrorKind::NotAWindowsExecutable:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il file non è un programma o una libreria di Windows"));
    case ErrorKind::Truncated:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il file è troncato"));
    case ErrorKind::Malformed:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il file è danneggiato"));
    case ErrorKind::NoIconResources:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il file non contiene icone"));
    case ErrorKind::NoSuchGroup:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "L'icona non esiste più nel file"));
    case ErrorKind::NoImage:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "L'icona non ha un'immagine leggibile"));
    case ErrorKind::BudgetExhausted:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il file richiede troppo lavoro per la sua dimensione"));
    case ErrorKind::WriteFailed:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Scrittura del file non riuscita"));
    case ErrorKind::InvalidArgument:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Argomento non valido"));
    case ErrorKind::OutOfMemory:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Memoria esaurita"));
    case ErrorKind::Internal:
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Errore interno del programma"));
    }
    // A value that matches no case gets the Internal sentence; the recursive call returns at once
    // from its case.
    return kindReasonText(ErrorKind::Internal); // a number that is no kind
}

std::optional<int> shownErrorNumber(const Error &error) {
    // Zero means the error carries no system number.
    if (error.errnum != 0)
        return error.errnum;
    return std::nullopt;
}

QString reasonText(const Error &error) {
    // A system number wins over the kind: an error with EACCES shows the table's permission
    // sentence whatever its kind.
    if (const std::optional<int> number = shownErrorNumber(error))
        return systemReasonText(*number);
    return kindReasonText(error.kind);
}

QString cursorReasonText(const Error &error) {
    // Only without a system number do the two kinds about a missing group or image get cursor
    // wording; everything else is the common reason.
    if (!shownErrorNumber(error)) {
        if (error.kind == ErrorKind::NoSuchGroup)
            return translated(QT_TRANSLATE_NOOP("orv::texts", "Il cursore non esiste più nel file"));
        if (error.kind == ErrorKind::NoImage)
            return translated(QT_TRANSLATE_NOOP("orv::texts", "Il cursore non ha un'immagine leggibile"));
    }
    return reasonText(error);
}

QString summaryText(bool allWritten, const QString &folder, SummaryKind kind, int count) {
    // Per kind, the sentence of a complete batch and of an incomplete one.
    static constexpr const char *kSentences[5][2] = {
        {QT_TRANSLATE_NOOP("orv::texts", "Tutte le %1 bitmap, sono state salvate correttamente in:\r\n%2"),
         QT_TRANSLATE_NOOP("orv::texts",
                           "Attenzione:\r\nnon tutte le %1 bitmapsono state salvate correttamente in:\r\n%2")},
        {QT_TRANSLATE_NOOP("orv::texts", "Tutte le %1 icona, sono state salvate correttamente in:\r\n%2"),
         QT_TRANSLATE_NOOP("orv::texts",
                           "Attenzione:\r\nnon tutte le %1 iconasono state salvate correttamente in:\r\n%2")},
        {QT_TRANSLATE_NOOP("orv::texts", "Tutte le %1 png, sono state salvate correttamente in:\r\n%2"),
         QT_TRANSLATE_NOOP("orv::texts",
                           "Attenzione:\r\nnon tutte le %1 pngsono state salvate correttamente in:\r\n%2")},
        {QT_TRANSLATE_NOOP("orv::texts", "Tutti i %1 cursori sono stati salvati correttamente in:\r\n%2"),
         QT_TRANSLATE_NOOP("orv::texts",
                           "Attenzione:\r\nnon tutti i %1 cursori sono stati salvati correttamente in:\r\n%2")},
        {QT_TRANSLATE_NOOP("orv::texts", "Tutti i %1 file Xcursor sono stati salvati correttamente in:\r\n%2"),
         QT_TRANSLATE_NOOP("orv::texts",
                           "Attenzione:\r\nnon tutti i %1 file Xcursor sono stati salvati correttamente in:\r\n%2")},
    };
    // A kind outside the switch keeps row 0, the bitmap sentences.
    int row = 0;
    switch (kind) {
    case SummaryKind::Bitmap:
        row = 0;
        break;
    case SummaryKind::Icon:
        row = 1;
        break;
    case SummaryKind::Png:
        row = 2;
        break;
    case SummaryKind::Cursor:
        row = 3;
        break;
    case SummaryKind::Xcursor:
        row = 4;
        break;
    }
    // Png with allWritten false and a count of 12 picks row 2, column 1, and fills "12" and the
    // folder in one pass.
    return translated(kSentences[row][allWritten ? 0 : 1]).arg(QString::number(count), folder);
}

QString budgetStoppedText(int saved, int total, const QString &folder) {
    // saved and total are filled as %1 and %2 in one pass, the folder as %3.
    return translated(QT_TRANSLATE_NOOP("orv::texts",
                                        "Attenzione: il file richiede troppo lavoro per la sua dimensione.\r\n"
                                        "Esportazione interrotta: salvate %1 icone su %2 in:\r\n%3"))
        .arg(QString::number(saved), QString::number(total), folder);
}

QString cursorBudgetStoppedText(int saved, int total, const QString &folder) {
    // The same message as budgetStoppedText, counting cursors.
    return translated(QT_TRANSLATE_NOOP("orv::texts",
                                        "Attenzione: il file richiede troppo lavoro per la sua dimensione.\r\n"
                                        "Esportazione interrotta: salvati %1 cursori su %2 in:\r\n%3"))
        .arg(QString::number(saved), QString::number(total), folder);
}

QString themeReplaceText(const QString &name, const QString &folder) {
    // name goes into the quotes, folder on the next line.
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Il tema di cursori «%1» esiste già in:\r\n%2\r\n"
                                                      "Sostituirlo con quello fatto dallo schema di questa cartella?"))
        .arg(name, folder);
}

QString themeReadyText(const QString &name, const QString &folder, int rolesFailed) {
    const QString ready =
        translated(QT_TRANSLATE_NOOP("orv::texts", "Il tema «%1» è pronto in %2: sceglierlo nelle impostazioni del "
                                                   "desktop (aspetto, puntatore del mouse)"))
            .arg(name, folder);
    // Only a non-zero count adds the warning paragraph, separated by a blank line, so a negative
    // count would also add it.
    if (rolesFailed == 0)
        return ready;
    return ready + QStringLiteral("\r\n\r\n") +
           translated(QT_TRANSLATE_NOOP("orv::texts", "Attenzione: cursori dello schema mancanti o illeggibili, "
                                                      "assenti dal tema: %1"))
               .arg(rolesFailed);
}

QString themeFailedText(const QString &folder, const QString &reason, std::optional<int> number) {
    // The same two shapes as errorText: a number adds the line that shows it.
    if (!number) {
        return translated(QT_TRANSLATE_NOOP("orv::texts", "Il tema di cursori non è stato creato in:\r\n%1\r\n"
                                                          "perché si è verificato il seguente errore:\r\n%2"))
            .arg(folder, reason);
    }
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Il tema di cursori non è stato creato in:\r\n%1\r\n"
                                                      "perché si è verificato il seguente errore:\r\n%2\r\n"
                                                      "Errore numero : %3"))
        .arg(folder, reason, QString::number(*number));
}

QString fileFilter(const QString &extension) {
    // "ico" gives "File (*.ico)" with the Italian source.
    return translated(QT_TRANSLATE_NOOP("orv::texts", "File (*.%1)")).arg(extension);
}

QStringList saveFilters(const QString &extension) {
    // Every %1 in the second filter is filled, so "ico" gives "File*.ico (*.ico)"; the first
    // filter comes first in the list.
    return {fileFilter(extension), translated(QT_TRANSLATE_NOOP("orv::texts", "File*.%1 (*.%1)")).arg(extension)};
}

QString sizeFilter(int width, int height) {
    // Not translated: 32 and 48 give "32x48 (*.png)".
    return QStringLiteral("%1x%2 (*.png)").arg(width).arg(height);
}

QString folderMissingText(const QString &folder) {
    return translated(QT_TRANSLATE_NOOP("orv::texts", "La cartella %1 non esiste.")).arg(folder);
}

QString noteText() {
    // One long translatable note with its line breaks and spacing kept inside the source text.
    return translated(QT_TRANSLATE_NOOP(
        "orv::texts",
        "Il programma estrae e visualizza tutte le icone contenute nei file *.exe, *.dll e *.icl (library "
        "Microangelo) permettendone  il successivo salvataggio  nella clipboard, oppure come file .bmp e/o file "
        ".ico.\r\n\r\n"
        "        >>>>   N.B.: limitazioni del programma.  <<<<\r\n"
        "Le icone convertite come file .bmp verranno salvate con il formato relativo alla 'palette' dei colori "
        "video in uso.\r\n"
        "Le icone salvate come file .ico, verranno sempre salvate, indipendentemente dal loro formato originale, "
        "nel formato a 16 colori - 32x32 pixel.\r\n\r\n"));
}

QString versionText(const QString &version) {
    // Missing parts read as 0, so "2.1" shows as 2.1.0, and a string that does not start with a
    // number shows as 0.0.0.
    const QVersionNumber v = QVersionNumber::fromString(version);
    return translated(QT_TRANSLATE_NOOP("orv::texts", "Versione %1.%2.%3"))
        .arg(v.majorVersion())
        .arg(v.minorVersion())
        .arg(v.microVersion());
}

QString placeEntry(const Place &place) {
    // A default place shows the translated word instead of its label; other labels are read as
    // UTF-8.
    const QString label = place.defaultPrefix ? translated(QT_TRANSLATE_NOOP("orv::texts", "predefinito"))
                                              : QString::fromUtf8(place.label);
    QString kind;
    // The names of the places are shown as they are, except removable media, which are translated;
    // a kind outside the switch leaves the brackets empty.
    switch (place.kind) {
    case PlaceKind::Home:
        kind = QStringLiteral("Home");
        break;
    case PlaceKind::Wine:
        kind = QStringLiteral("Wine");
        break;
    case PlaceKind::Bottles:
        kind = QStringLiteral("Bottles");
        break;
    case PlaceKind::Steam:
        kind = QStringLiteral("Steam");
        break;
    case PlaceKind::Lutris:
        kind = QStringLiteral("Lutris");
        break;
    case PlaceKind::Heroic:
        kind = QStringLiteral("Heroic");
        break;
    case PlaceKind::PlayOnLinux:
        kind = QStringLiteral("PlayOnLinux");
        break;
    case PlaceKind::Media:
        kind = translated(QT_TRANSLATE_NOOP("orv::texts", "Rimovibile"));
        break;
    }
    // A label "Documents" of kind Home gives "Documents [Home]".
    return QStringLiteral("%1 [%2]").arg(label, kind);
}

} // namespace orv::texts
