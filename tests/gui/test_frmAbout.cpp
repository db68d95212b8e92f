// SPDX-License-Identifier: MIT
// The about window, offscreen: its texts, layout, keys, animation and links,
// and its opening from the main window's information button.
#include "FakeServices.h"
#include "about/frmAbout.h"
#include "controls/FolderList.h"
#include "controls/PictureBox.h"
#include "main_window/frmMiniature.h"
#include "modules/WindowTexts.h"
#include "platform/ResourceDirectory.h"
#include "support/PeBuilder.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>

using namespace orv;
using namespace orv::test;

namespace {

// The note, line by line as the box shows it, joined with CR LF.
QByteArray expectedNote() {
    // The doubled spaces inside the first sentence are part of the expected bytes. Each piece is
    // appended in order with CR LF between lines, and the closing extra CR LF leaves an empty last
    // line.
    return QByteArray("Il programma estrae e visualizza tutte le icone contenute nei file *.exe, *.dll e *.icl "
                      "(library Microangelo) permettendone  il successivo salvataggio  nella clipboard, oppure come "
                      "file .bmp e/o file .ico.\r\n") +
           "\r\n" + "        >>>>   N.B.: limitazioni del programma.  <<<<\r\n" +
           "Le icone convertite come file .bmp verranno salvate con il formato relativo alla 'palette' dei colori "
           "video in uso.\r\n" +
           "Le icone salvate come file .ico, verranno sempre salvate, indipendentemente dal loro formato originale, "
           "nel formato a 16 colori - 32x32 pixel.\r\n" +
           "\r\n";
}

// What a fake desktop did with the links it was given.
struct FakeDesktop {
    // Opens makes the opener return true and Fails makes it return false. Throws raises
    // std::runtime_error after the link has been recorded.
    enum class Answer { Opens, Fails, Throws };
    // Fails is the default, so a test that never sets an answer sees a desktop with no handler for
    // the link.
    Answer answer = Answer::Fails;
    QList<QUrl> opened;
    // The lambda captures this, not a copy. init() reassigns the same member, so openers handed
    // out earlier still record into the same object.
    LinkOpener opener() {
        return [this](const QUrl &url) {
            // The URL is stored before the answer is applied, so a throwing call still shows up in
            // opened; the links rows with Throws rely on this.
            opened << url;
            if (answer == Answer::Throws)
                throw std::runtime_error("no handler");
            return answer == Answer::Opens;
        };
    }
};

// Runs f on the about window once it is the modal window (inside its exec);
// whatever stays open is closed after a while, so a failing test cannot hang.
void whenAboutIsModal(std::function<void(frmAbout *)> f) {
    // The timer has no parent and is freed through deleteLater in whichever branch ends the
    // polling.
    auto *poll = new QTimer;
    poll->setInterval(10);
    // The clock is shared so the lambda copies held by the connection all measure from the same
    // start.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, f, started] {
        // The caller's click blocks inside the about window's exec, so f can only run from a timer
        // in the nested event loop. A 10 ms poll catches the window once Qt reports it as the
        // active modal widget.
        if (auto *about = qobject_cast<frmAbout *>(QApplication::activeModalWidget())) {
            // The timer is stopped at once because f may run nested event loops; without stop() a
            // second timeout could call f again before the deferred deletion happens.
            poll->deleteLater();
            poll->stop();
            // The QPointer turns null if the window is destroyed, so the guard below never touches
            // a deleted window.
            const QPointer<frmAbout> still(about);
            f(about);
            // A window that f failed to close would hold the test in its exec.
            QTimer::singleShot(5000, [still] {
                if (still)
                    still->close();
            });
        } else if (started->elapsed() > 5000) {
            poll->deleteLater();
            poll->stop();
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll->start();
}

// Contacts as a package gives them, under a domain that can never be anyone's.
const ProjectContacts kContacts{QStringLiteral("posta@orvanta.invalid"),
                                QStringLiteral("https://orvanta.invalid/problemi/"),
                                QStringLiteral("https://orvanta.invalid/")};

// Builds an executable image with a single icon whose pixel function returns the same value for
// every index. The search test writes it to two files, so each file gives one find.
Bytes peWithOneIcon() {
    return buildPeWithIcons(
        1, [](int) { return 0x00FF0000u; }, false);
}

} // namespace

// Each test slot gets a fresh, parentless about window from init(); the main window exists only in
// slots that call open(). cleanup() destroys the about window before the main window.
class TestFrmAbout : public QObject {
    Q_OBJECT

