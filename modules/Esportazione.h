#pragma once
// The export commands below the widgets: which icons a batch writes under
// which numbers, and the texts the window shows about them.

#include <QString>

#include <vector>

namespace orv {

// The commands of the grid's pop-up menu, by their entry index.
enum ComandoMenu {
    kCopiaClipboard = 0,
    kSalvaBitmap = 3,
    kSalvaIcona = 5,
    kSalvaTuttoBitmap = 7,
    kSalvaTuttoIcona = 8,
    kSalvaSelezioneBitmap = 10,
    kSalvaSelezioneIcona = 11,
};

[[nodiscard]] bool comandoDiLotto(int comando);
[[nodiscard]] bool comandoBitmap(int comando); // writes .bmp files

struct VoceLotto {
    int indice; // icon index in the file
    int numero; // the number in the file name
};
// All icons are numbered by their index; selected ones by their position in
// the selection, from 1 for bitmaps and from 0 for icons.
[[nodiscard]] std::vector<VoceLotto> listaLotto(int comando, int numIcone, const std::vector<int> &selezione);

// The title of the folder picker of the batch commands.
inline const QString kTitoloCartella = QStringLiteral("Seleziona la directory di destinazione:");

[[nodiscard]] QString testoCopiato();
// The confirmation of a single save: name, "Salvato correttamente in.......", an empty line, the folder.
[[nodiscard]] QString testoConferma(const QString &path);
[[nodiscard]] QString testoNonSalvato();
[[nodiscard]] QString testoErrore(const QString &descrizione, int numero);
// The summary of a batch; kind 0 bitmap, 1 icon, 2 PNG picture.
[[nodiscard]] QString testoRiepilogo(bool tutti, const QString &cartella, int tipo, int quante);
constexpr int kSummaryPng = 2;

// The titles of the Save As dialogs of the PNG and original-icon saves, and
// the first filter of the PNG save, which keeps every stored size.
inline const QString kPngSaveTitle = QStringLiteral(" - Salva come PNG");
inline const QString kOriginalSaveTitle = QStringLiteral(" - Salva icona originale");
inline const QString kEverySizeFilter = QStringLiteral("Tutte le dimensioni (*.png)");

} // namespace orv
