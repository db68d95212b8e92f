// SPDX-License-Identifier: MIT
// The cursor view's commands of the main window's session, without a widget,
// with a fake dialog service: the copy, the saves of the current, the
// selected and every cursor as PNG, as stored and as Xcursor files, what a
// drag of cursors carries, and the cursor theme of a scheme folder. Each file
// written is read back by another reader: icotool for .cur files (and the
// core's reader beside it), libXcursor for Xcursor files and themes, Qt's for
// PNG pictures.
#include "TestSupport.h"
#include "liborvanta/CursorExport.h"
#include "modules/MiniatureSession.h"
#include "modules/WindowTexts.h"
#include "platform/CursorLibrary.h"
#include "platform/IconLibrary.h"
#include "support/AniFiles.h"
#include "support/HostileFiles.h"
#include "support/Icotool.h"
#include "support/PeBuilder.h"

#include <QImageReader>
#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

// Xlib's macros (None, Bool...) after every Qt header.
#include "support/XcursorFiles.h"

#include <cerrno>
#include <filesystem>

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = ORVANTA_FIXTURES_DIR;

// The files the tests show: windres' library of two cursor groups (0,
// POINTER, of point.cur: 32x32 32-bit and 16x16 4-bit, hotspot (3, 5); 1, of
// busy.cur: a 48x48 PNG and a 32x32 1-bit image, hotspot (24, 20)), busy.cur
// itself, and an .ani of those two frames in the steps 1, 0, 1 of 100, 200
// and 500 ms.
enum class Shown { Library, Cur, Ani };

QByteArray qBytes(const cursors::Bytes &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

struct ShownFile {
    const char *name;
    QByteArray bytes;
};
ShownFile shownFile(Shown shown) {
    switch (shown) {
    case Shown::Library:
        return {"pe32_cursors.dll", qBytes(ne::readFile(kFixtures / "pe32_cursors.dll"))};
    case Shown::Cur:
        return {"busy.cur", qBytes(cursors::busyCur())};
    case Shown::Ani:
        break;
    }
    return {"walk.ani", qBytes(cursors::walkAni())};
}

// A .cur's images as icotool lists them, and as the core's reader reads the
// same file: "WxH (x, y)" each, hotspot in brackets.
QStringList icotoolCursors(const QString &path) {
    const IcotoolListing listed = icotoolList(path.toStdString());
    QStringList out;
    if (listed.code != 0)
        out << QStringLiteral("icotool failed: ") + QString::fromStdString(listed.err);
    for (const IcotoolEntry &e : listed.entries)
        out << QStringLiteral("%1x%2 (%3, %4)%5")
                   .arg(e.width)
                   .arg(e.height)
                   .arg(e.hotspotX)
                   .arg(e.hotspotY)
                   .arg(e.cursor ? QString() : QStringLiteral(" not a cursor"));
    return out;
}
QStringList coreCursors(const QString &path) {
    const auto lib = CursorLibrary::load(path.toStdString());
    const auto group = lib ? lib->group(0) : Expected<CursorGroup>(Error(ErrorKind::NoSuchGroup));
    if (!group)
        return {QStringLiteral("unread")};
    QStringList out;
    const std::vector<IconEntry> entries = cursorIconEntries(*group);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredImageInfo info = measureStoredImage(entries[i]);
        out << QStringLiteral("%1x%2 (%3, %4)")
                   .arg(info.width)
                   .arg(info.height)
                   .arg(group->images[i].hotspotX)
                   .arg(group->images[i].hotspotY);
    }
    return out;
}

// What a saved file holds as an independent reader sees it: a PNG its size
// (Qt); an Xcursor file each image libXcursor loads, its size, hotspot and
// delay; a .cur each image icotool lists, which must be what the core's
// reader says; an .ani its length.
QString described(const QString &path) {
    if (path.endsWith(QLatin1String(".png"))) {
        const QImage image(path, "PNG");
        return QStringLiteral("%1x%2").arg(image.width()).arg(image.height());
    }
    if (path.endsWith(QLatin1String(".xcursor"))) {
        const LoadedImages loaded = loadAll(path.toStdString());
        QStringList images;
        for (int i = 0; i < loaded.count(); ++i)
            images << QStringLiteral("%1x%2 (%3, %4) %5ms")
                          .arg(loaded[i].width)
                          .arg(loaded[i].height)
                          .arg(loaded[i].xhot)
                          .arg(loaded[i].yhot)
                          .arg(loaded[i].delay);
        return images.isEmpty() ? QStringLiteral("refused by libXcursor") : images.join(QStringLiteral(", "));
    }
    if (path.endsWith(QLatin1String(".cur"))) {
        const QStringList listed = icotoolCursors(path);
        const QStringList read = coreCursors(path);
        if (listed != read)
            return QStringLiteral("icotool: %1; the core: %2")
                .arg(listed.join(QStringLiteral(", ")), read.join(QStringLiteral(", ")));
        return listed.join(QStringLiteral(", "));
    }
    return QStringLiteral("%1 bytes").arg(QFileInfo(path).size());
}