    FakeDesktop desktop;
    // Created in init() with kContacts and the fake desktop's opener; it is never shown unless a
    // slot calls showAbout().
    std::unique_ptr<frmAbout> about;

    // The main window, for its information button.
    QTemporaryDir sandbox;
    // Shared with the options passed to the main window, so fake dialogs stay alive as long as
    // either holds them.
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<frmMiniature> w;
    // Reads the controls of w on every call, so it is only valid after open().
    WindowControls ui() const { return controlsOf(*w); }

    // All slots of a run share this sandbox directory, which is removed when the test object is
    // destroyed.
    std::filesystem::path root() const { return sandbox.path().toStdString(); }
    // onFound runs on every find of a search, possibly off the GUI thread (see
    // aSearchKeepsItsStopButton). openLink and contacts route the main window's about window to
    // the same fake desktop and addresses as the standalone one.
    void open(std::function<void(const std::filesystem::path &)> onFound = {}) {
        dialogs = std::make_shared<FakeDialogs>();
        frmMiniature::Options o = fakeWindowOptions(dialogs, root());
        o.onFound = std::move(onFound);
        o.openLink = desktop.opener();
        o.contacts = kContacts;
        w = std::make_unique<frmMiniature>(o);
        w->show();
        // Waiting for activation ensures focus and key events go to the main window before a slot
        // starts clicking.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }

    void showAbout() {
        about->show();
        // Activation is needed before focus, Tab and key checks, because key clicks go to the
        // focused widget.
        QVERIFY(QTest::qWaitForWindowActive(about.get()));
    }

private Q_SLOTS:
    void init() {
        // Clears the recorded links and restores the Fails answer for every slot.
        desktop = FakeDesktop{};
        about = std::make_unique<frmAbout>(nullptr, desktop.opener(), kContacts);
    }
    void cleanup() {
        // The about window goes first, then the main window, which also ends any search it still
        // runs.
        about.reset();
        w.reset();
    }

    void noteTextIsAssembledByteForByte() {
        QCOMPARE(texts::noteText().toUtf8(), expectedNote());
        // The box shows the breaks as lines; the N.B. heading is indented by eight spaces.
        QCOMPARE(about->txtNote->toPlainText().toUtf8(), expectedNote().replace("\r\n", "\n"));
        // Block 0 is the first sentence, block 1 the empty line and block 2 the N.B. heading with
        // its eight leading spaces.
        QCOMPARE(about->txtNote->document()->findBlockByNumber(2).text(),
                 QStringLiteral("        >>>>   N.B.: limitazioni del programma.  <<<<"));
        QVERIFY(about->txtNote->isReadOnly());
        QCOMPARE(about->txtNote->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(about->txtNote->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    void versionLine_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("line");
        QTest::newRow("program") << QStringLiteral("2.0.0") << QStringLiteral("Versione 2.0.0");
        QTest::newRow("two-digit minor") << QStringLiteral("2.10.3") << QStringLiteral("Versione 2.10.3");
        QTest::newRow("build number not shown") << QStringLiteral("2.0.0.7") << QStringLiteral("Versione 2.0.0");
        QTest::newRow("major only") << QStringLiteral("3") << QStringLiteral("Versione 3.0.0");
    }
    void versionLine() {
        QFETCH(QString, version);
        QFETCH(QString, line);
        QCOMPARE(texts::versionText(version), line);
    }

    void versionLabelShowsTheProgramVersion() {
        // The label is filled at construction, so this holds without showing the window.
        QCOMPARE(about->lblVersione->text(), QStringLiteral("Versione 2.0.0"));
    }

    void window() {
        showAbout();
        QCOMPARE(about->windowTitle(), QStringLiteral("Informazioni su.........."));
        // 5025 / 15 = 335 and 4920 / 15 = 328.
        QCOMPARE(about->size(), QSize(335, 328)); // 5025 x 4920 twips at 15 twips a pixel
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(about->minimumSize(), about->maximumSize());
        // A tool window: thin caption, close box only, kept out of the taskbar.
        const Qt::WindowFlags f = about->windowFlags();
        QCOMPARE(about->windowType(), Qt::Tool);
        QVERIFY(f & Qt::WindowCloseButtonHint);
        QVERIFY(!(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        const QPoint centre = about->screen()->availableGeometry().center();
        // A tolerance of one pixel allows for halving an odd difference between the screen and
        // frame sizes.
        QVERIFY((about->frameGeometry().center() - centre).manhattanLength() <= 1);
        // As the default button, Command1 takes Enter, which the closing rows depend on.
        QVERIFY(about->Command1->isDefault());
        // QTRY is needed because focus arrives through the event loop after activation.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(about->Command1));
        // Tab goes from the Close button to the note and back: nothing else takes the focus.
        QTest::keyClick(about->Command1, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(about->txtNote));
        QTest::keyClick(about->txtNote, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(about->Command1));
        QCOMPARE(about->Command1->text(), QStringLiteral("&Chiudi"));
        // Label6 lies beneath the links drawn over its lower part.
        const QObjectList order = about->children();
        for (QWidget *over : {static_cast<QWidget *>(about->imgSito), static_cast<QWidget *>(about->lbleMail1),
                              static_cast<QWidget *>(about->imgMail)})
            QVERIFY(order.indexOf(over) > order.indexOf(about->Label6));
        // The two mail icons must show identical images, and that image must not be empty.
        QCOMPARE(about->imgMail2->pixmap().toImage(), about->imgMail->pixmap().toImage());
        QVERIFY(!about->imgMail->pixmap().isNull());
        // The site image's pixmap matches the imgSito geometry checked in controlPlaces, 165 by
        // 27, so it is shown unscaled.
        QCOMPARE(about->imgSito->pixmap().size(), QSize(165, 27));
    }

    // Rows are looked up by object name, so renaming a control fails at QVERIFY(w) instead of
    // comparing another widget.
    void controlPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("pixels");
        // The twips at 15 twips a pixel, rounded to the nearest, ties to even.
        QTest::newRow("Label1") << "Label1" << QRect(86, 6, 190, 22);
        QTest::newRow("lblVersione") << "lblVersione" << QRect(93, 34, 183, 15);
        QTest::newRow("Label3") << "Label3" << QRect(37, 73, 253, 15);
        QTest::newRow("imgMail2") << "imgMail2" << QRect(79, 89, 14, 11);
        QTest::newRow("lblEmail") << "lblEmail" << QRect(107, 87, 120, 15);
        QTest::newRow("Label5") << "Label5" << QRect(37, 115, 253, 15);
        QTest::newRow("Label4") << "Label4" << QRect(30, 129, 267, 15);
        // txtNote and Label6 share x 21 and width 293.
        QTest::newRow("txtNote") << "txtNote" << QRect(21, 154, 293, 62);
        // Label6 spans y 224 to 295, so imgSito at 259, lbleMail1 at 266 and imgMail at 268 all
        // lie inside it. This overlap is what the stacking check in window() guards.
        QTest::newRow("Label6") << "Label6" << QRect(21, 224, 293, 71);
        QTest::newRow("imgSito") << "imgSito" << QRect(144, 259, 165, 27);
        QTest::newRow("lbleMail1") << "lbleMail1" << QRect(49, 266, 92, 15);
        QTest::newRow("imgMail") << "imgMail" << QRect(28, 268, 14, 11);
        QTest::newRow("Command1") << "Command1" << QRect(126, 301, 78, 22);
    }
    void controlPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, pixels);
        // findChild searches all descendants by objectName and returns null if none matches.
        auto *w = about->findChild<QWidget *>(name);
        QVERIFY(w);
        QCOMPARE(w->geometry(), pixels);
    }

    // Only single-line labels are listed; Label6 wraps and is checked by
    // thankYouNoteEndsAboveTheLinks.
    void labelTextsFitTheirBoxes_data() {
        QTest::addColumn<QString>("name");
        for (const char *n : {"Label1", "lblVersione", "Label3", "lblEmail", "Label5", "lbleMail1"})
            QTest::newRow(n) << QString::fromLatin1(n);
    }
    void labelTextsFitTheirBoxes() {
        QFETCH(QString, name);
        auto *label = about->findChild<QLabel *>(name);
        QVERIFY(label);
        const QFontMetrics m(label->font());
        QVERIFY(!label->text().isEmpty());
        // horizontalAdvance measures the whole text on one line, so any label text wider than its
        // contents rect fails here and prints the text.
        QVERIFY2(m.horizontalAdvance(label->text()) <= label->contentsRect().width(), qPrintable(label->text()));
        // One pixel of slack lets a font whose line height exceeds the 15-pixel boxes by one pixel
        // still pass.
        QVERIFY2(m.height() <= label->contentsRect().height() + 1, qPrintable(label->text()));
    }

    void thankYouNoteEndsAboveTheLinks() {
        const QRect text = about->Label6->fontMetrics().boundingRect(
            about->Label6->contentsRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, about->Label6->text());
        // Converts the site image's top into Label6 coordinates: 259 - 224 = 35, so the text must
        // end above row 35.
        const int linksTop = about->imgSito->y() - about->Label6->y();
        QVERIFY2(text.bottom() < linksTop, qPrintable(QString::number(text.bottom())));
    }

    void coloursAndFonts() {
        QCOMPARE(about->palette().color(QPalette::Window), QColor(192, 192, 192));
        QCOMPARE(about->lblVersione->palette().color(QPalette::Window), QColor(0, 0, 192));
        QVERIFY(about->lblVersione->autoFillBackground());
        // The version's text colour follows the application palette, so it changes with the
        // platform style, unlike the fixed colours.
        QCOMPARE(about->lblVersione->palette().color(QPalette::WindowText),
                 QApplication::palette().color(QPalette::Active, QPalette::HighlightedText));
        for (QLabel *link : {about->lblEmail, about->lbleMail1}) {
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
            QVERIFY(link->font().underline());
            QVERIFY(!link->autoFillBackground());
        }
        QCOMPARE(about->lblEmail->toolTip(), QStringLiteral("e-mail"));
        QCOMPARE(about->txtNote->palette().color(QPalette::Base), QColor(224, 224, 224));
        // Fractional point sizes are compared exactly as doubles, so the font must be built with
        // these precise values.
        QCOMPARE(about->Label1->font().pointSizeF(), 14.25);
        QVERIFY(about->Label1->font().bold());
        QCOMPARE(about->lblVersione->font().pointSizeF(), 9.75);
        QCOMPARE(about->imgSito->toolTip(), QStringLiteral("Sito Internet"));
        QCOMPARE(about->Command1->toolTip(), QStringLiteral("Esci"));
        for (QWidget *hand : {static_cast<QWidget *>(about->lblEmail), static_cast<QWidget *>(about->lbleMail1),
                              static_cast<QWidget *>(about->imgSito), static_cast<QWidget *>(about->Command1)}) {
            // A bitmap cursor is a custom cursor made from an image; every clickable control must
            // carry it with hot spot (6, 5).
            QCOMPARE(hand->cursor().shape(), Qt::BitmapCursor);
            QCOMPARE(hand->cursor().hotSpot(), QPoint(6, 5));
        }
    }

    void separatorsAreDrawn() {
        showAbout();
        const QImage shot = about->grab().toImage();
        // Dark over light at y 990/1005, 1620/1635, 2190/2205 twips, x 562 to 4397.
        for (int y : {66, 108, 146}) {
            QCOMPARE(shot.pixelColor(37, y), QColor(128, 128, 128));
            QCOMPARE(shot.pixelColor(293, y), QColor(128, 128, 128));
            QCOMPARE(shot.pixelColor(160, y + 1), QColor(224, 224, 224));
        }
    }

    // The key column drives closing(): a positive value is pressed on the focused widget, -1 means
    // Alt+C and 0 calls close(), as the caption's close box would.
    void closing_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key"); // 0: the caption's close box
        QTest::newRow("Esc on the Close button") << "Command1" << int(Qt::Key_Escape);
        QTest::newRow("Esc in the note") << "txtNote" << int(Qt::Key_Escape);
        QTest::newRow("Enter on the Close button") << "Command1" << int(Qt::Key_Return);
        QTest::newRow("keypad Enter on the Close button") << "Command1" << int(Qt::Key_Enter);
        // Alt+C reaches Command1 through the & in its text "&Chiudi", even while the note has the
        // focus.
        QTest::newRow("access key C") << "txtNote" << -1;
        QTest::newRow("close box") << "Command1" << 0;
    }
    void closing() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        showAbout();
        auto *target = about->findChild<QWidget *>(focus);
        QVERIFY(target);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // The animation must run while the window is open, so a stopped timer afterwards shows
        // that closing stopped it.
        QVERIFY(about->Timer1->isActive());
        // Exactly one finished signal means Enter does not close the dialog twice, once by the
        // default button and once by itself.
        QSignalSpy finished(about.get(), &QDialog::finished);
        if (key > 0)
            QTest::keyClick(target, static_cast<Qt::Key>(key));
        else if (key < 0)
            QTest::keyClick(target, Qt::Key_C, Qt::AltModifier);
        else
            about->close();
        // QTRY lets a close that is delivered through the event loop arrive.
        QTRY_VERIFY(!about->isVisible());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!about->Timer1->isActive());
    }

