// SPDX-License-Identifier: MIT
// The about window.
#include "about/frmAbout.h"

#include "controls/ClassicLook.h"

#include "modules/WindowTexts.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <utility>

namespace orv {

namespace {

const QColor kBlu(0, 0, 255);      // &H00FF0000&
const QColor kDarkBlue(0, 0, 192); // &H00C00000&

// The animation: 9 frames of 29 pixels side by side; each tick copies a block
// 29 x 50 pixels (the strip is 47 high, the rest is the holder's grey).
constexpr int kFrameWidth = 29;
constexpr int kFrameHeight = 50;
constexpr int kLastFrameOffset = 232; // offset of the ninth frame
const QPoint kFrameOrigin(50, 10);
constexpr int kTimerInterval = 200; // ms

} // namespace

ProjectContacts ProjectContacts::configured() {
    return {QStringLiteral(ORVANTA_CONTACT_EMAIL), QStringLiteral(ORVANTA_BUGTRACKER_URL),
            QStringLiteral(ORVANTA_HOMEPAGE_URL)};
}

QRect frmAbout::frameRect() {
    return {kFrameOrigin, QSize(kFrameWidth, kFrameHeight)};
}

frmAbout::frmAbout(QWidget *parent, LinkOpener openLink, ProjectContacts contacts)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      openLink_(openLink ? std::move(openLink)
                         : LinkOpener([](const QUrl &url) { return QDesktopServices::openUrl(url); })),
      contacts_(std::move(contacts)) {
    registerPictures();
    useScreen(parent ? parent->screen() : QGuiApplication::primaryScreen());
    buildControls();
    Form_Load();
}

frmAbout::~frmAbout() = default;

void frmAbout::buildControls() {
    setWindowTitle(texts::kAboutTitle);
    setWindowIcon(QIcon(QStringLiteral(":/assets/about_icon.png")));
    setColours(this, kGrey, QColor(), true);
    setFixedSize(tx(5025), ty(4920));
    setFont(systemFont());

    imgDito = cursorFrom(QStringLiteral(":/assets/cursor_hand.png"), 6, 5, Qt::PointingHandCursor);

    // The holder is larger than the strip; what the strip does not cover is grey.
    picAnimazione = QImage(tx(4005), ty(750), QImage::Format_RGB32);
    picAnimazione.fill(kGrey);
    {
        QPainter p(&picAnimazione);
        p.drawImage(QPoint(0, 0), QImage(QStringLiteral(":/assets/about_animation.png")));
    }

    Label1 = new QLabel(texts::kApplicationTitle, this);
    place(Label1, 1297, 90, 2850, 330);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setFont(arialFont(14.25, true));

    lblVersione = new QLabel(texts::kLblVersione, this);
    place(lblVersione, 1402, 510, 2745, 225);
    lblVersione->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblVersione->setFont(arialFont(9.75, true));
    setColours(lblVersione, kDarkBlue, palette().color(QPalette::Active, QPalette::HighlightedText), true);

    Label3 = new QLabel(texts::kLabel3, this);
    place(Label3, 562, 1095, 3795, 225);
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    imgMail2 = new QLabel(this);
    place(imgMail2, 1192, 1335, 210, 165);
    imgMail2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The two links: underlined blue text on the window's ground.
    auto mailLink = [this](const QString &address, int left, int top, int width, Qt::Alignment align) {
        auto *label = new QLabel(address, this);
        place(label, left, top, width, 225);
        label->setAlignment(align | Qt::AlignTop);
        QFont link = systemFont();
        link.setUnderline(true);
        label->setFont(link);
        setColours(label, kGrey, kBlu, false);
        label->setToolTip(texts::kMailTip);
        return label;
    };

    lblEmail = mailLink(contacts_.email, 1612, 1305, 1800, Qt::AlignHCenter);

    Label5 = new QLabel(texts::kLabel5, this);
    place(Label5, 555, 1725, 3795, 225);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Label4 = new QLabel(QString(), this);
    place(Label4, 457, 1935, 4005, 225);
    Label4->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    txtNote = new QPlainTextEdit(this);
    place(txtNote, 315, 2310, 4395, 930);
    txtNote->setReadOnly(true);
    txtNote->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtNote->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    txtNote->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtNote->setFont(arialFont(8.25, false));
    {
        QPalette pal = txtNote->palette();
        pal.setColor(QPalette::Base, kLightGrey);
        txtNote->setPalette(pal);
    }

    // Label6 lies beneath imgSito, lbleMail1 and imgMail: created first, it is drawn first.
    Label6 = new QLabel(texts::kLabel6, this);
    place(Label6, 315, 3360, 4395, 1065);
    Label6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label6->setWordWrap(true);
    Label6->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Label6->setLineWidth(1);
    Label6->setMargin(2); // the wrapped lines keep clear of the border
    setColours(Label6, kGrey, QColor(), true);

    imgSito = new QLabel(this);
    place(imgSito, 2160, 3885, 2475, 405);
    imgSito->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgSito->setPixmap(pictureOr(QStringLiteral(":/assets/web_banner.png"), QSize(165, 27)));
    imgSito->setToolTip(texts::kImgSitoTip);

    // Where problems are reported, under the thanks to those who report them:
    // a web address does not fit the label, so it says what the link is and
    // its tooltip gives the address. 1380 twips rather than 1170: the label
    // ends short of imgSito all the same.
    lbleMail1 = mailLink(texts::kLbleMail1, 735, 3990, 1380, Qt::AlignLeft);
    lbleMail1->setToolTip(contacts_.bugTracker);

    imgMail = new QLabel(this);
    place(imgMail, 420, 4020, 210, 165);
    imgMail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    imgMail->setPixmap(pictureOr(QStringLiteral(":/assets/envelope.png"), QSize(14, 11)));

    Command1 = new QPushButton(texts::kCommand1, this);
    place(Command1, 1890, 4515, 1170, 330);
    Command1->setToolTip(texts::kCommand1Tip);
    Command1->setDefault(true);

    Timer1 = new QTimer(this);
    Timer1->setInterval(kTimerInterval);

    // The Close button comes first, so it has the focus when the window opens.
    setTabOrder(Command1, txtNote);

    const std::pair<QWidget *, const char *> names[] = {
        {Label1, "Label1"},     {lblVersione, "lblVersione"}, {Label3, "Label3"},       {imgMail2, "imgMail2"},
        {lblEmail, "lblEmail"}, {Label5, "Label5"},           {Label4, "Label4"},       {txtNote, "txtNote"},
        {Label6, "Label6"},     {imgSito, "imgSito"},         {lbleMail1, "lbleMail1"}, {imgMail, "imgMail"},
        {Command1, "Command1"}};
    for (const auto &[w, name] : names)
        w->setObjectName(QLatin1String(name));
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);

