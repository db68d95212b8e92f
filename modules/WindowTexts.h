#pragma once
// Every text the two windows show: captions, tips, menu entries, titles and
// messages. They are kept letter for letter as the windows have always shown
// them, odd spellings and doubled spaces included; the tests hold them.

#include "liborvanta/IconFileSearch.h"
#include "modules/ExportCommands.h"

#include <QString>
#include <QStringList>

#include <array>

namespace orv::texts {

// The program's name: the main window's caption, the about window's heading
// and the title of the message boxes.
inline const QString kTitoloApplicazione = QStringLiteral("Orvanta");

// Captions and tips of the controls.
inline const QString kList1Name = QStringLiteral("File con icone");
inline const QString kList1Description =
    QStringLiteral("I file trovati dalla ricerca: scegline uno per vederne le icone");
inline const QString kDrive1Tip = QStringLiteral("Unità in cui effettuare la ricerca");
inline const QString kDrive1Name = QStringLiteral("Unità");
inline const QString kDir1Name = QStringLiteral("Cartelle");
inline const QString kDir1Description =
    QStringLiteral("La cartella in cui cercare, le cartelle che la contengono e le sue sottocartelle");
inline const QString kCheck1 = QStringLiteral("&Ricerca anche nelle  sottocartelle");
inline const QString kCheck1Tip = QStringLiteral("Estende la ricerca alle sottocartelle");
inline const QString kChkRicAutom = QStringLiteral("Ricerca &automaticamente");
inline const QString kChkRicAutomTip = QStringLiteral("Ricerca automatica ad ogni selezione di cartella");
inline const QString kChkVisMessaggi = QStringLiteral("&messaggi di conferma");
inline const QString kFrame1 = QStringLiteral("Tipo file");
struct FileTypeOption {
    const char *caption;
    const char *tip;
};
inline constexpr std::array<FileTypeOption, 3> kOptTipoFile = {{
    {"*.e&xe", "Ricerca icone su file eseguibili"},
    {"*.&dll", "Ricerca icone su file dll"},
    {"*.&icl", "Estrae le icone dai files .icl (Microangelo)"},
}};
inline const QString kCmdSearch = QStringLiteral("&Cerca Icone");
inline const QString kCmdSearchTip = QStringLiteral("Avvia la ricerca");
inline const QString kCmdStop = QStringLiteral("STOP");
inline const QString kCmdStopTip = QStringLiteral("Interrompe la ricerca");
inline const QString kCmdInfoTip = QStringLiteral("Informazioni sul programma");
inline const QString kCmdInfoName = QStringLiteral("Informazioni su Orvanta");
inline const QString kCmdChiudi = QStringLiteral("&Esci");
inline const QString kCmdChiudiTip = QStringLiteral("Chiude il programma");
inline const QString kPicMinName = QStringLiteral("Icone del file");
inline const QString kVScrollName = QStringLiteral("Pagine di icone");
// What assistive technology is told of the grid and its cells.
inline const QString kGridDescription =
    QStringLiteral("Le icone del file scelto, %1 per pagina: clic sinistro per selezionarne una, "
                   "clic destro per copiarle o salvarle");
inline const QString kCellName = QStringLiteral("Icona %1");
inline const QString kCellDescription =
    QStringLiteral("Clic sinistro per selezionarla o deselezionarla, clic destro per copiarla o salvarla");
inline const QString kVScrollDescription = QStringLiteral("Scorre le icone del file una pagina alla volta");

// The grid's pop-up menu: its title, its entries (kMenuLayout gives their
// order), and the entries the program adds after them.
inline const QString kPopMenu = QStringLiteral("File");
inline const QString kCopyEntry = QStringLiteral("Copia nella clipboard");
inline const QString kSaveBitmapEntry = QStringLiteral("Salva come file bitmap");
inline const QString kSaveIconEntry = QStringLiteral("Salva come file icona 16 colori");
inline const QString kSaveAllBitmapsEntry = QStringLiteral("Salva tutto come files bitmap");
inline const QString kSaveAllIconsEntry = QStringLiteral("Salva tutto come files icona 16 colori");
inline const QString kSaveSelectionBitmapsEntry = QStringLiteral("Salva icone selezionate come files bitmap");
inline const QString kSaveSelectionIconsEntry = QStringLiteral("Salva icone selezionate come files icona 16colori");
inline const QString kSavePngEntry = QStringLiteral("Salva come PNG...");
inline const QString kSaveOriginalEntry = QStringLiteral("Salva icona originale...");
// The caption of a command's entry.
[[nodiscard]] QString menuCaption(MenuCommand command);

// What picMin and the labels show.
inline const QString kSearching = QStringLiteral("Ricerca in corso..... ");
// The notice of a search that found nothing, its three lines separated by "\r\n".
[[nodiscard]] QString noFilesText(FileType type);
inline const QString kIclDescription = QStringLiteral("Icon Library Microangelo");
// "Il file selezionato contiene  12  Icone" (singular for 0 and 1).
[[nodiscard]] QString countText(int iconCount);

// The drive message box.
inline const QString kDriveNotReady = QStringLiteral("Periferica non disponibile!\r\nRiprovare?");
inline const QString kDriveNotReadyTitle = QStringLiteral("Errore");

// The Save As dialogs and the folder picker.
inline const QString kSaveBitmapTitle = QStringLiteral(" - Salva come bitmap");
inline const QString kSaveIconTitle = QStringLiteral(" - Salva come icona");
// The title of the folder picker of the batch commands.
inline const QString kFolderPickerTitle = QStringLiteral("Seleziona la directory di destinazione:");
// The titles of the Save As dialogs of the PNG and original-icon saves, and
// the first filter of the PNG save, which keeps every stored size.
inline const QString kPngSaveTitle = QStringLiteral(" - Salva come PNG");
inline const QString kOriginalSaveTitle = QStringLiteral(" - Salva icona originale");
inline const QString kEverySizeFilter = QStringLiteral("Tutte le dimensioni (*.png)");
// "File (*.ico)": the filter of a save of one kind of file.
[[nodiscard]] QString fileFilter(const QString &extension);
// The two filters of the bitmap and 16-colour icon saves: "File (*.bmp)", "File*.bmp (*.bmp)".
[[nodiscard]] QStringList saveFilters(const QString &extension);
// The filter of one stored size in the PNG save: "48x48 (*.png)".
[[nodiscard]] QString sizeFilter(int width, int height);
// The warning of the Save As dialog when the typed name's folder does not exist.
[[nodiscard]] QString folderMissingText(const QString &folder);

// The export messages.
[[nodiscard]] QString copiedText();
// The confirmation of a single save: name, "Salvato correttamente in.......", an empty line, the folder.
[[nodiscard]] QString savedText(const QString &path);
[[nodiscard]] QString notSavedText();
[[nodiscard]] QString errorText(const QString &description, int number);
// The summary of a batch: count files of a kind, all of them or not all
// written into folder.
[[nodiscard]] QString summaryText(bool allWritten, const QString &folder, SummaryKind kind, int count);

// The about window.
inline const QString kAboutTitle = QStringLiteral("Informazioni su..........");
inline const QString kLblVersione = QStringLiteral("Versione");
inline const QString kLabel3 = QStringLiteral("Freeware - Copyright © Autore Esempio");
inline const QString kLabel5 = QStringLiteral("Applicazione a 32 bit per Windows ® 95/98/NT");
inline const QString kLabel6 =
    QStringLiteral("Un ringraziamento speciale a Collaboratore Esempio per le prove, i consigli "
                   "e il sito Internet del programma.");
inline const QString kMailTip = QStringLiteral("e-mail");
inline const QString kImgSitoTip = QStringLiteral("Sito Internet");
inline const QString kCommand1 = QStringLiteral("&Chiudi");
inline const QString kCommand1Tip = QStringLiteral("Esci");
inline const QString kAuthorMail = QStringLiteral("autore@example.org");
inline const QString kContributorMail = QStringLiteral("sito@example.org");
inline const QString kSitoInternet = QStringLiteral("http://orvanta.example.org");
// The note shown in txtNote, with CR LF line breaks.
[[nodiscard]] QString noteText();
// "Versione " and the major, minor and revision numbers of a dotted version
// ("2.10.3" -> "Versione 2.10.3"); missing numbers count as 0.
[[nodiscard]] QString versionText(const QString &version);

} // namespace orv::texts
