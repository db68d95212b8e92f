// SPDX-License-Identifier: MIT
// The main window's state, layout, start-up and closing, and the folder
// navigation of its left column.
#include "main_window/frmMiniature.h"

#include "about/frmAbout.h"
#include "controls/ClassicLook.h"
#include "controls/DriveList.h"
#include "controls/FolderList.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "controls/WrappingCheckBox.h"
#include "liborvanta/Export.h"
#include "main_window/GridAccessible.h"
#include "main_window/QtDialogService.h"
#include "main_window/WindowSettings.h"
#include "modules/Modulo1.h"
#include "modules/WindowPlacement.h"
#include "modules/WindowTexts.h"
#include "platform/FileFinder.h"
#include "qt_adapter/QtAdapter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

const QColor kCyan(0, 255, 255); // &H00FFFF00&
const QColor kRed(255, 0, 0);    // &H000000FF&

// Esc with a pop-up open (the drive list's, the grid's menu) belongs to the
// pop-up alone. Window shortcuts are tried before the pop-up sees the key, and
// the drop-down list closes itself on the shortcut check without claiming the
// key, so the window's Esc would fire as well and end the program. Claiming
// the check for every open pop-up leaves the key to the pop-up.
class PopupKeepsEscape : public QObject {
public:
    explicit PopupKeepsEscape(QObject *owner) : QObject(owner) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::ShortcutOverride && QApplication::activePopupWidget() &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            event->accept();
        return false;
    }
};

} // namespace

frmMiniature::frmMiniature(Options options)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      dialogs_(options.dialogs ? options.dialogs : std::make_shared<QtDialogService>(this, options.settings)),
      programFolder_(options.programFolder.empty() ? nativePath(QCoreApplication::applicationDirPath())
                                                   : options.programFolder),
      startFolder_(options.startFolder.empty() ? programFolder_ : options.startFolder),
      settings_(std::move(options.settings)),
      session_(std::make_unique<MiniatureSession>(
          MiniatureSession::Seams{dialogs_, std::move(options.fileExists), {}, std::move(options.onFound)})),
      openLink_(std::move(options.openLink)),
      contacts_(options.contacts ? std::move(*options.contacts) : ProjectContacts::configured()),
      startDrag_(std::move(options.startDrag)) {
    registerPictures();
    installGridAccessible();
    setAttribute(Qt::WA_DeleteOnClose, false);
    useScreen(QGuiApplication::primaryScreen());
    createWidgets();
    createConnections();
    session_->setTwipsPixelX(TwipsPixelX);
    session_->setCopyBackground(palette().color(QPalette::Base));
    if (settings_)
        if (const auto folder = settings_->lastSaveFolder())
            session_->setLastSaveFolder(displayPath(*folder));
    if (options.volumes)
        Drive1->setProvider(options.volumes);
    Form_Load();
}

frmMiniature::~frmMiniature() {
    // The controls lose the focus as they go, after this window is no more.
    QObject::disconnect(focusFollower_);
    cancelSearch();
}

PageStyle frmMiniature::pageStyle() const {
    PageStyle s;
    s.twipsPixelX = TwipsPixelX;
    s.twipsPixelY = TwipsPixelY;
    return s;
}

void frmMiniature::createWidgets() {
    setWindowTitle(texts::kApplicationTitle);
    setColours(this, kGrey);
    classicSize_ = QSize(tx(5370), ty(6300));
    setFixedSize(classicSize_);
    setMouseTracking(true);
    setFont(systemFont());

    imgCur = cursorFrom(QStringLiteral(":/assets/cursor_hand.png"), 6, 5, Qt::PointingHandCursor);
    imgButton[0] = pictureOr(QStringLiteral(":/assets/magnifier_colour.png"), QSize(16, 16));
    imgButton[1] = pictureOr(QStringLiteral(":/assets/magnifier_grey.png"), QSize(16, 16));

    createSearchControls();
    createGridControls();
    tmrSearch = new QTimer(this);
    tmrSearch->setInterval(150);
    animationTimer = new QTimer(this);
    animationTimer->setSingleShot(true); // each step has its own delay
    animationTimer->setTimerType(Qt::PreciseTimer);
    createMenu();
    nameControls();
    // The scroll bar never keeps the focus: the arrow keys stay with the file list.
    VScroll->setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
}

