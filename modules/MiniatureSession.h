// SPDX-License-Identifier: MIT
#pragma once
// The main window's state and commands below its widgets: the search's
// results, the file shown and its open library (its icons and its cursor
// groups), what the grid shows of it (icons or cursors), the count, the page,
// the selection, the current icon and the keyboard cursor; showing a file and
// a page, an animated cursor's steps, pressing and selecting icons, every
// command of the pop-up menu with its confirmations and summaries (the icon
// view's and the cursor view's, and the cursor theme of Dir1's folder), what
// a drag carries, and the search: it
// runs the walk on the search's thread and takes in what the walk finds or
// why it failed. It reaches the user only through its seams (the dialog
// service, the clipboard, the check that a written file is there), so it
// runs, and is tested, without a widget. frmMiniature forwards its handlers
// here and shows the result in its controls.

#include "liborvanta/IconFileSearch.h"
#include "modules/CursorView.h"
#include "modules/DialogService.h"
#include "modules/ExportCommands.h"
#include "modules/IconGrid.h"
#include "platform/CursorLibrary.h"
#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QTemporaryDir;

namespace orv {

class SearchRunner;
struct ExportRecipe;

// What a finished search leaves for the window to show.
struct SearchOutcome {
    QStringList names; // List1's rows: the lower-case names
    QStringList tips;  // each row's whole path, which tells two files of one name apart
    // Why the walk failed, its detail the folder searched; none when it did not.
    std::optional<Error> failure;
};

class MiniatureSession : public QObject {
    Q_OBJECT
public:
    struct Seams {
        std::shared_ptr<DialogService> dialogs; // required
        // How a written file is checked; EsisteFile when not set.
        std::function<bool(const QString &)> fileExists;
        // Where a copy goes (a bitmap, or a cursor's PNG); the system clipboard when not set.
        std::function<void(std::unique_ptr<QMimeData>)> clipboard;
        // Called on the search's thread for each file found (tests pause the walk with it).
        std::function<void(const std::filesystem::path &)> onFound;
    };
    explicit MiniatureSession(Seams seams);
    ~MiniatureSession() override; // cancels a running search and waits for it

    // --- what the window's controls tell the session ---------------------
    // chkVisMessaggi: whether the confirmations of successful commands show.
    void setShowMessages(bool show) { showMessages_ = show; }
    [[nodiscard]] bool showMessages() const { return showMessages_; }
    // The screen's twips per pixel (the copied bitmap's side) and the colour
    // behind a copied icon.
    void setTwipsPixelX(int twips) { twipsPixelX_ = twips; }
    void setCopyBackground(const QColor &colour) { copyBackground_ = colour; }
    // Dir1's folder: where the folder picker of a batch opens, and whose
    // Windows cursor scheme the cursor view's menu makes a theme of.
    void setShownFolder(const QString &folder) { shownFolder_ = folder; }
    // The folder last saved into (a run before this one's, from the window's
    // settings): where the Save dialog opens until this run saves.
    void setLastSaveFolder(const QString &folder) { lastSaveFolder_ = folder; }

    // --- state ----------------------------------------------------------
    // The groups of the grid's view: icons, or cursors in the cursor view.
    // The page, the selection, the current icon and the keyboard cursor count
    // in the same groups.
    [[nodiscard]] int NumIcone() const { return numIcone_; }
    [[nodiscard]] const QString &FileCorrente() const { return fileCorrente_; }
    [[nodiscard]] const std::filesystem::path &currentPath() const { return currentPath_; }
    [[nodiscard]] const std::vector<int> &Selezione() const { return selezione_; }
    void setSelezione(std::vector<int> selection) { selezione_ = std::move(selection); }
    void AzzeraSelezione() { selezione_.clear(); }
    [[nodiscard]] int IconaCorrente() const { return iconaCorrente_; }
    void setIconaCorrente(int index) { iconaCorrente_ = index; }
    // The first icon of the page shown (the scroll bar's value).
    [[nodiscard]] int firstShown() const { return firstShown_; }
    [[nodiscard]] std::optional<int> keyboardCursor() const { return keyboardCursor_; }
    // The bitmap of the last export.
    [[nodiscard]] const QImage &picCopy() const { return picCopy_; }