    void enterInTheWindowDoesNotFollowLinks() {
        // Enter presses the Close button only; no link is followed on the way.
        showAbout();
        QTest::keyClick(about->Command1, Qt::Key_Return);
        // Enter reaches Command1 as the default button, and the opener must record nothing on the
        // way.
        QVERIFY(desktop.opened.isEmpty());
    }

    void frameOffsetsCycle() {
        // The timer starts at construction, without the window being shown.
        QVERIFY(about->Timer1->isActive());
        QCOMPARE(about->Timer1->interval(), 200);
        // Stopping it lets the slot drive the ticks by hand, one call to Timer1_Timer per frame.
        about->Timer1->stop();
        QCOMPARE(about->PosFotogramma, std::int16_t{0});
        // Nine frames of 29 pixels use 261 of the 267 columns. A tenth at 232 + 29 = 261 would
        // need columns up to 290, past the strip, so the offset wraps to 0.
        QCOMPARE(about->picAnimazione.size(), QSize(267, 50));
        // The tenth tick shows the first frame again: 232 is followed by 0, never 261.
        const int offsets[] = {0, 29, 58, 87, 116, 145, 174, 203, 232, 0, 29};
        for (int offset : offsets) {
            QCOMPARE(about->PosFotogramma, std::int16_t(offset));
            about->Timer1_Timer();
            // Each tick shows the frame at the offset it started from and then advances, so
            // shownFrame is compared with the offset read before the call.
            QCOMPARE(about->shownFrame(), about->picAnimazione.copy(offset, 0, 29, 50));
        }
    }

