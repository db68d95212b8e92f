/*
 * Turns the pop-up menu's command numbers into batch decisions and builds the Italian texts the
 * window shows after copies and saves. comandoDiLotto and comandoBitmap classify a command,
 * listaLotto pairs each icon to write with the number its file name gets, and the testo functions
 * build messages whose lines are joined by CR LF. The functions share no state and can be called
 * in any order.
 */
#include "Esportazione.h"

#include "Modulo1.h"

namespace orv {

namespace {
// The line break the messages use, as the dialog service expects its text.
const QString kCrLf = QStringLiteral("\r\n");
}

// Only the four whole-file and selection saves write into a folder; the copy and the single saves
// do not.
bool comandoDiLotto(int comando) {
    return comando == kSalvaTuttoBitmap || comando == kSalvaTuttoIcona || comando == kSalvaSelezioneBitmap ||
           comando == kSalvaSelezioneIcona;
}

bool comandoBitmap(int comando) {
    return comando == kSalvaBitmap || comando == kSalvaTuttoBitmap || comando == kSalvaSelezioneBitmap;
}

// With selection {4, 9}, kSalvaSelezioneBitmap gives (4, 1), (9, 2) and kSalvaSelezioneIcona gives
// (4, 0), (9, 1). Any other command, or a count of zero, gives an empty list; a repeated index is
// listed twice.
std::vector<VoceLotto> listaLotto(int comando, int numIcone, const std::vector<int> &selezione) {
    std::vector<VoceLotto> out;
    switch (comando) {
    case kSalvaTuttoBitmap:
    case kSalvaTuttoIcona:
        for (int i = 0; i < numIcone; ++i)
            out.push_back({i, i});
        break;
    case kSalvaSelezioneBitmap:
        for (std::size_t k = 0; k < selezione.size(); ++k)
            out.push_back({selezione[k], static_cast<int>(k) + 1});
        break;
    case kSalvaSelezioneIcona:
        for (std::size_t k = 0; k < selezione.size(); ++k)
            out.push_back({selezione[k], static_cast<int>(k)});
        break;
    default:
        break;
    }
    return out;
}

QString testoCopiato() {
    return QStringLiteral("Icona copiata nella clipboard");
}

// The file name, the fixed phrase, an empty line and then the folder, each on its own line.
QString testoConferma(const QString &path) {
    return EstraiNomeFile(path) + kCrLf + QStringLiteral("Salvato correttamente in.......") + kCrLf + kCrLf +
           EstraiPercorso(path);
}

QString testoNonSalvato() {
    return QStringLiteral("Attenzione: Il file NON è stato salvato!");
}

// Four lines: two of fixed text, the description, then the error number.
QString testoErrore(const QString &descrizione, int numero) {
    return QStringLiteral("Il salvataggio dell'immagine dell'icona non è stato") + kCrLf +
           QStringLiteral("possibile perchè si è verificato il seguente errore:") + kCrLf + descrizione + kCrLf +
           QStringLiteral("Errore nunero : ") + QString::number(numero);
}

// Any kind other than 0 or 1 is named as PNG; tutti picks the full-success text over the warning.
QString testoRiepilogo(bool tutti, const QString &cartella, int tipo, int quante) {
    const QString parola = tipo == 0   ? QStringLiteral(" bitmap")
                           : tipo == 1 ? QStringLiteral(" icona")
                                       : QStringLiteral(" png");
    if (tutti)
        return QStringLiteral("Tutte le ") + QString::number(quante) + parola +
               QStringLiteral(", sono state salvate correttamente in:") + kCrLf + cartella;
    return QStringLiteral("Attenzione:") + kCrLf + QStringLiteral("non tutte le ") + QString::number(quante) + parola +
           QStringLiteral("sono state salvate correttamente in:") + kCrLf + cartella;
}

} // namespace orv