// The left column: where to search, what for, and the files found.
void frmMiniature::createSearchControls() {
    // List1 comes first in the tab order, so it has the focus when the window opens.
    List1 = new QListWidget(this);
    place(List1, 210, 4830, 2115, 840);
    List1->setAccessibleName(texts::kList1Name);
    // The grid's keys work from here: told to screen readers, and in the
    // tip over the list (its entries' tips give their whole paths).
    List1->setAccessibleDescription(texts::kList1Description.toString() + QLatin1Char('\n') + texts::kGridKeys);
    List1->setToolTip(texts::kGridKeys);

    Drive1 = new DriveList(this);
    place(Drive1, 105, 105, 2100, 315);
    Drive1->setToolTip(texts::kDrive1Tip);
    Drive1->setAccessibleName(texts::kDrive1Name);
    Drive1->setAccessibleDescription(Drive1->toolTip());
    Drive1->setPlaceText(texts::placeEntry);

    Dir1 = new FolderList(this);
    place(Dir1, 105, 480, 2100, 1890);
    Dir1->setAccessibleName(texts::kDir1Name);
    Dir1->setAccessibleDescription(texts::kDir1Description);

    Check1 = new WrappingCheckBox(texts::kCheck1, this);
    place(Check1, 105, 2415, 1680, 360);
    Check1->setToolTip(texts::kCheck1Tip);

    Image1 = new QLabel(this);
    place(Image1, 1890, 2460, 300, 270);
    Image1->setPixmap(pictureOr(QStringLiteral(":/assets/folder_tree.png"), QSize(20, 18)));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setAccessibleName(texts::kImage1Name);

    chkRicAutom = new WrappingCheckBox(texts::kChkRicAutom, this);
    place(chkRicAutom, 105, 2850, 2115, 300);
    chkRicAutom->setToolTip(texts::kChkRicAutomTip);

    chkVisMessaggi = new WrappingCheckBox(texts::kChkVisMessaggi, this);
    place(chkVisMessaggi, 105, 3195, 1935, 330);
    chkVisMessaggi->setChecked(true);

    Frame1 = new QGroupBox(texts::kFrame1, this);
    place(Frame1, 105, 3570, 2115, 540);
    const int left[3] = {75, 840, 1470};
    const int width[3] = {660, 645, 600};
    for (int i = 0; i < 3; ++i) {
        optTipoFile[static_cast<std::size_t>(i)] =
            new QRadioButton(texts::kOptTipoFile[static_cast<std::size_t>(i)].caption.toString(), Frame1);
        place(optTipoFile[static_cast<std::size_t>(i)], left[i], 240, width[i], 225);
        optTipoFile[static_cast<std::size_t>(i)]->setToolTip(
            texts::kOptTipoFile[static_cast<std::size_t>(i)].tip.toString());
    }
    optTipoFile[0]->setChecked(true);
    // Below the file list, clear of the classic frame: the classic three keep
    // their places, and the four are one choice.
    optCursorFiles = new QRadioButton(texts::kOptCursorFiles.caption.toString(), this);
    place(optCursorFiles, 105, 5880, 2115, 330);
    optCursorFiles->setToolTip(texts::kOptCursorFiles.tip.toString());
    fileTypes = new QButtonGroup(this);
    for (QRadioButton *type : optTipoFile)
        fileTypes->addButton(type);
    fileTypes->addButton(optCursorFiles);

    cmdSearch = new QPushButton(texts::kCmdSearch, this);
    place(cmdSearch, 105, 4230, 2115, 360);
    cmdSearch->setToolTip(texts::kCmdSearchTip);

    picButton = new QLabel(this);
    place(picButton, 270, 4290, 240, 240);
    picButton->setAttribute(Qt::WA_TransparentForMouseEvents);
    picButton->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picButton->setAccessibleName(texts::kPicButtonName);

    cmdStop = new QPushButton(texts::kCmdStop, this);
    place(cmdStop, 840, 4200, 2115, 405);
    cmdStop->setToolTip(texts::kCmdStopTip);
    {
        QPalette pal = cmdStop->palette();
        pal.setColor(QPalette::Button, kRed);
        cmdStop->setPalette(pal);
        QFont bold = cmdStop->font();
        bold.setBold(true);
        cmdStop->setFont(bold);
        cmdStop->setCursor(Qt::SizeAllCursor);
        cmdStop->hide();
    }
}

