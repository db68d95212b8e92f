// SPDX-License-Identifier: MIT
// The window program as a desktop runs it, on an 800 by 600 X server of the
// test's own (Xvfb) with Qt's xcb platform, its windows found and driven
// through xdotool: the box of a bad command line in the desktop's language,
// a kill after a drag that leaves no pictures behind, and the window at twice
// the scale inside the small screen, the style Qt's options and environment
// ask for, the window's class as its desktop entry names it. In process, on
// the same server, the box of a failed save in English, the system's reason
// too, and that of a search of a removed folder in Italian and English.
//
// In process too, the cursor view on the real screen: Wine's user32.dll's
// cursor groups once "Cursori" is clicked, counted and numbered, their
// hotspot marked under the pointer; an .ani whose cell, grabbed from the
// screen time after time, shows its frames in the order of its steps; the
// cursor view's menu in Italian and English, and the theme made from it.
//
// With ORVANTA_SCREENS naming a folder, the screen is saved there as PNG
// pictures for a person to look at.
#include "FakeServices.h"
#include "XvfbMain.h"
#include "controls/PictureBox.h"
#include "main_window/QtDialogService.h"
#include "main_window/frmMiniature.h"
#include "modules/CursorView.h"
#include "modules/IconGrid.h"
#include "modules/Translations.h"
#include "support/AniFiles.h"
#include "support/PeBuilder.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

QString screensFolder() {
    return qEnvironmentVariable("ORVANTA_SCREENS");
}

// What xdotool prints for its arguments; empty on failure.
QString xdotool(const QStringList &args) {
    QProcess p;
    p.start(QStringLiteral(ORVANTA_XDOTOOL), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The first shown window of process pid whose title matches the pattern
// (a regular expression), once it is there; empty after 20 s.
QString windowOf(qint64 pid, const QString &title) {
    QString found;
    for (int tries = 0; tries < 200 && found.isEmpty(); ++tries) {
        found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                         QString::number(pid), QStringLiteral("--name"), title})
                    .section(QLatin1Char('\n'), 0, 0);
        if (found.isEmpty())
            QTest::qWait(100);
    }
    return found;
}

// The window manager's frame around a window (left, top, right and bottom
// in the margins' places); none without a window manager.
QMargins frameOf(const QString &window) {
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    if (!p.waitForFinished(10000))
        return {};
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5": left, right, top, bottom.
    const QStringList v =
        QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (v.size() != 4)
        return {};
    return QMargins(v[0].toInt(), v[2].toInt(), v[1].toInt(), v[3].toInt());
}

// A window manager on the test's X server while it lives.
class WindowManager {
public:
    bool start() {
        process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!process_.waitForStarted(10000))
            return false;
        // Running once it has claimed the screen.
        for (int tries = 0; tries < 100; ++tries) {
            QProcess p;
            p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            p.waitForFinished(10000);
            if (p.readAllStandardOutput().contains("window id"))
                return true;
            QTest::qWait(100);
        }
        return false;
    }
    ~WindowManager() {
        process_.terminate();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
};

// The window's geometry on the screen, in the screen's pixels, as xwininfo
// gives it (xdotool counts a window manager's frame twice).
QRect geometryOf(const QString &window) {
    QProcess p;
    p.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    p.waitForFinished(10000);
    QMap<QString, int> v;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        v.insert(line.section(QLatin1Char(':'), 0, 0).trimmed(), line.section(QLatin1Char(':'), 1).trimmed().toInt());
    return QRect(v.value(QStringLiteral("Absolute upper-left X")), v.value(QStringLiteral("Absolute upper-left Y")),
                 v.value(QStringLiteral("Width")), v.value(QStringLiteral("Height")));
}

void saveScreen(const QString &name) {
    if (screensFolder().isEmpty())
        return;
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), screensFolder() + QLatin1Char('/') + name});
}

// The window program with the environment of a desktop session in lang;
// its settings, cache and temporary files in folder.
void startProgram(QProcess &program, const QStringList &args, const QString &lang, const QString &folder,
                  const QStringList &extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LANG"), lang);
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "QT_SCALE_FACTOR"})
        env.remove(QString::fromLatin1(name));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"})
        env.insert(QString::fromLatin1(name), folder);
    for (const QString &setting : extra)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    program.setProcessEnvironment(env);
    // Standard error is a pipe, as for a program started from a launcher.
    program.start(QStringLiteral(ORVANTA_WINDOW_BIN), args);
}

// The controls that tell the styles apart and look the same whatever the
// window shows: its buttons and a check box the program leaves as it starts.
QList<QWidget *> styledControls(const frmMiniature &w) {
    const WindowControls c = controlsOf(w);
    return {c.cmdChiudi, c.cmdInfo, c.chkRicAutom};
}

