// SPDX-License-Identifier: MIT
// What the window adds to the classic grid, offscreen: dragging icons out,
// dropping folders and files in, the menu's new entries, and the grid by
// keyboard while the file list keeps the focus. What a drag carries and the
// PNG and original-icon saves are the session's (test_session.cpp).
#include "FakeServices.h"
#include "controls/DriveList.h"
#include "controls/FolderList.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "controls/WrappingCheckBox.h"
#include "main_window/frmMiniature.h"
#include "modules/ExportCommands.h"
#include "modules/WindowTexts.h"
#include "platform/IconLibrary.h"
#include "platform/ResourceDirectory.h"
#include "support/AniFiles.h"
#include "support/PeBuilder.h"

#include <QAccessible>
#include <QClipboard>
#include <QHelpEvent>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include <array>
#include <fstream>
#include <functional>

using namespace orv;
using namespace orv::test;

namespace {

const QString kFixture = QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll");

// Icon i is a solid colour (red, green, blue in turn).
Bytes peWithIcons(int n) {
    return buildPeWithIcons(
        n,
        [](int i) {
            return std::array<std::uint32_t, 3>{0x00FF0000u, 0x0000FF00u, 0x000000FFu}[i % 3];
        },
        false);
}

} // namespace

class TestGridExtras : public QObject {
    Q_OBJECT

    QTemporaryDir sandbox;
    std::shared_ptr<FakeDialogs> dialogs;
    std::unique_ptr<frmMiniature> w;
    WindowControls ui() const { return controlsOf(*w); }
    std::vector<std::unique_ptr<QMimeData>> drags; // what each drag carried

    std::filesystem::path root() const { return sandbox.path().toStdString(); }

    void search(const std::filesystem::path &folder, int type) {
        ui().optTipoFile[static_cast<std::size_t>(type)]->setChecked(true);
        QVERIFY(ui().Dir1->setPath(folder));
        QVERIFY(searchAndWait(*w));
    }
    void showGenerated(int icons) {
        const auto folder = root() / ("gen" + std::to_string(icons));
        writeBytes(folder / "Shell32.dll", peWithIcons(icons));
        search(folder, 1);
        QCOMPARE(w->session().NumIcone(), icons);
    }
    void showFixture() {
        const auto folder = root() / "real";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(kFixture.toStdString(), folder / "pe32_icons.dll",
                                   std::filesystem::copy_options::overwrite_existing);
        search(folder, 1);
        QCOMPARE(w->session().NumIcone(), 5);
    }
    QPoint centreOfCell(int k) const { return cellRects(k, w->pageStyle()).cell.center(); }
    void sendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), QPointF(ui().picMin->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(ui().picMin, &e);
    }
    void ctrl(Qt::Key key) { QTest::keyClick(ui().List1, key, Qt::ControlModifier); }