// The right side: the grid of icons, what it tells of the file, and the buttons below it.
void frmMiniature::createGridControls() {
    cmdInfo = new QPushButton(this);
    place(cmdInfo, 3675, 5880, 330, 330);
    cmdInfo->setToolTip(texts::kCmdInfoTip);
    cmdInfo->setAccessibleName(texts::kCmdInfoName);
    cmdInfo->setAccessibleDescription(cmdInfo->toolTip());
    cmdInfo->setIcon(QIcon(pictureOr(QStringLiteral(":/assets/info.png"), QSize(7, 16))));
    cmdInfo->setIconSize(QSize(7, 16));

    cmdChiudi = new QPushButton(texts::kCmdChiudi, this);
    place(cmdChiudi, 4095, 5880, 1170, 330);
    cmdChiudi->setToolTip(texts::kCmdChiudiTip);

    // In the free strip left of cmdInfo, below the file's description: the
    // classic controls keep their places.
    cmdCursors = new QPushButton(texts::kCmdCursors, this);
    place(cmdCursors, 2415, 5880, 1170, 330);
    cmdCursors->setCheckable(true);
    cmdCursors->setToolTip(texts::kCmdCursorsTip);
    cmdCursors->setAccessibleName(texts::kCmdCursorsName);
    cmdCursors->setAccessibleDescription(cmdCursors->toolTip());
    cmdCursors->hide(); // until a file that holds cursors is shown

    picContainer = new QFrame(this);
    picContainer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    picContainer->setLineWidth(1);
    place(picContainer, 2415, 105, 2745, 4425);
    setColours(picContainer, kGrey);
    picContainer->setAccessibleName(texts::kPicContainerName);

    picMin = new PictureBox(picContainer);
    place(picMin, 0, 105, 2955, 4080);
    picMin->setBackColor(kGrey);
    picMin->setCursor(cursorFrom(QStringLiteral(":/assets/cursor_pointing.png"), 5, 0, Qt::PointingHandCursor));
    picMin->setFont(arialFont(8.25));
    picMin->setAccessibleName(texts::kPicMinName); // its cells: GridAccessible

    VScroll = new QScrollBar(Qt::Vertical, picMin);
    place(VScroll, 2310, 0, 230, 1560);
    VScroll->setEnabled(false);
    VScroll->setRange(0, 0);
    VScroll->setAccessibleName(texts::kVScrollName);
    VScroll->setAccessibleDescription(texts::kVScrollDescription);

    Shape1 = new MaskShape(picMin, kCyan);
    place(Shape1, 1995, 1680, 585, 585);
    Shape1->hide();

    lblDescrFile = new QLabel(this);
    place(lblDescrFile, 2415, 4830, 2745, 540);
    lblDescrFile->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblDescrFile->setWordWrap(true);
    // Text out of a file is shown as it is, never read as markup.
    lblDescrFile->setTextFormat(Qt::PlainText);

    lblNumIcone = new QLabel(this);
    place(lblNumIcone, 2415, 5460, 2745, 225);
    lblNumIcone->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblNumIcone->setTextFormat(Qt::PlainText);
    setColours(lblNumIcone, kGrey);
}

