#pragma once
// The main window: the search options, the result list, the icon grid and the
// export menu.

#include "controls/TwipsLayout.h"
#include "liborvanta/IconFileSearch.h"
#include "modules/DialogService.h"
#include "modules/IconGrid.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QAction;
class QMimeData;
class QTemporaryDir;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace orv {

class DriveList;
class IconLibrary;
class SearchRunner;
class FolderList;
class MaskShape;
class PictureBox;
class VolumeProvider;
class WindowSettings;
class WrappingCheckBox;

class frmMiniature : public QWidget, private TwipsLayout {
    Q_OBJECT
public:
    struct Options {
        std::shared_ptr<DialogService> dialogs;  // real dialogs when null
        std::shared_ptr<VolumeProvider> volumes; // this machine's volumes when null
        std::filesystem::path programFolder;     // the executable's folder when empty
        // Called on the search's thread for each file found (tests pause the walk with it).
        std::function<void(const std::filesystem::path &)> onFound;
        // How a written file is checked; a read-open when not set (tests make files go missing).
        std::function<bool(const QString &)> esisteFile;
        // How the about window opens its links; the desktop's handlers when not set.
        std::function<bool(const QUrl &)> openLink;
        // How a drag out of the grid is run; a QDrag when not set (tests take the data).
        std::function<void(std::unique_ptr<QMimeData>)> startDrag;
        std::filesystem::path startFolder;        // the folder Form_Load opens; programFolder when empty
        std::shared_ptr<WindowSettings> settings; // what is remembered between runs; nothing when null
    };
    explicit frmMiniature(Options options = {});
    ~frmMiniature() override;

    // Window state.
    int NumIcone = 0;
    QString FileCorrente; // the shown file, as the window writes its name
    std::vector<int> Selezione;
    using TwipsLayout::TwipsPixelX;
    using TwipsLayout::TwipsPixelY;
    int IconaCorrente = 0;

    // Controls, named as the window's code knows them.
    QTimer *tmrSearch = nullptr;
    QImage Picture1; // the search animation strip
    WrappingCheckBox *chkVisMessaggi = nullptr;
    QLabel *picButton = nullptr;
    WrappingCheckBox *chkRicAutom = nullptr;
    QPushButton *cmdInfo = nullptr;
    QListWidget *List1 = nullptr;
    std::vector<std::filesystem::path> List2; // paired with List1 by index
    QGroupBox *Frame1 = nullptr;
    std::array<QRadioButton *, 3> optTipoFile{};
    QFrame *picContainer = nullptr;
    PictureBox *picMin = nullptr;
    QScrollBar *VScroll = nullptr;
    MaskShape *Shape1 = nullptr;
    QPushButton *cmdSearch = nullptr;
    WrappingCheckBox *Check1 = nullptr;
    QPushButton *cmdChiudi = nullptr;
    FolderList *Dir1 = nullptr;
    DriveList *Drive1 = nullptr;
    QPushButton *cmdStop = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *lblDescrFile = nullptr;
    QLabel *lblNumIcone = nullptr;
    QCursor imgCur;
    std::array<QPixmap, 2> imgButton;
    QImage picCopy; // the bitmap of the last export
    QMenu *pop_menu = nullptr;
    std::array<QAction *, 12> menu{}; // no entry 2
    // After the classic entries, behind a separator: every size as PNG, and
    // the icon exactly as stored.
    QAction *extraSeparator = nullptr;
    QAction *savePngAction = nullptr;
    QAction *saveOriginalAction = nullptr;

    [[nodiscard]] DialogService &dialogs() const { return *dialogs_; }
    [[nodiscard]] bool searching() const;
    [[nodiscard]] int PosFotogramma() const { return posFotogramma_; }
    [[nodiscard]] PageStyle pageStyle() const;

    // Handlers and procedures.
    void Form_Load();
    void Form_Activate();
    void PosizionaScroll();
    void AzzeraSelezione() { Selezione.clear(); }
    void cmdChiudi_Click();
    void cmdInfo_Click();
    void cmdStop_Click();
    void Drive1_Change();
    void Dir1_Click();
    void Dir1_Change();
    void chkRicAutom_Click();
    void cmdSearch_Click();
    void tmrSearch_Timer();
    void VerificaIcone();
    void List1_Click();
    void MostraIcone();
    // The same with the file already open (List1_Click reads its description
    // from it first), so a click parses the file once.
    void MostraIcone(const IconLibrary &file);
    void VScroll_Change();
    void picMin_MouseMove(QPoint pixels);
    void picMin_MouseDown(QPoint pixels, Qt::MouseButton button);
    void toggleSelection(int n);
    void EvidenziaSelezione();
    void menu_Click(int index);
    // Draws the icon over the window background into picCopy and puts that
    // bitmap on the clipboard; returns it.
    QImage CopiaIconaClipboard(const QImage &icon);
    void ConfermaSalvataggio(const QString &path);
    void RiepilogoSalvataggio(bool tutte, const QString &cartella, int tipo, int quante);

