#include "modules/WindowTexts.h"

#include "modules/Modulo1.h"

#include <QVersionNumber>

namespace orv::texts {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

QString noFilesText(FileType type) {
    const QString indent(11, QLatin1Char(' '));
    const QString extension = type == FileType::Exe   ? QStringLiteral(" .exe ")
                              : type == FileType::Dll ? QStringLiteral(" .dll ")
                                                      : QStringLiteral(" .icl ");
    return indent + QStringLiteral("Nessun file ") + extension + kCrLf + indent + QStringLiteral("contenente icone") +
           kCrLf + QStringLiteral("presente nella directory corrente.");
}

QString countText(int iconCount) {
    return QStringLiteral("Il file selezionato contiene  ") + QString::number(iconCount) +
           (iconCount > 1 ? QStringLiteral("  Icone") : QStringLiteral("  Icona"));
}

QString copiedText() {
    return QStringLiteral("Icona copiata nella clipboard");
}

QString savedText(const QString &path) {
    return EstraiNomeFile(path) + kCrLf + QStringLiteral("Salvato correttamente in.......") + kCrLf + kCrLf +
           EstraiPercorso(path);
}

QString notSavedText() {
    return QStringLiteral("Attenzione: Il file NON è stato salvato!");
}

QString errorText(const QString &description, int number) {
    return QStringLiteral("Il salvataggio dell'immagine dell'icona non è stato") + kCrLf +
           QStringLiteral("possibile perchè si è verificato il seguente errore:") + kCrLf + description + kCrLf +
           QStringLiteral("Errore nunero : ") + QString::number(number);
}

QString summaryText(bool allWritten, const QString &folder, SummaryKind kind, int count) {
    const QString word = kind == SummaryKind::Bitmap ? QStringLiteral(" bitmap")
                         : kind == SummaryKind::Icon ? QStringLiteral(" icona")
                                                     : QStringLiteral(" png");
    if (allWritten)
        return QStringLiteral("Tutte le ") + QString::number(count) + word +
               QStringLiteral(", sono state salvate correttamente in:") + kCrLf + folder;
    return QStringLiteral("Attenzione:") + kCrLf + QStringLiteral("non tutte le ") + QString::number(count) + word +
           QStringLiteral("sono state salvate correttamente in:") + kCrLf + folder;
}

QString menuCaption(MenuCommand command) {
    switch (command) {
    case MenuCommand::CopyToClipboard:
        return kCopyEntry;
    case MenuCommand::SaveBitmap:
        return kSaveBitmapEntry;
    case MenuCommand::SaveIcon:
        return kSaveIconEntry;
    case MenuCommand::SaveAllBitmaps:
        return kSaveAllBitmapsEntry;
    case MenuCommand::SaveAllIcons:
        return kSaveAllIconsEntry;
    case MenuCommand::SaveSelectionBitmaps:
        return kSaveSelectionBitmapsEntry;
    case MenuCommand::SaveSelectionIcons:
        return kSaveSelectionIconsEntry;
    case MenuCommand::SavePng:
        return kSavePngEntry;
    case MenuCommand::SaveOriginal:
        return kSaveOriginalEntry;
    }
    return {};
}

QString fileFilter(const QString &extension) {
    return QStringLiteral("File (*.%1)").arg(extension);
}

QStringList saveFilters(const QString &extension) {
    return {fileFilter(extension), QStringLiteral("File*.%1 (*.%1)").arg(extension)};
}

QString sizeFilter(int width, int height) {
    return QStringLiteral("%1x%2 (*.png)").arg(width).arg(height);
}

QString folderMissingText(const QString &folder) {
    return QStringLiteral("La cartella %1 non esiste.").arg(folder);
}

QString noteText() {
    return QStringLiteral("Il programma estrae e visualizza tutte le icone contenute nei file *.exe, *.dll e *.icl "
                          "(library Microangelo) ") +
           QStringLiteral("permettendone  il successivo salvataggio  nella clipboard, oppure come file .bmp") +
           QStringLiteral(" e/o file .ico.") + kCrLf + kCrLf + QString(8, QLatin1Char(' ')) +
           QStringLiteral(">>>>   N.B.: limitazioni del programma.  <<<<") + kCrLf +
           QStringLiteral("Le icone convertite come file .bmp verranno salvate con il formato relativo alla "
                          "'palette' dei colori video in uso.") +
           kCrLf +
           QStringLiteral("Le icone salvate come file .ico, verranno sempre salvate, indipendentemente dal loro "
                          "formato originale, nel formato a 16 colori - 32x32 pixel.") +
           kCrLf + kCrLf;
}

QString versionText(const QString &version) {
    const QVersionNumber v = QVersionNumber::fromString(version);
    return QStringLiteral("Versione %1.%2.%3").arg(v.majorVersion()).arg(v.minorVersion()).arg(v.microVersion());
}

} // namespace orv::texts