// The tab order, and the classic names the controls answer to.
void frmMiniature::nameControls() {
    setTabOrder(List1, Drive1);
    setTabOrder(Drive1, Dir1);
    setTabOrder(Dir1, Check1);
    setTabOrder(Check1, chkRicAutom);
    setTabOrder(chkRicAutom, chkVisMessaggi);
    setTabOrder(chkVisMessaggi, optTipoFile[0]);
    setTabOrder(optTipoFile[0], optTipoFile[1]);
    setTabOrder(optTipoFile[1], optTipoFile[2]);
    setTabOrder(optTipoFile[2], optCursorFiles);
    setTabOrder(optCursorFiles, cmdSearch);
    setTabOrder(cmdSearch, cmdStop);
    setTabOrder(cmdStop, cmdCursors);
    setTabOrder(cmdCursors, cmdInfo);
    setTabOrder(cmdInfo, cmdChiudi);
    // Each control answers to its classic name (tests find it by that name).
    const std::pair<QObject *, const char *> names[] = {
        {List1, "List1"},
        {Drive1, "Drive1"},
        {Dir1, "Dir1"},
        {Check1, "Check1"},
        {chkRicAutom, "chkRicAutom"},
        {chkVisMessaggi, "chkVisMessaggi"},
        {Frame1, "Frame1"},
        {optTipoFile[0], "optTipoFile0"},
        {optTipoFile[1], "optTipoFile1"},
        {optTipoFile[2], "optTipoFile2"},
        {optCursorFiles, "optCursorFiles"},
        {cmdSearch, "cmdSearch"},
        {picButton, "picButton"},
        {cmdStop, "cmdStop"},
        {cmdInfo, "cmdInfo"},
        {cmdChiudi, "cmdChiudi"},
        {cmdCursors, "cmdCursors"},
        {picContainer, "picContainer"},
        {picMin, "picMin"},
        {VScroll, "VScroll"},
        {Shape1, "Shape1"},
        {Image1, "Image1"},
        {lblDescrFile, "lblDescrFile"},
        {lblNumIcone, "lblNumIcone"},
        {tmrSearch, "tmrSearch"},
        {animationTimer, "animationTimer"},
        {pop_menu, "pop_menu"},
    };
    for (const auto &[control, name] : names)
        control->setObjectName(QLatin1String(name));
}

