// SPDX-License-Identifier: MIT
// How the window program starts: its command line, the folder it opens on
// (with a fake install folder), what it remembers between runs, and the
// window opened on a file.
#include "FakeServices.h"
#include "controls/DriveList.h"
#include "controls/FolderList.h"
#include "controls/PictureBox.h"
#include "controls/WrappingCheckBox.h"
#include "main_window/CommandLine.h"
#include "main_window/StartFolder.h"
#include "main_window/WindowSettings.h"
#include "main_window/frmMiniature.h"
#include "modules/IconGrid.h"
#include "modules/WindowTexts.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <future>

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

// Converts a QString path to fs::path through QFile::encodeName, so the bytes match what the code
// under test gets when it builds paths from the same string; `q` below is the reverse.
fs::path native(const QString &p) {
    return fs::path(QFile::encodeName(p).toStdString());
}

// Turns a path back into a QString from its native bytes with QFile::decodeName, so results can be
// compared with the QString columns of the data tables; an empty path gives an empty string, which
// matches the QString() cells.
QString q(const fs::path &p) {
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
}

// The folder of sample executables, set at build time; `initTestCase` copies from it into the
// sandbox, and one later test copies from it again.
const fs::path kFixtures = ORVANTA_FIXTURES_DIR;

} // namespace

// QtTest runs the private slots in the order they are declared, all sharing one temporary sandbox.
// Files that a test writes there (plain.txt, the noicons folder, the .ini files) stay in place for
// the tests that follow.
class TestStart : public QObject {
    Q_OBJECT

    QTemporaryDir sandbox;
    // Every path the tests build starts from here, so none of them touch folders outside the
    // sandbox.
    fs::path root() const { return native(sandbox.path()); }
    // The window's options as the program installed in bin sets them, opening
    // startFolder (the program's folder when empty), with dialogs that answer no.
    frmMiniature::Options installedOptions(const fs::path &startFolder) const {
        frmMiniature::Options o;
        o.dialogs = std::make_shared<FakeDialogs>();
        // The sandbox's bin folder, which is also the installBinDir that the startFolder rows use,
        // so the window is started as an installed program.
        o.programFolder = root() / "bin";
        o.startFolder = startFolder;
        return o;
    }

private Q_SLOTS:
    // Runs once, before any test: it makes the folder tree and fills files with four icon-bearing
    // copies. a.dll and b.dll are the same library, so a test can tell whether the named file or
    // just the first one got selected.
    void initTestCase() {
        // If the temporary folder could not be made, every path below would be wrong, so the whole
        // test case stops here.
        QVERIFY(sandbox.isValid());
        for (const char *d : {"bin", "usrlike", "programs", "last", "home", "files/sub"})
            fs::create_directories(root() / d);
        // binlink points at bin and serves the "installed, through a link" row, where the program
        // folder is written through the link.
        fs::create_directory_symlink(root() / "bin", root() / "binlink");
        fs::copy_file(kFixtures / "pe32_icons.dll", root() / "files" / "a.dll");
        fs::copy_file(kFixtures / "pe32_icons.dll", root() / "files" / "b.dll");
        fs::copy_file(kFixtures / "ne_icons.icl", root() / "files" / "c.icl");
        fs::copy_file(kFixtures / "pe32plus_icons.exe", root() / "files" / "d.exe");
    }

    // --- command line ------------------------------------------------------