    for (QLabel *clickable : {lblEmail, lbleMail1, imgSito})
        clickable->installEventFilter(this);
    // A contact the package does not give is not shown, its envelope neither;
    // the other controls keep their places.
    for (QWidget *control : {lblEmail, imgMail2})
        control->setHidden(contacts_.email.isEmpty());
    for (QWidget *control : {lbleMail1, imgMail})
        control->setHidden(contacts_.bugTracker.isEmpty());
    imgSito->setHidden(contacts_.homepage.isEmpty());
    connect(Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);
    connect(Timer1, &QTimer::timeout, this, &frmAbout::Timer1_Timer);
}

void frmAbout::Form_Load() {
    txtNote->setPlainText(texts::noteText());
    Timer1->start();
    lblEmail->setCursor(imgDito);
    lbleMail1->setCursor(imgDito);
    imgSito->setCursor(imgDito);
    imgMail2->setPixmap(imgMail->pixmap());
    Command1->setCursor(imgDito);
    lblVersione->setText(texts::versionText(QStringLiteral(ORVANTA_VERSION)));
}

void frmAbout::Timer1_Timer() {
    shownFrame_ = picAnimazione.copy(QRect(QPoint(PosFotogramma, 0), frameRect().size()));
    update(frameRect());
    PosFotogramma = static_cast<std::int16_t>(PosFotogramma + kFrameWidth);
    if (PosFotogramma > kLastFrameOffset)
        PosFotogramma = 0;
}

void frmAbout::Command1_Click() {
    Timer1->stop();
    close();
}

void frmAbout::followLink(const QUrl &url) const {
    if (url.isEmpty())
        return; // a contact the package does not give
    // Nothing is reported: when no program handles the link, nothing happens.
    try {
        (void)openLink_(url);
    } catch (...) {
    }
}

void frmAbout::imgSito_Click() {
    followLink(QUrl(contacts_.homepage));
}

void frmAbout::lblEmail_Click() {
    if (!contacts_.email.isEmpty())
        followLink(QUrl(QStringLiteral("mailto:") + lblEmail->text()));
    close();
}

void frmAbout::lbleMail1_Click() {
    followLink(QUrl(contacts_.bugTracker));
    close();
}

void frmAbout::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Centred on the screen, not over the main window as a dialog would be.
    if (const QScreen *s = screen()) {
        const QRect frame = frameGeometry(); // with the caption, where the platform knows it
        move(s->availableGeometry().center() - (frame.center() - frame.topLeft()));
    }
    Command1->setFocus();
}

void frmAbout::closeEvent(QCloseEvent *event) {
    Timer1->stop();
    QDialog::closeEvent(event);
}

void frmAbout::keyPressEvent(QKeyEvent *event) {
    // Esc presses the Close button, whichever control has the focus.
    if (event->matches(QKeySequence::Cancel)) {
        Command1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmAbout::eventFilter(QObject *watched, QEvent *event) {
    // The links are pictures and labels: a left click is a press and a
    // release over the same control.
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    auto *w = qobject_cast<QWidget *>(watched);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (!w || mouse->button() != Qt::LeftButton)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonRelease && w->rect().contains(mouse->position().toPoint())) {
        if (w == lblEmail)
            lblEmail_Click();
        else if (w == lbleMail1)
            lbleMail1_Click();
        else if (w == imgSito)
            imgSito_Click();
    }
    return true;
}

void frmAbout::paintEvent(QPaintEvent *event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    // Three engraved separators: a dark line with a light one under it.
    auto line = [&](int y, QColor c) { p.fillRect(QRect(QPoint(tx(562), ty(y)), QPoint(tx(4397), ty(y))), c); };
    line(990, kDarkGrey);   // Line1(0)
    line(1005, kLightGrey); // Line1(1)
    line(1620, kDarkGrey);  // Line1(3)
    line(1635, kLightGrey); // Line1(2)
    line(2190, kDarkGrey);  // Line1(5)
    line(2205, kLightGrey); // Line1(4)
    // Qt keeps the window's image, so the last frame stays until the next tick.
    if (!shownFrame_.isNull())
        p.drawImage(kFrameOrigin, shownFrame_);
}

} // namespace orv