void frmMiniature::createConnections() {
    connect(chkVisMessaggi, &QCheckBox::toggled, this, [this](bool on) { session_->setShowMessages(on); });
    // The cancel button: Esc presses it, unless a pop-up is open.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, cmdChiudi, &QPushButton::click);
    new PopupKeepsEscape(this);
    connect(session_.get(), &MiniatureSession::searchFinished, this, &frmMiniature::finishSearch);
    connect(cmdChiudi, &QPushButton::clicked, this, &frmMiniature::cmdChiudi_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmMiniature::cmdStop_Click);
    connect(cmdInfo, &QPushButton::clicked, this, &frmMiniature::cmdInfo_Click);
    connect(cmdCursors, &QPushButton::clicked, this, &frmMiniature::cmdCursors_Click);
    connect(cmdSearch, &QPushButton::clicked, this, &frmMiniature::cmdSearch_Click);
    connect(tmrSearch, &QTimer::timeout, this, &frmMiniature::tmrSearch_Timer);
    connect(animationTimer, &QTimer::timeout, this, &frmMiniature::nextAnimationStep);
    connect(Drive1, &DriveList::changed, this, &frmMiniature::Drive1_Change);
    connect(Dir1, &FolderList::folderClicked, this, &frmMiniature::Dir1_Click);
    connect(Dir1, &FolderList::changed, this, &frmMiniature::Dir1_Change);
    connect(chkRicAutom, &QCheckBox::clicked, this, &frmMiniature::chkRicAutom_Click);
    connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            List1_Click();
    });
    connect(VScroll, &QScrollBar::valueChanged, this, [this](int) {
        if (!updatingScroll_ && !VScroll->isSliderDown())
            VScroll_Change();
    });
    connect(VScroll, &QScrollBar::sliderReleased, this, [this] { VScroll_Change(); });
    connect(VScroll, &QScrollBar::sliderMoved, this, [this](int) { List1->setFocus(); });
    connect(picMin, &PictureBox::mouseMoved, this, [this](QPoint p, Qt::MouseButtons buttons) {
        picMin_MouseMove(p);
        // Past the system's drag distance a press on an icon becomes a drag.
        if (buttons & Qt::LeftButton) {
            const std::vector<int> before = session_->Selezione();
            if (const auto icons = session_->moveWithButton(p, QApplication::startDragDistance())) {
                // The press selected the icon; its drag has deselected it.
                if (session_->Selezione() != before)
                    EvidenziaSelezione();
                startIconDrag(*icons);
            }
        }
    });
    connect(picMin, &PictureBox::mousePressed, this, &frmMiniature::picMin_MouseDown);
    connect(picMin, &PictureBox::mouseReleased, this, &frmMiniature::picMin_MouseUp);
    // The grid's keys reach it through the file list, which keeps the focus.
    List1->installEventFilter(this);
    // Enter on a button with the focus presses it, as Space does.
    for (QPushButton *button : {cmdSearch, cmdStop, cmdInfo, cmdChiudi, cmdCursors})
        button->installEventFilter(this);
    // One wheel step over the grid turns one page, as a click in the scroll
    // bar's track does; a touchpad's small steps add up to a whole one first.
    connect(picMin, &PictureBox::wheelTurned, this, [this, rest = 0](int angle) mutable {
        constexpr int kWheelStep = 120;
        if (!VScroll->isEnabled())
            return;
        rest += angle;
        for (; rest >= kWheelStep; rest -= kWheelStep)
            VScroll->triggerAction(QAbstractSlider::SliderPageStepSub);
        for (; rest <= -kWheelStep; rest += kWheelStep)
            VScroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    });
    for (std::size_t i = 0; i < kMenuLayout.size(); ++i)
        if (const auto command = kMenuLayout[i].command)
            connect(menu[i], &QAction::triggered, this, [this, chosen = *command] { menu_Click(chosen); });
}

void frmMiniature::createMenu() {
    pop_menu = new QMenu(texts::kPopMenu, this);
    for (std::size_t i = 0; i < kMenuLayout.size(); ++i) {
        const MenuEntry &entry = kMenuLayout[i];
        if (!entry.command) {
            menu[i] = pop_menu->addSeparator();
            continue;
        }
        menu[i] = pop_menu->addAction(entry.caption);
    }
    // The entries of a file of several icons, and of the cursor view, show when the menu opens.
    for (std::size_t i = 0; i < kMenuLayout.size(); ++i)
        menu[i]->setVisible(menuRowShown(kMenuLayout[i], MenuState{}));
}

void frmMiniature::Form_Load() {
    Dir1->setPath(startFolder_);
    picButton->setPixmap(imgButton[0]);
    tmrSearch->stop();
}

void frmMiniature::afterFirstPaint() {
    // Every size drawn, so the desktop never scales the 32 px one up or down.
    // Set here, as the places are read, since reading them costs the first
    // picture its time: the desktop takes a window's icon when it comes.
    QIcon icon;
    for (const char *file : {"program_icon_16.png", "program_icon.png", "program_icon_48.png", "program_icon_256.png"})
        icon.addFile(QStringLiteral(":/assets/") + QLatin1String(file));
    setWindowIcon(icon);
    Drive1->readPlaces();
    // A start in the home, a prefix or a bottle shows that place rather than its volume.
    if (!Drive1->currentPlace())
        Drive1->showPlaceOf(Dir1->path());
}

