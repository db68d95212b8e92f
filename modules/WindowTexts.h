// SPDX-License-Identifier: MIT
#pragma once
// Every text the two windows show: captions, tips, menu entries, titles and
// messages. The Italian texts are the sources of Qt's translation system,
// kept letter for letter as the windows have always shown them, odd
// spellings and doubled spaces included: an Italian desktop, and the C
// locale, show them as they are; translations/ holds the other languages.

#include "liborvanta/IconFileSearch.h"
#include "places/Places.h"
#include "platform/Error.h"

#include <QString>

#include <QStringList>
#include <optional>

#include <array>
#include <utility>

namespace orv {
// The export commands' kinds (modules/ExportCommands.h, which takes its
// captions from here).
enum class MenuCommand;
enum class SummaryKind;
} // namespace orv

namespace orv::texts {

// The context of every window text in the translation files.
inline constexpr char kContext[] = "orv::texts";

// A window text: its Italian source, translated for the installed
// translators each time it is used, so a text read before the translators
// were installed is no stale copy. Converts wherever a QString is taken; a
// default one is no text at all (the menu's missing entry).
class Text {
public:
    constexpr Text() = default;
    constexpr Text(const char *source) : source_(source) {}

    [[nodiscard]] constexpr const char *source() const { return source_; }
    constexpr bool operator!() const { return source_ == nullptr; }
    [[nodiscard]] QString toString() const;
    operator QString() const { return toString(); }
    template <typename... Args>
    [[nodiscard]] QString arg(Args &&...args) const {
        return toString().arg(std::forward<Args>(args)...);
    }

private:
    const char *source_ = nullptr;
};

// The program's name: the main window's caption, the about window's heading
// and the title of the message boxes. A name, in every language, as are the
// addresses of the about window.
inline const QString kApplicationTitle = QStringLiteral("Orvanta");

// Captions and tips of the controls.
inline constexpr Text kList1Name = QT_TRANSLATE_NOOP("orv::texts", "File con icone");
inline constexpr Text kList1Description =
    QT_TRANSLATE_NOOP("orv::texts", "I file trovati dalla ricerca: scegline uno per vederne le icone");
inline constexpr Text kDrive1Tip = QT_TRANSLATE_NOOP("orv::texts", "Unità in cui effettuare la ricerca");
inline constexpr Text kDrive1Name = QT_TRANSLATE_NOOP("orv::texts", "Unità");
inline constexpr Text kDir1Name = QT_TRANSLATE_NOOP("orv::texts", "Cartelle");
inline constexpr Text kDir1Description =
    QT_TRANSLATE_NOOP("orv::texts", "La cartella in cui cercare, le cartelle che la contengono e le sue sottocartelle");
inline constexpr Text kCheck1 = QT_TRANSLATE_NOOP("orv::texts", "&Ricerca anche nelle  sottocartelle");
inline constexpr Text kCheck1Tip = QT_TRANSLATE_NOOP("orv::texts", "Estende la ricerca alle sottocartelle");
inline constexpr Text kChkRicAutom = QT_TRANSLATE_NOOP("orv::texts", "Ricerca &automaticamente");
inline constexpr Text kChkRicAutomTip =
    QT_TRANSLATE_NOOP("orv::texts", "Ricerca automatica ad ogni selezione di cartella");
inline constexpr Text kChkVisMessaggi = QT_TRANSLATE_NOOP("orv::texts", "&messaggi di conferma");
inline constexpr Text kFrame1 = QT_TRANSLATE_NOOP("orv::texts", "Tipo file");
struct FileTypeOption {
    Text caption;
    Text tip;
};
inline constexpr std::array<FileTypeOption, 3> kOptTipoFile = {{
    {"*.e&xe", QT_TRANSLATE_NOOP("orv::texts", "Ricerca icone su file eseguibili")},
    {"*.&dll", QT_TRANSLATE_NOOP("orv::texts", "Ricerca icone su file dll")},
    {"*.&icl", QT_TRANSLATE_NOOP("orv::texts", "Estrae le icone dai files .icl (Microangelo)")},
}};
// The choice of cursor files beside the classic three (the same group).
inline constexpr FileTypeOption kOptCursorFiles = {
    "*.cur, *.a&ni",
    QT_TRANSLATE_NOOP("orv::texts", "Ricerca file cursore (.cur, .ani) e programmi con cursori ma senza icone")};
inline constexpr Text kCmdSearch = QT_TRANSLATE_NOOP("orv::texts", "&Cerca Icone");
inline constexpr Text kCmdSearchTip = QT_TRANSLATE_NOOP("orv::texts", "Avvia la ricerca");
inline constexpr Text kCmdStop = QT_TRANSLATE_NOOP("orv::texts", "STOP");
inline constexpr Text kCmdStopTip = QT_TRANSLATE_NOOP("orv::texts", "Interrompe la ricerca");
inline constexpr Text kCmdInfoTip = QT_TRANSLATE_NOOP("orv::texts", "Informazioni sul programma");
inline constexpr Text kCmdInfoName = QT_TRANSLATE_NOOP("orv::texts", "Informazioni su Orvanta");
inline constexpr Text kCmdChiudi = QT_TRANSLATE_NOOP("orv::texts", "&Esci");
inline constexpr Text kCmdChiudiTip = QT_TRANSLATE_NOOP("orv::texts", "Chiude il programma");
inline constexpr Text kPicMinName = QT_TRANSLATE_NOOP("orv::texts", "Icone del file");
// The button that turns the grid from the file's icons to its cursor groups
// and back, shown for a file that holds cursors.
inline constexpr Text kCmdCursors = QT_TRANSLATE_NOOP("orv::texts", "C&ursori");
inline constexpr Text kCmdCursorsTip =
    QT_TRANSLATE_NOOP("orv::texts", "Mostra nella griglia i cursori del file al posto delle icone, e viceversa");
inline constexpr Text kCmdCursorsName = QT_TRANSLATE_NOOP("orv::texts", "Mostra i cursori del file");
// The grid and its cells while they show cursors.
inline constexpr Text kPicMinCursorsName = QT_TRANSLATE_NOOP("orv::texts", "Cursori del file");
inline constexpr Text kCursorCellName = QT_TRANSLATE_NOOP("orv::texts", "Cursore %1");
inline constexpr Text kVScrollName = QT_TRANSLATE_NOOP("orv::texts", "Pagine di icone");
// The pictures beside the tick box of the subfolders and on the search
// button, and the frame around the grid.
inline constexpr Text kImage1Name = QT_TRANSLATE_NOOP("orv::texts", "Albero delle cartelle");
inline constexpr Text kPicButtonName = QT_TRANSLATE_NOOP("orv::texts", "Lente della ricerca");
inline constexpr Text kPicContainerName = QT_TRANSLATE_NOOP("orv::texts", "Riquadro delle icone");
// What assistive technology is told of the grid and its cells.
inline constexpr Text kGridDescription =
    QT_TRANSLATE_NOOP("orv::texts", "Le icone del file scelto, %1 per pagina: clic sinistro per selezionarne una, "
                                    "clic destro per copiarle o salvarle");
inline constexpr Text kCellName = QT_TRANSLATE_NOOP("orv::texts", "Icona %1");
inline constexpr Text kCellDescription = QT_TRANSLATE_NOOP(
    "orv::texts", "Clic sinistro per selezionarla o deselezionarla, clic destro per copiarla o salvarla");
// The keys that work the grid while the file list has the focus.
inline constexpr Text kGridKeys = QT_TRANSLATE_NOOP(
    "orv::texts", "Dall'elenco dei file: Ctrl+Sinistra e Ctrl+Destra scelgono un'icona, Ctrl+Spazio la seleziona, "
                  "Ctrl+C la copia, Menu o Maiusc+F10 apre il menu, Ctrl+PagSu e Ctrl+PagGiù cambiano pagina");
inline constexpr Text kVScrollDescription =
    QT_TRANSLATE_NOOP("orv::texts", "Scorre le icone del file una pagina alla volta");

// The grid's pop-up menu: its title, its entries (kMenuLayout gives their
// order and groups), and the entries the program adds after them.
inline constexpr Text kPopMenu = QT_TRANSLATE_NOOP("orv::texts", "File");
inline constexpr Text kCopyEntry = QT_TRANSLATE_NOOP("orv::texts", "Copia nella clipboard");
inline constexpr Text kSaveBitmapEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva come file bitmap");
inline constexpr Text kSaveIconEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva come file icona 16 colori");
inline constexpr Text kSaveAllBitmapsEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva tutto come files bitmap");
inline constexpr Text kSaveAllIconsEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva tutto come files icona 16 colori");
inline constexpr Text kSaveSelectionBitmapsEntry =
    QT_TRANSLATE_NOOP("orv::texts", "Salva icone selezionate come files bitmap");
inline constexpr Text kSaveSelectionIconsEntry =
    QT_TRANSLATE_NOOP("orv::texts", "Salva icone selezionate come files icona 16colori");
inline constexpr Text kSavePngEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva come PNG...");
inline constexpr Text kSaveOriginalEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva icona originale...");
// The same two entries with a selection, on which they then act.
inline constexpr Text kSaveSelectionPngEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva le selezionate come PNG...");
inline constexpr Text kSaveSelectionOriginalEntry =
    QT_TRANSLATE_NOOP("orv::texts", "Salva le icone originali selezionate...");
// Every icon of the file as PNG, beside the classic batches.
inline constexpr Text kSaveAllPngEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva tutte come PNG...");
// The cursor view's entries (its PNG save is kSavePngEntry): a cursor's
// files, or the selected cursors' when there is a selection; every cursor's;
// and the X cursor theme of the Windows cursor scheme in Dir1's folder.
inline constexpr Text kSaveSelectionCursorsPngEntry =
    QT_TRANSLATE_NOOP("orv::texts", "Salva come PNG i cursori selezionati...");
inline constexpr Text kSaveCursorOriginalEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva cursore originale...");
inline constexpr Text kSaveSelectionCursorsOriginalEntry =
    QT_TRANSLATE_NOOP("orv::texts", "Salva i cursori originali selezionati...");
inline constexpr Text kSaveXcursorEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva come Xcursor...");
inline constexpr Text kSaveSelectionXcursorEntry =
    QT_TRANSLATE_NOOP("orv::texts", "Salva come Xcursor i cursori selezionati...");
inline constexpr Text kSaveAllCursorsPngEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva tutti come PNG...");
inline constexpr Text kSaveAllCursorsOriginalEntry =
    QT_TRANSLATE_NOOP("orv::texts", "Salva tutti i cursori originali...");
inline constexpr Text kSaveAllXcursorEntry = QT_TRANSLATE_NOOP("orv::texts", "Salva tutti come Xcursor...");
inline constexpr Text kMakeCursorThemeEntry = QT_TRANSLATE_NOOP("orv::texts", "Crea tema di cursori…");

// What picMin and the labels show.
inline constexpr Text kSearching = QT_TRANSLATE_NOOP("orv::texts", "Ricerca in corso..... ");
// The notice of a search that found nothing, its three lines separated by "\r\n".
[[nodiscard]] QString noFilesText(FileType type);
inline constexpr Text kIclDescription = QT_TRANSLATE_NOOP("orv::texts", "Icon Library Microangelo");
// "Il file selezionato contiene  12  Icone" (singular for 0 and 1).
[[nodiscard]] QString countText(int iconCount);
// "Il file selezionato contiene  28  Cursori" (singular for 1).
[[nodiscard]] QString cursorCountText(int cursorCount);
// A file named on the command line that is not of the three kinds searched
// for, or in which no icon was found, printed in the grid area.
[[nodiscard]] QString noIconsInFileText(const QString &fileName);

// The tip of a grid cell: each stored image of the icon, ", " between them.
inline constexpr Text kImagePng = QT_TRANSLATE_NOOP("orv::texts", "%1x%2 PNG");
inline constexpr Text kImageColours = QT_TRANSLATE_NOOP("orv::texts", "%1x%2 %3 bit (%4 colori)");
inline constexpr Text kImageDepth = QT_TRANSLATE_NOOP("orv::texts", "%1x%2 %3 bit");
inline constexpr Text kImageSize = QT_TRANSLATE_NOOP("orv::texts", "%1x%2");
// The tip of a cursor's cell: a line for each stored image and its hotspot,
// and for an animated cursor a last line of its frames, steps and loop.
inline constexpr Text kCursorImage = QT_TRANSLATE_NOOP("orv::texts", "%1, punto attivo (%2, %3)");
inline constexpr Text kAnimationTip = QT_TRANSLATE_NOOP("orv::texts", "fotogrammi: %1, passi: %2, ciclo: %3 ms");

// A bad command line, shown in a box when standard error is not a terminal.
inline constexpr Text kStartErrorTitle = QT_TRANSLATE_NOOP("orv::texts", "Orvanta - Errore");
inline constexpr Text kUsageHint = QT_TRANSLATE_NOOP("orv::texts", "Uso: orvanta [CARTELLA | FILE]");
// A path that names nothing, an option the program does not know (both as
// given), more than one path.
[[nodiscard]] QString missingPathText(const QString &path);
[[nodiscard]] QString unknownOptionText(const QString &option);
// An option that takes a value, given none.
[[nodiscard]] QString missingValueText(const QString &option);
[[nodiscard]] QString tooManyPathsText(int given);

// The drive message box.
inline constexpr Text kDriveNotReady = QT_TRANSLATE_NOOP("orv::texts", "Periferica non disponibile!\r\nRiprovare?");
inline constexpr Text kDriveNotReadyTitle = QT_TRANSLATE_NOOP("orv::texts", "Errore");

// The Save As dialogs and the folder picker.
inline constexpr Text kSaveBitmapTitle = QT_TRANSLATE_NOOP("orv::texts", " - Salva come bitmap");
inline constexpr Text kSaveIconTitle = QT_TRANSLATE_NOOP("orv::texts", " - Salva come icona");
// The title of the folder picker of the batch commands.
inline constexpr Text kFolderPickerTitle = QT_TRANSLATE_NOOP("orv::texts", "Seleziona la directory di destinazione:");
// The titles of the Save As dialogs of the PNG and original-icon saves, and
// the first filter of the PNG save, which keeps every stored size.
inline constexpr Text kPngSaveTitle = QT_TRANSLATE_NOOP("orv::texts", " - Salva come PNG");
inline constexpr Text kOriginalSaveTitle = QT_TRANSLATE_NOOP("orv::texts", " - Salva icona originale");
inline constexpr Text kEverySizeFilter = QT_TRANSLATE_NOOP("orv::texts", "Tutte le dimensioni (*.png)");
// The size asked before every icon is saved as PNG: every stored size, or
// one side (kImageSize) for all.
inline constexpr Text kSaveAllPngTitle = QT_TRANSLATE_NOOP("orv::texts", " - Salva tutte come PNG");
inline constexpr Text kPngSizeLabel = QT_TRANSLATE_NOOP("orv::texts", "Dimensione delle immagini:");
inline constexpr Text kEverySizeChoice = QT_TRANSLATE_NOOP("orv::texts", "Tutte le dimensioni");
// The titles of the cursor view's saves (its single PNG save is kPngSaveTitle's).
inline constexpr Text kSaveAllCursorsPngTitle = QT_TRANSLATE_NOOP("orv::texts", " - Salva tutti come PNG");
inline constexpr Text kCursorOriginalSaveTitle = QT_TRANSLATE_NOOP("orv::texts", " - Salva cursore originale");
inline constexpr Text kXcursorSaveTitle = QT_TRANSLATE_NOOP("orv::texts", " - Salva come Xcursor");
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
// A cursor's picture copied (as PNG).
[[nodiscard]] QString cursorCopiedText();
// The confirmation of a single save: name, "Salvato correttamente in.......", an empty line, the folder.
[[nodiscard]] QString savedText(const QString &path);
[[nodiscard]] QString notSavedText();
// A search whose walk failed: the folder searched (the error's detail), why
// (the system's reason in the window's words, else the failure's own words,
// else its kind's), and the system's error number when it gave one.
[[nodiscard]] QString searchFailedText(const Error &error);
// The box of a failed command: its reason, then the system's error number
// when the system gave one.
[[nodiscard]] QString errorText(const QString &description, std::optional<int> number);
// The same box for a command of the cursor view.
[[nodiscard]] QString cursorErrorText(const QString &description, std::optional<int> number);
// The reason of a failed save for the system's error number: the window's own
// words for the errors that reading folders and writing files meet, the
// system's message (in the system's language) for any other.
[[nodiscard]] QString systemReasonText(int errorNumber);
// The words of a kind of failure that the system did not explain ("the icon
// has no image that can be read").
[[nodiscard]] QString kindReasonText(ErrorKind kind);
// The reason and the number of a failed command as its box shows them: the
// system's errno and its words when it gave one; else the kind's words and
// no number, since none was given.
[[nodiscard]] std::optional<int> shownErrorNumber(const Error &error);
[[nodiscard]] QString reasonText(const Error &error);
// The same for a command on cursors: a group gone or without an image is a cursor's.
[[nodiscard]] QString cursorReasonText(const Error &error);
// What stands where a file was to be saved, when it is not a file: a folder
// of the same name, or something else that is not a file (a device, a pipe).
inline constexpr Text kFolderInTheWay = QT_TRANSLATE_NOOP("orv::texts", "Esiste già una cartella con questo nome");
inline constexpr Text kNonFileInTheWay =
    QT_TRANSLATE_NOOP("orv::texts", "Esiste già con questo nome qualcosa che non è un file");
// The summary of a batch: count files of a kind, all of them or not all
// written into folder.
[[nodiscard]] QString summaryText(bool allWritten, const QString &folder, SummaryKind kind, int count);

// A file that asks for far more work than its size holds: a command stopped
// by its work budget. A batch keeps the files written before the stop and
// says how many icons of how many reached folder; a single save or a copy
// leaves nothing.
[[nodiscard]] QString budgetStoppedText(int saved, int total, const QString &folder);
// The same for a batch of cursors.
[[nodiscard]] QString cursorBudgetStoppedText(int saved, int total, const QString &folder);
inline constexpr Text kBudgetNotSaved =
    QT_TRANSLATE_NOOP("orv::texts", "Attenzione: il file richiede troppo lavoro per la sua dimensione.\r\n"
                                    "Il file NON è stato salvato.");
inline constexpr Text kBudgetNotCopied =
    QT_TRANSLATE_NOOP("orv::texts", "Attenzione: il file richiede troppo lavoro per la sua dimensione.\r\n"
                                    "L'icona NON è stata copiata.");
inline constexpr Text kBudgetCursorNotCopied =
    QT_TRANSLATE_NOOP("orv::texts", "Attenzione: il file richiede troppo lavoro per la sua dimensione.\r\n"
                                    "Il cursore NON è stato copiato.");

// The cursor theme made from the Windows cursor scheme of Dir1's folder: the
// question before a theme of its name in folder is replaced; where it is
// ready and how the user takes it, and how many of the scheme's cursors it
// lacks (missing or unreadable); why none was made in the folder of themes.
[[nodiscard]] QString themeReplaceText(const QString &name, const QString &folder);
[[nodiscard]] QString themeReadyText(const QString &name, const QString &folder, int rolesFailed);
[[nodiscard]] QString themeFailedText(const QString &folder, const QString &reason, std::optional<int> number);

// A place in the drive list: its label and its kind, "Half-Life 2 [Steam]";
// Wine's own prefix, which has no name, is "predefinito [Wine]".
[[nodiscard]] QString placeEntry(const Place &place);

// The about window.
inline constexpr Text kAboutTitle = QT_TRANSLATE_NOOP("orv::texts", "Informazioni su..........");
inline constexpr Text kLblVersione = QT_TRANSLATE_NOOP("orv::texts", "Versione");
inline constexpr Text kLabel3 = QT_TRANSLATE_NOOP("orv::texts", "Freeware - Copyright © gli autori di Orvanta");
inline constexpr Text kLabel5 = QT_TRANSLATE_NOOP("orv::texts", "Applicazione a 32 bit per Windows ® 95/98/NT");
inline constexpr Text kLabel6 =
    QT_TRANSLATE_NOOP("orv::texts", "Un ringraziamento speciale a chi prova il programma e ne segnala i problemi.");
inline constexpr Text kMailTip = QT_TRANSLATE_NOOP("orv::texts", "e-mail");
inline constexpr Text kLbleMail1 = QT_TRANSLATE_NOOP("orv::texts", "Segnala problemi");
inline constexpr Text kImgSitoTip = QT_TRANSLATE_NOOP("orv::texts", "Sito Internet");
inline constexpr Text kCommand1 = QT_TRANSLATE_NOOP("orv::texts", "&Chiudi");
inline constexpr Text kCommand1Tip = QT_TRANSLATE_NOOP("orv::texts", "Esci");
// The note shown in txtNote, with CR LF line breaks.
[[nodiscard]] QString noteText();
// "Versione " and the major, minor and revision numbers of a dotted version
// ("2.10.3" -> "Versione 2.10.3"); missing numbers count as 0.
[[nodiscard]] QString versionText(const QString &version);

} // namespace orv::texts
