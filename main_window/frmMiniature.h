// SPDX-License-Identifier: MIT
#pragma once
// The main window: the search options, the result list, the icon grid and the
// export menu.

#include "about/ProjectContacts.h"
#include "controls/TwipsLayout.h"
#include "liborvanta/IconFileSearch.h"
#include "modules/DialogService.h"
#include "modules/ExportCommands.h"
#include "modules/IconGrid.h"
#include "modules/MiniatureSession.h"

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
class QButtonGroup;
class QMimeData;
class QTemporaryDir;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace orv {

class DriveList;
class IconLibrary;
class FolderList;
class MaskShape;
class PictureBox;
class VolumeProvider;
class WindowSettings;
class WrappingCheckBox;

class frmMiniature : public QWidget, private TwipsLayout {
    Q_OBJECT
public:
    using TwipsLayout::TwipsPixelX;
    using TwipsLayout::TwipsPixelY;
    struct Options {
        std::shared_ptr<DialogService> dialogs;  // real dialogs when null
        std::shared_ptr<VolumeProvider> volumes; // this machine's volumes when null
        std::filesystem::path programFolder;     // the executable's folder when empty
        // Called on the search's thread for each file found (tests pause the walk with it).
        std::function<void(const std::filesystem::path &)> onFound;
        // How a written file is checked; a read-open when not set (tests make files go missing).
        std::function<bool(const QString &)> fileExists;
        // How the about window opens its links; the desktop's handlers when not set.
        std::function<bool(const QUrl &)> openLink;
        // The contacts the about window gives; those of the build when not set.
        std::optional<ProjectContacts> contacts;
        // How a drag out of the grid is run; a QDrag when not set (tests take the data).
        std::function<void(std::unique_ptr<QMimeData>)> startDrag;
        std::filesystem::path startFolder;        // the folder Form_Load opens; programFolder when empty
        std::shared_ptr<WindowSettings> settings; // what is remembered between runs; nothing when null
    };
    explicit frmMiniature(Options options = {});
    ~frmMiniature() override;

    // The window's state below its widgets, to read.
    [[nodiscard]] const MiniatureSession &session() const { return *session_; }
    [[nodiscard]] bool searching() const;
    [[nodiscard]] int PosFotogramma() const { return posFotogramma_; }
    [[nodiscard]] PageStyle pageStyle() const;

    // Opens a folder as the folder list does, or an .exe/.dll/.icl/.cur/.ani
    // file: its folder is searched for its type (cursors for a cursor file
    // and for a program of cursors alone) and the file is shown. False for
    // anything else.
    bool openPath(const std::filesystem::path &path);
    // Says in the grid area that a file (named on the command line) holds no icons.
    void showNoIcons(const std::filesystem::path &file);

    // Opens the pop-up menu at a global position with the entries that fit.
    void showPopupMenu(QPoint global);

Q_SIGNALS:
    // A search has finished and its results are shown (tests wait for it).
    void searchFinished();
    // The pop-up menu is about to be shown at a global position (tests read the entries).
    void menuAboutToShow(QPoint global);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    // Handlers and procedures of the classic window.
    void Form_Load();
    void Form_Activate();
    void PosizionaScroll();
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
    void VScroll_Change();
    void picMin_MouseMove(QPoint pixels);
    void picMin_MouseDown(QPoint pixels, Qt::MouseButton button);
    void EvidenziaSelezione();
    void menu_Click(MenuCommand command);
    // The "Cursori" button: the grid turns between the file's icons and its cursor groups.
    void cmdCursors_Click();

private:
    friend struct GridWidgets;
    // The controls, each named as the window's code knows it (its object
    // name too), then what their signals call.
    void createWidgets();
    void createSearchControls();
    void createGridControls();
    void createMenu();
    void nameControls();
    void createConnections();
    void printOnPicMin(const QString &text); // prints on picMin at the drawing position
    [[nodiscard]] FileType selectedFileType() const;
    [[nodiscard]] QRadioButton *fileTypeButton(FileType type) const;
    void showSearchButtons(bool searching); // cmdStop while a search runs, else cmdSearch
    void fillResultList(const QStringList &names, const QStringList &tips);
    void ImpostaCursoreMano();
    void cancelSearch();
    void finishSearch(const SearchOutcome &outcome);
    void Form_Unload();
    void picMin_MouseUp(QPoint pixels, Qt::MouseButton button);
    void toggleSelection(int n);
    // "Cursori" offered for a file that holds cursors, pressed while the grid shows them.
    void showCursorsButton();
    // What the window shows of the file the session has just made current:
    // its description, the Cursori button, its first page.
    void showCurrentFile(const QString &description);
    // The cell under the pointer: the session marks its cursor's hotspot.
    void hoverCell(std::optional<int> index);
    // An animated cursor on the page plays while the window is shown and not
    // minimised: the timer waits out the step shown, then the next is painted.
    void playAnimation();
    void nextAnimationStep();
    void startIconDrag(const std::vector<int> &icons);
    bool gridKey(const QKeyEvent &key); // true when the key was for the grid
    void moveKeyboardCursor(int delta);
    void pageByKeyboard(int pages);
    void showPendingFile();
    void setScrollValue(int value); // without a repaint
    // A screen too small for the classic window (a large scale on a small
    // screen): the window may be shrunk, and scroll bars of its own move the
    // controls under it, so every one can be reached.
    void fitToScreen();
    // What can wait until the window has been painted once: the window's
    // icon, and Drive1's places (then the place of the start folder).
    void afterFirstPaint();
    void placeFormScrollBars();
    void scrollFormTo(QPoint offset);
    void showFocusedControl(QWidget *focused);