    void framesComeFromTheStrip() {
        const QImage &strip = about->picAnimazione;
        // The bottom rows of every block are the window's grey, below the 47-pixel strip.
        for (int x = 0; x < strip.width(); x += 7)
            QCOMPARE(strip.pixelColor(x, 48), QColor(192, 192, 192));
        // The strip is there: the first and the last frame differ, and both have more than ground.
        const QImage first = strip.copy(0, 0, 29, 47), last = strip.copy(232, 0, 29, 47);
        // Distinct first and last frames show the strip holds several pictures, not one repeated
        // frame.
        QVERIFY(first != last);
        QImage grey(first.size(), first.format());
        grey.fill(QColor(192, 192, 192));
        // A first frame equal to plain grey would mean the strip failed to load and only its
        // ground was drawn.
        QVERIFY(first != grey);
    }

    void tickDrawsTheFrameOnTheWindow() {
        showAbout();
        about->Timer1->stop();
        for (int frame = 0; frame < 3; ++frame) {
            // Taken before the tick, because the tick draws the current offset and only then
            // advances.
            const QImage expected = about->picAnimazione.copy(about->PosFotogramma, 0, 29, 50);
            about->Timer1_Timer();
            // grab renders only the frame rectangle from the painted window.
            const QImage shown = about->grab(frmAbout::frameRect()).toImage();
            // Both images are converted to one format, so only the pixel colours are compared.
            QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
        }
        QCOMPARE(frmAbout::frameRect(), QRect(50, 10, 29, 50));
    }