void frmMiniature::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    playAnimation();
    if (!activatedOnce_) {
        activatedOnce_ = true;
        Form_Activate();
        fitToScreen();
        List1->setFocus();
        // The desktop's frame is known once the window is shown: fitted again then.
        QTimer::singleShot(0, this, &frmMiniature::fitToScreen);
    }
}

void frmMiniature::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    playAnimation(); // stops it
}

void frmMiniature::fitToScreen() {
    const QScreen *s = screen();
    if (!s)
        return;
    const QRect available = s->availableGeometry();
    const QSize frame = frameGeometry().size() - size(); // title bar and borders, where known
    fittedFrame_ = frame;
    const QSize room = available.size() - frame;
    if (room.width() < classicSize_.width() || room.height() < classicSize_.height()) {
        // Never larger than designed, with the room of the bar that scrolls
        // the other way, and no smaller than a corner to scroll.
        const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        QSize largest = classicSize_;
        if (room.height() < classicSize_.height())
            largest.rwidth() += extent;
        if (room.width() < classicSize_.width())
            largest.rheight() += extent;
        const QSize smallest(tx(1500), ty(1500));
        setMinimumSize(smallest);
        setMaximumSize(largest);
        resize(largest.boundedTo(room).expandedTo(smallest));
        if (!formScrollV_) {
            formScrollH_ = new QScrollBar(Qt::Horizontal, this);
            formScrollV_ = new QScrollBar(Qt::Vertical, this);
            for (QScrollBar *bar : {formScrollH_, formScrollV_}) {
                bar->setFocusPolicy(Qt::NoFocus);
                connect(bar, &QScrollBar::valueChanged, this,
                        [this] { scrollFormTo(QPoint(formScrollH_->value(), formScrollV_->value())); });
            }
            focusFollower_ = connect(qApp, &QApplication::focusChanged, this,
                                     [this](QWidget *, QWidget *now) { showFocusedControl(now); });
        }
        placeFormScrollBars();
    }
    move(placeInside(available, frameGeometry().size()));
}

void frmMiniature::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeFormScrollBars();
}

void frmMiniature::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        playAnimation(); // stops it when minimised, goes on when restored
    // A window manager frames the window after it is shown, later than the
    // fit that follows the showing, and tells its frame by the time it makes
    // the window active: once the frame is known, or changes, the window is
    // fitted again, title bar and all.
    if (event->type() == QEvent::ActivationChange && isVisible() && frameGeometry().size() - size() != fittedFrame_)
        QTimer::singleShot(0, this, &frmMiniature::fitToScreen);
}

void frmMiniature::placeFormScrollBars() {
    if (!formScrollV_)
        return;
    const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool vertical = height() < classicSize_.height();
    bool horizontal = width() < classicSize_.width();
    // Each bar takes room from the other direction.
    horizontal = horizontal || (vertical && width() - extent < classicSize_.width());
    vertical = vertical || (horizontal && height() - extent < classicSize_.height());
    const QSize view(width() - (vertical ? extent : 0), height() - (horizontal ? extent : 0));
    formScrollV_->setGeometry(view.width(), 0, extent, view.height());
    formScrollH_->setGeometry(0, view.height(), view.width(), extent);
    formScrollV_->setRange(0, std::max(0, classicSize_.height() - view.height()));
    formScrollH_->setRange(0, std::max(0, classicSize_.width() - view.width()));
    formScrollV_->setPageStep(view.height());
    formScrollH_->setPageStep(view.width());
    formScrollV_->setSingleStep(ty(240));
    formScrollH_->setSingleStep(tx(240));
    formScrollV_->setVisible(vertical);
    formScrollH_->setVisible(horizontal);
    formScrollV_->raise();
    formScrollH_->raise();
    scrollFormTo(QPoint(formScrollH_->value(), formScrollV_->value()));
}