    // --- the search and its results (List2) ------------------------------------
    // Forgets the results and the icon count, then walks p on the search's
    // thread (a search under way is cancelled first). searchFinished tells
    // when its results are the session's.
    void startSearch(ParametriRicerca p);
    // cmdStop: the walk stops, and what it found still comes.
    void stopSearch();
    // A folder change or the window closing: the walk stops and nothing comes.
    void cancelSearch();
    [[nodiscard]] bool searching() const;
    // Keeps the results and forgets the file shown; their names as List1 shows them.
    QStringList setResults(std::vector<std::filesystem::path> results);
    [[nodiscard]] const std::vector<std::filesystem::path> &results() const { return results_; }
    // A file to show once its folder's search has listed it (a dropped file).
    void setPendingShow(std::filesystem::path file) { pendingShow_ = std::move(file); }
    [[nodiscard]] const std::filesystem::path &pendingShow() const { return pendingShow_; }
    // The row of the pending file in the results, once; nullopt when none is pending or listed.
    [[nodiscard]] std::optional<std::size_t> takePendingRow();
    // The pending file becomes the current one at once, as showFile makes a
    // row's, so that it is on show while its folder is searched: its
    // description, or nullopt (and nothing changed) when it holds no icons
    // or cannot be read, which the end of the search then tells.
    [[nodiscard]] std::optional<QString> showPendingAhead(FileType type);
    // The pending file is on show ahead of its listing: a search keeps it,
    // and its row, once listed, is selected without opening it again.
    [[nodiscard]] bool pendingShownAhead() const { return shownAhead_ && !pendingShow_.empty(); }
    // A new search forgets the icon count (unless the pending file is on show),
    // and a folder change the results and a pending file too; the file last
    // shown stays the current one.
    void forgetIcons();
    void clearFolder();

    // --- showing a file and its pages -------------------------------------
    // List1_Click: result row becomes the current file, opened once; the
    // selection and the keyboard cursor are cleared and the first page is
    // due. The description the window shows ("Icon Library Microangelo" for
    // an .icl without one); nullopt for a row out of range.
    [[nodiscard]] std::optional<QString> showFile(std::size_t row, FileType type);
    // MostraIcone: the page that starts at scrollValue (clamped), the icon
    // count taken from the open file. firstShown() follows it.
    IconGrid::Page MostraIcone(int scrollValue);
    // Paints the page last computed, with the keyboard cursor when it is on
    // it; in the cursor view each cell shows its group (an animation the
    // frame of its step) and the hovered and selected cursors their hotspot.
    void paintPage(QImage &image, const PageStyle &style) const;
    // The tip of each cell of that page: the icon's stored images, or the
    // cursor's with their hotspots (an animation's frames, steps and loop too).
    [[nodiscard]] std::vector<QString> pageTips() const;

    // --- the cursor view -----------------------------------------------------
    [[nodiscard]] GridView view() const { return view_; }
    // The shown file's cursor groups (a .cur or .ani file's one); null when
    // it holds none.
    [[nodiscard]] const CursorLibrary *shownCursors() const;
    [[nodiscard]] int cursorCount() const;
    [[nodiscard]] bool holdsCursors() const { return cursorCount() > 0; }
    // The grid turns to the file's icons or its cursor groups (the icons of a
    // file that holds no cursors): the selection, the current icon and the
    // keyboard cursor are cleared and the first page is due.
    void setView(GridView view);
    // The cell under the pointer, an index of the view (nullopt: none); its
    // cursor's hotspot is marked. True when the page must be repainted.
    bool setHovered(std::optional<int> index);
    [[nodiscard]] std::optional<int> hovered() const { return hovered_; }

    // --- an animated cursor in its cell ----------------------------------------
    // Whether the page shows an animation of more than one step.
    [[nodiscard]] bool animating() const;
    // The step shown, the frame it shows and how long it stays.
    [[nodiscard]] int aniStep() const { return aniStep_; }
    [[nodiscard]] int aniFrame() const;
    [[nodiscard]] std::chrono::milliseconds aniStepDuration() const;
    // The next step, after the last the first again.
    void nextAniStep();

    // --- the pointer and the keyboard on the grid ----------------------------
    // The icon index under a page position, when the page shows one.
    [[nodiscard]] std::optional<int> iconAt(std::optional<int> position) const;
    // A left press at pixels on page position (nullopt: no cell). The current
    // icon follows the press; true when the grid must be repainted. A press
    // past the last icon beeps.
    bool pressIcon(QPoint pixels, std::optional<int> position);
    // The pointer moved with the left button down: the icons to drag once it
    // goes past dragDistance, else nothing. A drag undoes the press's toggle.
    [[nodiscard]] std::optional<std::vector<int>> moveWithButton(QPoint pixels, int dragDistance);
    // The left button released: true when the grid must be repainted.
    bool releaseIcon();
    // A drag took the release: no click is left to finish.
    void dragStarted() { gridPress_.reset(); }
    // Toggles icon n in the selection (VerificaSelezione).
    void toggleSelection(int n);
    // The keyboard cursor moved by delta (0: shown where it is, or on the
    // page's first icon): the scroll value that shows it.
    [[nodiscard]] int moveKeyboardCursor(int delta);
    // The scroll value pages pages away; the keyboard cursor keeps its place
    // on the page.
    [[nodiscard]] int pageByKeyboard(int pages);
    // Whether the right button opens the menu, and whether a group's entries
    // show. What the rows are shown for, read once as the menu opens (it
    // looks in Dir1's folder for a cursor scheme in the cursor view).
    [[nodiscard]] bool menuAvailable() const;
    [[nodiscard]] bool menuGroupShown(MenuGroup group) const;
    [[nodiscard]] MenuState menuState() const;
    // The caption of a menu entry: the selection's when the command acts on it.
    [[nodiscard]] QString menuCaption(const MenuEntry &entry) const;