    void timerAnimatesTheOpenWindow() {
        showAbout();
        // At 200 ms a tick, two advances to 58 need about 400 ms; two seconds leave room for a
        // slow event loop.
        QTRY_VERIFY_WITH_TIMEOUT(about->PosFotogramma >= 29 * 2, 2000);
    }

    // The closes column says whether a click also closes the window. Both the e-mail and bug
    // tracker labels close it whatever the opener answers, even when it throws; the site image
    // always leaves it open.
    void links_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<FakeDesktop::Answer>("answer");
        QTest::addColumn<QUrl>("target");
        QTest::addColumn<bool>("closes");
        // The mail link is the contacts' e-mail with the mailto scheme added.
        const QUrl mail(QStringLiteral("mailto:posta@orvanta.invalid"));
        const QUrl tracker(kContacts.bugTracker);
        const QUrl site(kContacts.homepage);
        using R = FakeDesktop::Answer;
        QTest::newRow("e-mail, mail program") << "lblEmail" << R::Opens << mail << true;
        QTest::newRow("e-mail, no mail program") << "lblEmail" << R::Fails << mail << true;
        QTest::newRow("e-mail, opener throws") << "lblEmail" << R::Throws << mail << true;
        QTest::newRow("bug tracker, browser") << "lbleMail1" << R::Opens << tracker << true;
        QTest::newRow("bug tracker, no browser") << "lbleMail1" << R::Fails << tracker << true;
        QTest::newRow("bug tracker, opener throws") << "lbleMail1" << R::Throws << tracker << true;
        QTest::newRow("web, browser") << "imgSito" << R::Opens << site << false;
        QTest::newRow("web, no browser") << "imgSito" << R::Fails << site << false;
        QTest::newRow("web, opener throws") << "imgSito" << R::Throws << site << false;
    }
    void links() {
        QFETCH(QString, link);
        QFETCH(FakeDesktop::Answer, answer);
        QFETCH(QUrl, target);
        QFETCH(bool, closes);
        desktop.answer = answer;
        showAbout();
        auto *w = about->findChild<QWidget *>(link);
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        // Exactly one URL per click: no answer, not even a throw, makes the window retry or try
        // another target.
        QCOMPARE(desktop.opened, QList<QUrl>{target});
        QCOMPARE(about->isVisible(), !closes);
        // The animation stops only when the click closes the window.
        QCOMPARE(about->Timer1->isActive(), !closes);
    }

    void linksShowTheirAddresses() {
        QCOMPARE(about->lblEmail->text(), QStringLiteral("posta@orvanta.invalid"));
        // A web address is longer than the label: the label says what it is.
        QCOMPARE(about->lbleMail1->text(), QStringLiteral("Segnala problemi"));
        // The tracker's full address is only in the tooltip, since it does not fit the label.
        QCOMPARE(about->lbleMail1->toolTip(), kContacts.bugTracker);
    }

    // A package that gives no contact: its controls are hidden, nothing else
    // moves, no text names an address, and clicking where they lie follows
    // nothing.
    void noContactGivenShowsNone_data() {
        QTest::addColumn<QString>("unset"); // email, bugTracker, homepage or all
        QTest::addColumn<QStringList>("hidden");
        QTest::newRow("all") << "all"
                             << QStringList{QStringLiteral("lblEmail"), QStringLiteral("imgMail2"),
                                            QStringLiteral("lbleMail1"), QStringLiteral("imgMail"),
                                            QStringLiteral("imgSito")};
        QTest::newRow("e-mail") << "email" << QStringList{QStringLiteral("lblEmail"), QStringLiteral("imgMail2")};
        QTest::newRow("bug tracker") << "bugTracker"
                                     << QStringList{QStringLiteral("lbleMail1"), QStringLiteral("imgMail")};
        QTest::newRow("home page") << "homepage" << QStringList{QStringLiteral("imgSito")};
    }
    void noContactGivenShowsNone() {
        QFETCH(QString, unset);
        QFETCH(QStringList, hidden);
        // Copies the default contacts and clears only the fields this row names.
        ProjectContacts contacts = kContacts;
        if (unset == QLatin1String("all") || unset == QLatin1String("email"))
            contacts.email.clear();
        if (unset == QLatin1String("all") || unset == QLatin1String("bugTracker"))
            contacts.bugTracker.clear();
        if (unset == QLatin1String("all") || unset == QLatin1String("homepage"))
            contacts.homepage.clear();
        // Stack-allocated, so it is destroyed when the slot returns; it records into the same fake
        // desktop as the default window.
        frmAbout bare(nullptr, desktop.opener(), contacts);
        bare.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bare));
        // Only the window's own controls are visited, not the widgets inside them.
        for (QWidget *control : bare.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            const QString name = control->objectName();
            QCOMPARE(control->isVisible(), !hidden.contains(name));
            // Every control keeps the place of the classic layout.
            QCOMPARE(control->geometry(), about->findChild<QWidget *>(name)->geometry());
            // Addresses come from the contacts alone.
            auto *label = qobject_cast<QLabel *>(control);
            // The two link labels are left out because they are where addresses are shown when
            // contacts give them.
            if (label && control != bare.lblEmail && control != bare.lbleMail1)
                for (const QString &text : {label->text(), label->toolTip()})
                    QVERIFY2(!text.contains(QLatin1Char('@')) && !text.contains(QLatin1String("://")),
                             qPrintable(text));
        }
        for (const QString &name : hidden) {
            const QRect place = bare.findChild<QWidget *>(name)->geometry();
            // Clicks go to the window at each hidden control's centre, in window coordinates,
            // landing on whatever lies beneath, such as Label6.
            QTest::mouseClick(bare.windowHandle(), Qt::LeftButton, {}, place.center());
        }
        QVERIFY(desktop.opened.isEmpty());
        // No stray click may have closed the window.
        QVERIFY(bare.isVisible());
        // The handlers of the hidden links, reached another way, follow nothing either.
        if (contacts.homepage.isEmpty())
            bare.imgSito_Click();
        if (contacts.email.isEmpty())
            bare.lblEmail_Click();
        if (contacts.bugTracker.isEmpty())
            bare.lbleMail1_Click();
        QVERIFY(desktop.opened.isEmpty());
    }

    void otherClicksFollowNoLink() {
        showAbout();
        for (QWidget *w : {static_cast<QWidget *>(about->lblEmail), static_cast<QWidget *>(about->imgSito)})
            QTest::mouseClick(w, Qt::RightButton, {}, w->rect().center());
        // (5, 5) lies in Label6's upper part, well above row 35 where the links it hosts begin.
        QTest::mouseClick(about->Label6, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(desktop.opened.isEmpty());
        QVERIFY(about->isVisible());
    }

    // The information button of the main window.

    void opensModallyAndGivesTheFocusBackToTheList() {
        // A fresh main window per slot, with no onFound callback.
        open();
        QPointer<frmAbout> seen;
        bool modal = false;
        // Armed before the click, because the click blocks in the about window's exec until it
        // closes.
        whenAboutIsModal([&](frmAbout *about) {
            seen = about;
            // Modal with the main window as parent, as opened by the information button.
            modal = about->isModal() && about->parentWidget() == w.get();
            about->Command1->click();
        });
        // A grid of several pages widens the container; the reactivation narrows it again.
        ui().picContainer->resize(ui().picMin->width() + 5 * 5, ui().picContainer->height());
        ui().cmdChiudi->setFocus();
        // Returns only after the about window has closed, so the checks below see the state after
        // it.
        QTest::mouseClick(ui().cmdInfo, Qt::LeftButton);
        QVERIFY(modal);
        // A null pointer shows the window was destroyed on closing, not just hidden.
        QVERIFY(seen.isNull()); // the window is gone once closed
        // Focus goes to List1 even though cmdChiudi held it before the click.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));
        QCOMPARE(ui().picContainer->width(), ui().picMin->width() + 4);
        QVERIFY(w->isVisible());
    }

    void escInTheAboutWindowClosesItAlone() {
        open();
        bool closed = false;
        whenAboutIsModal([&](frmAbout *about) {
            // The key is sent to the about window's QWindow, as the platform would deliver it, not
            // to one of its widgets.
            QTest::keyClick(about->windowHandle(), Qt::Key_Escape);
            // Read inside f, while the about window's exec is still running.
            closed = !about->isVisible();
        });
        ui().cmdInfo->click();
        QVERIFY(closed);
        QVERIFY(w->isVisible()); // the main window's Esc did not fire
    }

    void mailLinkClosesThroughTheMainWindowsOpener() {
        open();
        // With no mail program, the e-mail link still closes the window, as the links rows show.
        desktop.answer = FakeDesktop::Answer::Fails;
        bool closedByLink = false;
        whenAboutIsModal([&](frmAbout *about) {
            QTest::mouseClick(about->lblEmail, Qt::LeftButton);
            closedByLink = !about->isVisible();
        });
        ui().cmdInfo->click();
        QVERIFY(closedByLink);
        // The main window handed its own opener to the about window, so the click reaches the fake
        // desktop set up by open().
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl(QStringLiteral("mailto:posta@orvanta.invalid"))});
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));
    }

    void aSearchKeepsItsStopButton() {
        // The walk pauses at its first find until the about window has come and
        // gone; the walk's thread shares only this gate, which outlives the test.
        struct Gate {
            // Set at most once; the walk's thread waits on the shared future made from it.
            std::promise<void> release;
            std::shared_future<void> released{release.get_future().share()};
            // Atomic because onFound runs on the walk's thread while the test reads the count.
            std::atomic<int> found{0};
            // call_once lets both the slot and the scope guard call open() without setting the
            // promise twice, which would throw std::future_error.
            std::once_flag opened;
            void open() {
                std::call_once(opened, [this] { release.set_value(); });
            }
        };
        // The onFound lambda holds its own copy, so the gate outlives the slot while the walk's
        // thread might still wait on it.
        auto gate = std::make_shared<Gate>();
        const auto folder = root() / "search";
        std::filesystem::create_directories(folder);
        const Bytes pe = peWithOneIcon();
        // Two files, each with one icon, give exactly two finds.
        for (const char *name : {"a.exe", "b.exe"})
            writeBytes(folder / name, pe);
        open([gate](const std::filesystem::path &) {
            // Only the first find waits, so the second passes straight through once the gate
            // opens.
            if (++gate->found == 1)
                gate->released.wait();
        });
        // Releases the walk on any exit from the slot, including a failed QVERIFY, so its thread
        // is not left waiting forever.
        const auto cleanupGate = qScopeGuard([gate] { gate->open(); });
        // setPath may report false when the list already shows that folder, so either outcome is
        // accepted.
        QVERIFY(ui().Dir1->setPath(folder) || ui().Dir1->path() == folder);
        QSignalSpy finished(w.get(), &frmMiniature::searchFinished);
        ui().cmdSearch->click();
        // Polls until the walk has parked on its first find, so the search is surely running.
        QTRY_COMPARE(gate->found.load(), 1);
        QVERIFY(ui().cmdStop->isVisible());
        // Armed before the click, which blocks in the about window's exec until Command1 closes
        // it.
        whenAboutIsModal([](frmAbout *about) { about->Command1->click(); });
        ui().cmdInfo->click();
        // Coming back from the about window must not hide the stop button of a search that is
        // still running.
        QVERIFY(ui().cmdStop->isVisible());
        gate->open();
        // Waits up to ten seconds for the released walk to finish its second file.
        QVERIFY(finished.wait(10000));
        QVERIFY(!ui().cmdStop->isVisible());
        // Both files were listed, so the pause lost no find.
        QCOMPARE(ui().List1->count(), 2);
    }
};

// QTEST_MAIN creates the application and runs every private slot, each wrapped by init() and
// cleanup().
QTEST_MAIN(TestFrmAbout)
#include "test_frmAbout.moc"