void frmMiniature::scrollFormTo(QPoint offset) {
    if (offset == formOffset_)
        return;
    const QPoint delta = formOffset_ - offset;
    formOffset_ = offset;
    // Moves every control and the window's own lines; the bars are put back.
    scroll(delta.x(), delta.y());
    formScrollV_->move(formScrollV_->x() - delta.x(), formScrollV_->y() - delta.y());
    formScrollH_->move(formScrollH_->x() - delta.x(), formScrollH_->y() - delta.y());
}

void frmMiniature::showFocusedControl(QWidget *focused) {
    if (!formScrollV_ || !focused || !isAncestorOf(focused) || focused == formScrollH_ || focused == formScrollV_)
        return;
    const QRect control(focused->mapTo(this, QPoint(0, 0)), focused->size());
    const QRect view(0, 0, formScrollV_->isVisible() ? formScrollV_->x() : width(),
                     formScrollH_->isVisible() ? formScrollH_->y() : height());
    QPoint shift;
    if (control.right() > view.right())
        shift.rx() = control.right() - view.right();
    if (control.left() - shift.x() < view.left())
        shift.rx() = control.left() - view.left();
    if (control.bottom() > view.bottom())
        shift.ry() = control.bottom() - view.bottom();
    if (control.top() - shift.y() < view.top())
        shift.ry() = control.top() - view.top();
    formScrollH_->setValue(formScrollH_->value() + shift.x());
    formScrollV_->setValue(formScrollV_->value() + shift.y());
}

void frmMiniature::Form_Activate() {
    PosizionaScroll();
    picContainer->resize(picMin->width() + tx(60), picMin->height() + ty(30));
    cmdStop->setGeometry(cmdSearch->geometry());
    // A running search keeps its STOP button when the window comes back.
    if (!searching())
        cmdStop->hide();
    Shape1->setGeometry(0, 0, tx(IconGrid::kCell), ty(IconGrid::kCell));
    ImpostaCursoreMano();
}

void frmMiniature::PosizionaScroll() {
    const int w = 230;
    place(picMin, 45, 30, 2550 + w, 4470);
    // Its top starts 15 twips above picMin's and is cut off.
    VScroll->setGeometry(picMin->width() - tx(w) - tx(30), ty(30 - 45), tx(w), picMin->height() - ty(60));
}

void frmMiniature::ImpostaCursoreMano() {
    for (QAbstractButton *b : findChildren<QAbstractButton *>())
        b->setCursor(imgCur);
}

void frmMiniature::cmdChiudi_Click() {
    close();
}

void frmMiniature::cmdInfo_Click() {
    frmAbout about(this, openLink_, contacts_);
    about.exec();
    // Not every window manager hands the activation back when a transient closes.
    activateWindow();
    List1->setFocus();
    // Coming back from the about window is a reactivation of this window.
    Form_Activate();
}

void frmMiniature::closeEvent(QCloseEvent *event) {
    Form_Unload();
    event->accept();
    // Closing the window ends the program at once.
    QCoreApplication::quit();
}

void frmMiniature::Form_Unload() {
    if (unloaded_)
        return;
    unloaded_ = true;
    cancelSearch();
    session_->AzzeraSelezione();
}

void frmMiniature::cmdStop_Click() {
    session_->stopSearch();
    cmdStop->hide();
}

void frmMiniature::mouseMoveEvent(QMouseEvent *event) {
    // Form_MouseMove: the pointer left the grid over the window's own surface.
    if (Shape1->isVisible())
        Shape1->hide();
    hoverCell(std::nullopt);
    QWidget::mouseMoveEvent(event);
}

