// SPDX-License-Identifier: MIT
// The window program as a desktop runs it, on an 800 by 600 X server of the
// test's own (Xvfb) with Qt's xcb platform, its windows found and driven
// through xdotool: the box of a bad command line in the desktop's language,
// a kill after a drag that leaves no pictures behind, and the window at twice
// the scale inside the small screen. In process, on the same server, the box
// of a failed save in English, the system's reason too.
//
// With ORVANTA_SCREENS naming a folder, the screen is saved there as PNG
// pictures for a person to look at.
#include "FakeServices.h"
#include "XvfbMain.h"
#include "controls/PictureBox.h"
#include "main_window/QtDialogService.h"
#include "main_window/frmMiniature.h"
#include "modules/IconGrid.h"
#include "modules/Translations.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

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

// The window's geometry on the screen, in the screen's pixels.
QRect geometryOf(const QString &window) {
    QMap<QString, int> v;
    const QStringList lines =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}).split(QLatin1Char('\n'));
    for (const QString &line : lines)
        v.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(v.value(QStringLiteral("X")), v.value(QStringLiteral("Y")), v.value(QStringLiteral("WIDTH")),
                 v.value(QStringLiteral("HEIGHT")));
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
    QString browseFolder(const QString &) override { return {}; }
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
    // it opens inside it, at its size.
    void atTwiceTheScaleTheWindowFitsTheScreen() {
        QProcess program;
        const QString run = folder(QStringLiteral("scale"));
        QVERIFY(QFile::copy(QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll"),
                            run + QStringLiteral("/pe32_icons.dll")));
        startProgram(program, {run + QStringLiteral("/pe32_icons.dll")}, QStringLiteral("en_US.UTF-8"), run,
                     {QStringLiteral("QT_SCALE_FACTOR=2")});
        QVERIFY(program.waitForStarted(10000));
        const QString window = windowOf(program.processId(), QStringLiteral("^Orvanta$"));
        QVERIFY2(!window.isEmpty(), "the window did not open");
        QTest::qWait(1500);
        saveScreen(QStringLiteral("scale2_800x600.png"));
        const QRect shown = geometryOf(window);
        program.kill();
        program.waitForFinished(10000);
        QVERIFY2(
            QRect(0, 0, kScreenWidth, kScreenHeight).contains(shown),
            qPrintable(
                QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
        QVERIFY(shown.width() > kScreenWidth / 2 && shown.height() > kScreenHeight / 2);
    }

    // A save that the system refuses, in English: the whole box is English,
    // the system's reason too, in Qt's real message box.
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
};

int main(int argc, char **argv) {
    return runOnOwnXServer<TestWindowProgram>(argc, argv, kScreenWidth, kScreenHeight);
}

#include "test_window_program.moc"
