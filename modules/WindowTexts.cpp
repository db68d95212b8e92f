#include "modules/WindowTexts.h"

#include "modules/Modulo1.h"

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

} // namespace orv::texts