    void commandLine_data() {
        // Each row's args follow a program name. Output is checked by prefix, and an empty
        // expectation demands empty output.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode"); // -1: the window opens
        QTest::addColumn<QString>("out");  // start of standard output
        QTest::addColumn<QString>("err");  // start of standard error
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        // The exact spelling that the folder column expects, so the parser has to normalise a
        // trailing slash and "sub/.." down to it.
        const QString files = sandbox.filePath(QStringLiteral("files"));
        // No arguments: the window opens with no folder and no file, leaving the choice to
        // chooseStartFolder.
        QTest::newRow("nothing") << QStringList{} << -1 << QString() << QString() << QString() << QString();
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                                 << QStringLiteral("orvanta %1\n").arg(QStringLiteral(ORVANTA_VERSION)) << QString()
                                 << QString() << QString();
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                              << QStringLiteral("Usage: orvanta [options] [FOLDER | FILE]") << QString() << QString()
                              << QString();
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("Usage: orvanta ") << QString()
                            << QString() << QString();
        QTest::newRow("folder") << QStringList{files} << -1 << QString() << QString() << files << QString();
        QTest::newRow("folder/") << QStringList{files + QStringLiteral("/")} << -1 << QString() << QString() << files
                                 << QString();
        QTest::newRow("folder/sub/..") << QStringList{files + QStringLiteral("/sub/..")} << -1 << QString() << QString()
                                       << files << QString();
        // Naming a file opens its folder and carries the file itself along as well.
        QTest::newRow("file") << QStringList{files + QStringLiteral("/b.dll")} << -1 << QString() << QString() << files
                              << files + QStringLiteral("/b.dll");
        // A path that does not exist ends the run with code 2, and the message names the path
        // exactly as it was given.
        QTest::newRow("missing") << QStringList{files + QStringLiteral("/none.exe")} << 2 << QString()
                                 << QStringLiteral("orvanta: %1/none.exe: no such file or folder\n").arg(files)
                                 << QString() << QString();
        // Two paths are refused even when they are the same path.
        QTest::newRow("two paths") << QStringList{files, files} << 2 << QString()
                                   << QStringLiteral("orvanta: one FOLDER or FILE at most") << QString() << QString();
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2 << QString()
                                        << QStringLiteral("orvanta: Unknown option 'bogus'.") << QString() << QString();
        // After "--", "-x" is read as a path rather than an option, so it fails as a missing path
        // and not as an unknown option.
        QTest::newRow("-- then a dash name")
            << QStringList{QStringLiteral("--"), QStringLiteral("-x")} << 2 << QString()
            << QStringLiteral("orvanta: -x: no such file or folder") << QString() << QString();
        // Qt's own options pass, with their values, for QApplication to take.
        QTest::newRow("-style STYLE FILE")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"), files + QStringLiteral("/b.dll")} << -1
            << QString() << QString() << files << files + QStringLiteral("/b.dll");
        // Qt options in the one-dash and two-dash forms, with values given as a separate word or
        // after "=", both before and after the folder. None of their values (":0", "offscreen")
        // may be taken for the path.
        QTest::newRow("Qt's options around a folder") << QStringList{QStringLiteral("-reverse"),
                                                                     QStringLiteral("--platform"),
                                                                     QStringLiteral("offscreen"),
                                                                     files,
                                                                     QStringLiteral("-qwindowgeometry"),
                                                                     QStringLiteral("640x480+10+10"),
                                                                     QStringLiteral("-stylesheet=a.qss"),
                                                                     QStringLiteral("-display"),
                                                                     QStringLiteral(":0")}
                                                      << -1 << QString() << QString() << files << QString();
        // If "gtk3" were not taken together with its option, it would be reported as a missing
        // path.
        QTest::newRow("a Qt option's value is not a path")
            << QStringList{QStringLiteral("-platformtheme"), QStringLiteral("gtk3")} << -1 << QString() << QString()
            << QString() << QString();
        // A Qt option that needs a value and comes last, with nothing after it, is an error with
        // code 2.
        QTest::newRow("a Qt option without its value")
            << QStringList{files, QStringLiteral("-style")} << 2 << QString()
            << QStringLiteral("orvanta: Missing value after '-style'.") << QString() << QString();
        // A Qt option with its value does not hide a later unknown word option; the message quotes
        // the option's name without its dash.
        QTest::newRow("unknown word option")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("-bogus")} << 2
            << QString() << QStringLiteral("orvanta: Unknown option 'bogus'.") << QString() << QString();
    }
    // Puts an absolute program path in front as argv[0]; every check then compares one field of
    // the StartRequest.
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        const StartRequest r = parseCommandLine(QStringList{QStringLiteral("/usr/bin/orvanta")} + args);
        QCOMPARE(r.exitCode.value_or(-1), exitCode);
        // startsWith alone would let an empty prefix match any output, so the isEmpty comparison
        // also requires that no output was expected and none came.
        QVERIFY2(r.out.startsWith(out) && (out.isEmpty() == r.out.isEmpty()), qPrintable(r.out));
        QVERIFY2(r.err.startsWith(err) && (err.isEmpty() == r.err.isEmpty()), qPrintable(r.err));
        QCOMPARE(q(r.folder), folder);
        QCOMPARE(q(r.file), file);
    }

    // The style asked for on the command line, which the classic look gives way to.
    void styleOption_data() {
        // Each row holds arguments and the style name that parseCommandLine should pass on.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("style");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("-style") << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion")}
                                << QStringLiteral("Fusion");
        // The "-style=NAME" form gives the same value as the two-word form.
        QTest::newRow("-style=") << QStringList{QStringLiteral("-style=Fusion")} << QStringLiteral("Fusion");
        // The value is kept as it was typed, here in lower case, and the two-dash spelling is
        // accepted.
        QTest::newRow("--style") << QStringList{QStringLiteral("--style"), QStringLiteral("fusion")}
                                 << QStringLiteral("fusion");
        // -stylesheet begins like -style but leaves the style empty.
        QTest::newRow("-stylesheet alone")
            << QStringList{QStringLiteral("-stylesheet"), QStringLiteral("a.qss")} << QString();
    }
    // Every row has to parse without an exit code, so Qt's style options never stop the start.
    void styleOption() {
        QFETCH(QStringList, args);
        QFETCH(QString, style);
        const StartRequest r = parseCommandLine(QStringList{QStringLiteral("/usr/bin/orvanta")} + args);
        QVERIFY(!r.exitCode);
        QCOMPARE(r.style, style);
    }

    // A user without a terminal (started from a launcher) sees the error in a box.
    void aBadCommandLineIsShownInABoxWithoutATerminal_data() {
        // terminal tells whether standard error reaches a user. The box text uses \r\n line
        // breaks, as the dialog expects them.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("box"); // empty: no box
        const QString missing = sandbox.filePath(QStringLiteral("files/none.exe"));
        const QString files = sandbox.filePath(QStringLiteral("files"));
        // Without a terminal, the missing path is shown in the box with the path written out in
        // full.
        QTest::newRow("missing")
            << QStringList{missing} << false
            << QStringLiteral("Impossibile aprire\r\n%1\r\n\r\nIl file o la cartella non esiste.").arg(missing);
        QTest::newRow("missing, in a terminal") << QStringList{missing} << true << QString();
        // Shown as the lists show names: the newline escaped.
        QTest::newRow("missing, with a newline")
            << QStringList{missing + QStringLiteral("\nx")} << false
            << QStringLiteral("Impossibile aprire\r\n%1\\nx\r\n\r\nIl file o la cartella non esiste.").arg(missing);
        // The box quotes the option with its dashes, "--bogus", while standard error says 'bogus'.
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << false
                                        << QStringLiteral(
                                               "Opzione sconosciuta: --bogus\r\n\r\nUso: orvanta [CARTELLA | FILE]");
        QTest::newRow("unknown short option")
            << QStringList{QStringLiteral("-q")} << false
            << QStringLiteral("Opzione sconosciuta: -q\r\n\r\nUso: orvanta [CARTELLA | FILE]");
        // Only the option's name, "-bogus", reaches the box; its "=1" is dropped.
        QTest::newRow("unknown word option, after Qt's")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("-bogus=1")} << false
            << QStringLiteral("Opzione sconosciuta: -bogus\r\n\r\nUso: orvanta [CARTELLA | FILE]");
        QTest::newRow("a Qt option without its value")
            << QStringList{files, QStringLiteral("-style")} << false
            << QStringLiteral("All'opzione -style manca il valore\r\n\r\nUso: orvanta [CARTELLA | FILE]");
        // The box gives the number of paths it was given.
        QTest::newRow("two paths") << QStringList{files, files} << false
                                   << QStringLiteral("Si può aprire una sola cartella o un solo file (indicati: 2)."
                                                     "\r\n\r\nUso: orvanta [CARTELLA | FILE]");
        // Help and a valid folder are not errors, so no box shows even without a terminal.
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << false << QString();
        QTest::newRow("a folder") << QStringList{files} << false << QString();
    }
    // Parses first, then asks showStartError whether to show a box through the fake dialogs, which
    // record each message rather than showing it.
    void aBadCommandLineIsShownInABoxWithoutATerminal() {
        QFETCH(QStringList, args);
        QFETCH(bool, terminal);
        QFETCH(QString, box);
        const StartRequest r = parseCommandLine(QStringList{QStringLiteral("/usr/bin/orvanta")} + args);
        FakeDialogs dialogs;
        // The return value says whether a box was shown, and it has to agree with whether the row
        // expects one.
        QCOMPARE(showStartError(r, terminal, dialogs), !box.isEmpty());
        // Rows without a box must record no message at all, whatever the terminal flag is.
        if (box.isEmpty()) {
            QVERIFY(dialogs.messages.empty());
            return;
        }
        // A box appears only for the failing runs with code 2, and the same text still goes to
        // standard error.
        QCOMPARE(r.exitCode.value_or(-1), 2);
        QVERIFY(!r.err.isEmpty()); // standard error still has it
        QCOMPARE(dialogs.messages.size(), std::size_t{1});
        QCOMPARE(dialogs.messages[0].text, box);
        QCOMPARE(dialogs.messages[0].title, QStringLiteral("Orvanta - Errore"));
        QCOMPARE(dialogs.messages[0].icon, MessageIcon::Critical);
        QCOMPARE(dialogs.messages[0].buttons, MessageButtons::Ok);
    }

    // The command line accepts any existing file, so parsing succeeds; it is the window that finds
    // no icons in it and says so.
    void aFileThatIsNotAnExecutableOpensItsFolderAndSaysSo() {
        const fs::path plain = root() / "files" / "plain.txt";
        // This file stays in the files folder; later tests list that folder with type filters that
        // leave it out.
        std::ofstream(plain) << "not an executable";
        const StartRequest r = parseCommandLine({QStringLiteral("orvanta"), q(plain)});
        QVERIFY(!r.exitCode);
        frmMiniature w(installedOptions(r.folder));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(controlsOf(w).Dir1->path(), root() / "files");
        // Counts the picture's rows that hold at least one pixel with lightness below 64. The
        // inner break counts each row once, so a blank picture gives 0 and lines of text give
        // many.
        auto darkRows = [&] {
            const QImage img = controlsOf(w).picMin->image();
            int rows = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    if (img.pixelColor(x, y).lightness() < 64) {
                        ++rows;
                        break;
                    }
            return rows;
        };
        // Before anything is shown, the picture has no dark rows.
        QCOMPARE(darkRows(), 0);
        // openPath refuses a file with no icons and returns false; the test then calls showNoIcons
        // itself.
        QVERIFY(!w.openPath(r.file));
        w.showNoIcons(r.file);
        // Three lines of text: "Il file", its name, "non contiene icone".
        QVERIFY(darkRows() > 15);
        // The pixels only prove that something was drawn, so the wording is checked through the
        // text helper.
        QCOMPARE(texts::noIconsInFileText(QStringLiteral("plain.txt")),
                 QStringLiteral("Il file\r\nplain.txt\r\nnon contiene icone"));
        // Showing the message neither moves the folder nor loads any icons.
        QCOMPARE(controlsOf(w).Dir1->path(), root() / "files");
        QCOMPARE(w.session().NumIcone(), 0);
    }

    // A library with a version block and no icon, named on the command line:
    // the search does not list it, and the window says it holds no icons
    // instead of showing the first file listed.
    void aLibraryWithoutIconsSaysSoInsteadOfShowingAnother() {
        // A separate folder holds one library with icons and one without, so the search results
        // are easy to predict.
        fs::create_directories(root() / "noicons");
        fs::copy_file(kFixtures / "pe32_icons.dll", root() / "noicons" / "a.dll");
        fs::copy_file(kFixtures / "pe32_noicons.dll", root() / "noicons" / "noicons.dll");
        const StartRequest r = parseCommandLine({QStringLiteral("orvanta"), q(root() / "noicons" / "noicons.dll")});
        QVERIFY(!r.exitCode);
        frmMiniature w(installedOptions(r.folder));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The spy is created before openPath, so a search that ends quickly is not missed.
        QSignalSpy done(&w, &frmMiniature::searchFinished);
        // Unlike the plain text file, this library is accepted, and the folder search starts.
        QVERIFY(w.openPath(r.file));
        QVERIFY(done.wait(10000));
        const auto c = controlsOf(w);
        // noicons.dll is not listed, so no row can be selected for it and the current row stays at
        // -1.
        QCOMPARE(c.List1->count(), 1); // a.dll
        QCOMPARE(c.List1->currentRow(), -1);
        QCOMPARE(w.session().NumIcone(), 0);
        QCOMPARE(c.lblNumIcone->text(), QString());
        QCOMPARE(c.lblDescrFile->text(), QString());
        // With zero icons the labels stay empty and there is nothing to scroll.
        QVERIFY(!c.VScroll->isEnabled());
        // The picture is captured, then the no-icons text is drawn over it; the two matching
        // proves the window had already shown that text by itself.
        const QImage shown = c.picMin->image();
        w.showNoIcons(r.file); // what the window prints for such a file
        QCOMPARE(shown, c.picMin->image());
        // Picking a.dll afterwards shows it as ever.
        c.List1->setCurrentRow(0);
        // Choosing the row loads a.dll's icons at once, so no wait is needed before the check.
        QVERIFY(w.session().NumIcone() > 0);
    }

    // Run again by ctest with QT_SCALE_FACTOR=2, where the window is taller than the screen.
    void theWindowOpensInsideTheScreen() {
        // The size and scroll bars are read before show, giving the designed size and a list that
        // later proves no scroll bar was added.
        frmMiniature w(installedOptions({}));
        const QSize classic = w.size();
        const QList<QScrollBar *> classicBars = w.findChildren<QScrollBar *>();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A fixed pause, because the second fit follows the first paint and there is no signal to
        // wait on.
        QTest::qWait(50); // the second fit, once the frame is known
        const QRect available = w.screen()->availableGeometry();
        const QRect frame = w.frameGeometry();
        // The frame includes the window decorations and must lie inside the screen's available
        // area, with panels excluded.
        QVERIFY2(available.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4 outside %5x%6")
                                                           .arg(frame.x())
                                                           .arg(frame.y())
                                                           .arg(frame.width())
                                                           .arg(frame.height())
                                                           .arg(available.width())
                                                           .arg(available.height())));
        // At normal scale the classic size usually fits and the first branch runs; with
        // QT_SCALE_FACTOR=2 it may not.
        const bool fits = available.width() >= classic.width() && available.height() >= classic.height();
        if (fits) {
            // The classic window, fixed and centred, with no scroll bar of its own.
            QCOMPARE(w.size(), classic);
            QCOMPARE(w.minimumSize(), classic);
            QCOMPARE(w.findChildren<QScrollBar *>(), classicBars);
            // The window is centred vertically, allowing one pixel for rounding.
            QVERIFY(qAbs(frame.center().y() - available.center().y()) <= 1);
            return;
        }
        // Shrunk to the screen, no larger than designed; each control, the
        // bottom ones too, is brought into view when it takes the focus.
        const int extent = w.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &w);
        QVERIFY(w.maximumSize().width() <= classic.width() + extent);
        QVERIFY(w.maximumSize().height() <= classic.height() + extent);
        // The minimum height has to be below the screen's, or the window could not shrink to fit.
        QVERIFY(w.minimumSize().height() < available.height());
        const auto c = controlsOf(w);
        // The controls are spread over the window, including ones near its bottom edge, which a
        // shrunk window first hides.
        const QList<QWidget *> controls{c.cmdChiudi, c.cmdInfo, c.List1, c.Drive1, c.cmdSearch};
        for (QWidget *control : controls) {
            control->setFocus();
            // The focus change can arrive later, so the check retries until it happens.
            QTRY_VERIFY(QApplication::focusWidget() == control);
            // The visible area is the window minus any visible scroll bar whose parent is the
            // window: a vertical bar takes width off the right side, a horizontal one takes height
            // off the bottom.
            QRect view = w.rect();
            for (QScrollBar *bar : w.findChildren<QScrollBar *>())
                if (bar->parentWidget() == &w && bar->isVisible())
                    view = bar->orientation() == Qt::Vertical ? view.adjusted(0, 0, -bar->width(), 0)
                                                              : view.adjusted(0, 0, 0, -bar->height());
            // The control's rectangle in window coordinates, which has to lie inside that visible
            // area.
            const QRect where(control->mapTo(&w, QPoint(0, 0)), control->size());
            QVERIFY2(view.contains(where), qPrintable(QStringLiteral("%1 at %2,%3 outside %4x%5")
                                                          .arg(QString::fromLatin1(control->metaObject()->className()))
                                                          .arg(where.x())
                                                          .arg(where.y())
                                                          .arg(view.width())
                                                          .arg(view.height())));
        }
        // Widened back to its classic size, nothing is scrolled any more.
        w.resize(classic);
        // Back at full size, Drive1 returns to its unscrolled place at 7,7, which shows the scroll
        // offset was reset.
        QTRY_COMPARE(controlsOf(w).Drive1->mapTo(&w, QPoint(0, 0)), QPoint(7, 7));
    }

    // --- start folder --------------------------------------------------------

    void startFolder_data() {
        // Each row gives the command-line folder, the program's folder and the last folder shown,
        // plus the expected choice; installBinDir is always the sandbox's bin.
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("lastShown"); // "" when never
        QTest::addColumn<QString>("expected");
        const QString bin = sandbox.filePath(QStringLiteral("bin"));
        const QString programs = sandbox.filePath(QStringLiteral("programs"));
        const QString last = sandbox.filePath(QStringLiteral("last"));
        const QString home = sandbox.filePath(QStringLiteral("home"));
        const QString files = sandbox.filePath(QStringLiteral("files"));
        // A folder given on the command line beats every other source.
        QTest::newRow("argument first") << files << bin << last << files;
        QTest::newRow("argument over a program folder") << files << programs << last << files;
        // A program that is not installed opens on its own folder and ignores the remembered one.
        QTest::newRow("own folder, not installed") << QString() << programs << last << programs;
        // An installed program reopens the last folder it showed.
        QTest::newRow("installed, last folder") << QString() << bin << last << last;
        // On a first run there is no last folder, so the home folder is used.
        QTest::newRow("installed, first run") << QString() << bin << QString() << home;
        // A remembered folder that no longer exists also falls back to home.
        QTest::newRow("installed, last folder gone")
            << QString() << bin << sandbox.filePath(QStringLiteral("removed")) << home;
        // A trailing slash on the program folder still counts as the install folder.
        QTest::newRow("installed, spelt with a slash") << QString() << bin + QStringLiteral("/") << last << last;
        // A program folder reached through the link still counts as installed.
        QTest::newRow("installed, through a link")
            << QString() << sandbox.filePath(QStringLiteral("binlink")) << last << last;
        // Any folder under /usr counts as installed.
        QTest::newRow("under /usr") << QString() << QStringLiteral("/usr/lib/orvanta") << last << last;
        // /usr itself counts too, and with no last folder it goes home.
        QTest::newRow("/usr itself") << QString() << QStringLiteral("/usr") << QString() << home;
        // The match is by whole path parts, not by string prefix, so /usrlocal is not under /usr,
        // and its own folder is returned as given.
        QTest::newRow("/usrlocal is not /usr")
            << QString() << QStringLiteral("/usrlocal/bin") << last << QStringLiteral("/usrlocal/bin");
    }
    // lastShown is left unset when the column is empty, so "never shown" differs from an empty
    // path.
    void startFolder() {
        QFETCH(QString, argument);
        QFETCH(QString, program);
        QFETCH(QString, lastShown);
        QFETCH(QString, expected);
        StartFolderInputs in;
        in.argument = native(argument);
        in.programFolder = native(program);
        // installBinDir is the same in every row, so only the program folder decides whether the
        // program counts as installed.
        in.installBinDir = native(sandbox.filePath(QStringLiteral("bin")));
        if (!lastShown.isEmpty())
            in.lastShown = native(lastShown);
        in.home = native(sandbox.filePath(QStringLiteral("home")));
        QCOMPARE(q(chooseStartFolder(in)), expected);
    }

    // --- settings --------------------------------------------------------------

    void settingsRoundTrip() {
        // Each scope closes its WindowSettings before the next one opens the same file, so values
        // have to reach the file by the time the object is destroyed at the latest.
        const QString ini = sandbox.filePath(QStringLiteral("roundtrip.ini"));
        // A folder name that is not UTF-8 comes back byte for byte.
        const fs::path odd = root() / std::string("caf\xe9 \xff");
        {
            // On a fresh file both folders are unset, and the getters return empty optionals.
            WindowSettings s(ini);
            QVERIFY(!s.lastFolder());
            QVERIFY(!s.lastSaveFolder());
            s.setLastFolder(root() / "last");
            s.setLastSaveFolder(odd);
        }
        {
            // The second instance reads both values back, then changes only the last folder.
            WindowSettings s(ini);
            QCOMPARE(s.lastFolder().value_or(fs::path()), root() / "last");
            QCOMPARE(s.lastSaveFolder().value_or(fs::path()), odd);
            s.setLastFolder(root() / "files");
        }
        // The third instance sees the new last folder, while the save folder written by the first
        // one survives untouched.
        WindowSettings s(ini);
        QCOMPARE(s.lastFolder().value_or(fs::path()), root() / "files");
        QCOMPARE(s.lastSaveFolder().value_or(fs::path()), odd);
    }

    void windowRemembersTheFolderItShowsAndKeepsItsStartState() {
        const QString ini = sandbox.filePath(QStringLiteral("window.ini"));
        // Shared between the window and the test, which reads the same file through fresh
        // WindowSettings objects.
        auto settings = std::make_shared<WindowSettings>(ini);
        frmMiniature::Options o = installedOptions(root() / "last");
        o.settings = settings;
        frmMiniature w(o);
        // The start folder is shown straight after construction, before the window is shown.
        QCOMPARE(controlsOf(w).Dir1->path(), root() / "last");
        // The window's icon comes once the window has been painted.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The icon is set after painting, so the check retries until all four sizes are there.
        QTRY_COMPARE(w.windowIcon().availableSizes(),
                     (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(256, 256)}));
        // A fresh reader already sees the start folder, so it was written to the file and not only
        // kept in memory.
        QCOMPARE(WindowSettings(ini).lastFolder().value_or(fs::path()), root() / "last");
        // Changing the folder writes it to the file immediately, with no need to close the window.
        QVERIFY(controlsOf(w).Dir1->setPath(root() / "files"));
        QCOMPARE(WindowSettings(ini).lastFolder().value_or(fs::path()), root() / "files");
        // The options start as the classic window starts them, remembered or not.
        QVERIFY(controlsOf(w).optTipoFile[0]->isChecked());
        QVERIFY(!controlsOf(w).chkRicAutom->isChecked());
        // A window without settings gives the reference state; it is built and destroyed inside
        // the comparison, so it never shows.
        frmMiniature::Options plain;
        plain.dialogs = o.dialogs;
        QCOMPARE(controlsOf(w).chkVisMessaggi->isChecked(),
                 controlsOf(frmMiniature(plain)).chkVisMessaggi->isChecked());
        // The next run, installed, opens where this one stopped.
        StartFolderInputs in;
        // Simulates the next run as an installed program, with no folder given on the command
        // line.
        in.programFolder = root() / "bin";
        in.installBinDir = root() / "bin";
        // The remembered folder comes from the file the window wrote.
        in.lastShown = WindowSettings(ini).lastFolder();
        in.home = root() / "home";
        QCOMPARE(chooseStartFolder(in), root() / "files");
    }

    // --- orvanta FILE ----------------------------------------------------------

    void openedOnAFile_data() {
        // type is the index of the file-type option the window should switch to, and listed is the
        // folder's expected rows after the search.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("listed");
        // Both DLLs are listed and b.dll has to be the selected one, even though a.dll comes
        // first.
        QTest::newRow("second dll") << QStringLiteral("b.dll") << 1
                                    << QStringList{QStringLiteral("a.dll"), QStringLiteral("b.dll")};
        QTest::newRow("icl") << QStringLiteral("c.icl") << 2 << QStringList{QStringLiteral("c.icl")};
        QTest::newRow("exe") << QStringLiteral("d.exe") << 0 << QStringList{QStringLiteral("d.exe")};
    }
    void openedOnAFile() {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QStringList, listed);
        // The fixture names are plain ASCII, so converting them with toStdString keeps them
        // intact.
        const fs::path file = root() / "files" / name.toStdString();
        const StartRequest r = parseCommandLine({QStringLiteral("orvanta"), q(file)});
        QVERIFY(!r.exitCode);
        frmMiniature w(installedOptions(r.folder));
        w.show();
        // The spy is created before openPath, so the finished signal is not missed.
        QSignalSpy done(&w, &frmMiniature::searchFinished);
        QVERIFY(w.openPath(r.file));
        QVERIFY(done.wait(10000));
        // Opening a file switches the type option to that file's kind, which decides what the
        // search lists.
        QVERIFY(controlsOf(w).optTipoFile[static_cast<std::size_t>(type)]->isChecked());
        QStringList shown;
        for (int i = 0; i < controlsOf(w).List1->count(); ++i)
            shown << controlsOf(w).List1->item(i)->text();
        QCOMPARE(shown, listed);
        // The named file's row becomes current, which may happen only once the list is filled, so
        // the check retries.
        QTRY_COMPARE(controlsOf(w).List1->currentItem() ? controlsOf(w).List1->currentItem()->text() : QString(), name);
        // The leading slash makes sure the whole file name matches, not just its tail.
        QVERIFY2(w.session().FileCorrente().endsWith(QLatin1Char('/') + name), qPrintable(w.session().FileCorrente()));
        QVERIFY(w.session().NumIcone() > 0);
    }

    // A file named on the command line (or dropped) is on show at once, while
    // its folder is searched: no animation over it, and STOP only once the
    // search outlasts a step of the animation. Once listed, its row is
    // selected without opening it again, so what was done with it meanwhile stays.
    void aFileOpenedByNameIsShownWhileItsFolderIsSearched() {
        // A gate for the folder walk: every onFound call waits on the shared future, so the search
        // stalls until the test sets the promise.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        const fs::path file = root() / "files" / "b.dll";
        frmMiniature::Options o = installedOptions(file.parent_path());
        // The future is captured by value, so each call waits on its own copy of the shared state.
        o.onFound = [released](const fs::path &) { released.wait(); };
        frmMiniature w(o);
        // The walk waits for the test; whatever happens below, it is let go
        // before the window, which waits for it, is destroyed.
        struct LetGo {
            // Refers to the promise declared at the start of the test, which lives longer than
            // this object.
            std::promise<void> &promise;
            // Setting a std::promise twice throws, so this flag makes sure it is set only once.
            bool done = false;
            // std::exchange returns the old flag, so only the first call sets the promise.
            void now() {
                if (!std::exchange(done, true))
                    promise.set_value();
            }
            // Declared after the window, so it is destroyed before it; a failed check that returns
            // early still releases the walk, and the window's destructor does not wait forever.
            ~LetGo() { now(); }
        } letGo{release};
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto c = controlsOf(w);
        QSignalSpy done(&w, &frmMiniature::searchFinished);

        // The file is shown at once while the walk is still held, so the list is still empty.
        QVERIFY(w.openPath(file));
        QVERIFY(w.searching());
        QCOMPARE(c.List1->count(), 0);
        // The session already points at the named file, with its icons loaded.
        QCOMPARE(w.session().currentPath(), file);
        const int icons = w.session().NumIcone();
        QVERIFY(icons > 0);
        // The count label is filled straight away, not at the end of the search.
        QCOMPARE(c.lblNumIcone->text(), texts::countText(icons));
        // Stop stays hidden until the search has lasted one animation step.
        QVERIFY(c.cmdStop->isHidden());
        const QImage shown = c.picMin->image();
        // Stop shows up later, while the picture stays unchanged, so no animation was drawn over
        // the file.
        QTRY_VERIFY(c.cmdStop->isVisible());
        QCOMPARE(c.picMin->image(), shown);
        // Clicks the centre of cell 1 in the page layout, selecting icon 1 while the search is
        // still running.
        QTest::mouseClick(c.picMin, Qt::LeftButton, {}, cellRects(1, w.pageStyle()).cell.center());
        QCOMPARE(w.session().Selezione(), std::vector<int>{1});

        // Releases the walk so the search can finish.
        letGo.now();
        QVERIFY(done.wait(10000));
        // Both DLLs are listed once the search ends.
        QCOMPARE(c.List1->count(), 2);
        QCOMPARE(c.List1->currentItem() ? c.List1->currentItem()->text() : QString(), QStringLiteral("b.dll"));
        // The selection and icon count are unchanged, which proves selecting the row did not
        // reopen the file.
        QCOMPARE(w.session().Selezione(), std::vector<int>{1});
        QCOMPARE(w.session().NumIcone(), icons);
        // When the search ends, Stop goes back to hidden and Search shows again.
        QVERIFY(c.cmdStop->isHidden());
        QVERIFY(c.cmdSearch->isVisible());
    }
};

// Creates the application object and runs the private slots in order; the moc include supplies the
// Q_OBJECT code for this class, which is declared in this .cpp.
QTEST_MAIN(TestStart)
#include "test_start.moc"