// Each file of a folder, by name, with what it holds.
QStringList describedFiles(const QString &folder) {
    QStringList out;
    for (const QString &name : filesIn(folder))
        out << name + QStringLiteral(": ") + described(folder + QLatin1Char('/') + name);
    return out;
}

// What busy.cur and point.cur hold, as `described` tells it.
const QString kBusyCur = QStringLiteral("48x48 (24, 20), 32x32 (24, 20)");
const QString kPointCur = QStringLiteral("32x32 (3, 5), 16x16 (3, 5)");
const QString kTooMuchWork = QStringLiteral("Attenzione: il file richiede troppo lavoro per la sua dimensione.\r\n");

// XDG_DATA_HOME for as long as it lives (unset: nullopt), then as it was.
struct DataHome : ScopedEnvironment {
    explicit DataHome(const std::optional<QByteArray> &value) : ScopedEnvironment("XDG_DATA_HOME", value) {}
};

} // namespace

Q_DECLARE_METATYPE(Shown)
Q_DECLARE_METATYPE(MenuCommand)

class TestCursorCommands : public QObject {
    Q_OBJECT

    QTemporaryDir sandbox;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<MiniatureSession> session;
    std::vector<std::unique_ptr<QMimeData>> copies; // what went on the clipboard

    fs::path root() const { return sandbox.path().toStdString(); }
    QString dir(const QString &name) const { return sandboxFolder(sandbox, name); }

    // A file of these bytes in folder, listed as the only result and shown
    // in the cursor view at its first page.
    fs::path showIn(const fs::path &folder, const std::string &name, const QByteArray &bytes) {
        const fs::path file = folder / name;
        writeBytes(file, Bytes(bytes.begin(), bytes.end()));
        (void)session->setResults({file});
        (void)session->showFile(0, FileType::Cursor);
        session->setView(GridView::Cursors);
        session->MostraIcone(0);
        return file;
    }
    fs::path show(Shown shown) {
        const ShownFile f = shownFile(shown);
        return showIn(root() / "src", f.name, f.bytes);
    }

private Q_SLOTS:
    void init() {
        dialogs = std::make_shared<FakeDialogs>();
        copies.clear();
        session = std::make_unique<MiniatureSession>(MiniatureSession::Seams{
            dialogs, {}, [this](std::unique_ptr<QMimeData> mime) { copies.push_back(std::move(mime)); }, {}});
    }
    void cleanup() { session.reset(); }

    // The copy puts the cursor's largest image at its own size on the
    // clipboard (an .ani's first step's frame): its PNG bytes, and the image
    // with its alpha, the pixels a reader of .cur files decodes.
    void theCopyIsTheCursorsPng_data() {
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("source"); // the .cur of the image copied
        QTest::addColumn<int>("side");
        QTest::newRow("library, 0") << Shown::Library << 0 << QStringLiteral("point.cur") << 32;
        QTest::newRow("library, 1") << Shown::Library << 1 << QStringLiteral("busy.cur") << 48;
        QTest::newRow(".ani") << Shown::Ani << 0 << QStringLiteral("busy.cur") << 48;
    }
    void theCopyIsTheCursorsPng() {
        QFETCH(Shown, shown);
        QFETCH(int, cursor);
        QFETCH(QString, source);
        QFETCH(int, side);
        show(shown);
        session->setIconaCorrente(cursor);
        QVERIFY(session->runMenuCommand(MenuCommand::CopyToClipboard));
        QCOMPARE(copies.size(), std::size_t{1});
        const QMimeData &mime = *copies.front();
        const QImage png = QImage::fromData(mime.data(QStringLiteral("image/png")), "PNG");
        const QImage image = mime.imageData().value<QImage>();
        QVERIFY(image.hasAlphaChannel());
        QCOMPARE(image, png);
        const QImage expected = curImage(kFixtures / "src" / source.toStdString(), side);
        QCOMPARE(expected.size(), QSize(side, side));
        // Premultiplied: a transparent pixel is one whatever colour a reader leaves in it.
        QCOMPARE(png.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("Cursore copiato nella clipboard"));
        QVERIFY(session->picCopy().isNull()); // the bitmap of the icons' exports is not the cursor
    }