    // "Salva come PNG..." and "Salva icona originale...": the selection when
    // there is one, else the current icon.
    void savePng();
    void saveOriginal();

    // Opens a folder as the folder list does, or an .exe/.dll/.icl file: its
    // folder is searched for its type and the file is shown. False for
    // anything else.
    bool openPath(const std::filesystem::path &path);
    // Says in the grid area that a file (named on the command line) holds no icons.
    void showNoIcons(const std::filesystem::path &file);

    // What a drag of these icons of the current file carries: the first one's
    // best image (image/png) and its stored group (image/vnd.microsoft.icon),
    // and each icon's .png, written into the program's drag folder (text/uri-list).
    [[nodiscard]] std::unique_ptr<QMimeData> dragMimeData(const std::vector<int> &icons);
    // The folder the dragged files are written to; removed with the window.
    [[nodiscard]] QString dragFolder() const;

    // The keyboard cursor on the grid, once the keyboard has moved it.
    [[nodiscard]] std::optional<int> keyboardCursor() const { return keyboardCursor_; }
    // Opens the pop-up menu at a global position with the entries that fit.
    void showPopupMenu(QPoint global);

Q_SIGNALS:
    // A search has finished and its results are shown (tests wait for it).
    void searchFinished();
    // The pop-up menu is about to be shown at a global position (tests read the entries).
    void menuAboutToShow(QPoint global);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void printOnPicMin(const QString &text); // prints on picMin at the drawing position
    [[nodiscard]] FileType selectedFileType() const;
    void showSearchButtons(bool searching); // cmdStop while a search runs, else cmdSearch
    void fillResultList(std::vector<std::filesystem::path> results);
    void ImpostaCursoreMano();
    void cancelSearch();
    void finishSearch(const std::vector<std::filesystem::path> &results);
    void Form_Unload();
    void runBatchCommand(int index, const std::filesystem::path &file);
    // What the PNG and original-icon saves share: nothing without a file; the
    // file opened once for the command; with a selection, the batch into the
    // folder the user picks, else the single save of the current icon when
    // the file has it; an error ends the command in the error box. The list
    // gets the focus back unless the user cancels the folder picker, the icon
    // is missing, or the single save returns false (the user cancelled it).
    void runSaveCommand(const std::function<void(const IconLibrary &, const QString &)> &batch,
                        const std::function<bool(const IconLibrary &)> &single);
    void picMin_MouseUp(QPoint pixels, Qt::MouseButton button);
    void startIconDrag(const std::vector<int> &icons);
    bool gridKey(const QKeyEvent &key); // true when the key was for the grid
    void moveKeyboardCursor(int delta);
    void pageByKeyboard(int pages);
    void showPendingFile();

    std::shared_ptr<DialogService> dialogs_;
    std::filesystem::path programFolder_;
    std::filesystem::path startFolder_;
    std::shared_ptr<WindowSettings> settings_;
    std::function<void(const std::filesystem::path &)> onFound_;
    std::function<bool(const QString &)> esisteFile_;
    std::function<bool(const QUrl &)> openLink_;
    bool activatedOnce_ = false;
    bool unloaded_ = false;
    int posFotogramma_ = 0;
    QPoint currentXY_; // picMin's drawing position, in twips
    QPoint lastRowColumn_{0, 0};
    bool updatingScroll_ = false;
    bool inDriveChange_ = false;
    std::function<void(std::unique_ptr<QMimeData>)> startDrag_;
    GridPress gridPress_;
    std::optional<int> keyboardCursor_;
    std::unique_ptr<QTemporaryDir> dragFolder_;
    std::filesystem::path pendingShow_; // a dropped file, shown when its folder's search ends

    std::filesystem::path currentPath_; // the real path of FileCorrente
    SearchRunner *search_ = nullptr;
};

} // namespace orv