// How far the pixels of image are from those of reference, on average over
// their channels (0 to 255); sizes differing count as the farthest.
double distance(const QImage &image, const QImage &reference) {
    if (image.size() != reference.size() || image.isNull())
        return 255;
    const QImage a = image.convertToFormat(QImage::Format_RGB32);
    const QImage b = reference.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The value of key in the desktop entry file, "" without it.
QString desktopEntryValue(const QString &file, const QString &key) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key.toUtf8() + '='))
            return QString::fromUtf8(line.mid(key.size() + 1)).trimmed();
    return {};
}

// The screen as the X server shows it now.
QImage screenNow() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The 32 by 32 pictures of a .cur or .ico file as Qt's reader decodes them,
// each over the grid's grey as a cell shows it.
QList<QImage> squaresOf(const std::filesystem::path &file, const char *format) {
    QList<QImage> squares;
    QImageReader reader(QString::fromStdString(file.native()), format);
    for (int i = 0; i < reader.imageCount(); ++i) {
        reader.jumpToImage(i);
        const QImage image = reader.read();
        if (image.size() != QSize(32, 32))
            continue;
        QImage square(32, 32, QImage::Format_RGB32);
        square.fill(PageStyle{}.background);
        QPainter(&square).drawImage(0, 0, image);
        squares << square;
    }
    return squares;
}