private Q_SLOTS:
    void init() {
        dialogs = std::make_shared<FakeDialogs>();
        drags.clear();
        frmMiniature::Options o = fakeWindowOptions(dialogs, root());
        o.startDrag = [this](std::unique_ptr<QMimeData> mime) { drags.push_back(std::move(mime)); };
        w = std::make_unique<frmMiniature>(o);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup() { w.reset(); }

    // --- dragging out ----------------------------------------------------

    void pressAndMovePastTheDragDistanceStartsADrag() {
        showGenerated(12);
        const int distance = QApplication::startDragDistance();
        const QPoint a = centreOfCell(1);
        // A click without moving keeps the classic toggle.
        sendMouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
        QCOMPARE(w->session().Selezione(), std::vector<int>{1});
        sendMouse(QEvent::MouseMove, a + QPoint(distance - 1, 0), Qt::LeftButton);
        sendMouse(QEvent::MouseButtonRelease, a + QPoint(distance - 1, 0), Qt::NoButton);
        QVERIFY(drags.empty());
        QCOMPARE(w->session().Selezione(), std::vector<int>{1});
        // Pressing the selected icon and moving far enough drags it, still selected.
        sendMouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
        QCOMPARE(w->session().Selezione(), std::vector<int>{1});
        sendMouse(QEvent::MouseMove, a + QPoint(0, distance), Qt::LeftButton);
        QCOMPARE(drags.size(), std::size_t{1});
        sendMouse(QEvent::MouseMove, a + QPoint(0, 3 * distance), Qt::LeftButton);
        QCOMPARE(drags.size(), std::size_t{1}); // one drag per press
        sendMouse(QEvent::MouseButtonRelease, a + QPoint(0, 3 * distance), Qt::NoButton);
        QCOMPARE(w->session().Selezione(), std::vector<int>{1});
        QCOMPARE(localFiles(*drags[0]),
                 QStringList{QDir(w->session().dragFolder()).filePath(QStringLiteral("shell321.png"))});
        QCOMPARE(QImage::fromData(drags[0]->data(QStringLiteral("image/png"))).pixelColor(20, 20), colourOf(1));
        // A press on an icon not selected selects it, as a click; once it is a
        // drag, the selection is as before the press (shown so in the grid)
        // and the drag carries that icon alone.
        const QImage before = ui().picMin->image().copy();
        sendMouse(QEvent::MouseButtonPress, centreOfCell(4), Qt::LeftButton);
        QCOMPARE(w->session().Selezione(), (std::vector<int>{1, 4}));
        QVERIFY(ui().picMin->image() != before);
        sendMouse(QEvent::MouseMove, centreOfCell(4) + QPoint(distance, distance), Qt::LeftButton);
        QCOMPARE(w->session().Selezione(), std::vector<int>{1});
        QCOMPARE(ui().picMin->image(), before);
        QCOMPARE(drags.size(), std::size_t{2});
        QCOMPARE(localFiles(*drags[1]).size(), 1);
        QVERIFY(localFiles(*drags[1])[0].endsWith(QStringLiteral("/shell324.png")));
        sendMouse(QEvent::MouseButtonRelease, centreOfCell(4) + QPoint(distance, distance), Qt::NoButton);
        QCOMPARE(w->session().Selezione(), std::vector<int>{1});
        // A click on a selected icon deselects it at the release; a move without the button drags nothing.
        QTest::mouseClick(ui().picMin, Qt::LeftButton, {}, centreOfCell(1));
        QVERIFY(w->session().Selezione().empty());
        QCOMPARE(w->session().IconaCorrente(), 1);
        sendMouse(QEvent::MouseMove, centreOfCell(7), Qt::NoButton);
        sendMouse(QEvent::MouseMove, centreOfCell(9), Qt::NoButton);
        QCOMPARE(drags.size(), std::size_t{2});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));
    }

    // --- names, tips and what assistive technology sees -------------------------

    // What a screen reader finds walking the window's accessible tree: every
    // control shown has a name, at the start and with a file shown (the
    // labels then speak their text); a label that shows nothing is not there
    // to be read. The rows of the lists are their items, named by their text
    // (the folder list's: assistiveTechnologyReadsShownControlsAndPlainFolderNames).
    void everyControlShownHasAName() {
        const auto unnamed = [this] {
            QStringList out;
            std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *a) {
                for (int i = 0; i < a->childCount(); ++i) {
                    QAccessibleInterface *child = a->child(i);
                    if (!child || child->state().invisible)
                        continue;
                    const auto *label = qobject_cast<QLabel *>(child->object());
                    const bool blank = label && label->text().isEmpty() && label->pixmap().isNull();
                    if (!blank && child->text(QAccessible::Name).trimmed().isEmpty())
                        out << (child->object() ? child->object()->objectName() : QStringLiteral("a cell"));
                    if (child->role() != QAccessible::List)
                        walk(child);
                }
            };
            walk(QAccessible::queryAccessibleInterface(w.get()));
            return out.join(QLatin1Char(','));
        };
        QCOMPARE(unnamed(), QString());
        showGenerated(30);
        QTest::mouseMove(ui().picMin, centreOfCell(2)); // the hover frame shows
        QCOMPARE(unnamed(), QString());
    }

    void namesShowTheirControlCharactersAndOddBytesEscaped() {
        const auto folder = root() / "odd";
        for (const std::string name : {"a.dll", "a\nb.dll", "caf\xE9.dll"})
            writeBytes(folder / name, peWithIcons(name == "a.dll" ? 1 : 2));
        std::filesystem::create_directories(folder / "tab\there");
        search(folder, 1);
        QStringList shown;
        for (int i = 0; i < controlsOf(*w).List1->count(); ++i)
            shown << controlsOf(*w).List1->item(i)->text();
        shown.sort();
        // The same rule as orvanta-cli's: \n for the newline, \351 for the byte that is not UTF-8.
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("a.dll"), QStringLiteral("a\\nb.dll"), QStringLiteral("caf\\351.dll")}));
        // Each row still opens its own file.
        for (int i = 0; i < controlsOf(*w).List1->count(); ++i) {
            controlsOf(*w).List1->setCurrentRow(i);
            QCOMPARE(w->session().NumIcone(),
                     w->session().results()[static_cast<std::size_t>(i)].filename() == "a.dll" ? 1 : 2);
        }
        // The folder list: the name escaped, and read out without the indentation drawn before it.
        QListWidgetItem *tab = nullptr;
        for (int i = 0; i < controlsOf(*w).Dir1->count(); ++i)
            if (controlsOf(*w).Dir1->item(i)->text().endsWith(QStringLiteral("tab\\there")))
                tab = controlsOf(*w).Dir1->item(i);
        QVERIFY(tab);
        QVERIFY(tab->text().startsWith(QLatin1Char(' ')));
        QCOMPARE(tab->data(Qt::AccessibleTextRole).toString(), QStringLiteral("tab\\there"));
    }

    void assistiveTechnologyReadsShownControlsAndPlainFolderNames() {
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(w.get());
        QVERIFY(window);
        auto children = [&] {
            QList<QObject *> objects;
            for (int i = 0; i < window->childCount(); ++i) {
                QAccessibleInterface *child = window->child(i);
                // A child's index leads back to it.
                objects << (child && window->indexOfChild(child) == i ? child->object() : nullptr);
            }
            return objects;
        };
        QList<QObject *> seen = children();
        QVERIFY(seen.contains(controlsOf(*w).List1));
        QVERIFY(seen.contains(controlsOf(*w).cmdSearch));
        QVERIFY(seen.contains(controlsOf(*w).picContainer));
        QVERIFY(!seen.contains(nullptr));
        QVERIFY(controlsOf(*w).cmdStop->isHidden());
        QVERIFY(!seen.contains(controlsOf(*w).cmdStop));
        QCOMPARE(window->indexOfChild(QAccessible::queryAccessibleInterface(controlsOf(*w).cmdStop)), -1);
        // While a search shows STOP, it is read out and the hidden search button is not.
        controlsOf(*w).cmdStop->show();
        controlsOf(*w).cmdSearch->hide();
        seen = children();
        QVERIFY(seen.contains(controlsOf(*w).cmdStop));
        QVERIFY(!seen.contains(controlsOf(*w).cmdSearch));
        controlsOf(*w).cmdSearch->show();
        controlsOf(*w).cmdStop->hide();

        // The folder list's rows by name alone: the path's folders, then the subfolders.
        std::filesystem::create_directories(root() / "nested" / "inner");
        QVERIFY(controlsOf(*w).Dir1->setPath(root() / "nested"));
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(controlsOf(*w).Dir1);
        QVERIFY(list);
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i)
            if (QAccessibleInterface *cell = list->child(i); cell && cell->role() == QAccessible::ListItem)
                names << cell->text(QAccessible::Name);
        QCOMPARE(names.size(), controlsOf(*w).Dir1->count());
        QCOMPARE(names.last(), QStringLiteral("inner"));
        QCOMPARE(names[names.size() - 2], QStringLiteral("nested"));
        for (const QString &name : names)
            QVERIFY2(!name.startsWith(QLatin1Char(' ')), qPrintable(name));
    }

    void aCellsTipListsItsStoredImagesLargestFirst() {
        showFixture();
        const std::vector<PictureBox::Tip> &tips = controlsOf(*w).picMin->tips();
        QCOMPARE(tips.size(), std::size_t{5});
        QCOMPARE(tips[1].text, QStringLiteral("256x256 PNG, 32x32 32 bit, 32x32 8 bit (256 colori), 16x16 4 bit "
                                              "(16 colori)"));
        QCOMPARE(tips[4].text, QStringLiteral("256x256 PNG"));
        // Resting the pointer on the second cell shows its tip.
        const QPoint at = centreOfCell(1);
        QHelpEvent help(QEvent::ToolTip, at, controlsOf(*w).picMin->mapToGlobal(at));
        QApplication::sendEvent(controlsOf(*w).picMin, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tips[1].text);
        QVERIFY(tips[1].area.contains(at));
        QVERIFY(!tips[0].area.contains(at));
        // The hover highlight is the classic one, on that cell.
        sendMouse(QEvent::MouseMove, at, Qt::NoButton);
        QVERIFY(controlsOf(*w).Shape1->isVisible());
        QVERIFY(controlsOf(*w).Shape1->geometry().contains(at));
        // Where no icon is, no tip.
        QHelpEvent none(QEvent::ToolTip, centreOfCell(6), controlsOf(*w).picMin->mapToGlobal(centreOfCell(6)));
        QApplication::sendEvent(controlsOf(*w).picMin, &none);
        QTRY_VERIFY(!QToolTip::isVisible());
        // Another folder clears the grid and its tips.
        QVERIFY(controlsOf(*w).Dir1->setPath(root()));
        QVERIFY(controlsOf(*w).picMin->tips().empty());
    }

    // --- the cursor view -----------------------------------------------------

    // "Cursori" is offered for a file that holds cursors, in the free strip
    // left of cmdInfo, clear of every other control; pressed (by the mouse or
    // Alt+U) the grid shows the file's cursor groups, numbered, counted and
    // named as cursors, their hotspot marked under the pointer; pressed again
    // the icons come back. Another folder takes it away.
    void cursorsTurnTheGridToTheFilesCursorGroups() {
        QPushButton *cursors = controlOf<QPushButton>(*w, "cmdCursors");
        QVERIFY(cursors->isHidden());
        QCOMPARE(cursors->geometry(), QRect(161, 392, 78, 22)); // (2415, 5880), 1170 x 330 twips
        for (QWidget *other : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(other == cursors || !other->geometry().intersects(cursors->geometry()),
                     qPrintable(other->objectName()));
        QVERIFY(cursors->isCheckable());
        QCOMPARE(cursors->text(), QStringLiteral("C&ursori"));
        QCOMPARE(cursors->toolTip(), texts::kCmdCursorsTip.toString());
        QCOMPARE(QAccessible::queryAccessibleInterface(cursors)->text(QAccessible::Name),
                 QStringLiteral("Mostra i cursori del file"));
        QCOMPARE(cursors->cursor().hotSpot(), QPoint(6, 5)); // the hand, as every button

        showFixture(); // icons only
        QVERIFY(cursors->isHidden());
        const auto folder = root() / "cursors";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(ORVANTA_FIXTURES_DIR "/pe32_cursors.dll", folder / "pe32_cursors.dll");
        search(folder, 1);
        QCOMPARE(w->session().NumIcone(), 1);
        QVERIFY(cursors->isVisible());
        QVERIFY(!cursors->isChecked());
        QCOMPARE(ui().lblNumIcone->text(), QStringLiteral("Il file selezionato contiene  1  Icona"));

        QTest::mouseClick(cursors, Qt::LeftButton);
        QVERIFY(cursors->isChecked());
        QCOMPARE(w->session().view(), GridView::Cursors);
        QCOMPARE(w->session().NumIcone(), 2);
        QCOMPARE(ui().lblNumIcone->text(), QStringLiteral("Il file selezionato contiene  2  Cursori"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));
        QCOMPARE(ui().picMin->tips().size(), std::size_t{2});
        QCOMPARE(ui().picMin->tips()[1].text, QStringLiteral("48x48 PNG, punto attivo (24, 20)\n"
                                                             "32x32 1 bit (2 colori), punto attivo (24, 20)"));
        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(ui().picMin);
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Cursori del file"));
        QCOMPARE(grid->childCount(), 3); // two cells and the scroll bar
        QCOMPARE(grid->child(1)->text(QAccessible::Name), QStringLiteral("Cursore 1"));

        // The pointer over cursor 1 marks its hotspot; away from the grid, no more.
        const QPoint mark = hotspotMarkCentre(1, QPoint(24, 20), w->pageStyle());
        const QColor unmarked = ui().picMin->image().pixelColor(mark);
        QTest::mouseMove(ui().picMin, centreOfCell(1));
        QTRY_VERIFY(ui().Shape1->isVisible());
        QCOMPARE(ui().picMin->image().pixelColor(mark), QColor(Qt::white));
        QCOMPARE(ui().picMin->image().pixelColor(mark + QPoint(4, 0)), QColor(Qt::black));
        QTest::mouseMove(ui().picMin, centreOfCell(0));
        QTRY_COMPARE(ui().picMin->image().pixelColor(mark), unmarked);
        // The keyboard works on cursors as on icons.
        ctrl(Qt::Key_Right);
        ctrl(Qt::Key_Right);
        ctrl(Qt::Key_Space);
        QCOMPARE(w->session().Selezione(), std::vector<int>{1});
        QCOMPARE(ui().picMin->image().pixelColor(mark), QColor(Qt::white)); // selected: marked

        // Alt+U turns back to the icons, and again to the cursors.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        QTest::keyClick(ui().List1, Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(w->session().view(), GridView::Icons); // the button's click is animated
        QVERIFY(!cursors->isChecked());
        QVERIFY(w->session().Selezione().empty());
        QCOMPARE(ui().lblNumIcone->text(), QStringLiteral("Il file selezionato contiene  1  Icona"));
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Icone del file"));
        QTest::keyClick(ui().List1, Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(w->session().view(), GridView::Cursors);

        QVERIFY(ui().Dir1->setPath(root()));
        QVERIFY(cursors->isHidden());
    }

    // The search for cursors is a fourth choice of the file types' group,
    // below the file list: it lists cursor files and programs of cursors
    // alone. A .cur, an .ani and a library of cursors alone open by their
    // path (the command line's, a drop's) through that search, each on its
    // cursors; a library of icons and cursors through its classic type, on
    // its icons.
    void cursorFilesAreSearchedForAndOpenOnTheirCursors() {
        QRadioButton *type = controlOf<QRadioButton>(*w, "optCursorFiles");
        QCOMPARE(type->geometry(), QRect(7, 392, 141, 22)); // (105, 5880), 2115 x 330 twips
        for (QWidget *other : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(other == type || !other->geometry().intersects(type->geometry()), qPrintable(other->objectName()));
        QCOMPARE(type->text(), QStringLiteral("*.cur, *.a&ni"));
        QCOMPARE(type->cursor().hotSpot(), QPoint(6, 5));
        type->click();
        for (QRadioButton *classic : ui().optTipoFile)
            QVERIFY(!classic->isChecked());
        ui().optTipoFile[1]->click();
        QVERIFY(!type->isChecked());

        const auto folder = root() / "pointers";
        std::filesystem::create_directories(folder);
        writeBytes(folder / "arrow.cur", cursors::pointCur());
        writeBytes(folder / "walk.ani", cursors::walkAni());
        std::filesystem::copy_file(ORVANTA_FIXTURES_DIR "/pe32_junkcursor.dll", folder / "cursors.dll");
        std::filesystem::copy_file(ORVANTA_FIXTURES_DIR "/pe32_cursors.dll", folder / "both.dll");
        writeBytes(folder / "icons.dll", peWithIcons(2));
        QPushButton *cursorsButton = controlOf<QPushButton>(*w, "cmdCursors");
        const struct {
            const char *file;
            QRadioButton *type;
            QStringList listed;
            GridView view;
            int count;
            QString label;
        } opens[] = {
            {"arrow.cur",
             type,
             {"arrow.cur", "cursors.dll", "walk.ani"},
             GridView::Cursors,
             1,
             QStringLiteral("Il file selezionato contiene  1  Cursore")},
            {"walk.ani",
             type,
             {"arrow.cur", "cursors.dll", "walk.ani"},
             GridView::Cursors,
             1,
             QStringLiteral("Il file selezionato contiene  1  Cursore")},
            {"cursors.dll",
             type,
             {"arrow.cur", "cursors.dll", "walk.ani"},
             GridView::Cursors,
             2,
             QStringLiteral("Il file selezionato contiene  2  Cursori")},
            {"both.dll",
             ui().optTipoFile[1],
             {"both.dll", "icons.dll"},
             GridView::Icons,
             1,
             QStringLiteral("Il file selezionato contiene  1  Icona")},
        };
        for (const auto &open : opens) {
            QVERIFY(ui().Dir1->setPath(root())); // from another folder each time
            QSignalSpy done(w.get(), &frmMiniature::searchFinished);
            QVERIFY2(w->openPath(folder / open.file), open.file);
            QVERIFY(done.wait(10000));
            QVERIFY2(open.type->isChecked(), open.file);
            QStringList listed;
            for (int row = 0; row < ui().List1->count(); ++row)
                listed << ui().List1->item(row)->text();
            QCOMPARE(listed, open.listed);
            QCOMPARE(ui().List1->currentItem()->text(), QString::fromLatin1(open.file));
            QCOMPARE(w->session().view(), open.view);
            QCOMPARE(w->session().NumIcone(), open.count);
            QCOMPARE(ui().lblNumIcone->text(), open.label);
            QVERIFY(cursorsButton->isVisible());
            QCOMPARE(cursorsButton->isChecked(), open.view == GridView::Cursors);
        }
        // Nothing of the kind in a folder: the notice says what was looked for.
        const auto empty = root() / "none";
        std::filesystem::create_directories(empty);
        type->click();
        QVERIFY(ui().Dir1->setPath(empty));
        QVERIFY(searchAndWait(*w));
        QCOMPARE(ui().List1->count(), 0);
        QVERIFY(cursorsButton->isHidden());
    }

    // An .ani plays in its cell, each step for its own delay, the frames in
    // the order of its steps; hidden or minimised, the window stops it, and
    // shown again it goes on from the step it stopped at.
    void anAniPlaysWhileTheWindowIsShown() {
        const auto folder = root() / "ani";
        writeBytes(folder / "walk.ani", cursors::walkAni());
        QSignalSpy done(w.get(), &frmMiniature::searchFinished);
        QVERIFY(w->openPath(folder / "walk.ani"));
        QVERIFY(done.wait(10000));
        auto *timer = controlOf<QTimer>(*w, "animationTimer");
        QVERIFY(w->session().animating());
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 100); // step 0: frame 1 for 6 jiffies
        const QRect square(cellRects(0, w->pageStyle()).icon, QSize(32, 32));
        const QImage busy = ui().picMin->image().copy(square);
        QTRY_COMPARE_WITH_TIMEOUT(w->session().aniStep(), 1, 2000);
        QCOMPARE(timer->interval(), 200); // step 1: frame 0 for 12 jiffies
        const QImage point = ui().picMin->image().copy(square);
        QVERIFY(point != busy);
        QTRY_COMPARE_WITH_TIMEOUT(w->session().aniStep(), 2, 2000);
        QCOMPARE(ui().picMin->image().copy(square), busy);
        QCOMPARE(timer->interval(), 500);

        w->hide();
        QVERIFY(!timer->isActive());
        const int stopped = w->session().aniStep();
        QTest::qWait(700);
        QCOMPARE(w->session().aniStep(), stopped);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY(timer->isActive());
        w->showMinimized();
        QTRY_VERIFY(!timer->isActive());
        w->showNormal();
        QTRY_VERIFY(timer->isActive());
        QTRY_COMPARE_WITH_TIMEOUT(w->session().aniStep(), (stopped + 1) % 3, 2000);

        // The icon view of another file has nothing to play.
        showFixture();
        QVERIFY(!timer->isActive());
    }

    // --- dropping in -------------------------------------------------------

    void aDroppedFolderOrFileIsOpened() {
        const auto folder = root() / "drop";
        for (const char *name : {"a.dll", "Second.DLL", "z.dll"})
            writeBytes(folder / name, peWithIcons(name[0] == 'S' ? 7 : 2));
        writeBytes(folder / "lib.icl", peWithIcons(3));
        std::ofstream(folder / "notes.txt") << "x";
        auto drop = [&](const std::filesystem::path &p) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(p.string()))});
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.get(), &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.get(), &dropped);
            return dropped.isAccepted();
        };
        QVERIFY(!drop(folder / "notes.txt"));
        QVERIFY(!drop(folder / "missing.dll"));
        QCOMPARE(ui().Dir1->path(), root());

        QVERIFY(drop(folder));
        QCOMPARE(ui().Dir1->path(), folder);

        QSignalSpy done(w.get(), &frmMiniature::searchFinished);
        QVERIFY(drop(folder / "Second.DLL"));
        QVERIFY(done.wait(10000));
        QVERIFY(ui().optTipoFile[1]->isChecked());
        QCOMPARE(ui().List1->count(), 3);
        QCOMPARE(ui().List1->currentItem()->text(), QStringLiteral("second.dll"));
        QCOMPARE(w->session().NumIcone(), 7);

        // From another folder, with the automatic search: one search, the file shown.
        ui().chkRicAutom->click();
        ui().Dir1->setPath(root());
        QVERIFY(w->openPath(folder / "lib.icl"));
        QVERIFY(done.wait(10000));
        QVERIFY(ui().optTipoFile[2]->isChecked());
        QCOMPARE(ui().List1->currentItem()->text(), QStringLiteral("lib.icl"));
        QCOMPARE(w->session().NumIcone(), 3);
        QTest::qWait(50);
        QCOMPARE(ui().List1->currentItem()->text(), QStringLiteral("lib.icl"));
    }

    // --- the menu's new entries ------------------------------------------------

    void theNewEntriesComeAfterTheClassicOnes() {
        showGenerated(3);
        const QList<QAction *> actions = ui().pop_menu->actions();
        QCOMPARE(actions.size(), 25); // the icon view's 15, then the cursor view's
        // Built row by row from the layout: each command's caption, a separator where it has none.
        for (std::size_t i = 0; i < kMenuLayout.size(); ++i) {
            QAction *action = actions[static_cast<qsizetype>(i)];
            QCOMPARE(action->isSeparator(), !kMenuLayout[i].command.has_value());
            QCOMPARE(action->text(), kMenuLayout[i].command ? kMenuLayout[i].caption.toString() : QString());
        }
        // Every icon as PNG beside the classic batches of the whole file.
        QCOMPARE(actions[7]->text(), QStringLiteral("Salva tutto come files icona 16 colori"));
        QCOMPARE(actions[8]->text(), QStringLiteral("Salva tutte come PNG..."));
        QVERIFY(actions[12]->isSeparator());
        QCOMPARE(actions[13]->text(), QStringLiteral("Salva come PNG..."));
        QCOMPARE(actions[14]->text(), QStringLiteral("Salva icona originale..."));
        QTest::mouseClick(ui().picMin, Qt::RightButton, {}, centreOfCell(0));
        for (QAction *a : {actions[8], actions[12], actions[13], actions[14]})
            QVERIFY(a->isVisible());
        QVERIFY(!ui().menu[10]->isVisible()); // the classic rules are untouched (entry 11)
        for (qsizetype i = 15; i < actions.size(); ++i)
            QVERIFY2(!actions[i]->isVisible(), qPrintable(actions[i]->text())); // the cursor view's
        ui().pop_menu->hide();
        // With a selection the two saves that act on it say so, and say no more once it is gone.
        QTest::mouseClick(ui().picMin, Qt::LeftButton, {}, centreOfCell(1));
        QCOMPARE(w->session().Selezione(), std::vector<int>{1});
        QTest::mouseClick(ui().picMin, Qt::RightButton, {}, centreOfCell(1));
        QVERIFY(ui().menu[10]->isVisible());
        QCOMPARE(actions[13]->text(), QStringLiteral("Salva le selezionate come PNG..."));
        QCOMPARE(actions[14]->text(), QStringLiteral("Salva le icone originali selezionate..."));
        QCOMPARE(actions[8]->text(), QStringLiteral("Salva tutte come PNG..."));
        ui().pop_menu->hide();
        QTest::mouseClick(ui().picMin, Qt::LeftButton, {}, centreOfCell(1));
        QTest::mouseClick(ui().picMin, Qt::RightButton, {}, centreOfCell(1));
        QCOMPARE(actions[13]->text(), QStringLiteral("Salva come PNG..."));
        ui().pop_menu->hide();
        // Every icon as PNG from the menu: the size asked, then the folder
        // from the picker that opens on Dir1's folder; one file per icon.
        const QString out = sandboxFolder(sandbox, QStringLiteral("menuallpng"));
        dialogs->choiceAnswers = {1};
        dialogs->folderAnswers = {out};
        actions[8]->trigger();
        QCOMPARE(dialogs->folderStarts.back(), QString::fromStdString(ui().Dir1->path().string()));
        QCOMPARE(dialogs->choiceRequests.back().choices, (QStringList{"Tutte le dimensioni", "32x32"}));
        const QStringList written = filesIn(out);
        QCOMPARE(written.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(written[i].startsWith(QStringLiteral("shell32%1-32x32-").arg(i)), qPrintable(written[i]));
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Tutte le 3 png, sono state salvate correttamente in:\r\n") + out +
                     QStringLiteral("/"));
    }

    // The cursor view's menu: the copy, then the cursors' saves, every
    // cursor's for a file of more than one, and the theme when Dir1's folder
    // holds a Windows cursor scheme; none of the icon view's rows. Its rows
    // run the session's cursor commands; Ctrl+C copies the cursor's PNG, and
    // a drag carries its .cur.
    void theCursorViewHasItsOwnMenu() {
        const auto folder = root() / "scheme";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(ORVANTA_FIXTURES_DIR "/pe32_cursors.dll", folder / "pe32_cursors.dll");
        search(folder, 1);
        controlOf<QPushButton>(*w, "cmdCursors")->click();
        QCOMPARE(w->session().view(), GridView::Cursors);
        const QList<QAction *> actions = ui().pop_menu->actions();
        const auto shownRows = [&] {
            QStringList rows;
            for (QAction *a : actions)
                if (a->isVisible())
                    rows << (a->isSeparator() ? QStringLiteral("--") : a->text());
            return rows;
        };
        const QStringList saves{
            QStringLiteral("Copia nella clipboard"),      QStringLiteral("--"),
            QStringLiteral("Salva come PNG..."),          QStringLiteral("Salva cursore originale..."),
            QStringLiteral("Salva come Xcursor..."),      QStringLiteral("--"),
            QStringLiteral("Salva tutti come PNG..."),    QStringLiteral("Salva tutti i cursori originali..."),
            QStringLiteral("Salva tutti come Xcursor...")};
        QTest::mouseClick(ui().picMin, Qt::RightButton, {}, centreOfCell(1));
        QVERIFY(ui().pop_menu->isVisible());
        QCOMPARE(shownRows(), saves);
        ui().pop_menu->hide();
        // A selection: the three saves act on it, and say so.
        QTest::mouseClick(ui().picMin, Qt::LeftButton, {}, centreOfCell(1));
        QTest::mouseClick(ui().picMin, Qt::RightButton, {}, centreOfCell(1));
        QCOMPARE(shownRows().mid(2, 3), (QStringList{QStringLiteral("Salva come PNG i cursori selezionati..."),
                                                     QStringLiteral("Salva i cursori originali selezionati..."),
                                                     QStringLiteral("Salva come Xcursor i cursori selezionati...")}));
        ui().pop_menu->hide();
        // A scheme in the folder: the theme's row after the rest.
        std::ofstream(folder / "install.inf") << "[Scheme.Reg]\r\nHKCU,\"Control Panel\\Cursors\\Schemes\",\"Prova\",,"
                                                 "\"pe32_cursors.dll\"\r\n";
        QTest::mouseClick(ui().picMin, Qt::RightButton, {}, centreOfCell(0));
        QCOMPARE(shownRows().mid(saves.size()),
                 (QStringList{QStringLiteral("--"), QStringLiteral("Crea tema di cursori…")}));
        ui().pop_menu->hide();

        // A row runs its command: the selected cursor as an Xcursor file, into the folder picked.
        const QString out = sandboxFolder(sandbox, QStringLiteral("menuxcursor"));
        dialogs->folderAnswers = {out};
        actions[18]->trigger();
        QCOMPARE(filesIn(out), QStringList{QStringLiteral("pe32_cursors1.xcursor")});
        QCOMPARE(dialogs->messages.back().text,
                 QStringLiteral("Tutti i 1 file Xcursor sono stati salvati correttamente in:\r\n") + out +
                     QStringLiteral("/"));
        // Ctrl+C copies the keyboard's cursor as PNG.
        ctrl(Qt::Key_Right);
        ctrl(Qt::Key_C);
        QCOMPARE(w->session().IconaCorrente(), 0);
        const QImage copied =
            QImage::fromData(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("image/png")), "PNG");
        QCOMPARE(copied.size(), QSize(32, 32));
        QCOMPARE(dialogs->messages.back().text, QStringLiteral("Cursore copiato nella clipboard"));
        // A press on a cursor that moves past the drag distance drags it: its .cur and its PNG.
        const QPoint a = centreOfCell(0);
        sendMouse(QEvent::MouseButtonPress, a, Qt::LeftButton);
        sendMouse(QEvent::MouseMove, a + QPoint(QApplication::startDragDistance() + 2, 0), Qt::LeftButton);
        QCOMPARE(drags.size(), std::size_t{1});
        QStringList dragged;
        for (const QUrl &url : drags[0]->urls())
            dragged << url.fileName();
        QCOMPARE(dragged, (QStringList{QStringLiteral("pe32_cursors0.cur"), QStringLiteral("pe32_cursors0.png")}));
    }

    // --- the keyboard --------------------------------------------------------------

    void theKeyboardFindsSelectsAndExportsAnIcon() {
        showGenerated(45);
        ui().List1->setFocus();
        const QImage classic = ui().picMin->image().copy();
        QVERIFY(!w->session().keyboardCursor());
        ctrl(Qt::Key_Right); // the first key shows the cursor on the page's first icon
        QCOMPARE(w->session().keyboardCursor(), 0);
        const QImage withCursor = ui().picMin->image().copy();
        QVERIFY(withCursor != classic);
        const QPoint dot = keyboardCursorDots(0, w->pageStyle()).front();
        QCOMPARE(withCursor.pixelColor(dot), QColor(~classic.pixel(dot) | 0xFF000000u));
        QVERIFY(!ui().Shape1->isVisible()); // not the hover highlight
        ctrl(Qt::Key_Right);
        ctrl(Qt::Key_Right);
        QCOMPARE(w->session().keyboardCursor(), 2);
        ctrl(Qt::Key_Space);
        QCOMPARE(w->session().Selezione(), std::vector<int>{2});
        QCOMPARE(w->session().IconaCorrente(), 2);
        ctrl(Qt::Key_Left);
        ctrl(Qt::Key_C);
        QCOMPARE(w->session().IconaCorrente(), 1);
        QCOMPARE(QGuiApplication::clipboard()->image().pixelColor(20, 20), colourOf(1));
        // Past the page's last icon the next page comes.
        for (int i = 0; i < 18; ++i)
            ctrl(Qt::Key_Right);
        QCOMPARE(w->session().keyboardCursor(), 19);
        QCOMPARE(ui().VScroll->value(), 0);
        // Each key, then the scroll value and the cursor it leaves.
        const struct {
            Qt::Key key;
            int scroll, cursor;
        } steps[] = {
            {Qt::Key_Right, 20, 20}, {Qt::Key_PageDown, 25, 25}, {Qt::Key_PageUp, 5, 5}, {Qt::Key_PageUp, 0, 0}};
        for (const auto &step : steps) {
            ctrl(step.key);
            QCOMPARE(ui().VScroll->value(), step.scroll);
            QCOMPARE(w->session().keyboardCursor(), step.cursor);
        }
        // The menu at the cursor's cell, from the Menu key or Shift+F10.
        QSignalSpy shown(w.get(), &frmMiniature::menuAboutToShow);
        ctrl(Qt::Key_Right);
        QTest::keyClick(ui().List1, Qt::Key_Menu);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown[0][0].toPoint(), ui().picMin->mapToGlobal(centreOfCell(1)));
        QCOMPARE(w->session().IconaCorrente(), 1);
        ui().pop_menu->hide();
        ctrl(Qt::Key_Right);
        QTest::keyClick(ui().List1, Qt::Key_F10, Qt::ShiftModifier);
        QCOMPARE(shown.count(), 2);
        QCOMPARE(shown[1][0].toPoint(), ui().picMin->mapToGlobal(centreOfCell(2)));
        if (qEnvironmentVariableIsSet("ORVANTA_SCREENS")) {
            // For a look under a real X server: the window, and the screen with the menu open.
            QTest::qWait(200);
            const QString folder = qEnvironmentVariable("ORVANTA_SCREENS");
            w->grab().save(folder + QStringLiteral("/keyboard_cursor.png"));
            if (QScreen *screen = w->screen())
                screen->grabWindow(0).save(folder + QStringLiteral("/keyboard_menu.png"));
            // The cursor on a cell not selected, beside the hover highlight.
            ui().pop_menu->hide();
            ctrl(Qt::Key_Right);
            QTest::mouseMove(ui().picMin, centreOfCell(5));
            QTest::qWait(200);
            w->grab().save(folder + QStringLiteral("/keyboard_cursor_and_hover.png"));
        }
        ui().pop_menu->hide();
        // The file list kept the focus and its row all along.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));
        QCOMPARE(ui().List1->currentRow(), 0);
        // Another file hides the cursor.
        showGenerated(3);
        QVERIFY(!w->session().keyboardCursor());
        ctrl(Qt::Key_Left);
        QCOMPARE(w->session().keyboardCursor(), 0);
    }

    // The grid's keys are told where a user looks for them: the tip over the
    // file list, and what a screen reader says of the list and of the grid.
    // Enter presses the button that has the focus, as Space does.
    void theKeysAreToldAndEnterPressesTheFocusedButton() {
        const QString keys = texts::kGridKeys;
        QVERIFY(keys.contains(QStringLiteral("Ctrl+Spazio")) && keys.contains(QStringLiteral("Maiusc+F10")));
        QCOMPARE(ui().List1->toolTip(), keys);
        QVERIFY(QAccessible::queryAccessibleInterface(ui().List1)->text(QAccessible::Description).endsWith(keys));
        QVERIFY(QAccessible::queryAccessibleInterface(ui().picMin)->text(QAccessible::Description).endsWith(keys));

        const auto folder = root() / "enter";
        writeBytes(folder / "Shell32.dll", peWithIcons(3));
        ui().optTipoFile[1]->setChecked(true);
        QVERIFY(ui().Dir1->setPath(folder));
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QSignalSpy done(w.get(), &frmMiniature::searchFinished);
            QSignalSpy clicked(ui().cmdSearch, &QPushButton::clicked);
            ui().cmdSearch->setFocus();
            QTest::keyClick(ui().cmdSearch, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            QCOMPARE(clicked.count(), 1); // on the key, not a moment later
            QVERIFY2(done.wait(5000), "Enter did not press the search button");
            QCOMPARE(w->session().NumIcone(), 3); // a search forgets the count until it shows the file again
        }
    }

    // Tips beside the classic widths: two files of one name tell their
    // folders, a deep folder its whole path, a cut drive entry its whole label.
    void tipsTellWhatTheClassicWidthsCut() {
        const auto wine = root() / "tips" / "drive_c";
        for (const char *folder : {"windows", "windows/system32"})
            std::filesystem::create_directories(wine / folder);
        for (const char *file : {"windows/notepad.exe", "windows/system32/notepad.exe"})
            std::filesystem::copy_file(ORVANTA_FIXTURES_DIR "/pe32plus_icons.exe", wine / file);
        ui().Check1->setChecked(true);
        search(wine, 0);
        QCOMPARE(ui().List1->count(), 2);
        QStringList tips;
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(ui().List1->item(row)->text(), QStringLiteral("notepad.exe"));
            tips << ui().List1->item(row)->toolTip();
        }
        tips.sort();
        QCOMPARE(tips, (QStringList{QString::fromStdString((wine / "windows/notepad.exe").native()),
                                    QString::fromStdString((wine / "windows/system32/notepad.exe").native())}));

        const auto deep = wine / "windows" / "system32";
        QVERIFY(ui().Dir1->setPath(deep));
        QListWidgetItem *last = ui().Dir1->currentItem(); // the folder shown, below its ancestors
        QVERIFY(last);
        QCOMPARE(last->toolTip(), QString::fromStdString(deep.native()));
        QCOMPARE(ui().Dir1->item(0)->toolTip(), QStringLiteral("/"));

        // A volume whose label the list cuts.
        auto volumes = std::make_shared<FakeVolumes>();
        const QString label = QStringLiteral("A volume label far longer than the classic drive list can show");
        volumes->list = {{"/", QStringLiteral("/")}, {root(), label}};
        ui().Drive1->setProvider(volumes);
        auto tipShown = [&] {
            QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), ui().Drive1->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(ui().Drive1, &help);
            return QToolTip::text();
        };
        QCOMPARE(ui().Drive1->currentText(), QStringLiteral("/"));
        QCOMPARE(tipShown(), texts::kDrive1Tip.toString()); // "/" is whole: the classic tip alone
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        QTest::qWait(100); // the tip's label goes once hidden
        ui().Drive1->setDrive(root());
        QCOMPARE(ui().Drive1->currentText(), label);
        const QString whole = label + QLatin1Char('\n') + QString::fromStdString(root().native());
        QCOMPARE(ui().Drive1->itemData(1, Qt::ToolTipRole).toString(), whole);
        QCOMPARE(tipShown(), texts::kDrive1Tip.toString() + QLatin1Char('\n') + whole);
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestGridExtras)
#include "test_grid_extras.moc"