    // --- the pop-up menu's commands ------------------------------------------
    // menu_Click, and the PNG and original-icon saves: true when the file
    // list takes the focus back (not when the command had nothing to act on
    // or the user cancelled it).
    bool runMenuCommand(MenuCommand command);
    // Draws the icon over the copy background into picCopy and puts that
    // bitmap on the clipboard; returns it. (A cursor goes on the clipboard as
    // its PNG, picCopy left as it is.)
    QImage CopiaIconaClipboard(const QImage &icon);
    void ConfermaSalvataggio(const QString &path);
    // Where "Crea tema di cursori" makes its theme: the user's icon folder,
    // $XDG_DATA_HOME/icons (~/.local/share/icons when it is unset or not an
    // absolute path), where X programs and the desktops look for themes.
    [[nodiscard]] static std::filesystem::path userIconFolder();
    void RiepilogoSalvataggio(bool allWritten, const QString &folder, SummaryKind kind, int count);

    // --- dragging icons and cursors out ------------------------------------------
    // What a drag of these icons of the current file carries: the first one's
    // best image (image/png) and its stored group (image/vnd.microsoft.icon),
    // and each icon's .png, written into the program's drag folder
    // (text/uri-list). In the cursor view, of these cursors: the first one's
    // largest image (image/png), and each cursor's .cur (an .ani as stored)
    // and .png in the drag folder.
    [[nodiscard]] std::unique_ptr<QMimeData> dragMimeData(const std::vector<int> &icons);
    // The folder the dragged files are written to; removed with the session.
    [[nodiscard]] QString dragFolder() const;

Q_SIGNALS:
    // A search that was not cancelled has ended: its results are the
    // session's (results()), a walk that failed has none and says why.
    void searchFinished(const orv::SearchOutcome &outcome);

private:
    // The opened file becomes the current one: its description for the window.
    QString showOpened(std::filesystem::path path, IconLibrary file, FileType type);
    void finishSearch(Expected<std::vector<std::filesystem::path>> outcome);