    // Controls, named as the window's code knows them.
    QTimer *tmrSearch = nullptr;
    QTimer *animationTimer = nullptr; // an .ani's steps in its cell
    QImage Picture1;                  // the search animation strip
    WrappingCheckBox *chkVisMessaggi = nullptr;
    QLabel *picButton = nullptr;
    WrappingCheckBox *chkRicAutom = nullptr;
    QPushButton *cmdInfo = nullptr;
    QListWidget *List1 = nullptr;
    QGroupBox *Frame1 = nullptr;
    std::array<QRadioButton *, 3> optTipoFile{};
    QRadioButton *optCursorFiles = nullptr; // the fourth type, of the same group
    QButtonGroup *fileTypes = nullptr;      // the four types, one checked
    QFrame *picContainer = nullptr;
    PictureBox *picMin = nullptr;
    QScrollBar *VScroll = nullptr;
    MaskShape *Shape1 = nullptr;
    QPushButton *cmdSearch = nullptr;
    WrappingCheckBox *Check1 = nullptr;
    QPushButton *cmdChiudi = nullptr;
    QPushButton *cmdCursors = nullptr;
    FolderList *Dir1 = nullptr;
    DriveList *Drive1 = nullptr;
    QPushButton *cmdStop = nullptr;
    QLabel *Image1 = nullptr;
    QLabel *lblDescrFile = nullptr;
    QLabel *lblNumIcone = nullptr;
    QCursor imgCur;
    std::array<QPixmap, 2> imgButton;
    QMenu *pop_menu = nullptr;
    std::array<QAction *, kMenuLayout.size()> menu{}; // in kMenuLayout's order

    std::shared_ptr<DialogService> dialogs_;
    std::filesystem::path programFolder_;
    std::filesystem::path startFolder_;
    std::shared_ptr<WindowSettings> settings_;
    std::unique_ptr<MiniatureSession> session_;
    std::function<bool(const QUrl &)> openLink_;
    ProjectContacts contacts_;
    bool activatedOnce_ = false;
    bool paintedOnce_ = false;
    bool unloaded_ = false;
    int posFotogramma_ = 0;
    QPoint currentXY_; // picMin's drawing position, in twips
    QPoint lastRowColumn_{0, 0};
    bool updatingScroll_ = false;
    bool inDriveChange_ = false;
    std::function<void(std::unique_ptr<QMimeData>)> startDrag_;
    QSize classicSize_;                 // the window's size as designed
    QSize fittedFrame_;                 // the frame's extent when the window was last fitted
    QScrollBar *formScrollH_ = nullptr; // made only when the screen is too small
    QScrollBar *formScrollV_ = nullptr;
    QPoint formOffset_;                     // how far the controls are scrolled
    QMetaObject::Connection focusFollower_; // brings a control that takes the focus into view
};

} // namespace orv
