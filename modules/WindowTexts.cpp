#include "modules/WindowTexts.h"

#include "modules/Modulo1.h"

#include <QVersionNumber>

namespace orv::texts {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

QString noFilesText(FileType type) {
    const QString undici(11, QLatin1Char(' '));
    const QString estensione = type == FileType::Exe   ? QStringLiteral(" .exe ")
                               : type == FileType::Dll ? QStringLiteral(" .dll ")
                                                       : QStringLiteral(" .icl ");
    return undici + QStringLiteral("Nessun file ") + estensione + kCrLf + undici + QStringLiteral("contenente icone") +
           kCrLf + QStringLiteral("presente nella directory corrente.");
}

QString countText(int numIcone) {
    return QStringLiteral("Il file selezionato contiene  ") + QString::number(numIcone) +
           (numIcone > 1 ? QStringLiteral("  Icone") : QStringLiteral("  Icona"));
}

QString noIconsInFileText(const QString &fileName) {
    return QStringLiteral("Il file") + kCrLf + fileName + kCrLf + QStringLiteral("non contiene icone");
}

QString missingPathText(const QString &path) {
    return QStringLiteral("Impossibile aprire") + kCrLf + path + kCrLf + kCrLf +
           QStringLiteral("Il file o la cartella non esiste.");
}

QString unknownOptionText(const QString &option) {
    return QStringLiteral("Opzione sconosciuta: ") + option + kCrLf + kCrLf + kUsageHint;
}

QString tooManyPathsText(int given) {
    return QStringLiteral("Si può aprire una sola cartella o un solo file (indicati: %1).").arg(given) + kCrLf + kCrLf +
           kUsageHint;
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

QString errorText(const QString &descrizione, int numero) {
    return QStringLiteral("Il salvataggio dell'immagine dell'icona non è stato") + kCrLf +
           QStringLiteral("possibile perchè si è verificato il seguente errore:") + kCrLf + descrizione + kCrLf +
           QStringLiteral("Errore nunero : ") + QString::number(numero);
}

QString summaryText(bool tutti, const QString &cartella, int tipo, int quante) {
    const QString parola = tipo == 0   ? QStringLiteral(" bitmap")
                           : tipo == 1 ? QStringLiteral(" icona")
                                       : QStringLiteral(" png");
    if (tutti)
        return QStringLiteral("Tutte le ") + QString::number(quante) + parola +
               QStringLiteral(", sono state salvate correttamente in:") + kCrLf + cartella;
    return QStringLiteral("Attenzione:") + kCrLf + QStringLiteral("non tutte le ") + QString::number(quante) + parola +
           QStringLiteral("sono state salvate correttamente in:") + kCrLf + cartella;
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
