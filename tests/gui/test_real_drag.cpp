// SPDX-License-Identifier: MIT
// A drag out of the grid into another program, as a person does it: on an X
// server of its own (Xvfb, started here) with Qt's xcb platform, the mouse
// driven through the XTEST extension (xdotool) presses on a cell, moves past
// the drag distance and releases over a drop target running in its own
// process, which asks for every format after the drop, as X11 programs do.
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

private Q_SLOTS:
    void anIconDraggedIntoAnotherProgramArrivesWithItsBytes() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        auto dialogs = std::make_shared<FakeDialogs>();
        const std::filesystem::path folder = std::filesystem::path(sandbox.path().toStdString()) / "real";
        std::filesystem::create_directories(folder);
        const std::filesystem::path dll = folder / "pe32_icons.dll";
        std::filesystem::copy_file(ORVANTA_FIXTURES_DIR "/pe32_icons.dll", dll);

        frmMiniature w(fakeWindowOptions(dialogs, sandbox.path().toStdString()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.move(0, 0);
        controlsOf(w).optTipoFile[1]->setChecked(true);
        QVERIFY(controlsOf(w).Dir1->setPath(folder));
        QVERIFY(searchAndWait(w));
        QCOMPARE(w.session().NumIcone(), 5);

        // The other program, to the right of the window.
        const QString out = sandboxFolder(sandbox, QStringLiteral("received"));
        const QRect targetRect(w.frameGeometry().right() + 80, 100, 240, 240);
        QProcess target;
        target.start(QStringLiteral(ORVANTA_DROP_TARGET_BIN),
                     {out, QString::number(targetRect.x()), QString::number(targetRect.y()),
                      QString::number(targetRect.width()), QString::number(targetRect.height())});
        QVERIFY(target.waitForStarted(10000));
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += target.readAllStandardOutput()).contains("ready"), 15000);

        // Press on the third icon, move past the drag distance, cross to the
        // target and release there, with pauses a hand would leave.
        const QPoint cell = controlsOf(w).picMin->mapToGlobal(cellRects(2, w.pageStyle()).cell.center());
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

        const Received got = readReceived(out);
        const IconLibrary lib = test::shownLibrary(dll);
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
        const QList<QByteArray> uris = got.formats.value(QStringLiteral("text/uri-list")).split('\n');
        QVERIFY(!uris.isEmpty());
        const QString file = QUrl(QString::fromUtf8(uris.front().trimmed())).toLocalFile();
        QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("pe32_icons2.png"));
        QCOMPARE(got.urlFiles, QList<QByteArray>{png});
        QCOMPARE(readAll(file), png);
        QTest::qWait(500);
        QCOMPARE(readAll(file), png);
    }
};

int main(int argc, char **argv) {
    return runOnOwnXServer<TestRealDrag>(argc, argv, 1024, 768);
}

#include "test_real_drag.moc"
