// SPDX-License-Identifier: MIT
// A drag out of the grid into another program, as a person does it: on an X
// server of its own (Xvfb, started here) with Qt's xcb platform, the mouse
// driven through the XTEST extension (xdotool) presses on a cell, moves past
// the drag distance and releases over a drop target running in its own
// process, which asks for every format after the drop, as X11 programs do:
// an icon, and a cursor of the cursor view.
#include "FakeServices.h"
#include "XvfbMain.h"
#include "controls/FolderList.h"
#include "controls/PictureBox.h"
#include "main_window/frmMiniature.h"
#include "modules/IconGrid.h"
#include "modules/IconTransfer.h"
#include "platform/IconLibrary.h"
#include "qt_adapter/QtAdapter.h"
#include "support/Libraries.h"

#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace orv;
using namespace orv::test;

namespace {

// What the drop target wrote: each format's name and bytes, in the order offered.
struct Received {
    QMap<QString, QByteArray> formats;
    QString image;
    QList<QByteArray> urlFiles;
};

Received readReceived(const QString &folder) {
    Received r;
    const QDir out(folder);
    const QList<QByteArray> lines = readAll(out.filePath(QStringLiteral("formats.txt"))).split('\n');
    int n = 0;
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const QString format = QString::fromUtf8(line.left(line.lastIndexOf(' ')));
        r.formats.insert(format, readAll(out.filePath(QStringLiteral("format-%1.bin").arg(n++))));
    }
    r.image = QString::fromUtf8(readAll(out.filePath(QStringLiteral("image.txt"))));
    for (int i = 0; QFile::exists(out.filePath(QStringLiteral("url-%1.bin").arg(i))); ++i)
        r.urlFiles << readAll(out.filePath(QStringLiteral("url-%1.bin").arg(i)));
    return r;
}

} // namespace

class TestRealDrag : public QObject {
    Q_OBJECT

    QTemporaryDir sandbox;

    // A window on the file, shown at the screen's corner; the file searched
    // for as a library and shown.
    std::unique_ptr<frmMiniature> windowOn(const std::filesystem::path &fixture, const char *name) {
        const std::filesystem::path folder = std::filesystem::path(sandbox.path().toStdString()) / name;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(fixture, folder / fixture.filename());
        auto w = std::make_unique<frmMiniature>(
            fakeWindowOptions(std::make_shared<FakeDialogs>(), sandbox.path().toStdString()));
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            return nullptr;
        w->move(0, 0);
        controlsOf(*w).optTipoFile[1]->setChecked(true);
        if (!controlsOf(*w).Dir1->setPath(folder) || !searchAndWait(*w))
            return nullptr;
        return w;
    }

    // Another program to the right of the window, the mouse pressed on cell
    // k, moved past the drag distance, across to the program and released
    // there, with pauses a hand would leave: what the program received.
    void dragCellToAnotherProgram(frmMiniature &w, int k, const QString &out, Received &got) {
        const QRect targetRect(w.frameGeometry().right() + 80, 100, 240, 240);
        QProcess target;
        target.start(QStringLiteral(ORVANTA_DROP_TARGET_BIN),
                     {out, QString::number(targetRect.x()), QString::number(targetRect.y()),
                      QString::number(targetRect.width()), QString::number(targetRect.height())});
        QVERIFY(target.waitForStarted(10000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += target.readAllStandardOutput()).contains("ready"), 15000);

        const QPoint cell = controlsOf(w).picMin->mapToGlobal(cellRects(k, w.pageStyle()).cell.center());
        const QPoint drop = targetRect.center();
        const int step = QApplication::startDragDistance() * 2 + 4;
        auto at = [](QPoint p) {
            return QStringList{QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())};
        };
        const QStringList pause{QStringLiteral("sleep"), QStringLiteral("0.3")};
        QStringList script;
        script << at(cell) << pause << QStringLiteral("mousedown") << QStringLiteral("1") << pause
               << at(cell + QPoint(step, 0)) << pause << at(cell + QPoint(2 * step, step)) << pause
               << at((cell + drop) / 2) << pause << at(drop) << pause << at(drop + QPoint(3, 3)) << pause
               << QStringLiteral("mouseup") << QStringLiteral("1");
        QProcess hand;
        hand.start(QStringLiteral(ORVANTA_XDOTOOL), script);
        QVERIFY(hand.waitForStarted(10000));