QStringList dragFolders(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral("orvanta-drag-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// Dialogs that answer the Save As dialog with a path given beforehand and
// show Qt's real message box.
class RealBoxes : public DialogService {
public:
    QString saveAnswer;
    MessageResult messageBox(const QString &text, MessageButtons buttons, MessageIcon icon,
                             const QString &title) override {
        return real_.messageBox(text, buttons, icon, title);
    }
    QString saveFileName(const SaveRequest &) override { return saveAnswer; }
    QString browseFolder(const QString &, const QString &) override { return {}; }
    std::optional<int> choose(const ChoiceRequest &) override { return std::nullopt; }
    void beep() override {}

private:
    QtDialogService real_;
};

} // namespace

class TestWindowProgram : public QObject {
    Q_OBJECT

    QTemporaryDir sandbox;

    QString folder(const QString &name) const { return sandboxFolder(sandbox, name); }

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    // Started from a launcher (standard error no terminal), a bad command
    // line is told in a box whose title, like its text, is in the window's
    // language: English for an English desktop and for a language without a
    // translation, Italian for Italian and C.
    void aStartErrorBoxSpeaksTheDesktopsLanguage_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("title");
        const QString missing = sandbox.filePath(QStringLiteral("none.exe"));
        const QString english = QStringLiteral("Orvanta - Error");
        const QString italian = QStringLiteral("Orvanta - Errore");
        QTest::newRow("en, unknown option")
            << QStringLiteral("en_US.UTF-8") << QStringList{QStringLiteral("--bogus")} << english;
        QTest::newRow("en, missing path") << QStringLiteral("en_US.UTF-8") << QStringList{missing} << english;
        QTest::newRow("en, two paths") << QStringLiteral("en_US.UTF-8") << QStringList{sandbox.path(), sandbox.path()}
                                       << english;
        QTest::newRow("de, unknown option")
            << QStringLiteral("de_DE.UTF-8") << QStringList{QStringLiteral("--bogus")} << english;
        QTest::newRow("it, unknown option")
            << QStringLiteral("it_IT.UTF-8") << QStringList{QStringLiteral("--bogus")} << italian;
        QTest::newRow("C, missing path") << QStringLiteral("C") << QStringList{missing} << italian;
    }
    void aStartErrorBoxSpeaksTheDesktopsLanguage() {
        QFETCH(QString, lang);
        QFETCH(QStringList, args);
        QFETCH(QString, title);
        QProcess program;
        startProgram(program, args, lang, folder(QStringLiteral("start")));
        QVERIFY(program.waitForStarted(10000));
        const QString box = windowOf(program.processId(), QStringLiteral("^Orvanta - "));
        const QString shown = box.isEmpty() ? QString() : xdotool({QStringLiteral("getwindowname"), box});
        program.kill();
        program.waitForFinished(10000);
        QVERIFY2(!box.isEmpty(), "no box was shown");
        QCOMPARE(shown, title);
        QVERIFY(program.readAllStandardError().startsWith("orvanta: "));
    }

    // A drag out of the grid leaves its pictures in a folder of the run,
    // for the receiver to read after the drop; ended by a signal, the
    // program removes it as "Esci" does, and ends by that signal.
    void aKillAfterADragLeavesNoPictures_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void aKillAfterADragLeavesNoPictures() {
        QFETCH(int, signal);
        const QString run = folder(QStringLiteral("drag%1").arg(signal));
        const QString dll = run + QStringLiteral("/pe32_icons.dll");
        QVERIFY(QFile::copy(QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll"), dll));

        // Where the first cell lies in the window: as this program lays it out.
        QPoint cellInWindow;
        {
            frmMiniature layout(fakeWindowOptions(std::make_shared<FakeDialogs>(), run.toStdString()));
            layout.show();
            QVERIFY(QTest::qWaitForWindowExposed(&layout));
            cellInWindow = controlsOf(layout).picMin->mapTo(&layout, cellRects(0, layout.pageStyle()).cell.center());
        }

        QProcess program;
        startProgram(program, {dll}, QStringLiteral("en_US.UTF-8"), run);
        QVERIFY(program.waitForStarted(10000));
        const QString window = windowOf(program.processId(), QStringLiteral("^Orvanta$"));
        QVERIFY2(!window.isEmpty(), "the window did not open");
        QTest::qWait(1500); // the search of the file's folder, and its icons shown
        const QPoint cell = geometryOf(window).topLeft() + cellInWindow;
        auto at = [](QPoint p) {
            return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
        };
        const QStringList pause{QStringLiteral("sleep"), QStringLiteral("0.3")};
        QStringList script;
        script << at(cell) << pause << QStringLiteral("mousedown") << QStringLiteral("1") << pause
               << at(cell + QPoint(12, 0)) << pause << at(cell + QPoint(40, 20)) << pause
               << at(QPoint(kScreenWidth - 20, kScreenHeight - 20)) << pause << QStringLiteral("mouseup")
               << QStringLiteral("1");
        QCOMPARE(QProcess::execute(QStringLiteral(ORVANTA_XDOTOOL), script), 0);
        QTRY_VERIFY_WITH_TIMEOUT(dragFolders(run).size() == 1, 10000);
        QVERIFY(
            !QDir(run + QLatin1Char('/') + dragFolders(run).front()).entryList({QStringLiteral("*.png")}).isEmpty());

        QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(dragFolders(run), QStringList());
        QCOMPARE(program.exitStatus(), QProcess::CrashExit); // ended by the signal
    }

    // At twice the scale the window is larger than the 800 by 600 screen:
    // it opens inside it, at its size, and under a window manager, which
    // frames it after it is shown, with its title bar and borders inside too.
    void atTwiceTheScaleTheWindowFitsTheScreen_data() {
        QTest::addColumn<bool>("managed");
        QTest::newRow("bare X server") << false;
        QTest::newRow("under a window manager") << true;
    }
    void atTwiceTheScaleTheWindowFitsTheScreen() {
        QFETCH(bool, managed);
        WindowManager manager;
        if (managed)
            QVERIFY2(manager.start(), "openbox did not start (apt-get install openbox x11-utils)");
        QProcess program;
        const QString run = folder(managed ? QStringLiteral("scale-managed") : QStringLiteral("scale"));
        QVERIFY(QFile::copy(QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll"),
                            run + QStringLiteral("/pe32_icons.dll")));
        startProgram(program, {run + QStringLiteral("/pe32_icons.dll")}, QStringLiteral("en_US.UTF-8"), run,
                     {QStringLiteral("QT_SCALE_FACTOR=2")});
        QVERIFY(program.waitForStarted(10000));
        const QString window = windowOf(program.processId(), QStringLiteral("^Orvanta$"));
        QVERIFY2(!window.isEmpty(), "the window did not open");
        QTest::qWait(1500);
        saveScreen(managed ? QStringLiteral("scale2_800x600_managed.png") : QStringLiteral("scale2_800x600.png"));
        const QMargins frame = frameOf(window);
        QCOMPARE(frame.top() > 0, managed);
        const QRect shown = geometryOf(window).marginsAdded(frame);
        program.kill();
        program.waitForFinished(10000);
        QVERIFY2(
            QRect(0, 0, kScreenWidth, kScreenHeight).contains(shown),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        QVERIFY(shown.width() > kScreenWidth / 2 && shown.height() > kScreenHeight / 2);
    }

    // Qt's options are taken beside the program's own, on the offscreen
    // platform too: a window opens, help is printed, and an option neither
    // knows is refused in the program's words.
    void qtsOptionsBesideOurOwn_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode"); // -1: still running, the window open
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        const QString dll = QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll");
        QTest::newRow("-style Fusion FILE") << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"), dll}
                                            << -1 << QByteArray() << QByteArray();
        QTest::newRow("--help among Qt's options")
            << QStringList{QStringLiteral("-reverse"), QStringLiteral("--help"), QStringLiteral("-style"),
                           QStringLiteral("Fusion")}
            << 0 << QByteArray("Usage: orvanta [options] [FOLDER | FILE]\n") << QByteArray();
        QTest::newRow("an unknown option after Qt's")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("-bogus"), dll} << 2
            << QByteArray() << QByteArray("orvanta: Unknown option 'bogus'.\nTry 'orvanta --help'.\n");
    }
    void qtsOptionsBesideOurOwn() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const QString run = folder(QStringLiteral("offscreen"));
        QProcess program;
        startProgram(program, args, QStringLiteral("C"), run, {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
        QVERIFY(program.waitForStarted(10000));
        const bool ended = program.waitForFinished(3000);
        if (exitCode < 0) {
            QVERIFY2(!ended, program.readAllStandardError().constData());
            program.kill();
            program.waitForFinished(10000);
            return;
        }
        QVERIFY(ended);
        QCOMPARE(program.exitCode(), exitCode);
        QVERIFY(program.readAllStandardOutput().startsWith(out));
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(err.isEmpty() ? !said.contains("orvanta:") : said == err, said.constData());
    }

    // Qt's options and environment choose the style, the classic one staying
    // the default: the program's window, grabbed from the X server, matches
    // the same controls drawn here in the expected style rather than the other.
    void theStyleAskedForIsTheOneDrawn_data() {
        QTest::addColumn<QStringList>("args"); // before the file
        QTest::addColumn<QString>("override"); // QT_STYLE_OVERRIDE, "" when unset
        QTest::addColumn<QString>("expected");
        QTest::newRow("classic by default") << QStringList{} << QString() << QStringLiteral("Windows");
        QTest::newRow("-style Fusion FILE")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion")} << QString() << QStringLiteral("Fusion");
        QTest::newRow("-style=fusion with Qt's other options")
            << QStringList{QStringLiteral("-style=fusion"), QStringLiteral("-name"), QStringLiteral("orvanta"),
                           QStringLiteral("-qwindowgeometry"), QStringLiteral("+0+0")}
            << QString() << QStringLiteral("Fusion");
        QTest::newRow("QT_STYLE_OVERRIDE") << QStringList{} << QStringLiteral("Fusion") << QStringLiteral("Fusion");
        QTest::newRow("-style over QT_STYLE_OVERRIDE")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Windows")} << QStringLiteral("Fusion")
            << QStringLiteral("Windows");
        QTest::newRow("a style Qt lacks keeps the classic one")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Nonesuch")} << QString()
            << QStringLiteral("Windows");
    }
    void theStyleAskedForIsTheOneDrawn() {
        QFETCH(QStringList, args);
        QFETCH(QString, override);
        QFETCH(QString, expected);
        const QString run = folder(QStringLiteral("style"));
        const QString dll = run + QStringLiteral("/pe32_icons.dll");
        if (!QFile::exists(dll))
            QVERIFY(QFile::copy(QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll"), dll));

        // The controls drawn here in each style, where the window places them.
        struct Drawn {
            QString style;
            QList<QPair<QRect, QImage>> controls;
        };
        QList<Drawn> references;
        const QString ownStyle = QApplication::style()->name();
        for (const QString &style : {QStringLiteral("Windows"), QStringLiteral("Fusion")}) {
            QApplication::setStyle(QStyleFactory::create(style));
            frmMiniature w(fakeWindowOptions(std::make_shared<FakeDialogs>(), run.toStdString()));
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            Drawn drawn{style, {}};
            for (QWidget *control : styledControls(w))
                drawn.controls.append(
                    {QRect(control->mapTo(&w, QPoint(0, 0)), control->size()), control->grab().toImage()});
            references.append(drawn);
        }
        QApplication::setStyle(QStyleFactory::create(ownStyle));
        QVERIFY(distance(references[0].controls[0].second, references[1].controls[0].second) > 5);

        QProcess program;
        QStringList extra;
        if (!override.isEmpty())
            extra << QStringLiteral("QT_STYLE_OVERRIDE=") + override;
        // C: the window's own Italian texts, as drawn here.
        startProgram(program, args + QStringList{dll}, QStringLiteral("C"), run, extra);
        QVERIFY(program.waitForStarted(10000));
        const QString window = windowOf(program.processId(), QStringLiteral("^Orvanta$"));
        QVERIFY2(!window.isEmpty(), program.readAllStandardError().constData());
        // Away from the controls, which some styles light up under the pointer.
        xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
        QTest::qWait(1500); // the search of the file's folder, and its icons shown
        const QImage shown = QGuiApplication::primaryScreen()->grabWindow(window.toULongLong()).toImage();
        saveScreen(QStringLiteral("style_%1.png")
                       .arg(QString::fromLatin1(QTest::currentDataTag())
                                .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"))));
        program.kill();
        program.waitForFinished(10000);

        QString nearest;
        double best = -1, other = -1;
        for (const Drawn &drawn : references) {
            double d = 0;
            for (const auto &[place, image] : drawn.controls)
                d += distance(shown.copy(place), image);
            if (best < 0 || d < best) {
                other = best;
                best = d;
                nearest = drawn.style;
            } else {
                other = d;
            }
        }
        QVERIFY2(nearest == expected && best * 4 < other,
                 qPrintable(QStringLiteral("nearest %1 (%2, the other %3)").arg(nearest).arg(best).arg(other)));
    }

    // The desktop pairs the window with its menu entry by the class the entry
    // names (StartupWMClass): the one Qt gives the window's WM_CLASS.
    void theWindowsClassIsTheOneItsDesktopEntryNames() {
        const QString wmClass =
            desktopEntryValue(QStringLiteral(ORVANTA_DESKTOP_FILE), QStringLiteral("StartupWMClass"));
        QVERIFY(!wmClass.isEmpty());
        const QString run = folder(QStringLiteral("class"));
        QProcess program;
        startProgram(program, {run}, QStringLiteral("C"), run);
        QVERIFY(program.waitForStarted(10000));
        QVERIFY(!windowOf(program.processId(), QStringLiteral("^Orvanta$")).isEmpty());
        const QString byClass =
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                     QString::number(program.processId()), QStringLiteral("--class"),
                     QLatin1Char('^') + QRegularExpression::escape(wmClass) + QLatin1Char('$')});
        program.kill();
        program.waitForFinished(10000);
        QVERIFY2(!byClass.isEmpty(), qPrintable(wmClass));
    }

    // A save that the system refuses, in English: the whole box is English,
    // the system's reason too, in Qt's real message box.
    // Enter typed on the X server's keyboard presses the focused button every
    // time, and at once: the window, not a test's events, takes the keys.
    void enterFromTheKeyboardPressesTheFocusedButton() {
        const QString run = folder(QStringLiteral("enter"));
        QVERIFY(QFile::copy(QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll"),
                            run + QStringLiteral("/pe32_icons.dll")));
        frmMiniature w(fakeWindowOptions(std::make_shared<FakeDialogs>(), run.toStdString()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // No window manager gives it the keyboard: it takes it.
        w.activateWindow();
        QTRY_VERIFY(w.isActiveWindow());
        const WindowControls c = controlsOf(w);
        c.optTipoFile[1]->setChecked(true);
        QSignalSpy searched(&w, &frmMiniature::searchFinished);
        QSignalSpy clicked(c.cmdSearch, &QPushButton::clicked);
        constexpr int kPresses = 10;
        for (int i = 1; i <= kPresses; ++i) {
            c.cmdSearch->setFocus();
            QTRY_VERIFY(c.cmdSearch->hasFocus());
            QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), QString());
            QTRY_COMPARE(clicked.count(), i);
            QTRY_COMPARE(searched.count(), i);
        }
        QCOMPARE(c.List1->count(), 1);
    }

    void aFailedSaveReadsInEnglish() {
        const WindowTranslations english(QLocale(QLocale::English, QLocale::UnitedStates));
        auto dialogs = std::make_shared<RealBoxes>();
        const QString run = folder(QStringLiteral("save"));
        QVERIFY(QFile::copy(QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll"),
                            run + QStringLiteral("/pe32_icons.dll")));
        frmMiniature::Options o = fakeWindowOptions(std::make_shared<FakeDialogs>(), run.toStdString());
        o.dialogs = dialogs;
        frmMiniature w(o);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        controlsOf(w).optTipoFile[1]->setChecked(true);
        QVERIFY(w.openPath((run + QStringLiteral("/pe32_icons.dll")).toStdString()));
        QTRY_COMPARE(w.session().NumIcone(), 5);
        // A name longer than any file system takes.
        dialogs->saveAnswer = run + QLatin1Char('/') + QString(300, QLatin1Char('n')) + QStringLiteral(".bmp");
        QString boxText;
        QTimer::singleShot(800, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            boxText = box->text();
            saveScreen(QStringLiteral("english_system_reason.png"));
            box->accept();
        });
        controlsOf(w).menu[2]->trigger(); // "Salva come file bitmap"
        QCOMPARE(boxText, QStringLiteral("The image of the icon could not be saved\nbecause of the following "
                                         "error:\nFile name too long\nError number: %1")
                              .arg(ENAMETOOLONG));
    }

    // Wine's user32.dll holds 7 icons and 28 cursor groups: a real click on
    // "Cursori" turns the grid to the cursors, counted in the window's
    // language, numbered 0 to 27 over two pages; the pointer over a cursor
    // marks its hotspot on the screen.
    void user32sCursorGroupsOnTheScreen_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("count");
        QTest::newRow("it") << QLocale(QLocale::Italian, QLocale::Italy)
                            << QStringLiteral("Il file selezionato contiene  28  Cursori");
        QTest::newRow("en") << QLocale(QLocale::English, QLocale::UnitedStates)
                            << QStringLiteral("The selected file holds  28  cursors");
    }
    void user32sCursorGroupsOnTheScreen() {
        QFETCH(QLocale, locale);
        QFETCH(QString, count);
        const std::filesystem::path user32 = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/user32.dll";
        if (!std::filesystem::exists(user32))
            QSKIP("Wine's user32.dll is not installed (apt-get install wine64)");
        const WindowTranslations language(locale);
        const QString run = folder(QStringLiteral("user32-") + QLatin1String(QTest::currentDataTag()));
        const std::filesystem::path copy = run.toStdString() + "/user32.dll";
        std::filesystem::copy_file(user32, copy, std::filesystem::copy_options::overwrite_existing);
        frmMiniature w(fakeWindowOptions(std::make_shared<FakeDialogs>(), run.toStdString()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy done(&w, &frmMiniature::searchFinished);
        QVERIFY(w.openPath(copy));
        QVERIFY(done.wait(10000));
        QCOMPARE(w.session().view(), GridView::Icons);
        QCOMPARE(w.session().NumIcone(), 7);

        auto *cursors = controlOf<QPushButton>(w, "cmdCursors");
        QVERIFY(cursors->isVisible());
        const QPoint button = cursors->mapToGlobal(cursors->rect().center());
        xdotool({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_COMPARE(w.session().view(), GridView::Cursors);
        QCOMPARE(w.session().NumIcone(), 28);
        const WindowControls ui = controlsOf(w);
        QCOMPARE(ui.lblNumIcone->text(), count);
        QVERIFY(ui.VScroll->isEnabled());
        QCOMPARE(ui.VScroll->maximum(), 8);
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(ui.picMin);
        const auto cellNames = [&] {
            QStringList names;
            for (int i = 0; i < grid->childCount() - 1; ++i) // the scroll bar last
                names << grid->child(i)->text(QAccessible::Name);
            return names;
        };
        const QString cellName =
            locale.language() == QLocale::Italian ? QStringLiteral("Cursore %1") : QStringLiteral("Cursor %1");
        QStringList first;
        for (int i = 0; i < 20; ++i)
            first << cellName.arg(i);
        QCOMPARE(cellNames(), first);

        // The pointer over cursor 5: its hotspot marked, white in black, where the screen shows it.
        const int k = 5;
        const auto picture = drawCursor(*w.session().shownCursors()->group(k), 32, nullptr);
        QVERIFY(picture.hotspot);
        const QPoint mark = ui.picMin->mapToGlobal(hotspotMarkCentre(k, *picture.hotspot, w.pageStyle()));
        const QPoint cell = ui.picMin->mapToGlobal(cellRects(k, w.pageStyle()).caption.center());
        xdotool({QStringLiteral("mousemove"), QString::number(cell.x()), QString::number(cell.y())});
        QTRY_VERIFY(ui.Shape1->isVisible());
        QTRY_COMPARE(screenNow().pixelColor(mark), QColor(0, 255, 255)); // white under the cyan hover tint
        const QImage hovered = screenNow();
        QCOMPARE(hovered.pixelColor(mark + QPoint(4, 0)), QColor(Qt::black));
        QCOMPARE(hovered.pixelColor(mark - QPoint(0, 4)), QColor(Qt::black));
        if (!screensFolder().isEmpty()) {
            // The pointer resting there: the cell's tip lists the cursor's images and hotspots.
            QTRY_VERIFY(QToolTip::isVisible());
            QTest::qWait(300);
            saveScreen(QStringLiteral("cursors_user32_%1.png").arg(QLatin1String(QTest::currentDataTag())));
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible());
        }

        // The second page: cursors 8 to 27, each numbered as on the first page.
        const QRect bar8 = cellRects(8, w.pageStyle()).bar;
        const QImage firstPage = screenNow().copy(QRect(ui.picMin->mapToGlobal(bar8.topLeft()), bar8.size()));
        ui.VScroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(ui.VScroll->value(), 8);
        QStringList second;
        for (int i = 8; i < 28; ++i)
            second << cellName.arg(i);
        QCOMPARE(cellNames(), second);
        const QRect bar0 = cellRects(0, w.pageStyle()).bar;
        QTRY_COMPARE(screenNow().copy(QRect(ui.picMin->mapToGlobal(bar0.topLeft()), bar0.size())), firstPage);
    }

    // An .ani of three frames, A, B and C (point.cur, busy.cur and a green
    // square), in the steps A, C, B of 300 ms each: its cell, grabbed from the screen again and again, shows them in
    // that order, over and over.
    void anAniPlaysOnTheScreen_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::newRow("it") << QLocale(QLocale::Italian, QLocale::Italy);
        QTest::newRow("en") << QLocale(QLocale::English, QLocale::UnitedStates);
    }
    void anAniPlaysOnTheScreen() {
        QFETCH(QLocale, locale);
        const WindowTranslations language(locale);
        namespace c = orv::test::cursors;
        const std::filesystem::path src = std::filesystem::path(ORVANTA_FIXTURES_DIR) / "src";
        const QString run = folder(QStringLiteral("ani-") + QLatin1String(QTest::currentDataTag()));
        const std::filesystem::path file = run.toStdString() + "/three.ani";
        writeBytes(file,
                   c::ani({c::anih(3, 3, 18, kAniFlagIcon | kAniFlagSequence), c::chunk("seq ", c::words({0, 2, 1})),
                           c::framList({c::pointCur(), c::busyCur(), c::solidCur(0x0000C000, 16, 16)})}));
        QImage green(32, 32, QImage::Format_RGB32);
        green.fill(QColor(0, 0xC0, 0));
        const QList<QList<QImage>> frames = {
            squaresOf(src / "point.cur", "cur"), squaresOf(src / "busy.cur", "cur"), {green}};
        for (const auto &pictures : frames)
            QVERIFY(!pictures.isEmpty());
        // The frame a grab shows: the one far nearer than the others.
        const auto frameOf = [&](const QImage &grab) {
            std::vector<double> nearest;
            for (const auto &pictures : frames) {
                double d = 255;
                for (const QImage &picture : pictures)
                    d = std::min(d, distance(grab, picture));
                nearest.push_back(d);
            }
            const auto best = std::min_element(nearest.begin(), nearest.end());
            for (auto other = nearest.begin(); other != nearest.end(); ++other)
                if (other != best && *other < 2 * *best)
                    return -1;
            return static_cast<int>(best - nearest.begin());
        };

        frmMiniature w(fakeWindowOptions(std::make_shared<FakeDialogs>(), run.toStdString()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy done(&w, &frmMiniature::searchFinished);
        QVERIFY(w.openPath(file));
        QVERIFY(done.wait(10000));
        QVERIFY(w.session().animating());
        const WindowControls ui = controlsOf(w);
        xdotool({QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")}); // no hover
        QTest::qWait(100); // the window's controls painted, well within the first step
        const QRect square(ui.picMin->mapToGlobal(cellRects(0, w.pageStyle()).icon), QSize(32, 32));
        QList<QImage> grabs;
        std::vector<int> seen; // the frames shown, one entry per change
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 2700) {
            const QImage grab = screenNow().copy(square);
            const int frame = frameOf(grab);
            QVERIFY2(frame >= 0, "the cell shows none of the frames");
            if (seen.empty() || seen.back() != frame) {
                seen.push_back(frame);
                grabs << grab;
                if (grabs.size() <= 3)
                    saveScreen(QStringLiteral("ani_playing_%1_%2.png")
                                   .arg(QLatin1String(QTest::currentDataTag()))
                                   .arg(grabs.size()));
            }
            QTest::qWait(40);
        }
        QString order;
        for (const int f : seen)
            order += QString::number(f);
        QVERIFY2(seen.size() >= 6, qPrintable(order));
        QVERIFY(grabs[0] != grabs[1]);
        // A, C, B, A...: each frame followed by the next of the steps.
        const int next[3] = {2, 0, 1};
        for (std::size_t i = 1; i < seen.size(); ++i)
            QVERIFY2(seen[i] == next[seen[i - 1]], qPrintable(order));
    }

    // The cursor view's menu on the screen, opened by a real right click in
    // Italian and in English: the copy, the cursors' saves, every cursor's,
    // and, the folder holding a Windows cursor scheme, the theme; chosen
    // there, the theme is made into the user's icon folder and Qt's real box
    // says how to take it.
    void theCursorViewsMenuOnTheScreen_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("ready"); // %1: the theme's folder
        QTest::newRow("it") << QLocale(QLocale::Italian, QLocale::Italy)
                            << QStringList{"Copia nella clipboard",       "Salva come PNG...",
                                           "Salva cursore originale...",  "Salva come Xcursor...",
                                           "Salva tutti come PNG...",     "Salva tutti i cursori originali...",
                                           "Salva tutti come Xcursor...", "Crea tema di cursori…"}
                            << QStringLiteral("Il tema «Prova» è pronto in %1: sceglierlo nelle impostazioni del "
                                              "desktop (aspetto, puntatore del mouse)");
        QTest::newRow("en") << QLocale(QLocale::English, QLocale::UnitedStates)
                            << QStringList{"Copy to the clipboard",          "Save as PNG...",
                                           "Save original cursor...",        "Save as Xcursor...",
                                           "Save all cursors as PNG...",     "Save all original cursors...",
                                           "Save all cursors as Xcursor...", "Make cursor theme…"}
                            << QStringLiteral("The theme “Prova” is ready in %1: choose it in the desktop's settings "
                                              "(appearance, mouse pointer)");
    }
    void theCursorViewsMenuOnTheScreen() {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, rows);
        QFETCH(QString, ready);
        const WindowTranslations language(locale);
        const QString run = folder(QStringLiteral("menu-") + QLatin1String(QTest::currentDataTag()));
        QVERIFY(QFile::copy(QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_cursors.dll"),
                            run + QStringLiteral("/pe32_cursors.dll")));
        QVERIFY(QFile::copy(QStringLiteral(ORVANTA_FIXTURES_DIR "/src/point.cur"), run + QStringLiteral("/point.cur")));
        QFile inf(run + QStringLiteral("/install.inf"));
        QVERIFY(inf.open(QIODevice::WriteOnly));
        inf.write("[Scheme.Reg]\r\nHKCU,\"Control Panel\\Cursors\\Schemes\",\"Prova\",,\"point.cur\"\r\n");
        inf.close();
        const QByteArray dataHome = folder(QStringLiteral("data-") + QLatin1String(QTest::currentDataTag())).toUtf8();
        const ScopedEnvironment themes("XDG_DATA_HOME", dataHome);
        frmMiniature::Options o = fakeWindowOptions(std::make_shared<FakeDialogs>(), run.toStdString());
        o.dialogs = std::make_shared<RealBoxes>();
        frmMiniature w(o);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy done(&w, &frmMiniature::searchFinished);
        QVERIFY(w.openPath((run + QStringLiteral("/pe32_cursors.dll")).toStdString()));
        QVERIFY(done.wait(10000));
        controlOf<QPushButton>(w, "cmdCursors")->click();
        QCOMPARE(w.session().view(), GridView::Cursors);
        const WindowControls ui = controlsOf(w);
        const QPoint cell = ui.picMin->mapToGlobal(cellRects(1, w.pageStyle()).cell.center());
        xdotool({QStringLiteral("mousemove"), QString::number(cell.x()), QString::number(cell.y()),
                 QStringLiteral("click"), QStringLiteral("3")});
        QTRY_VERIFY(ui.pop_menu->isVisible());
        QStringList shown;
        QAction *theme = nullptr;
        for (QAction *a : ui.pop_menu->actions())
            if (a->isVisible() && !a->isSeparator()) {
                shown << a->text();
                theme = a;
            }
        QCOMPARE(shown, rows);
        QTest::qWait(300);
        saveScreen(QStringLiteral("cursor_menu_%1.png").arg(QLatin1String(QTest::currentDataTag())));

        // The theme's row, clicked: the box once it has been up for a few ticks, painted.
        QString boxText;
        int ticksShown = 0;
        QTimer look;
        look.setInterval(100);
        connect(&look, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || ++ticksShown < 4)
                return;
            look.stop();
            boxText = box->text();
            saveScreen(QStringLiteral("cursor_theme_ready_%1.png").arg(QLatin1String(QTest::currentDataTag())));
            box->accept();
        });
        look.start();
        const QPoint row = ui.pop_menu->mapToGlobal(ui.pop_menu->actionGeometry(theme).center());
        xdotool({QStringLiteral("mousemove"), QString::number(row.x()), QString::number(row.y()),
                 QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(!boxText.isEmpty(), 10000);
        const QString themeFolder = QString::fromUtf8(dataHome) + QStringLiteral("/icons/Prova");
        QCOMPARE(boxText, ready.arg(themeFolder));
        QVERIFY(QFileInfo(themeFolder + QStringLiteral("/cursors/left_ptr")).isFile());
    }

    // A search of a folder removed after it was chosen, in Italian and in
    // English: Qt's real box, the folder, the system's reason and its number.
    void aFailedSearchReadsInTheWindowsLanguage_data() {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("box"); // %1: the folder
        QTest::newRow("it") << QLocale(QLocale::Italian, QLocale::Italy)
                            << QStringLiteral("La ricerca nella cartella\n%1\nnon è stata possibile perché si è "
                                              "verificato il seguente errore:\nIl file o la cartella non esiste\n"
                                              "Errore numero : 2");
        QTest::newRow("en") << QLocale(QLocale::English, QLocale::UnitedStates)
                            << QStringLiteral("The folder\n%1\ncould not be searched because of the following "
                                              "error:\nNo such file or folder\nError number: 2");
    }
    void aFailedSearchReadsInTheWindowsLanguage() {
        QFETCH(QLocale, locale);
        QFETCH(QString, box);
        const WindowTranslations language(locale);
        const QString run = folder(QStringLiteral("search-") + QLatin1String(QTest::currentDataTag()));
        const QString gone = run + QStringLiteral("/Programmi");
        QVERIFY(QDir().mkpath(gone));
        frmMiniature::Options o = fakeWindowOptions(std::make_shared<FakeDialogs>(), run.toStdString());
        o.dialogs = std::make_shared<RealBoxes>();
        o.startFolder = gone.toStdString();
        frmMiniature w(o);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(QDir(gone).removeRecursively());
        // The box is looked at once it has been up for a few ticks, painted.
        QString boxText;
        int ticksShown = 0;
        QTimer look;
        look.setInterval(100);
        connect(&look, &QTimer::timeout, this, [&] {
            auto *shown = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!shown || ++ticksShown < 4)
                return;
            look.stop();
            boxText = shown->text();
            saveScreen(QStringLiteral("search_failed_%1.png").arg(QLatin1String(QTest::currentDataTag())));
            shown->accept();
        });
        look.start();
        QSignalSpy done(&w, &frmMiniature::searchFinished);
        QTest::mouseClick(controlsOf(w).cmdSearch, Qt::LeftButton);
        QVERIFY(done.count() == 1 || done.wait(10000));
        QCOMPARE(boxText, box.arg(gone));
    }
};

int main(int argc, char **argv) {
    return runOnOwnXServer<TestWindowProgram>(argc, argv, kScreenWidth, kScreenHeight);
}

#include "test_window_program.moc"