    // A single save of the current cursor at the name chosen in the Save
    // dialog: as stored (a group of a library as its .cur, a .cur or .ani
    // file as it is, with its own extension offered), as an Xcursor file, or
    // as PNG of one stored size or of every size (named from the name chosen).
    void theCurrentCursorIsSavedAtTheNameChosen_data() {
        QTest::addColumn<Shown>("shown");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<MenuCommand>("command");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("files");   // each file's name and what it holds
        QTest::addColumn<QByteArray>("asStored"); // the first file's bytes, when they are known
        const QStringList cur{QStringLiteral("File (*.cur)")};
        const QStringList xcursor{QStringLiteral("File (*.xcursor)")};
        const QString stored = QStringLiteral(" - Salva cursore originale");
        const QString asXcursor = QStringLiteral(" - Salva come Xcursor");
        const QString asPng = QStringLiteral(" - Salva come PNG");
        const QStringList busySizes{QStringLiteral("Tutte le dimensioni (*.png)"), QStringLiteral("48x48 (*.png)"),
                                    QStringLiteral("32x32 (*.png)")};
        QTest::newRow("library, as stored")
            << Shown::Library << 1 << MenuCommand::SaveCursorOriginal << QStringLiteral("mine.cur") << 0 << stored
            << cur << QStringList{QStringLiteral("mine.cur: ") + kBusyCur} << qBytes(cursors::busyCur());
        QTest::newRow(".cur, as stored") << Shown::Cur << 0 << MenuCommand::SaveCursorOriginal
                                         << QStringLiteral("mine.cur") << 0 << stored << cur
                                         << QStringList{QStringLiteral("mine.cur: ") + kBusyCur}
                                         << qBytes(cursors::busyCur());
        QTest::newRow(".ani, as stored")
            << Shown::Ani << 0 << MenuCommand::SaveCursorOriginal << QStringLiteral("mine.ani") << 0 << stored
            << QStringList{QStringLiteral("File (*.ani)")}
            << QStringList{QStringLiteral("mine.ani: %1 bytes").arg(cursors::walkAni().size())}
            << qBytes(cursors::walkAni());
        // Every size the group stores, smallest first, each with its own hotspot.
        QTest::newRow("library, Xcursor")
            << Shown::Library << 0 << MenuCommand::SaveCursorXcursor << QStringLiteral("mine.xcursor") << 0 << asXcursor
            << xcursor << QStringList{QStringLiteral("mine.xcursor: 16x16 (3, 5) 0ms, 32x32 (3, 5) 0ms")}
            << QByteArray();
        // Every size any frame stores, each the three steps with their
        // delays; a frame without the size is its nearest one scaled.
        QTest::newRow(".ani, Xcursor")
            << Shown::Ani << 0 << MenuCommand::SaveCursorXcursor << QStringLiteral("mine.xcursor") << 0 << asXcursor
            << xcursor
            << QStringList{QStringLiteral(
                   "mine.xcursor: 16x16 (12, 10) 100ms, 16x16 (3, 5) 200ms, 16x16 (12, 10) 500ms, "
                   "32x32 (24, 20) 100ms, 32x32 (3, 5) 200ms, 32x32 (24, 20) 500ms, "
                   "48x48 (24, 20) 100ms, 48x48 (4, 7) 200ms, 48x48 (24, 20) 500ms")}
            << QByteArray();
        QTest::newRow("library, PNG of one size")
            << Shown::Library << 1 << MenuCommand::SaveCursorPng << QStringLiteral("one.png") << 2 << asPng << busySizes
            << QStringList{QStringLiteral("one.png: 32x32")} << QByteArray();
        QTest::newRow("library, PNG of every size")
            << Shown::Library << 1 << MenuCommand::SaveCursorPng << QStringLiteral("all.png") << 0 << asPng << busySizes
            << QStringList{QStringLiteral("all-32x32-1.png: 32x32"), QStringLiteral("all-48x48-32.png: 48x48")}
            << QByteArray();
        QTest::newRow(".ani, PNG of one size")
            << Shown::Ani << 0 << MenuCommand::SaveCursorPng << QStringLiteral("one.png") << 1 << asPng << busySizes
            << QStringList{QStringLiteral("one.png: 48x48")} << QByteArray();
    }
    void theCurrentCursorIsSavedAtTheNameChosen() {
        QFETCH(Shown, shown);
        QFETCH(int, cursor);
        QFETCH(MenuCommand, command);
        QFETCH(QString, chosen);
        QFETCH(int, filter);
        QFETCH(QString, title);
        QFETCH(QStringList, filters);
        QFETCH(QStringList, files);
        QFETCH(QByteArray, asStored);
        const fs::path file = show(shown);
        session->setIconaCorrente(cursor);
        const QString out = dir(QLatin1String(QTest::currentDataTag()));
        dialogs->saveAnswers = {out + QLatin1Char('/') + chosen};
        dialogs->filterAnswers = {filter};
        QVERIFY(session->runMenuCommand(command));
        QCOMPARE(dialogs->saveRequests.size(), std::size_t{1});
        const DialogService::SaveRequest &asked = dialogs->saveRequests[0];
        QCOMPARE(asked.title, title);
        QCOMPARE(asked.proposedName, QString::fromStdString(file.stem().string()) + QString::number(cursor));
        QCOMPARE(asked.filters, filters);
        QCOMPARE(asked.startFolder, QString::fromStdString(file.parent_path().string()));
        QCOMPARE(describedFiles(out), files);
        if (!asStored.isEmpty())
            QCOMPARE(readAll(out + QLatin1Char('/') + filesIn(out).front()), asStored);
        // The confirmation of one file, the summary of several.
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text, files.size() == 1
                                                ? texts::savedText(out + QLatin1Char('/') + filesIn(out).front())
                                                : QStringLiteral("Tutte le %1 png, sono state salvate correttamente "
                                                                 "in:\r\n%2/")
                                                      .arg(files.size())
                                                      .arg(out));
        // Cancelled: nothing more.
        QVERIFY(!session->runMenuCommand(command));
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(filesIn(out).size(), files.size());
    }

    // The selected cursors into the folder the user picks, and every cursor
    // of the file: each named by its index as the command line names it; each
    // batch's summary, and nothing without a folder or a size.
    void selectedAndEveryCursorGoIntoAFolder_data() {
        QTest::addColumn<MenuCommand>("command");
        QTest::addColumn<std::vector<int>>("selection");
        QTest::addColumn<std::optional<int>>("size"); // the size question's answer, when asked
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("summary");
        const QString point0 = QStringLiteral("pe32_cursors0"), busy1 = QStringLiteral("pe32_cursors1");
        const std::optional<int> notAsked;
        QTest::newRow("selected, as stored")
            << MenuCommand::SaveCursorOriginal << std::vector<int>{1, 0} << notAsked
            << QStringList{point0 + QStringLiteral(".cur: ") + kPointCur, busy1 + QStringLiteral(".cur: ") + kBusyCur}
            << QStringLiteral("Tutti i 2 cursori sono stati salvati correttamente in:\r\n");
        QTest::newRow("selected, Xcursor")
            << MenuCommand::SaveCursorXcursor << std::vector<int>{1} << notAsked
            << QStringList{busy1 + QStringLiteral(".xcursor: 32x32 (24, 20) 0ms, 48x48 (24, 20) 0ms")}
            << QStringLiteral("Tutti i 1 file Xcursor sono stati salvati correttamente in:\r\n");
        QTest::newRow("selected, PNG") << MenuCommand::SaveCursorPng << std::vector<int>{1} << notAsked
                                       << QStringList{busy1 + QStringLiteral("-32x32-1.png: 32x32"),
                                                      busy1 + QStringLiteral("-48x48-32.png: 48x48")}
                                       << QStringLiteral("Tutte le 2 png, sono state salvate correttamente in:\r\n");
        QTest::newRow("every one, as stored")
            << MenuCommand::SaveAllCursorsOriginal << std::vector<int>{1} << notAsked
            << QStringList{point0 + QStringLiteral(".cur: ") + kPointCur, busy1 + QStringLiteral(".cur: ") + kBusyCur}
            << QStringLiteral("Tutti i 2 cursori sono stati salvati correttamente in:\r\n");
        QTest::newRow("every one, Xcursor")
            << MenuCommand::SaveAllCursorsXcursor << std::vector<int>{} << notAsked
            << QStringList{point0 + QStringLiteral(".xcursor: 16x16 (3, 5) 0ms, 32x32 (3, 5) 0ms"),
                           busy1 + QStringLiteral(".xcursor: 32x32 (24, 20) 0ms, 48x48 (24, 20) 0ms")}
            << QStringLiteral("Tutti i 2 file Xcursor sono stati salvati correttamente in:\r\n");
        QTest::newRow("every one, PNG of every size")
            << MenuCommand::SaveAllCursorsPng << std::vector<int>{} << std::optional<int>(0)
            << QStringList{point0 + QStringLiteral("-16x16-4.png: 16x16"),
                           point0 + QStringLiteral("-32x32-32.png: 32x32"),
                           busy1 + QStringLiteral("-32x32-1.png: 32x32"),
                           busy1 + QStringLiteral("-48x48-32.png: 48x48")}
            << QStringLiteral("Tutte le 4 png, sono state salvate correttamente in:\r\n");
        // The sizes asked: every size, 48x48, 32x32, 16x16.
        QTest::newRow("every one, PNG of one size")
            << MenuCommand::SaveAllCursorsPng << std::vector<int>{} << std::optional<int>(3)
            << QStringList{point0 + QStringLiteral(".png: 16x16"), busy1 + QStringLiteral(".png: 16x16")}
            << QStringLiteral("Tutte le 2 png, sono state salvate correttamente in:\r\n");
    }
    void selectedAndEveryCursorGoIntoAFolder() {
        QFETCH(MenuCommand, command);
        QFETCH(std::vector<int>, selection);
        QFETCH(std::optional<int>, size);
        QFETCH(QStringList, files);
        QFETCH(QString, summary);
        show(Shown::Library);
        session->setSelezione(selection);
        session->setShownFolder(dir(QStringLiteral("dir1")));
        const QString out = dir(QLatin1String(QTest::currentDataTag()));
        dialogs->folderAnswers = {out};
        if (size)
            dialogs->choiceAnswers = {size};
        QVERIFY(session->runMenuCommand(command));
        QCOMPARE(dialogs->folderStarts, std::vector<QString>{dir(QStringLiteral("dir1"))});
        QCOMPARE(dialogs->saveRequests.size(), std::size_t{0});
        if (size) {
            QCOMPARE(dialogs->choiceRequests.size(), std::size_t{1});
            QCOMPARE(dialogs->choiceRequests[0].title, QStringLiteral(" - Salva tutti come PNG"));
            QCOMPARE(dialogs->choiceRequests[0].choices,
                     (QStringList{"Tutte le dimensioni", "48x48", "32x32", "16x16"}));
        }
        QCOMPARE(describedFiles(out), files);
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text, summary + out + QLatin1Char('/'));
        QVERIFY(dialogs->messages[0].icon == MessageIcon::Information);
        QCOMPARE(session->Selezione(), selection);

        // Without a folder (or a size) nothing is written and nothing said.
        session->setShowMessages(false);
        QVERIFY(!session->runMenuCommand(command));
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(filesIn(out).size(), files.size());
    }

    // A group that is no cursor group (a packer's junk) gives no file: the
    // others are saved and the summary says that not all were.
    void aJunkGroupIsLeftOutAndTold() {
        showIn(root() / "junk", "junk.dll", qBytes(ne::readFile(kFixtures / "pe32_junkcursor.dll")));
        QCOMPARE(session->NumIcone(), 2);
        const QString out = dir(QStringLiteral("junkout"));
        dialogs->folderAnswers = {out};
        QVERIFY(session->runMenuCommand(MenuCommand::SaveAllCursorsOriginal));
        QCOMPARE(describedFiles(out), QStringList{QStringLiteral("junk0.cur: ") + kPointCur});
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Attenzione:\r\nnon tutti i 2 cursori sono stati salvati correttamente in:\r\n") + out +
                     QLatin1Char('/'));
        QVERIFY(dialogs->messages.back().icon == MessageIcon::Critical);
        // Alone, it is the error box of the cursor view.
        session->setIconaCorrente(1);
        dialogs->saveAnswers = {out + QStringLiteral("/one.xcursor")};
        QVERIFY(session->runMenuCommand(MenuCommand::SaveCursorXcursor));
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Il salvataggio del cursore non è stato\r\npossibile perché si è verificato il "
                                "seguente errore:\r\nIl file è danneggiato"));
        QVERIFY(dialogs->messages.back().icon == MessageIcon::Critical);
        QCOMPARE(filesIn(out).size(), 1);
    }

    // Each batch has one work budget, as one call of the command line: it
    // stops where that runs out, says how many cursors it saved, and keeps
    // the files of those cursors whole.
    void aBatchStopsAtTheBudgetKeepingWholeCursors_data() {
        QTest::addColumn<MenuCommand>("command");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("as stored") << MenuCommand::SaveAllCursorsOriginal << QStringLiteral(".cur");
        QTest::newRow("Xcursor") << MenuCommand::SaveAllCursorsXcursor << QStringLiteral(".xcursor");
    }
    void aBatchStopsAtTheBudgetKeepingWholeCursors() {
        QFETCH(MenuCommand, command);
        QFETCH(QString, suffix);
        // Eight cursor groups that all name one group of 64 entries of one
        // 1024 by 1024 PNG.
        const Bytes hostile = hostile::sharedPe({.groupNames = 8,
                                                 .groupEntries = 64,
                                                 .iconNames = 64,
                                                 .image = hostile::pngImage(1024, 1024),
                                                 .groupSide = 256,
                                                 .cursors = true});
        showIn(root() / "hostile", "Hostile.dll",
               QByteArray(reinterpret_cast<const char *>(hostile.data()), static_cast<qsizetype>(hostile.size())));
        QCOMPARE(session->NumIcone(), 8);
        const QString out = dir(QLatin1String(QTest::currentDataTag()));
        dialogs->folderAnswers = {out};
        QVERIFY(session->runMenuCommand(command));
        const QStringList written = QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        const int saved = static_cast<int>(written.size());
        QVERIFY2(saved > 0 && saved < 8, qPrintable(QStringLiteral("%1 of 8 saved").arg(saved)));
        QStringList expected;
        for (int n = 0; n < saved; ++n)
            expected << QStringLiteral("hostile%1").arg(n) + suffix;
        QCOMPARE(written, expected);
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text,
                 kTooMuchWork +
                     QStringLiteral("Esportazione interrotta: salvati %1 cursori su 8 in:\r\n%2/").arg(saved).arg(out));
        // Each file whole: every image of the group, or the one picture of its one size.
        for (const QString &name : written) {
            const QString path = out + QLatin1Char('/') + name;
            if (suffix == QLatin1String(".cur"))
                QCOMPARE(icotoolCursors(path).size(), 64);
            else
                QCOMPARE(described(path), QStringLiteral("1024x1024 (1, 2) 0ms")); // the hotspot its images give
        }
    }

    // A drag of cursors carries the first one's largest image as PNG, and
    // for each its file (a group of a library as its .cur, an .ani as
    // stored) and its PNG, in the program's drag folder.
    void aDragCarriesEachCursorsFileAndPng() {
        show(Shown::Library);
        const QString folder = session->dragFolder(); // made with the first drag
        const auto mime = session->dragMimeData({1, 0});
        const QDir drag(session->dragFolder());
        QVERIFY(folder.isEmpty() && drag.exists());
        QCOMPARE(localFiles(*mime), (QStringList{drag.filePath(QStringLiteral("pe32_cursors1.cur")),
                                                 drag.filePath(QStringLiteral("pe32_cursors1.png")),
                                                 drag.filePath(QStringLiteral("pe32_cursors0.cur")),
                                                 drag.filePath(QStringLiteral("pe32_cursors0.png"))}));
        QCOMPARE(readAll(localFiles(*mime)[0]), qBytes(cursors::busyCur()));
        QCOMPARE(readAll(localFiles(*mime)[2]), qBytes(cursors::pointCur()));
        QCOMPARE(mime->data(QStringLiteral("image/png")), readAll(localFiles(*mime)[1]));
        QCOMPARE(
            QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG").convertToFormat(QImage::Format_ARGB32),
            curImage(kFixtures / "src" / "busy.cur", 48).convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(described(localFiles(*mime)[3]), QStringLiteral("32x32"));

        show(Shown::Ani);
        const auto ani = session->dragMimeData({0});
        QCOMPARE(localFiles(*ani),
                 (QStringList{drag.filePath(QStringLiteral("walk0.ani")), drag.filePath(QStringLiteral("walk0.png"))}));
        QCOMPARE(readAll(localFiles(*ani)[0]), qBytes(cursors::walkAni()));
        QCOMPARE(QImage::fromData(ani->data(QStringLiteral("image/png")), "PNG").size(), QSize(48, 48));
    }

    // --- the cursor theme of a scheme folder ----------------------------------

    // The row shows in the cursor view when Dir1's folder holds a Windows
    // cursor scheme (an install.inf), in no other folder and not in the icon
    // view; the theme goes into the user's icon folder.
    void theThemeRowNeedsASchemeFolder() {
        const fs::path scheme = root() / "rowscheme";
        showIn(scheme, "point.cur", qBytes(cursors::pointCur()));
        session->setShownFolder(QString::fromStdString(scheme.string()));
        QVERIFY(!session->menuState().cursorScheme);
        writeBytes(scheme / "INSTALL.INF", Bytes(std::begin(kInf), std::end(kInf) - 1));
        QVERIFY(session->menuState().cursorScheme);
        session->setView(GridView::Icons);
        QVERIFY(!session->menuState().cursorScheme);
        QVERIFY(!session->runMenuCommand(MenuCommand::MakeCursorTheme)); // not in this view's menu
        QVERIFY(dialogs->messages.empty());

        const QByteArray home = qgetenv("HOME");
        {
            const DataHome data(sandbox.filePath(QStringLiteral("data")).toUtf8());
            QCOMPARE(MiniatureSession::userIconFolder(), root() / "data" / "icons");
        }
        {
            const DataHome relative(QByteArray("relative/data")); // not absolute: as if unset
            QCOMPARE(MiniatureSession::userIconFolder(), fs::path(home.toStdString()) / ".local/share/icons");
        }
        const DataHome unset(std::nullopt);
        QCOMPARE(MiniatureSession::userIconFolder(), fs::path(home.toStdString()) / ".local/share/icons");
    }

    // The scheme's cursors become a theme X programs load (libXcursor): each
    // role under its X names, a role whose file is missing left out and told;
    // a theme of that name is replaced only when the user says yes.
    void aSchemeFolderBecomesAThemeReplacedOnlyWhenAsked() {
        const fs::path scheme = root() / "scheme";
        writeBytes(scheme / "install.inf", Bytes(std::begin(kInf), std::end(kInf) - 1));
        writeBytes(scheme / "busy.cur", cursors::busyCur());
        writeBytes(scheme / "walk.ani", cursors::walkAni());
        showIn(scheme, "point.cur", qBytes(cursors::pointCur()));
        session->setShownFolder(QString::fromStdString(scheme.string()));
        const DataHome data(sandbox.filePath(QStringLiteral("home")).toUtf8());
        const fs::path theme = root() / "home" / "icons" / "Prova Schema";
        const QString ready =
            QStringLiteral("Il tema «Prova Schema» è pronto in %1: sceglierlo nelle impostazioni del desktop "
                           "(aspetto, puntatore del mouse)\r\n\r\nAttenzione: cursori dello schema mancanti o "
                           "illeggibili, assenti dal tema: 1")
                .arg(QString::fromStdString(theme.string()));

        QVERIFY(session->runMenuCommand(MenuCommand::MakeCursorTheme));
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text, ready);
        QVERIFY(dialogs->messages[0].icon == MessageIcon::Information);
        // The theme's files have no extension: read through a name that has one.
        const auto load = [&](const char *name) {
            const fs::path copy = root() / (std::string(name) + ".xcursor");
            fs::copy_file(theme / "cursors" / name, copy, fs::copy_options::overwrite_existing);
            return described(QString::fromStdString(copy.string()));
        };
        QCOMPARE(load("left_ptr"), QStringLiteral("16x16 (3, 5) 0ms, 32x32 (3, 5) 0ms"));
        QCOMPARE(load("question_arrow"), QStringLiteral("32x32 (24, 20) 0ms, 48x48 (24, 20) 0ms"));
        QVERIFY2(load("progress").contains(QStringLiteral("32x32 (24, 20) 100ms, 32x32 (3, 5) 200ms")),
                 qPrintable(load("progress")));
        QVERIFY(!fs::exists(theme / "cursors" / "watch")); // the scheme's wait.cur is not in the folder
        QVERIFY(readAll(QString::fromStdString((theme / "index.theme").string())).contains("Name=Prova Schema\n"));

        // A theme of that name: replaced only when the user says yes.
        writeBytes(theme / "mine.txt", Bytes{'x'});
        dialogs->answers = {MessageResult::No, MessageResult::Yes};
        QVERIFY(!session->runMenuCommand(MenuCommand::MakeCursorTheme));
        QCOMPARE(dialogs->messages.size(), std::size_t{2});
        QCOMPARE(dialogs->messages[1].text,
                 QStringLiteral("Il tema di cursori «Prova Schema» esiste già in:\r\n%1\r\n"
                                "Sostituirlo con quello fatto dallo schema di questa cartella?")
                     .arg(QString::fromStdString(theme.string())));
        QVERIFY(dialogs->messages[1].buttons == MessageButtons::YesNo);
        QVERIFY(fs::exists(theme / "mine.txt"));
        QVERIFY(session->runMenuCommand(MenuCommand::MakeCursorTheme));
        QCOMPARE(dialogs->messages.size(), std::size_t{4});
        QCOMPARE(dialogs->messages[3].text, ready);
        QVERIFY(!fs::exists(theme / "mine.txt"));
        QCOMPARE(load("left_ptr"), QStringLiteral("16x16 (3, 5) 0ms, 32x32 (3, 5) 0ms"));
    }

    // The window asks for no name: a scheme's name that no folder can take
    // is made one, and the theme is made under it.
    void aSchemeNameNoFolderCanTakeIsMadeOne_data() {
        QTest::addColumn<QString>("schemeName");
        QTest::addColumn<QString>("themeName");
        QTest::newRow("a slash") << QStringLiteral("Prova/Schema") << QStringLiteral("Prova_Schema");
        QTest::newRow("a control character") << QStringLiteral("Prova\tSchema") << QStringLiteral("Prova_Schema");
        QTest::newRow("the parent") << QStringLiteral("..") << QStringLiteral("oddscheme");
        QTest::newRow("nothing") << QString() << QStringLiteral("oddscheme");
    }
    void aSchemeNameNoFolderCanTakeIsMadeOne() {
        QFETCH(QString, schemeName);
        QFETCH(QString, themeName);
        const fs::path scheme = root() / "oddscheme";
        std::string inf(std::begin(kInf), std::end(kInf) - 1);
        const std::string given = schemeName.toStdString();
        inf.replace(inf.find("SCHEME_NAME = \"Prova Schema\""), std::string("SCHEME_NAME = \"Prova Schema\"").size(),
                    "SCHEME_NAME = \"" + given + "\"");
        writeBytes(scheme / "install.inf", Bytes(inf.begin(), inf.end()));
        writeBytes(scheme / "busy.cur", cursors::busyCur());
        showIn(scheme, "point.cur", qBytes(cursors::pointCur()));
        session->setShownFolder(QString::fromStdString(scheme.string()));
        const DataHome data(sandbox.filePath(QStringLiteral("oddhome")).toUtf8());
        QVERIFY(session->runMenuCommand(MenuCommand::MakeCursorTheme));
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QVERIFY2(dialogs->messages[0].icon == MessageIcon::Information, qPrintable(dialogs->messages[0].text));
        const fs::path theme = root() / "oddhome" / "icons" / themeName.toStdString();
        QVERIFY2(fs::exists(theme / "index.theme"), qPrintable(dialogs->messages[0].text));
        QVERIFY(fs::exists(theme / "cursors" / "left_ptr"));
        fs::remove_all(root() / "oddhome");
        fs::remove_all(scheme);
    }

    // A theme that cannot be made is the window's error box, with the
    // system's reason and number, in the window's words.
    void aThemeThatCannotBeMadeIsTold() {
        const fs::path scheme = root() / "failing";
        writeBytes(scheme / "install.inf", Bytes(std::begin(kInf), std::end(kInf) - 1));
        showIn(scheme, "point.cur", qBytes(cursors::pointCur()));
        session->setShownFolder(QString::fromStdString(scheme.string()));
        writeBytes(root() / "notafolder", Bytes{'x'});
        const DataHome data(sandbox.filePath(QStringLiteral("notafolder")).toUtf8());
        QVERIFY(session->runMenuCommand(MenuCommand::MakeCursorTheme));
        QCOMPARE(dialogs->messages.size(), std::size_t{1});
        QCOMPARE(dialogs->messages[0].text,
                 QStringLiteral("Il tema di cursori non è stato creato in:\r\n%1\r\nperché si è verificato il "
                                "seguente errore:\r\nNon è una cartella\r\nErrore numero : %2")
                     .arg(QString::fromStdString((root() / "notafolder" / "icons").string()))
                     .arg(ENOTDIR));
        QVERIFY(dialogs->messages[0].icon == MessageIcon::Critical);
    }

private:
    // An install.inf as installers write it: the scheme "Prova Schema", its
    // arrow, help, working and busy cursors (the busy one not in the folder).
    static constexpr char kInf[] = "[Version]\r\nsignature=\"$CHICAGO$\"\r\n\r\n"
                                   "[Scheme.Reg]\r\n"
                                   "HKCU,\"Control Panel\\Cursors\\Schemes\",\"%SCHEME_NAME%\",,\""
                                   "%10%\\%CUR_DIR%\\point.cur,%10%\\%CUR_DIR%\\busy.cur,%10%\\%CUR_DIR%\\walk.ani,"
                                   "%10%\\%CUR_DIR%\\wait.cur\"\r\n\r\n"
                                   "[Strings]\r\nCUR_DIR = \"Cursors\\Prova\"\r\nSCHEME_NAME = \"Prova Schema\"\r\n";
};

QTEST_MAIN(TestCursorCommands)
#include "test_cursor_commands.moc"