        // The target quits once it has asked for and written every format.
        QTRY_VERIFY_WITH_TIMEOUT(target.state() == QProcess::NotRunning, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(hand.state() == QProcess::NotRunning, 10000);
        QCOMPARE(target.exitCode(), 0);
        got = readReceived(out);
    }

    // The local files a drop's text/uri-list names.
    static QStringList urlFiles(const Received &got) {
        QStringList files;
        for (const QByteArray &line : got.formats.value(QStringLiteral("text/uri-list")).split('\n'))
            if (!line.trimmed().isEmpty())
                files << QUrl(QString::fromUtf8(line.trimmed())).toLocalFile();
        return files;
    }

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void anIconDraggedIntoAnotherProgramArrivesWithItsBytes() {
        const std::filesystem::path fixture = ORVANTA_FIXTURES_DIR "/pe32_icons.dll";
        const auto w = windowOn(fixture, "real");
        QVERIFY(w);
        QCOMPARE(w->session().NumIcone(), 5);

        Received got;
        dragCellToAnotherProgram(*w, 2, sandboxFolder(sandbox, QStringLiteral("received")), got);
        if (QTest::currentTestFailed())
            return;
        const IconLibrary lib = test::shownLibrary(fixture);
        const auto best = pictureAtSize(lib, 2, 0);
        QVERIFY(best.has_value());
        const QByteArray png = toQByteArray(best->png);
        const QByteArray ico = readAll(QStringLiteral(ORVANTA_FIXTURES_DIR "/src/depth.ico"));
        QVERIFY2(!got.formats.isEmpty(), "nothing was dropped on the other program");
        QCOMPARE(got.formats.value(QStringLiteral("image/png")), png);
        QCOMPARE(got.formats.value(QStringLiteral("image/vnd.microsoft.icon")), ico);
        QCOMPARE(got.formats.value(QStringLiteral("image/x-icon")), ico);
        QCOMPARE(got.image, QStringLiteral("32x32"));
        // The file the URL names: read by the target at the drop, and still
        // there after it, while the program runs.
        const QStringList files = urlFiles(got);
        QCOMPARE(files.size(), 1);
        const QString file = files.front();
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("pe32_icons2.png"));
        QCOMPARE(got.urlFiles, QList<QByteArray>{png});
        QCOMPARE(readAll(file), png);
        QTest::qWait(500);
        QCOMPARE(readAll(file), png);
    }

    // In the cursor view the drop gets the cursor: its .cur (the group as
    // the .cur it was made from) and its largest image as PNG, both as files
    // and the PNG's bytes.
    void aCursorDraggedIntoAnotherProgramArrivesAsItsCur() {
        const auto w = windowOn(ORVANTA_FIXTURES_DIR "/pe32_cursors.dll", "cursors");
        QVERIFY(w);
        controlOf<QPushButton>(*w, "cmdCursors")->click();
        QCOMPARE(w->session().view(), GridView::Cursors);
        QCOMPARE(w->session().NumIcone(), 2);

        Received got;
        dragCellToAnotherProgram(*w, 1, sandboxFolder(sandbox, QStringLiteral("cursor")), got);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!got.formats.isEmpty(), "nothing was dropped on the other program");
        const QStringList files = urlFiles(got);
        QStringList names;
        for (const QString &file : files)
            names << QFileInfo(file).fileName();
        QCOMPARE(names, (QStringList{QStringLiteral("pe32_cursors1.cur"), QStringLiteral("pe32_cursors1.png")}));
        const QByteArray cur = readAll(QStringLiteral(ORVANTA_FIXTURES_DIR "/src/busy.cur"));
        QCOMPARE(got.urlFiles.size(), 2);
        QCOMPARE(got.urlFiles[0], cur);
        QCOMPARE(got.urlFiles[1], got.formats.value(QStringLiteral("image/png")));
        QCOMPARE(got.image, QStringLiteral("48x48"));
        QCOMPARE(readAll(files[0]), cur);
    }
};

int main(int argc, char **argv) {
    return runOnOwnXServer<TestRealDrag>(argc, argv, 1024, 768);
}

#include "test_real_drag.moc"
