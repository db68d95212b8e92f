// SPDX-License-Identifier: MIT
// The main window's session without a widget: a file chosen from the
// results, its pages, presses and drags on the grid, the keyboard cursor, the
// menu's groups and a dropped file waiting for its search; what a drag
// carries, and the PNG and original-icon saves.
#include "TestSupport.h"
#include "modules/MiniatureSession.h"
#include "modules/WindowTexts.h"
#include "support/AniFiles.h"
#include "support/Icotool.h"
#include "support/PeBuilder.h"

#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <stdexcept>

using namespace orv;
using namespace orv::test;

namespace {

const QString kFixture = QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll");
const std::filesystem::path kFixtures = ORVANTA_FIXTURES_DIR;

// What a cell's 32 by 32 square shows of a picture: drawn over the grid's grey.
QImage overGrey(const QImage &picture) {
    QImage square(32, 32, QImage::Format_RGB32);
    square.fill(PageStyle{}.background);
    QPainter(&square).drawImage(0, 0, picture);
    return square;
}

// Pixels of two opaque pictures of one size that differ by more than a step of rounding.
int differing(const QImage &a, const QImage &b) {
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 2 || std::abs(qGreen(p) - qGreen(q)) > 2 ||
                std::abs(qBlue(p) - qBlue(q)) > 2)
                ++n;
        }
    return n;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

    QTemporaryDir sandbox;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<MiniatureSession> session;

    std::filesystem::path root() const { return sandbox.path().toStdString(); }

    // A file of n icons, listed as the only result and shown at its first page.
    std::filesystem::path show(int icons, const char *name = "shell.dll") {
        const auto file = root() / ("icons" + std::to_string(icons)) / name;
        writeBytes(file, buildPeWithIcons(
                             icons, [](int) { return 0x00FF0000u; }, false));
        (void)session->setResults({file});
        (void)session->showFile(0, FileType::Dll);
        session->MostraIcone(0);
        return file;
    }
    // pe32_icons.dll (icons of every depth and size, made by icotool), shown.
    void showFixture() {
        const auto folder = root() / "real";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(kFixture.toStdString(), folder / "pe32_icons.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        (void)session->setResults({folder / "pe32_icons.dll"});
        QVERIFY(session->showFile(0, FileType::Dll));
        session->MostraIcone(0);
        QCOMPARE(session->NumIcone(), 5);
    }
    QString dir(const QString &name) const { return sandboxFolder(sandbox, name); }
    // A file of these bytes, listed as the only result and shown at its first page.
    std::filesystem::path showBytes(const std::vector<std::uint8_t> &bytes, const std::string &name) {
        const auto file = root() / "cursors" / name;
        writeBytes(file, bytes);
        (void)session->setResults({file});
        (void)session->showFile(0, FileType::Dll);
        session->MostraIcone(0);
        return file;
    }
    std::filesystem::path showCopy(const std::filesystem::path &from) {
        return showBytes(cursors::Bytes(ne::readFile(from)), from.filename().string());
    }
    // The page as the grid paints it, at one pixel a logical pixel.
    QImage painted() const {
        QImage image(185, 298, QImage::Format_RGB32);
        session->paintPage(image, PageStyle{});
        return image;
    }
    // The 32 by 32 square of the cell at page position k.
    static QImage square(const QImage &page, int k) {
        return page.copy(QRect(cellRects(k, PageStyle{}).icon, QSize(32, 32)));
    }

private Q_SLOTS:
    void init() {
        dialogs = std::make_shared<FakeDialogs>();
        session = std::make_unique<MiniatureSession>(MiniatureSession::Seams{dialogs, {}, {}, {}});
    }
    void cleanup() { session.reset(); }

    void resultsAreListedByTheirLowerCaseNames() {
        const QStringList names = session->setResults({root() / "B.EXE", root() / "sub" / "a.exe"});
        QCOMPARE(names, (QStringList{QStringLiteral("b.exe"), QStringLiteral("a.exe")}));
        QVERIFY(!session->showFile(2, FileType::Exe)); // past the last row
        QVERIFY(session->FileCorrente().isEmpty());
    }

    void choosingAFileClearsTheSelectionAndDescribesAnIcl() {
        show(3);
        session->setSelezione({1, 2});
        const auto file = root() / "lib.icl";
        writeBytes(file, buildPeWithIcons(
                             2, [](int) { return 0x00FF0000u; }, false));
        (void)session->setResults({file});
        QCOMPARE(session->showFile(0, FileType::Icl), QStringLiteral("Icon Library Microangelo"));
        QCOMPARE(session->showFile(0, FileType::Dll), QString()); // a library without a description says nothing
        QVERIFY(session->Selezione().empty());
        QCOMPARE(session->FileCorrente(), QString::fromStdString(file.string()));
    }

    void pagesFollowTheScrollValueAndTheCount() {
        show(45);
        QCOMPARE(session->NumIcone(), 45);
        const IconGrid::Page last = session->MostraIcone(40); // clamped to the last page
        QVERIFY(last.scrollEnabled);
        QCOMPARE(last.scrollMax, 25);
        QCOMPARE(session->firstShown(), 25);
        QCOMPARE(session->iconAt(0), 25);
        QCOMPARE(session->iconAt(19), 44);
        QCOMPARE(session->iconAt(std::nullopt), std::nullopt);
        show(3);
        QVERIFY(!session->MostraIcone(20).scrollEnabled);
        QCOMPARE(session->firstShown(), 0);
        QCOMPARE(session->iconAt(3), std::nullopt); // past the last icon
    }

    void pressesSelectAtOnceOrAtTheReleaseAndBeepPastTheLast() {
        show(6);
        QVERIFY(session->pressIcon(QPoint(5, 5), 4)); // not selected: selected at the press
        QCOMPARE(session->IconaCorrente(), 4);
        QCOMPARE(session->Selezione(), std::vector<int>{4});
        QVERIFY(!session->releaseIcon());
        QVERIFY(!session->pressIcon(QPoint(5, 5), 4)); // selected: deselected at the release
        QCOMPARE(session->Selezione(), std::vector<int>{4});
        QVERIFY(session->releaseIcon());
        QVERIFY(session->Selezione().empty());
        QVERIFY(!session->pressIcon(QPoint(5, 5), 9));
        QCOMPARE(dialogs->beeps, 1);
        QCOMPARE(session->IconaCorrente(), 4);
        QVERIFY(!session->pressIcon(QPoint(5, 5), std::nullopt)); // the strip by the scroll bar
        QCOMPARE(dialogs->beeps, 1);
    }

    void aDragOfASelectedIconCarriesTheSelectionAndKeepsIt() {
        show(6);
        session->setSelezione({2, 5});
        QVERIFY(!session->pressIcon(QPoint(10, 10), 5));
        QCOMPARE(session->moveWithButton(QPoint(12, 10), 4), std::nullopt); // not yet past the distance
        QCOMPARE(session->moveWithButton(QPoint(15, 10), 4), (std::vector<int>{2, 5}));
        QCOMPARE(session->moveWithButton(QPoint(30, 10), 4), std::nullopt); // once per drag
        session->dragStarted();
        QVERIFY(!session->releaseIcon());
        QCOMPARE(session->Selezione(), (std::vector<int>{2, 5}));
        const auto mime = session->dragMimeData({2, 5});
        QVERIFY(mime->hasFormat(QStringLiteral("image/png")));
        QCOMPARE(mime->urls().size(), 2);
        QCOMPARE(mime->urls()[1].fileName(), QStringLiteral("shell5.png"));
    }

    void aPressThatBecomesADragLeavesTheSelectionAsItWas() {
        show(6);
        session->setSelezione({2});
        QVERIFY(session->pressIcon(QPoint(10, 10), 4)); // shown selected while it may be a click
        QCOMPARE(session->Selezione(), (std::vector<int>{2, 4}));
        QCOMPARE(session->moveWithButton(QPoint(14, 10), 4), std::vector<int>{4}); // the icon alone
        QCOMPARE(session->Selezione(), std::vector<int>{2});
        session->dragStarted();
        QVERIFY(!session->releaseIcon());
        QCOMPARE(session->Selezione(), std::vector<int>{2});
    }

    void theKeyboardCursorBringsItsPage() {
        show(45);
        QCOMPARE(session->moveKeyboardCursor(0), 0); // shown on the page's first icon
        QCOMPARE(session->keyboardCursor(), 0);
        QCOMPARE(session->moveKeyboardCursor(-1), 0); // kept within the icons
        for (int i = 0; i < 20; ++i)
            (void)session->moveKeyboardCursor(1);
        QCOMPARE(session->keyboardCursor(), 20);
        const int next = session->moveKeyboardCursor(0);
        QCOMPARE(next, 20);
        session->MostraIcone(next);
        QCOMPARE(session->pageByKeyboard(1), 25);
        QCOMPARE(session->keyboardCursor(), 25); // the same place on the page
        // Another file forgets the cursor.
        show(3);
        QCOMPARE(session->keyboardCursor(), std::nullopt);
    }

    void theMenusGroupsFollowTheCountAndTheSelection() {
        QVERIFY(!session->menuAvailable());
        show(1);
        QVERIFY(session->menuAvailable());
        QVERIFY(session->menuGroupShown(MenuGroup::Always));
        QVERIFY(!session->menuGroupShown(MenuGroup::WholeFile));
        show(3);
        QVERIFY(session->menuGroupShown(MenuGroup::WholeFile));
        QVERIFY(!session->menuGroupShown(MenuGroup::Selection));
        const auto captionOf = [this](MenuCommand command) {
            for (const MenuEntry &entry : kMenuLayout)
                if (entry.command == command)
                    return session->menuCaption(entry);
            return QString();
        };
        QCOMPARE(captionOf(MenuCommand::SavePng), QStringLiteral("Salva come PNG..."));
        session->toggleSelection(1);
        QVERIFY(session->menuGroupShown(MenuGroup::Selection));
        QCOMPARE(captionOf(MenuCommand::SavePng), QStringLiteral("Salva le selezionate come PNG..."));
        QCOMPARE(captionOf(MenuCommand::SaveOriginal), QStringLiteral("Salva le icone originali selezionate..."));
        QCOMPARE(captionOf(MenuCommand::SaveAllPng), QStringLiteral("Salva tutte come PNG..."));
        session->clearFolder();
        QVERIFY(!session->menuAvailable());
        QVERIFY(session->results().empty());
    }

    void aDroppedFileWaitsForItsRow() {
        const auto file = show(2, "Two.dll");
        session->setPendingShow(file.parent_path() / "." / "Two.dll"); // the same file by another spelling
        (void)session->setResults({root() / "other.dll", file});
        QCOMPARE(session->takePendingRow(), std::size_t{1});
        QCOMPARE(session->takePendingRow(), std::nullopt); // once
        session->setPendingShow(file);
        session->clearFolder(); // a folder change forgets it
        (void)session->setResults({file});
        QCOMPARE(session->takePendingRow(), std::nullopt);
    }

    // --- the cursor view ---------------------------------------------------------

    // A file of icons and cursors opens on its icons; the cursor view counts,
    // pages, numbers, selects and moves the keyboard cursor over its cursor
    // groups as the icon view does over icons, and each view starts afresh.
    void aFileOfIconsAndCursorsTurnsToItsCursorGroups_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("PE32") << QStringLiteral("pe32_cursors.dll");
        QTest::newRow("PE32+") << QStringLiteral("pe32plus_cursors.exe");
    }
    void aFileOfIconsAndCursorsTurnsToItsCursorGroups() {
        QFETCH(QString, file);
        showCopy(kFixtures / file.toStdString());
        QCOMPARE(session->view(), GridView::Icons);
        QCOMPARE(session->NumIcone(), 1);
        QVERIFY(session->holdsCursors());
        QCOMPARE(session->cursorCount(), 2);
        session->toggleSelection(0);
        (void)session->moveKeyboardCursor(0);

        session->setView(GridView::Cursors);
        QVERIFY(session->Selezione().empty());
        QCOMPARE(session->keyboardCursor(), std::nullopt);
        const IconGrid::Page page = session->MostraIcone(0);
        QCOMPARE(session->NumIcone(), 2);
        QCOMPARE(page.length, 2);
        QVERIFY(!page.scrollEnabled);
        QCOMPARE(session->iconAt(1), 1);
        QCOMPARE(session->iconAt(2), std::nullopt);
        // Stored order: the named group POINTER (point.cur), then group 3
        // (busy.cur), each cell its group's 32 by 32 image as a reader of
        // .cur files decodes it.
        const QImage page0 = painted();
        QCOMPARE(differing(square(page0, 0), overGrey(curImage(kFixtures / "src" / "point.cur", 32))), 0);
        QCOMPARE(differing(square(page0, 1), overGrey(curImage(kFixtures / "src" / "busy.cur", 32))), 0);
        QCOMPARE(session->pageTips(),
                 (std::vector<QString>{QStringLiteral("32x32 32 bit, punto attivo (3, 5)\n"
                                                      "16x16 4 bit (16 colori), punto attivo (3, 5)"),
                                       QStringLiteral("48x48 PNG, punto attivo (24, 20)\n"
                                                      "32x32 1 bit (2 colori), punto attivo (24, 20)")}));
        QVERIFY(session->pressIcon(QPoint(5, 5), 1));
        QVERIFY(!session->releaseIcon());
        QCOMPARE(session->Selezione(), std::vector<int>{1});
        QCOMPARE(session->IconaCorrente(), 1);
        QVERIFY(!session->pressIcon(QPoint(5, 5), 2)); // past the last cursor
        QCOMPARE(dialogs->beeps, 1);
        for (int i = 0; i < 3; ++i)
            (void)session->moveKeyboardCursor(i == 0 ? 0 : 1);
        QCOMPARE(session->keyboardCursor(), 1); // kept within the two groups

        session->setView(GridView::Icons);
        QVERIFY(session->Selezione().empty());
        session->MostraIcone(0);
        QCOMPARE(session->NumIcone(), 1);
        QCOMPARE(session->pageTips().size(), std::size_t{1});
    }

    // A file that holds cursors alone opens on them: a .cur, an .ani, a
    // library whose second group is a packer's junk (a blank cell with no
    // tip); a file of icons alone has no cursor view to turn to.
    void aFileOfCursorsAloneOpensOnThem_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("cursors");
        QTest::addColumn<QString>("firstTip");
        const auto bytesOf = [](const cursors::Bytes &b) {
            return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
        };
        QTest::newRow(".cur") << bytesOf(cursors::busyCur()) << QStringLiteral("busy.cur") << 1
                              << QStringLiteral("48x48 PNG, punto attivo (24, 20)\n"
                                                "32x32 1 bit (2 colori), punto attivo (24, 20)");
        QTest::newRow(".ani") << bytesOf(cursors::walkAni()) << QStringLiteral("walk.ani") << 1
                              << QStringLiteral("48x48 PNG, punto attivo (24, 20)\n"
                                                "32x32 32 bit, punto attivo (3, 5)\n"
                                                "32x32 1 bit (2 colori), punto attivo (24, 20)\n"
                                                "16x16 4 bit (16 colori), punto attivo (3, 5)\n"
                                                "fotogrammi: 2, passi: 3, ciclo: 800 ms");
        QTest::newRow("library of cursors")
            << bytesOf(ne::readFile(kFixtures / "pe32_junkcursor.dll")) << QStringLiteral("junk.dll") << 2
            << QStringLiteral("32x32 32 bit, punto attivo (3, 5)\n16x16 4 bit (16 colori), punto attivo (3, 5)");
        QTest::newRow("library of icons")
            << bytesOf(ne::readFile(kFixtures / "pe32_icons.dll")) << QStringLiteral("icons.dll") << 0 << QString();
    }
    void aFileOfCursorsAloneOpensOnThem() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(int, cursors);
        QFETCH(QString, firstTip);
        showBytes(cursors::Bytes(bytes.begin(), bytes.end()), name.toStdString());
        QCOMPARE(session->cursorCount(), cursors);
        QCOMPARE(session->shownCursors() != nullptr, cursors > 0);
        if (cursors == 0) {
            session->setView(GridView::Cursors); // nothing to turn to
            QCOMPARE(session->view(), GridView::Icons);
            QCOMPARE(session->MostraIcone(0).length, 5);
            return;
        }
        QCOMPARE(session->view(), GridView::Cursors);
        QCOMPARE(session->NumIcone(), cursors);
        const std::vector<QString> tips = session->pageTips();
        QCOMPARE(tips.size(), static_cast<std::size_t>(cursors));
        QCOMPARE(tips.front(), firstTip);
        const QImage page = painted();
        QVERIFY(differing(square(page, 0), overGrey(QImage())) > 0);
        if (cursors > 1) {
            QCOMPARE(tips[1], QString()); // the junk group: neither a picture nor a tip
            QCOMPARE(differing(square(page, 1), overGrey(QImage())), 0);
        }
        // The menu is the cursor view's: a command of the icons' does nothing to a cursor.
        QVERIFY(session->menuAvailable());
        QVERIFY(!session->runMenuCommand(MenuCommand::SaveAllIcons));
        QVERIFY(dialogs->folderTitles.empty());
        // A press on a cursor that moves away drags it.
        QVERIFY(session->pressIcon(QPoint(5, 5), 0));
        QCOMPARE(session->moveWithButton(QPoint(50, 5), 4), std::vector<int>{0});
    }

    // The hotspot is marked on the hovered cursor and on the selected ones,
    // where the chosen image's hotspot falls in the cell: white in a black edge.
    void theHotspotIsMarkedOnHoverAndSelection() {
        showCopy(kFixtures / "pe32_junkcursor.dll");
        const QImage plain = painted();
        const PageStyle style;
        const QPoint point = hotspotMarkCentre(0, QPoint(3, 5), style);
        QVERIFY(session->setHovered(0));
        QVERIFY(!session->setHovered(0)); // no change, no repaint
        const QImage hovered = painted();
        QCOMPARE(hovered.pixelColor(point), QColor(Qt::white));
        QCOMPARE(hovered.pixelColor(point + QPoint(4, 0)), QColor(Qt::black));
        QCOMPARE(hovered.pixelColor(point + QPoint(0, -4)), QColor(Qt::black));
        // Nothing else changes.
        QImage away = hovered;
        QPainter(&away).drawImage(point - QPoint(4, 4), plain.copy(QRect(point - QPoint(4, 4), QSize(9, 9))));
        QCOMPARE(differing(away, plain), 0);
        QVERIFY(session->setHovered(std::nullopt));
        QCOMPARE(differing(painted(), plain), 0);
        // Selected: the mark over the inverted cell.
        session->toggleSelection(0);
        const QImage selected = painted();
        QCOMPARE(selected.pixelColor(point), QColor(Qt::white));
        QCOMPARE(selected.pixelColor(point + QPoint(-4, 0)), QColor(Qt::black));
        // The icon view marks nothing: no hotspot there.
        showFixture();
        QVERIFY(!session->setHovered(1));
    }

    // An animation's cell shows the frame of its step; the steps follow one
    // another with their own delays and start again after the last.
    void anAnimationSteps() {
        showBytes(cursors::walkAni(), "walk.ani");
        QVERIFY(session->animating());
        const QImage point = overGrey(curImage(kFixtures / "src" / "point.cur", 32));
        const QImage busy = overGrey(curImage(kFixtures / "src" / "busy.cur", 32));
        struct Step {
            int frame;
            int ms;
            const QImage &shows;
        };
        const Step steps[] = {{1, 100, busy}, {0, 200, point}, {1, 500, busy}, {1, 100, busy}};
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            QCOMPARE(session->aniStep(), static_cast<int>(i % 3));
            QCOMPARE(session->aniFrame(), steps[i].frame);
            QCOMPARE(session->aniStepDuration(), std::chrono::milliseconds(steps[i].ms));
            QCOMPARE(differing(square(painted(), 0), steps[i].shows), 0);
            session->nextAniStep();
        }
        // Another file starts at the first step; a still cursor does not animate.
        showBytes(cursors::walkAni(), "again.ani");
        QCOMPARE(session->aniStep(), 0);
        showCopy(kFixtures / "src" / "point.cur");
        QVERIFY(!session->animating());
        // A step of no delay stays one jiffy.
        showBytes(cursors::ani({cursors::anih(2, 2, 0, kAniFlagIcon),
                                cursors::framList({cursors::pointCur(), cursors::busyCur()})}),
                  "fast.ani");
        QCOMPARE(session->aniStepDuration(), std::chrono::milliseconds(17));
    }

    // --- the search ----------------------------------------------------------

    // The walk runs on the search's thread; once it ends its results are the
    // session's and the window is told what to list: each row's lower-case
    // name, and its whole path for the row's tip.
    void aSearchsResultsBecomeTheSessionsAndAreListed() {
        const auto top = root() / "walk";
        writeBytes(top / "B.DLL", buildPeWithIcons(
                                      2, [](int) { return 0x00FF0000u; }, false));
        writeBytes(top / "sub" / "a.dll", buildPeWithIcons(
                                              1, [](int) { return 0x00FF0000u; }, false));
        writeBytes(top / "none.dll", {'M', 'Z'});
        std::vector<SearchOutcome> outcomes;
        connect(session.get(), &MiniatureSession::searchFinished, this,
                [&](const SearchOutcome &outcome) { outcomes.push_back(outcome); });
        show(3); // what the search replaces
        session->startSearch(ParametriRicerca{.Sottocartelle = true, .Cartella = top, .Filtro = "*.dll"});
        QVERIFY(session->searching());
        QVERIFY(session->results().empty()); // forgotten at once, as is the count
        QCOMPARE(session->NumIcone(), 0);
        QTRY_COMPARE(outcomes.size(), std::size_t{1});
        QVERIFY(!session->searching());
        QCOMPARE(outcomes[0].names, (QStringList{QStringLiteral("a.dll"), QStringLiteral("b.dll")}));
        QCOMPARE(session->results(), (std::vector<std::filesystem::path>{top / "sub" / "a.dll", top / "B.DLL"}));
        QCOMPARE(outcomes[0].tips, (QStringList{QString::fromStdString((top / "sub" / "a.dll").native()),
                                                QString::fromStdString((top / "B.DLL").native())}));
        QVERIFY(!outcomes[0].failure);
        QVERIFY(dialogs->messages.empty()); // the window shows what the session says, not the session
        // A search cancelled (a folder change) tells nothing.
        session->startSearch(ParametriRicerca{.Sottocartelle = true, .Cartella = top, .Filtro = "*.dll"});
        session->cancelSearch();
        QVERIFY(!session->searching());
        QTest::qWait(50);
        QCOMPARE(outcomes.size(), std::size_t{1});
    }

    // A walk that throws ends like an empty search, with the exception's
    // words and the folder searched; the next search runs as ever.
    void aWalkThatThrowsIsToldAndTheNextSearchRuns() {
        const auto top = root() / "failing";
        writeBytes(top / "one.dll", buildPeWithIcons(
                                        1, [](int) { return 0x00FF0000u; }, false));
        auto fail = std::make_shared<std::atomic<bool>>(true);
        session = std::make_unique<MiniatureSession>(
            MiniatureSession::Seams{dialogs, {}, {}, [fail](const std::filesystem::path &) {
                                        if (fail->load())
                                            throw std::runtime_error("the disk went away");
                                    }});
        std::vector<SearchOutcome> outcomes;
        connect(session.get(), &MiniatureSession::searchFinished, this,
                [&](const SearchOutcome &outcome) { outcomes.push_back(outcome); });
        session->startSearch(ParametriRicerca{.Cartella = top, .Filtro = "*.dll"});
        QTRY_COMPARE(outcomes.size(), std::size_t{1});
        QVERIFY(outcomes[0].names.isEmpty());
        QVERIFY(session->results().empty());
        Error expected = Error::told(ErrorKind::Internal, "the disk went away");
        expected.detail = top.native();
        QVERIFY(outcomes[0].failure == expected);
        fail->store(false);
        session->startSearch(ParametriRicerca{.Cartella = top, .Filtro = "*.dll"});
        QTRY_COMPARE(outcomes.size(), std::size_t{2});
        QCOMPARE(outcomes[1].names, QStringList{QStringLiteral("one.dll")});
        QVERIFY(!outcomes[1].failure);
    }

    // --- what a drag carries, and the saves the program adds to the menu -------

    void aDragCarriesThePngTheFileAndTheStoredIcon() {
        showFixture();
        const auto mime = session->dragMimeData({2});
        QVERIFY(mime->hasFormat(QStringLiteral("image/png")));
        QVERIFY(mime->hasFormat(QStringLiteral("text/uri-list")));
        QVERIFY(mime->hasFormat(QStringLiteral("image/vnd.microsoft.icon")));
        // The best image at its own size: the group's 32 by 32, 24-bit one.
        const QImage png = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
        const QImage tile(QStringLiteral(ORVANTA_FIXTURES_DIR "/src/tile32_24.png"));
        QCOMPARE(png.size(), QSize(32, 32));
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32), tile.convertToFormat(QImage::Format_RGB32));
        // The file, named by the batch rule in the program's drag folder.
        const QStringList files = localFiles(*mime);
        QCOMPARE(files, QStringList{QDir(session->dragFolder()).filePath(QStringLiteral("pe32_icons2.png"))});
        QCOMPARE(readAll(files.front()), mime->data(QStringLiteral("image/png")));
        // The stored group whole, byte for byte the .ico (made by icotool) that the
        // file was built from.
        const QByteArray ico = mime->data(QStringLiteral("image/vnd.microsoft.icon"));
        QCOMPARE(mime->data(QStringLiteral("image/x-icon")), ico);
        QCOMPARE(ico, readAll(QStringLiteral(ORVANTA_FIXTURES_DIR "/src/depth.ico")));
        QCOMPARE(static_cast<int>(static_cast<unsigned char>(ico[4])), 5);

        // A selection: every icon's file, in the selection's order; the image of the first.
        const auto two = session->dragMimeData({3, 0});
        QCOMPARE(localFiles(*two),
                 (QStringList{QDir(session->dragFolder()).filePath(QStringLiteral("pe32_icons3.png")),
                              QDir(session->dragFolder()).filePath(QStringLiteral("pe32_icons0.png"))}));
        QCOMPARE(QImage::fromData(two->data(QStringLiteral("image/png")), "PNG").size(), QSize(256, 256));
        QCOMPARE(QImage(localFiles(*two)[1]).size(), QSize(32, 32));

        // The folder goes with the session (and so with the window).
        const QString folder = session->dragFolder();
        QVERIFY(QDir(folder).exists());
        session.reset();
        QVERIFY(!QDir(folder).exists());
    }

    void pngSavesEverySizeOrTheOneChosen() {
        showFixture();
        const QString out = dir(QStringLiteral("png"));
        session->setIconaCorrente(1); // 16x16-4, 32x32-8, 32x32-32, 256x256-32
        dialogs->saveAnswers = {out + QStringLiteral("/pe32_icons1.png"), out + QStringLiteral("/one.png")};
        dialogs->filterAnswers = {0, 2};
        session->runMenuCommand(MenuCommand::SavePng);
        QCOMPARE(dialogs->saveRequests.size(), std::size_t{1});
        QCOMPARE(dialogs->saveRequests[0].title, QStringLiteral(" - Salva come PNG"));
        QCOMPARE(dialogs->saveRequests[0].proposedName, QStringLiteral("pe32_icons1"));
        QCOMPARE(dialogs->saveRequests[0].defaultSuffix, QStringLiteral("png"));
        QCOMPARE(dialogs->saveRequests[0].filters,
                 (QStringList{"Tutte le dimensioni (*.png)", "256x256 (*.png)", "32x32 (*.png)", "16x16 (*.png)"}));
        QCOMPARE(filesIn(out), (QStringList{"pe32_icons1-16x16-4.png", "pe32_icons1-256x256-32.png",
                                            "pe32_icons1-32x32-32.png", "pe32_icons1-32x32-8.png"}));
        QCOMPARE(QImage(out + QStringLiteral("/pe32_icons1-256x256-32.png")).size(), QSize(256, 256));
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Tutte le 4 png, sono state salvate correttamente in:\r\n") + out +
                     QStringLiteral("/"));

        session->runMenuCommand(
            MenuCommand::SavePng); // the 32 by 32 size: the deepest of that size, at the name chosen
        QCOMPARE(
            QImage(out + QStringLiteral("/one.png")).convertToFormat(QImage::Format_ARGB32),
            QImage(QStringLiteral(ORVANTA_FIXTURES_DIR "/src/glass32_32.png")).convertToFormat(QImage::Format_ARGB32));
        QCOMPARE(dialogs->messages.back().text, texts::savedText(out + QStringLiteral("/one.png")));

        // The selection: a folder, numbered by position from 1, every size of each.
        const QString sel = dir(QStringLiteral("pngsel"));
        session->setSelezione({3, 0});
        dialogs->folderAnswers = {sel};
        session->runMenuCommand(MenuCommand::SavePng);
        QCOMPARE(dialogs->saveRequests.size(), std::size_t{2});
        QCOMPARE(filesIn(sel), (QStringList{"pe32_icons1-256x256-32.png", "pe32_icons1-48x48-32.png",
                                            "pe32_icons2-24x24-32.png", "pe32_icons2-32x32-1.png"}));
        QCOMPARE(QImage(sel + QStringLiteral("/pe32_icons1-48x48-32.png")).size(), QSize(48, 48));

        // Cancelled: nothing written, nothing shown.
        const std::size_t shown = dialogs->messages.size();
        session->runMenuCommand(MenuCommand::SavePng);
        session->AzzeraSelezione();
        session->runMenuCommand(MenuCommand::SavePng);
        QCOMPARE(dialogs->messages.size(), shown);
        QCOMPARE(filesIn(out).size(), 5);
    }

    // Every icon as PNG: the sizes of the single save, for the whole file,
    // asked before the folder; the files named by index as the classic
    // batches, read back at the size their names give; the batches' summary.
    void everyIconAsPngAtEverySizeOrOne() {
        showFixture();
        session->setSelezione({1}); // a selection changes nothing: every icon is saved
        const QString every = dir(QStringLiteral("allpng")), one = dir(QStringLiteral("allpng48"));
        dialogs->choiceAnswers = {0, 2};
        dialogs->folderAnswers = {every, one};
        session->runMenuCommand(MenuCommand::SaveAllPng);
        QCOMPARE(dialogs->choiceRequests.size(), std::size_t{1});
        QCOMPARE(dialogs->choiceRequests[0].title, QStringLiteral(" - Salva tutte come PNG"));
        QCOMPARE(dialogs->choiceRequests[0].label, QStringLiteral("Dimensione delle immagini:"));
        QCOMPARE(dialogs->choiceRequests[0].choices,
                 (QStringList{"Tutte le dimensioni", "256x256", "48x48", "32x32", "24x24", "16x16"}));
        const QStringList everyFile = filesIn(every);
        QSet<int> numbers;
        for (const QString &name : everyFile) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^pe32_icons(\\d)-(\\d+)x(\\d+)-\\d+(-\\d+)?\\.png$")).match(name);
            QVERIFY2(m.hasMatch(), qPrintable(name));
            numbers.insert(m.captured(1).toInt());
            QCOMPARE(QImage(every + QLatin1Char('/') + name).size(),
                     QSize(m.captured(2).toInt(), m.captured(3).toInt()));
        }
        QCOMPARE(numbers, (QSet<int>{0, 1, 2, 3, 4}));
        QVERIFY(everyFile.contains(QStringLiteral("pe32_icons1-256x256-32.png")));
        QVERIFY(everyFile.contains(QStringLiteral("pe32_icons3-48x48-32.png")));
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Tutte le %1 png, sono state salvate correttamente in:\r\n%2/")
                     .arg(everyFile.size())
                     .arg(every));

        // One size, 48 by 48: one picture of each icon at that side.
        session->runMenuCommand(MenuCommand::SaveAllPng);
        const QStringList oneFiles = filesIn(one);
        QCOMPARE(oneFiles.size(), 5);
        for (int i = 0; i < 5; ++i) {
            QVERIFY2(oneFiles[i].startsWith(QStringLiteral("pe32_icons%1-48x48-").arg(i)), qPrintable(oneFiles[i]));
            QCOMPARE(QImage(one + QLatin1Char('/') + oneFiles[i]).size(), QSize(48, 48));
        }
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Tutte le 5 png, sono state salvate correttamente in:\r\n") + one +
                     QStringLiteral("/"));
        QCOMPARE(session->Selezione(), std::vector<int>{1});

        // The size asked and cancelled, or the folder: nothing written, nothing shown.
        const std::size_t shown = dialogs->messages.size();
        const std::size_t folders = dialogs->folderTitles.size();
        session->runMenuCommand(MenuCommand::SaveAllPng);
        QCOMPARE(dialogs->folderTitles.size(), folders);
        dialogs->choiceAnswers = {1};
        session->runMenuCommand(MenuCommand::SaveAllPng);
        QCOMPARE(dialogs->folderTitles.size(), folders + 1);
        QCOMPARE(dialogs->messages.size(), shown);
        QCOMPARE(filesIn(every), everyFile);
    }

    // The Save dialog opens where the last save went (this run's, else the
    // one the window remembers), else in the shown file's folder; the
    // folder picker in Dir1's folder, else home.
    void dialogsOpenWhereTheUserWorks() {
        showFixture();
        const QString fileFolder = QString::fromStdString((root() / "real").string());
        const QString remembered = dir(QStringLiteral("remembered")), out = dir(QStringLiteral("startout"));
        dialogs->saveAnswers = {out + QStringLiteral("/a.png")};
        session->runMenuCommand(MenuCommand::SavePng);
        QCOMPARE(dialogs->saveRequests.back().startFolder, fileFolder);
        session->runMenuCommand(MenuCommand::SaveOriginal); // cancelled
        QCOMPARE(dialogs->saveRequests.back().startFolder, out);
        session->setLastSaveFolder(remembered);
        session->runMenuCommand(MenuCommand::SaveBitmap);
        QCOMPARE(dialogs->saveRequests.back().startFolder, remembered);
        session->setLastSaveFolder(sandbox.filePath(QStringLiteral("gone")));
        session->runMenuCommand(MenuCommand::SaveIcon);
        QCOMPARE(dialogs->saveRequests.back().startFolder, fileFolder);

        session->runMenuCommand(MenuCommand::SaveAllIcons);
        QCOMPARE(dialogs->folderStarts.back(), QDir::homePath());
        session->setShownFolder(remembered);
        dialogs->folderAnswers = {out};
        session->runMenuCommand(MenuCommand::SaveAllIcons);
        QCOMPARE(dialogs->folderStarts.back(), remembered);
        session->runMenuCommand(MenuCommand::SavePng); // a batch's folder is the last save's too
        QCOMPARE(dialogs->saveRequests.back().startFolder, out);
        session->setShownFolder(sandbox.filePath(QStringLiteral("gone")));
        session->runMenuCommand(MenuCommand::SaveAllBitmaps);
        QCOMPARE(dialogs->folderStarts.back(), QDir::homePath());
        QCOMPARE(std::count(dialogs->folderStarts.begin(), dialogs->folderStarts.end(), QStringLiteral("/")), 0);
    }

    void aPngSaveOfOneSizeKeepsTheShape() {
        // pe32_nonsquare.dll (windres, from icotool's .ico files of
        // ImageMagick's pictures): a 20 x 32 DIB and a 48 x 30 PNG. The one
        // size offered is the picture at its longer side: the image as it is,
        // centred on transparency, never stretched to a square.
        const auto folder = root() / "nonsquare";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(ORVANTA_FIXTURES_DIR "/pe32_nonsquare.dll", folder / "pe32_nonsquare.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        (void)session->setResults({folder / "pe32_nonsquare.dll"});
        QVERIFY(session->showFile(0, FileType::Dll));
        session->MostraIcone(0);
        const QString out = dir(QStringLiteral("shape"));
        struct Case {
            int icon;
            const char *filter;
            QSize shape;
            const char *drawn;
        };
        const Case cases[] = {{0, "20x32 (*.png)", {20, 32}, "tall20x32.png"},
                              {1, "48x30 (*.png)", {48, 30}, "wide48x30.png"}};
        for (const Case &c : cases) {
            const QString name = out + QStringLiteral("/%1.png").arg(c.icon);
            session->setIconaCorrente(c.icon);
            dialogs->saveAnswers = {name};
            dialogs->filterAnswers = {1};
            session->runMenuCommand(MenuCommand::SavePng);
            QCOMPARE(dialogs->saveRequests.back().filters.at(1), QString::fromLatin1(c.filter));
            const QImage saved = QImage(name).convertToFormat(QImage::Format_ARGB32);
            const int side = std::max(c.shape.width(), c.shape.height());
            QCOMPARE(saved.size(), QSize(side, side));
            const QRect picture(QPoint((side - c.shape.width()) / 2, (side - c.shape.height()) / 2), c.shape);
            const QImage drawn = QImage(ORVANTA_FIXTURES_DIR "/src/" + QString::fromLatin1(c.drawn))
                                     .convertToFormat(QImage::Format_ARGB32);
            QCOMPARE(saved.copy(picture), drawn);
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    if (!picture.contains(x, y))
                        QCOMPARE(qAlpha(saved.pixel(x, y)), 0);
                }
            }
        }
    }

    void theOriginalIconIsSavedAsStored() {
        showFixture();
        const QString out = dir(QStringLiteral("orig"));
        session->setIconaCorrente(2);
        session->setShowMessages(false); // chkVisMessaggi cleared
        dialogs->saveAnswers = {out + QStringLiteral("/mine.ico")};
        session->runMenuCommand(MenuCommand::SaveOriginal);
        QCOMPARE(dialogs->saveRequests[0].title, QStringLiteral(" - Salva icona originale"));
        QCOMPARE(dialogs->saveRequests[0].proposedName, QStringLiteral("pe32_icons2"));
        QCOMPARE(dialogs->saveRequests[0].filters, QStringList{"File (*.ico)"});
        QVERIFY(dialogs->messages.empty()); // no confirmation while the box is clear
        QCOMPARE(readAll(out + QStringLiteral("/mine.ico")),
                 readAll(QStringLiteral(ORVANTA_FIXTURES_DIR "/src/depth.ico")));
        const IcotoolListing listed = icotoolList((out + QStringLiteral("/mine.ico")).toStdString());
        QVERIFY2(listed.code == 0, listed.err.c_str());
        QCOMPARE(listed.entries.size(), std::size_t{5});
        // The selection: numbered by position from 0, as the icon batch names them.
        session->setSelezione({3, 2});
        session->setShowMessages(true);
        dialogs->folderAnswers = {out};
        session->runMenuCommand(MenuCommand::SaveOriginal);
        QCOMPARE(filesIn(out), (QStringList{"mine.ico", "pe32_icons0.ico", "pe32_icons1.ico"}));
        QCOMPARE(readAll(out + QStringLiteral("/pe32_icons1.ico")), readAll(out + QStringLiteral("/mine.ico")));
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Tutte le 2 icona, sono state salvate correttamente in:\r\n") + out +
                     QStringLiteral("/"));
        // A folder that cannot be written: the error box, as the classic saves show it.
        session->AzzeraSelezione();
        dialogs->saveAnswers = {sandbox.filePath(QStringLiteral("no/such/x.ico"))};
        session->runMenuCommand(MenuCommand::SaveOriginal);
        QVERIFY(dialogs->messages.back().text.endsWith(QStringLiteral("Errore nunero : ") + QString::number(ENOENT)));
        QVERIFY(dialogs->messages.back().icon == MessageIcon::Critical);
        // An icon index past the last: nothing at all.
        const std::size_t shown = dialogs->messages.size();
        session->setIconaCorrente(40);
        session->runMenuCommand(MenuCommand::SaveOriginal);
        session->runMenuCommand(MenuCommand::SavePng);
        QCOMPARE(dialogs->messages.size(), shown);
    }
};

QTEST_MAIN(TestSession)
#include "test_session.moc"