void frmMiniature::paintEvent(QPaintEvent *) {
    if (!paintedOnce_) {
        paintedOnce_ = true;
        // Queued: after the first picture has reached the screen.
        QMetaObject::invokeMethod(this, &frmMiniature::afterFirstPaint, Qt::QueuedConnection);
    }
    QPainter p(this);
    p.translate(-formOffset_); // where the controls have been scrolled
    auto line = [&](int x1, int y, int x2, QColor c) {
        p.fillRect(QRect(QPoint(tx(x1), ty(y)), QPoint(tx(x2), ty(y))), c);
    };
    line(105, 3165, 2205, kDarkGrey);  // Line2(0)
    line(105, 3180, 2205, kLightGrey); // Line2(1)
    line(105, 2820, 2205, kDarkGrey);  // Line1(1)
    line(105, 2835, 2205, kLightGrey); // Line1(0)
    p.setBrush(Qt::NoBrush);
    p.setPen(kDarkGrey); // Shape2(1)
    p.drawRect(QRect(tx(120), ty(4710), tx(5145) - 1, ty(1065) - 1));
    p.setPen(kLightGrey); // Shape2(0)
    p.drawRect(QRect(tx(105), ty(4725), tx(5145) - 1, ty(1065) - 1));
}

// ---------------------------------------------------------------------------
// Folder navigation

void frmMiniature::Drive1_Change() {
    if (inDriveChange_)
        return;
    inDriveChange_ = true;
    for (;;) {
        const std::filesystem::path drive = Drive1->drive();
        if (Drive1->provider().isReady(drive)) {
            std::filesystem::path folder = Drive1->currentFolderOf(drive);
            if (folder == Dir1->path() || Dir1->setPath(folder) || Dir1->setPath(drive)) {
                // A place's programs lie in folders below it (drive_c/Program Files/...):
                // choosing one ticks the subfolder search, which the user may clear again.
                if (Drive1->currentPlace())
                    Check1->setChecked(true);
                break;
            }
            // Any other failure: back to the program's drive, without a word.
            inDriveChange_ = false;
            Drive1->setDrive(programFolder_);
            return;
        }
        const MessageResult answer = dialogs_->messageBox(texts::kDriveNotReady, MessageButtons::YesNo,
                                                          MessageIcon::None, texts::kDriveNotReadyTitle);
        if (answer == MessageResult::Yes)
            continue;
        inDriveChange_ = false;
        if (Drive1->volumeOf(programFolder_) == drive)
            return; // the program's own drive is the one missing: nowhere to go back to
        Drive1->setDrive(programFolder_);
        return;
    }
    inDriveChange_ = false;
}

void frmMiniature::Dir1_Click() {
    const int index = Dir1->listIndex();
    const std::filesystem::path target = Dir1->list(index);
    if (target.empty())
        return;
    if (target == Dir1->path() && FileFinder(target, "*").ok())
        return; // the current folder's own entry
    // A folder removed since the list was read opens its nearest existing
    // ancestor; when that is the current folder, its list is read again.
    Dir1->setPathOrNearest(target);
}

void frmMiniature::Dir1_Change() {
    // A search of the previous folder is stopped and forgotten.
    cancelSearch();
    Drive1->rememberFolder(Dir1->path());
    session_->setShownFolder(displayPath(Dir1->path()));
    if (settings_)
        settings_->setLastFolder(Dir1->path());
    {
        const QSignalBlocker block(Drive1);
        Drive1->setDrive(Dir1->path());
    }
    fillResultList({}, {});
    session_->clearFolder();
    cmdCursors->hide();
    lblDescrFile->clear();
    lblNumIcone->clear();
    updatingScroll_ = true;
    VScroll->setValue(0);
    VScroll->setEnabled(false);
    updatingScroll_ = false;
    picMin->Cls();
    Shape1->hide();
    if (chkRicAutom->isChecked()) {
        // Queued, so a search never starts inside the handler of another.
        QMetaObject::invokeMethod(this, &frmMiniature::cmdSearch_Click, Qt::QueuedConnection);
    }
}

void frmMiniature::chkRicAutom_Click() {
    picMin->Cls();
    if (chkRicAutom->isChecked()) {
        cmdSearch->setEnabled(false);
        picButton->setPixmap(imgButton[1]);
    } else {
        cmdSearch->setEnabled(true);
        picButton->setPixmap(imgButton[0]);
    }
    List1->setFocus();
}

} // namespace orv