    // Where the focus goes after a command that did not fail: the file list
    // takes it back, or it stays (nothing to act on, the user cancelled, or a
    // batch, which does not depend on the icon last clicked).
    enum class Focus { Stays, ToFileList };
    // One method per menu command, each as runMenuCommand dispatches it: how
    // it ended, its confirmation or summary shown; or why it failed, which
    // runMenuCommand shows (reportFailure).
    Expected<Focus> copyToClipboard();
    Expected<Focus> saveBitmap();
    Expected<Focus> saveIcon();
    Expected<Focus> saveAllBitmaps();
    Expected<Focus> saveAllIcons();
    Expected<Focus> saveAllPng();
    Expected<Focus> saveSelectionBitmaps();
    Expected<Focus> saveSelectionIcons();
    Expected<Focus> savePng();
    Expected<Focus> saveOriginal();
    Expected<Focus> saveCursorPng();
    Expected<Focus> saveCursorOriginal();
    Expected<Focus> saveCursorXcursor();
    Expected<Focus> saveAllCursorsPng();
    Expected<Focus> saveAllCursorsOriginal();
    Expected<Focus> saveAllCursorsXcursor();
    Expected<Focus> makeCursorTheme();
    Expected<Focus> runClassicCommand(MenuCommand command);
    Expected<Focus> runBatchCommand(MenuCommand command, const IconLibrary &lib);
    Expected<Focus> runSaveCommand(MenuCommand command);
    Expected<Focus> savePngBatch(const IconLibrary &lib, const QString &folder, const ExportRecipe &recipe,
                                 const std::vector<BatchItem> &items);
    Expected<Focus> savePngSingle(const IconLibrary &lib);
    Expected<Focus> saveOriginalBatch(const IconLibrary &lib, const QString &folder);
    Expected<Focus> saveOriginalSingle(const IconLibrary &lib);
    // The cursor view's commands: the copy of the current cursor's PNG; a
    // save of the current cursor (a name asked) or of the selected ones (a
    // folder asked); every cursor of the file; each batch's summary.
    Expected<Focus> copyCursor();
    Expected<Focus> runCursorSave(MenuCommand command);
    Expected<Focus> saveCursorSingle(MenuCommand command, const CursorLibrary &lib);
    Expected<Focus> saveAllCursors(MenuCommand command);
    Expected<Focus> saveCursorBatch(const CursorLibrary &lib, const QString &folder, const ExportRecipe &recipe,
                                    const std::vector<BatchItem> &items, SummaryKind kind);
    // The current icon's large image, drawn under the command's budget (a
    // null image when the file no longer has one to draw); BudgetExhausted
    // when the budget cannot pay for it.
    Expected<QImage> currentIcon(const IconLibrary &lib);
    // A bitmap a command made becomes picCopy and goes on the clipboard.
    void takeCopy(const Bytes &bitmap);
    void putImageOnClipboard(const QImage &image);
    // The shown file opened anew, as a command, a drag and the grid read it:
    // what a cut copy holds; the library of no file when it cannot be read.
    [[nodiscard]] IconLibrary openShownFile() const;
    // Its cursor groups opened anew, once, as the cursor view reads them: an
    // executable's over its icons' open file (kept here), a .cur or .ani file
    // read as one; none when it holds none now.
    struct OpenedCursors {
        IconLibrary file;
        std::optional<CursorLibrary> cursors;
    };
    [[nodiscard]] OpenedCursors openShownCursors() const;
    // What a drag of cursors carries (dragMimeData in the cursor view).
    void addCursorDragData(QMimeData &mime, const std::vector<int> &cursors);
    // The cursor groups of the file at path, open as icons: an executable's
    // over the same open file and its directory, a .cur or .ani file read as
    // one; none for any other file.
    [[nodiscard]] static std::optional<CursorLibrary> openCursors(const IconLibrary &icons,
                                                                  const std::filesystem::path &path);
    // The cursor view's pictures of the page shown, drawn at the grid's cell
    // size for image (once a page, under one budget, as icons are).
    struct CursorCells {
        int first = 0;
        int length = 0;
        int pixels = 0;
        std::vector<CursorPicture> cells;  // by page position
        std::vector<CursorPicture> frames; // an animation's frames, for its cell
    };
    [[nodiscard]] const CursorCells &cursorCellsFor(const QImage &image) const;
    // The shown file's animation (a .ani file's); null for any other.
    [[nodiscard]] const AnimatedCursor *shownAnimation() const;
    // What cell index of the cursor view shows now.
    [[nodiscard]] const CursorPicture *cursorPictureOf(const CursorCells &cells, int index) const;
    // The proposed name of a single save: the file's lower-case base name and the current icon.
    [[nodiscard]] QString proposedName() const;
    // Where the Save dialog opens: the folder last saved into, else the
    // shown file's, else the user's pictures or home folder.
    [[nodiscard]] QString saveStartFolder() const;
    // The folder of a batch from the picker that opens at Dir1's folder (else
    // home), with its separator; "" when the user cancels.
    QString batchFolder();
    // A save into a folder the user chose: the next Save dialog opens there.
    void savedInto(const QString &folder) { lastSaveFolder_ = folder; }
    void information(const QString &text);
    // The error box of a command: its reason in the window's words, and the
    // system's number when it gave one; a budget that ran out has its own
    // words (nothing saved, or copied).
    void reportFailure(const Error &error, MenuCommand command);

    std::shared_ptr<DialogService> dialogs_;
    std::function<bool(const QString &)> fileExists_;
    std::function<void(std::unique_ptr<QMimeData>)> clipboard_;
    std::function<void(const std::filesystem::path &)> onFound_;
    SearchRunner *search_ = nullptr;     // a child of the session
    std::filesystem::path searchFolder_; // the folder of the walk under way
    bool showMessages_ = true;
    int twipsPixelX_ = 15;
    QColor copyBackground_{255, 255, 255};
    QString shownFolder_;
    QString lastSaveFolder_;

    std::vector<std::filesystem::path> results_;
    std::filesystem::path pendingShow_;
    bool shownAhead_ = false;           // pendingShow_ is the current file, shown before its listing
    std::filesystem::path currentPath_; // the real path of FileCorrente
    QString fileCorrente_;              // the shown file, as the window writes its name
    std::optional<IconLibrary> file_;   // the shown file, open
    // Its cursor groups; they may read through file_'s source, so go first.
    std::optional<CursorLibrary> cursors_;
    GridView view_ = GridView::Icons;
    std::optional<int> hovered_;
    int aniStep_ = 0;
    mutable std::optional<CursorCells> cursorCells_;
    int numIcone_ = 0;
    IconGrid::Page page_;
    int firstShown_ = 0;
    std::vector<int> selezione_;
    int iconaCorrente_ = 0;
    std::optional<int> keyboardCursor_;
    GridPress gridPress_;
    QImage picCopy_;
    std::unique_ptr<QTemporaryDir> dragFolder_;
};

} // namespace orv
