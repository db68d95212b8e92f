// SPDX-License-Identifier: MIT
// The main window, offscreen: start state, layout, navigation, the search over
// sandbox folders, and the icon grid painted from real files.
#include "FakeServices.h"
#include "controls/DriveList.h"
#include "controls/FolderList.h"
#include "controls/MaskShape.h"
#include "controls/PictureBox.h"
#include "controls/WrappingCheckBox.h"
#include "liborvanta/IconFileSearch.h"
#include "main_window/frmMiniature.h"
#include "modules/Translations.h"
#include "platform/IconLibrary.h"
#include "platform/ResourceDirectory.h"
#include "support/Libraries.h"
#include "support/PeBuilder.h"
#include "support/PlaceHome.h"
#include "support/VersionBuilder.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>

#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

// A PE file with n icon groups, every icon solid red: inverted, it turns cyan.
Bytes peWithIcons(int n) {
    return buildPeWithIcons(
        n, [](int) { return 0x00FF0000u; }, false);
}

} // namespace

class TestFrmMiniature : public QObject {
    Q_OBJECT

    QTemporaryDir sandbox;
    std::shared_ptr<FakeDialogs> dialogs;
    std::shared_ptr<FakeVolumes> volumes;
    std::unique_ptr<frmMiniature> w;
    WindowControls ui() const { return controlsOf(*w); }

    std::filesystem::path root() const { return sandbox.path().toStdString(); }

    void open(const std::filesystem::path &programFolder) {
        dialogs = std::make_shared<FakeDialogs>();
        volumes = std::make_shared<FakeVolumes>();
        volumes->list = {{"/", QStringLiteral("/")}, {root() / "cdrom", QStringLiteral("cdrom")}};
        std::filesystem::create_directories(root() / "cdrom");
        frmMiniature::Options o = fakeWindowOptions(dialogs, programFolder);
        o.volumes = volumes;
        w = std::make_unique<frmMiniature>(o);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void search(const std::filesystem::path &folder) {
        QVERIFY(ui().Dir1->setPath(folder) || ui().Dir1->path() == folder);
        QVERIFY(searchAndWait(*w));
    }
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < ui().List1->count(); ++i)
            out << ui().List1->item(i)->text();
        return out;
    }
    QColor pixel(QPoint p) const { return ui().picMin->image().pixelColor(p); }
    QPoint centreOfCell(int k) const {
        const auto r = cellRects(k, w->pageStyle());
        return r.cell.center();
    }

private Q_SLOTS:
    void init() { open(root()); }
    void cleanup() { w.reset(); }

    void startState() {
        QCOMPARE(w->windowTitle(), QStringLiteral("Orvanta"));
        QCOMPARE(w->size(), QSize(358, 420)); // 5370 x 6300 twips at 15 twips a pixel
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(ui().List1->count(), 0);
        QVERIFY(ui().lblDescrFile->text().isEmpty());
        QVERIFY(ui().lblNumIcone->text().isEmpty());
        QVERIFY(!ui().Check1->isChecked());
        QVERIFY(!ui().chkRicAutom->isChecked());
        QVERIFY(ui().chkVisMessaggi->isChecked());
        QVERIFY(ui().optTipoFile[0]->isChecked());
        QVERIFY(ui().cmdStop->isHidden());
        QCOMPARE(ui().cmdStop->geometry(), ui().cmdSearch->geometry());
        QVERIFY(!ui().VScroll->isEnabled());
        QCOMPARE(ui().Dir1->path(), root());
        QCOMPARE(ui().Drive1->drive(), std::filesystem::path("/"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));
        QCOMPARE(ui().picMin->geometry(), QRect(3, 2, 185, 298));
        QCOMPARE(ui().picContainer->size(), QSize(185 + 4, 298 + 2));
        QCOMPARE(ui().VScroll->geometry(), QRect(185 - 15 - 2, -1, 15, 298 - 4));
        QCOMPARE(ui().Check1->text(), QStringLiteral("&Ricerca anche nelle  sottocartelle"));
        // The classic entries 11 and 3 (there is no entry 2), and the separators
        // 1 and 9, each one place further for every icon as PNG before the
        // selection's separator.
        QCOMPARE(ui().menu[11]->text(), QStringLiteral("Salva icone selezionate come files icona 16colori"));
        QCOMPARE(ui().menu[2]->text(), QStringLiteral("Salva come file bitmap"));
        QVERIFY(ui().menu[1]->isSeparator() && ui().menu[9]->isSeparator());
        QCOMPARE(ui().menu[8]->text(), QStringLiteral("Salva tutte come PNG..."));
        // The hand cursors with their hot spots: every button, check box and
        // option button (STOP's own size pointer replaced), and the grid.
        QCOMPARE(ui().cmdChiudi->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(ui().cmdChiudi->cursor().hotSpot(), QPoint(6, 5));
        QCOMPARE(w->findChildren<QAbstractButton *>().size(), 12);
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            QCOMPARE(b->cursor().shape(), Qt::BitmapCursor);
            QCOMPARE(b->cursor().hotSpot(), QPoint(6, 5));
        }
        QCOMPARE(ui().picMin->cursor().hotSpot(), QPoint(5, 0));
    }

    void searchListsSortedLowerCaseAndChoosesTheFirst() {
        const auto top = root() / "tree";
        writeBytes(top / "B.EXE", peWithIcons(3));
        writeBytes(top / "sub" / "a.exe", peWithIcons(1));
        writeBytes(top / ".hidden" / "c.exe", peWithIcons(1));
        writeBytes(top / "noicons.exe", {'M', 'Z'});
        std::filesystem::create_directories(top / "x.exe");
        writeBytes(top / "lib.dll", peWithIcons(2));
        search(top);
        QCOMPARE(listed(), QStringList{QStringLiteral("b.exe")});
        ui().Check1->setChecked(true);
        search(top);
        QCOMPARE(listed(), (QStringList{QStringLiteral("a.exe"), QStringLiteral("b.exe")}));
        QCOMPARE(w->session().results().size(), std::size_t{2});
        QCOMPARE(w->session().results()[1], top / "B.EXE"); // the real path, to open it
        QCOMPARE(ui().List1->currentRow(), 0);
        QCOMPARE(w->session().FileCorrente(), QString::fromStdString((top / "sub" / "a.exe").string()));
        QCOMPARE(ui().lblNumIcone->text(), QStringLiteral("Il file selezionato contiene  1  Icona"));
        QVERIFY(ui().cmdSearch->isVisible());
        QVERIFY(ui().cmdStop->isHidden());
        QVERIFY(!ui().tmrSearch->isActive());
        ui().optTipoFile[1]->setChecked(true);
        search(top);
        QCOMPARE(listed(), QStringList{QStringLiteral("lib.dll")});
    }

    void nothingFoundPrintsTheNotice() {
        const auto empty = root() / "empty";
        std::filesystem::create_directories(empty);
        // A selection in the file shown before.
        showFile(3);
        clickCell(1);
        clickCell(2);
        QCOMPARE(w->session().Selezione(), (std::vector<int>{1, 2}));
        ui().optTipoFile[0]->setChecked(true);
        search(empty);
        QCOMPARE(ui().List1->count(), 0);
        QVERIFY(w->session().Selezione().empty());
        // Dark text on the first and third lines of the notice.
        auto darkInRow = [&](int y) {
            for (int x = 0; x < ui().picMin->width(); ++x)
                if (pixel(QPoint(x, y)).lightness() < 64)
                    return true;
            return false;
        };
        bool first = false, third = false;
        for (int y = 7; y < 20; ++y)
            first = first || darkInRow(y);
        for (int y = 30; y < 45; ++y)
            third = third || darkInRow(y);
        QVERIFY(first);
        QVERIFY(third);
    }

    void stopKeepsWhatWasFound() {
        // The walk pauses at its third find until the test has pressed STOP.
        std::promise<void> pressed;
        std::shared_future<void> released = pressed.get_future().share();
        std::atomic<int> found{0};
        w.reset();
        dialogs = std::make_shared<FakeDialogs>();
        frmMiniature::Options o;
        o.dialogs = dialogs;
        o.volumes = volumes;
        o.programFolder = root();
        o.onFound = [&](const std::filesystem::path &) {
            if (++found == 3)
                released.wait();
        };
        w = std::make_unique<frmMiniature>(o);
        w->show();
        const auto big = root() / "big";
        const Bytes pe = peWithIcons(1);
        for (int d = 0; d < 10; ++d)
            for (int f = 0; f < 10; ++f)
                writeBytes(big / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".exe"), pe);
        ui().Check1->setChecked(true);
        ui().Dir1->setPath(big);
        QSignalSpy done(w.get(), &frmMiniature::searchFinished);
        const int frame = w->PosFotogramma();
        ui().cmdSearch->click();
        QVERIFY(ui().cmdStop->isVisible());
        QVERIFY(ui().tmrSearch->isActive());
        QVERIFY(w->cursor().shape() == Qt::WaitCursor);
        QTRY_COMPARE(found.load(), 3);
        // The window answers while the walk runs: the animation moves on.
        QTRY_VERIFY(w->PosFotogramma() != frame);
        ui().cmdStop->click();
        QVERIFY(ui().cmdStop->isHidden());
        pressed.set_value();
        QVERIFY(done.wait(10000));
        QCOMPARE(ui().List1->count(), 3);
        QCOMPARE(static_cast<std::size_t>(ui().List1->count()), w->session().results().size());
        for (int i = 1; i < ui().List1->count(); ++i)
            QVERIFY(ui().List1->item(i - 1)->text() <= ui().List1->item(i)->text());
        QVERIFY(!w->searching());
        QVERIFY(ui().cmdSearch->isVisible());
    }

    // A search that cannot walk its folder says why in the box of a failed
    // command, in the window's language: the folder, the system's reason and
    // its number. A walk that merely finds nothing shows no box.
    void aFailedSearchShowsTheReason_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("box"); // %1: the folder; empty: no box
        const QString it = QStringLiteral("La ricerca nella cartella\r\n%1\r\nnon è stata possibile perché si è "
                                          "verificato il seguente errore:\r\n");
        const QString en =
            QStringLiteral("The folder\r\n%1\r\ncould not be searched because of the following error:\r\n");
        const struct {
            const char *how;
            QString it, en;
        } rows[] = {
            {"removed", it + QStringLiteral("Il file o la cartella non esiste\r\nErrore numero : 2"),
             en + QStringLiteral("No such file or folder\r\nError number: 2")},
            {"unreadable", it + QStringLiteral("Permesso negato\r\nErrore numero : 13"),
             en + QStringLiteral("Permission denied\r\nError number: 13")},
            {"throws", it + QStringLiteral("the disk went away"), en + QStringLiteral("the disk went away")},
            {"empty", QString(), QString()},
        };
        for (const auto &row : rows) {
            QTest::addRow("%s-it", row.how) << QStringLiteral("it") << QString::fromLatin1(row.how) << row.it;
            QTest::addRow("%s-en", row.how) << QStringLiteral("en") << QString::fromLatin1(row.how) << row.en;
        }
    }
    void aFailedSearchShowsTheReason() {
        QFETCH(QString, language);
        QFETCH(QString, how);
        QFETCH(QString, box);
        if (how == QLatin1String("unreadable") && ::geteuid() == 0) {
            // Rights do not stop root: the row runs again in a child that is nobody.
            QProcess child;
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral("/usr/bin/setpriv"),
                        {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                         QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("aFailedSearchShowsTheReason:") + QLatin1String(QTest::currentDataTag())});
            QVERIFY2(child.waitForFinished(120000), "the child did not end");
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, child.readAll().constData());
            return;
        }
        std::optional<WindowTranslations> translations;
        if (language == QLatin1String("en"))
            translations.emplace(QLocale(QLocale::English, QLocale::UnitedStates));
        w.reset();
        dialogs = std::make_shared<FakeDialogs>();
        frmMiniature::Options o = fakeWindowOptions(dialogs, root());
        o.volumes = volumes;
        if (how == QLatin1String("throws"))
            o.onFound = [](const std::filesystem::path &) { throw std::runtime_error("the disk went away"); };
        w = std::make_unique<frmMiniature>(o);
        w->show();
        const auto folder = root() / "failing" / how.toStdString();
        std::filesystem::create_directories(folder / "sub");
        if (how != QLatin1String("empty"))
            writeBytes(folder / "one.exe", peWithIcons(1));
        QVERIFY(ui().Dir1->setPath(folder));
        if (how == QLatin1String("removed"))
            std::filesystem::remove_all(folder);
        if (how == QLatin1String("unreadable")) {
            std::filesystem::permissions(folder, std::filesystem::perms::none);
            // Dir1 still shows the folder and the way up, and no subfolder it cannot read.
            QVERIFY(ui().Dir1->setPath(folder.parent_path()));
            QVERIFY(ui().Dir1->setPath(folder));
            QCOMPARE(ui().Dir1->path(), folder);
            QCOMPARE(ui().Dir1->listCount(), 0);
            QCOMPARE(ui().Dir1->list(-2), folder.parent_path());
        }
        QSignalSpy done(w.get(), &frmMiniature::searchFinished);
        QTest::mouseClick(ui().cmdSearch, Qt::LeftButton);
        QVERIFY(done.wait(10000));
        QCOMPARE(ui().List1->count(), 0);
        QVERIFY(ui().cmdSearch->isVisible());
        QVERIFY(!ui().tmrSearch->isActive());
        if (box.isEmpty()) {
            QVERIFY(dialogs->messages.empty());
        } else {
            QCOMPARE(dialogs->messages.size(), std::size_t{1});
            QCOMPARE(dialogs->messages[0].text, box.arg(QString::fromStdString(folder.native())));
            QVERIFY(dialogs->messages[0].icon == MessageIcon::Critical);
            QVERIFY(dialogs->messages[0].buttons == MessageButtons::Ok);
            QCOMPARE(dialogs->messages[0].title, QStringLiteral("Orvanta"));
        }
        if (how == QLatin1String("unreadable")) {
            // The way up is usable: the parent's entry opens it.
            const int parentRow = ui().Dir1->count() - 2;
            const QRect r = ui().Dir1->visualItemRect(ui().Dir1->item(parentRow));
            QTest::mouseClick(ui().Dir1->viewport(), Qt::LeftButton, {}, r.center());
            QCOMPARE(ui().Dir1->path(), folder.parent_path());
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        }
        if (how == QLatin1String("throws"))
            return; // every walk of this window throws
        // The window goes on: the next search of a readable folder finds its file.
        const auto next = root() / "failing" / "next";
        writeBytes(next / "two.exe", peWithIcons(1));
        QVERIFY(ui().Dir1->setPath(next));
        QTest::mouseClick(ui().cmdSearch, Qt::LeftButton);
        QVERIFY(done.wait(10000));
        QCOMPARE(listed(), QStringList{QStringLiteral("two.exe")});
    }

    void folderChangeDuringASearchDropsIt() {
        const auto big = root() / "big2";
        const Bytes pe = peWithIcons(1);
        for (int f = 0; f < 3000; ++f)
            writeBytes(big / ("f" + std::to_string(f) + ".exe"), pe);
        const auto other = root() / "other";
        std::filesystem::create_directories(other);
        ui().Dir1->setPath(big);
        QSignalSpy done(w.get(), &frmMiniature::searchFinished);
        ui().cmdSearch->click();
        ui().Dir1->setPath(other);
        QVERIFY(!w->searching());
        QVERIFY(ui().cmdSearch->isVisible());
        QVERIFY(ui().cmdStop->isHidden());
        QTest::qWait(300);
        QCOMPARE(done.count(), 0);
        QCOMPARE(ui().List1->count(), 0);
        QVERIFY(w->session().results().empty());
    }

    void autoSearchRunsOnFolderChange() {
        const auto top = root() / "auto";
        writeBytes(top / "one.exe", peWithIcons(1));
        QTest::mouseClick(ui().chkRicAutom, Qt::LeftButton);
        QVERIFY(ui().chkRicAutom->isChecked());
        QVERIFY(!ui().cmdSearch->isEnabled());
        QSignalSpy done(w.get(), &frmMiniature::searchFinished);
        ui().Dir1->setPath(top);
        QVERIFY(done.wait(10000));
        QCOMPARE(listed(), QStringList{QStringLiteral("one.exe")});
        QTest::mouseClick(ui().chkRicAutom, Qt::LeftButton);
        QVERIFY(ui().cmdSearch->isEnabled());
    }

    void singleClickOpensAFolder() {
        const auto top = root() / "nav";
        std::filesystem::create_directories(top / "alpha");
        std::filesystem::create_directories(top / "beta");
        ui().Dir1->setPath(top);
        QCOMPARE(ui().Dir1->list(1), top / "beta");
        const QRect r = ui().Dir1->visualItemRect(ui().Dir1->item(ui().Dir1->count() - 1));
        QTest::mouseClick(ui().Dir1->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(ui().Dir1->path(), top / "beta");
        // The arrow key moves to the parent entry and opens it at once.
        ui().Dir1->setFocus();
        QTest::keyClick(ui().Dir1, Qt::Key_Up);
        QCOMPARE(ui().Dir1->path(), top);
    }

    void aVanishedFolderOpensItsNearestExistingAncestor() {
        const auto top = root() / "gone";
        std::filesystem::create_directories(top / "alpha" / "inner" / "deep");
        std::filesystem::create_directories(top / "beta");
        auto clickRow = [&](int row) {
            const QRect r = ui().Dir1->visualItemRect(ui().Dir1->item(row));
            QTest::mouseClick(ui().Dir1->viewport(), Qt::LeftButton, {}, r.center());
        };
        auto rowOf = [&](const std::filesystem::path &p) {
            for (int i = 0; i < ui().Dir1->count(); ++i)
                if (ui().Dir1->list(i - ui().Dir1->count() + ui().Dir1->listCount()) == p)
                    return i;
            return -1;
        };
        // A subfolder removed after the list was read: the current folder is read again.
        ui().Dir1->setPath(top);
        std::filesystem::remove_all(top / "beta");
        ui().List1->addItem(QStringLiteral("kept"));
        QSignalSpy changed(ui().Dir1, &FolderList::changed);
        clickRow(rowOf(top / "beta"));
        QCOMPARE(ui().Dir1->path(), top);
        QCOMPARE(ui().Dir1->listCount(), 1);
        QCOMPARE(ui().Dir1->list(0), top / "alpha");
        QCOMPARE(ui().Dir1->listIndex(), -1); // the highlight is back on the current folder
        QCOMPARE(changed.count(), 0);
        QCOMPARE(ui().List1->count(), 1); // the same folder: its results stay

        // The current folder and its parent removed: the nearest ancestor left
        // opens, and the window forgets the old folder's results.
        ui().Dir1->setPath(top / "alpha" / "inner");
        ui().List1->addItem(QStringLiteral("stale"));
        std::filesystem::remove_all(top / "alpha");
        clickRow(rowOf(top / "alpha" / "inner" / "deep"));
        QCOMPARE(ui().Dir1->path(), top);
        QCOMPARE(ui().Dir1->listCount(), 0);
        QCOMPARE(ui().List1->count(), 0);
        QCOMPARE(ui().Drive1->drive(), std::filesystem::path("/"));
    }

    void unavailableDriveAsksAgainThenGoesBack() {
        dialogs->answers = {MessageResult::Yes, MessageResult::No};
        ui().Drive1->setCurrentIndex(1);
        volumes->notReady.insert(root() / "cdrom");
        Q_EMIT ui().Drive1->activated(1);
        QCOMPARE(dialogs->messages.size(), std::size_t{2});
        QCOMPARE(dialogs->messages[0].text, QStringLiteral("Periferica non disponibile!\r\nRiprovare?"));
        QCOMPARE(dialogs->messages[0].title, QStringLiteral("Errore"));
        QVERIFY(dialogs->messages[0].buttons == MessageButtons::YesNo);
        QVERIFY(dialogs->messages[0].icon == MessageIcon::None);
        QCOMPARE(ui().Drive1->drive(), std::filesystem::path("/"));
        QCOMPARE(ui().Dir1->path(), root());
    }

    void aReadyDriveOpensItsCurrentFolder() {
        Q_EMIT ui().Drive1->activated(1);
        QCOMPARE(ui().Dir1->path(), root() / "cdrom");
        QVERIFY(dialogs->messages.empty());
        Q_EMIT ui().Drive1->activated(0);
        QCOMPARE(ui().Dir1->path(), root()); // the folder last shown on "/"
    }

    // The places of a made-up home after the volumes; choosing one is choosing a drive.
    void placesFollowTheVolumesAndActAsDrives() {
        const PlaceHome home;
        const std::filesystem::path bottle = home.prefix(".local/share/bottles/bottles/MyBottle");
        writeBytes(bottle / "Program Files" / "app.exe", peWithIcons(1));
        home.steamGame(".local/share/Steam", "220", "Half-Life 2");
        home.prefix(".wine");
        volumes->placesOf = home.env();
        QCOMPARE(controlsOf(*w).Drive1->count(), 2); // read when the list was made: none then
        controlsOf(*w).Drive1->showPopup();          // read again as the list opens
        controlsOf(*w).Drive1->hidePopup();
        const QStringList expected = {QStringLiteral("/"),
                                      QStringLiteral("cdrom"),
                                      QStringLiteral("tester [Home]"),
                                      QStringLiteral("predefinito [Wine]"),
                                      QStringLiteral("MyBottle [Bottles]"),
                                      QStringLiteral("Half-Life 2 [Steam]")};
        QStringList shown;
        for (int i = 0; i < controlsOf(*w).Drive1->count(); ++i)
            shown << controlsOf(*w).Drive1->itemText(i);
        QCOMPARE(shown, expected);
        QCOMPARE(controlsOf(*w).Drive1->currentIndex(), 0); // the drive shown did not change

        // With automatic search on, choosing the bottle opens its drive_c and searches it.
        controlsOf(*w).Check1->setChecked(true); // the program is in a subfolder, as installers put it
        QTest::mouseClick(controlsOf(*w).chkRicAutom, Qt::LeftButton);
        QSignalSpy done(w.get(), &frmMiniature::searchFinished);
        controlsOf(*w).Drive1->setCurrentIndex(4);
        Q_EMIT controlsOf(*w).Drive1->activated(4);
        QCOMPARE(controlsOf(*w).Dir1->path(), bottle);
        QCOMPARE(controlsOf(*w).Drive1->drive(), bottle);
        QVERIFY(done.wait(10000));
        QCOMPARE(listed(), QStringList{QStringLiteral("app.exe")});
        QVERIFY(dialogs->messages.empty());

        // Inside the place it stays chosen; out of it, the volume holding the folder is.
        QVERIFY(controlsOf(*w).Dir1->setPath(bottle / "Program Files"));
        QCOMPARE(controlsOf(*w).Drive1->currentIndex(), 4);
        QVERIFY(done.wait(10000));
        QVERIFY(controlsOf(*w).Dir1->setPath(root() / "cdrom"));
        QCOMPARE(controlsOf(*w).Drive1->currentIndex(), 1);
        QCOMPARE(controlsOf(*w).Drive1->drive(), root() / "cdrom");
        QVERIFY(done.wait(10000));
        QTest::mouseClick(controlsOf(*w).chkRicAutom, Qt::LeftButton);

        // A medium mounted while the window is open shows when the list opens, and goes when it is taken out.
        home.folder(home.media() / "tester" / "USB");
        controlsOf(*w).Drive1->showPopup();
        controlsOf(*w).Drive1->hidePopup();
        QCOMPARE(controlsOf(*w).Drive1->itemText(controlsOf(*w).Drive1->count() - 1),
                 QStringLiteral("USB [Rimovibile]"));
        Q_EMIT controlsOf(*w).Drive1->activated(controlsOf(*w).Drive1->count() - 1);
        QCOMPARE(controlsOf(*w).Dir1->path(), home.media() / "tester" / "USB");
        std::filesystem::remove_all(home.media() / "tester" / "USB");
        controlsOf(*w).Drive1->showPopup();
        controlsOf(*w).Drive1->hidePopup();
        QCOMPARE(controlsOf(*w).Drive1->count(), expected.size());
        QCOMPARE(controlsOf(*w).Drive1->currentText(), QStringLiteral("/")); // its volume is shown in its place

        // The classic drives behave as before.
        Q_EMIT controlsOf(*w).Drive1->activated(0);
        QCOMPARE(controlsOf(*w).Drive1->drive(), std::filesystem::path("/"));
        volumes->placesOf.reset();
    }

    // A place holds its programs in folders below it: choosing one ticks the
    // subfolder search, visibly, so the search finds them; a plain drive
    // leaves the box as the user set it, and the user may clear it again.
    void choosingAPlaceSearchesItsSubfolders() {
        const PlaceHome home;
        const std::filesystem::path wine = home.prefix(".wine");
        writeBytes(wine / "Program Files" / "App" / "x.exe", peWithIcons(1));
        volumes->placesOf = home.env();
        ui().Drive1->showPopup(); // the places are read as the list opens
        ui().Drive1->hidePopup();
        const int winePlace = ui().Drive1->findText(QStringLiteral("predefinito [Wine]"));
        QVERIFY(winePlace >= 0);
        QVERIFY(!ui().Check1->isChecked());
        QSignalSpy done(w.get(), &frmMiniature::searchFinished);

        ui().Drive1->setCurrentIndex(winePlace);
        Q_EMIT ui().Drive1->activated(winePlace);
        QCOMPARE(ui().Dir1->path(), wine);
        QVERIFY(ui().Check1->isChecked());
        QTest::mouseClick(ui().cmdSearch, Qt::LeftButton);
        QVERIFY(done.wait(10000));
        QCOMPARE(listed(), QStringList{QStringLiteral("x.exe")});

        // Cleared by the user, the box stays clear and the search is the classic one.
        QTest::mouseClick(ui().Check1, Qt::LeftButton);
        QVERIFY(!ui().Check1->isChecked());
        QTest::mouseClick(ui().cmdSearch, Qt::LeftButton);
        QVERIFY(done.wait(10000));
        QCOMPARE(ui().List1->count(), 0);
        QVERIFY(dialogs->messages.empty());

        // A plain drive leaves the box as it is, clear or ticked.
        for (const bool ticked : {false, true}) {
            ui().Check1->setChecked(ticked);
            const int drive = ticked ? 0 : 1;
            ui().Drive1->setCurrentIndex(drive);
            Q_EMIT ui().Drive1->activated(drive);
            QCOMPARE(ui().Drive1->currentPlace(), nullptr);
            QCOMPARE(ui().Check1->isChecked(), ticked);
        }
        volumes->placesOf.reset();
    }

    // The window opens on the place that holds its start folder, the deepest
    // one, rather than on the volume; a folder outside every place shows its volume.
    void theStartFolderShowsItsPlace_data() {
        QTest::addColumn<QString>("start"); // below the made-up home's root
        QTest::addColumn<QString>("shown");
        QTest::newRow("home") << QStringLiteral("home/tester") << QStringLiteral("tester [Home]");
        QTest::newRow("in the home") << QStringLiteral("home/tester/Downloads") << QStringLiteral("tester [Home]");
        QTest::newRow("prefix") << QStringLiteral("home/tester/.wine/drive_c/Program Files")
                                << QStringLiteral("predefinito [Wine]");
        QTest::newRow("bottle") << QStringLiteral("home/tester/.local/share/bottles/bottles/MyBottle/drive_c")
                                << QStringLiteral("MyBottle [Bottles]");
        QTest::newRow("above the prefix") << QStringLiteral("home/tester/.wine") << QStringLiteral("tester [Home]");
        QTest::newRow("outside") << QStringLiteral("elsewhere") << QStringLiteral("/");
    }
    void theStartFolderShowsItsPlace() {
        QFETCH(QString, start);
        QFETCH(QString, shown);
        const PlaceHome home;
        home.prefix(".wine");
        home.prefix(".local/share/bottles/bottles/MyBottle");
        home.folder("Downloads");
        home.folder(home.root() / "elsewhere");
        w.reset();
        volumes->placesOf = home.env();
        frmMiniature::Options o = fakeWindowOptions(dialogs, root());
        o.volumes = volumes;
        o.startFolder = home.root() / start.toStdString();
        w = std::make_unique<frmMiniature>(o);
        // The places are read once the window has been painted, not before.
        QCOMPARE(volumes->placesRead, 0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(ui().Dir1->path(), home.root() / start.toStdString());
        QTRY_COMPARE(volumes->placesRead, 1);
        QCOMPARE(ui().Drive1->currentText(), shown);
        QVERIFY(!ui().Check1->isChecked()); // a start is no choice of the user's: the box stays clear
        volumes->placesOf.reset();
    }

    void escClosesTheOpenDropDownOnly() {
        // The drive list opened from the keyboard, then the grid's pop-up menu.
        ui().Drive1->setFocus();
        QTest::keyClick(ui().Drive1, Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QWidget *popup = QApplication::activePopupWidget();
        QCOMPARE(popup->parentWidget(), static_cast<QWidget *>(ui().Drive1));
        QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(w->isVisible());
        QCOMPARE(ui().Drive1->drive(), std::filesystem::path("/")); // the drive did not change

        ui().pop_menu->popup(w->mapToGlobal(QPoint(10, 10)));
        QTRY_COMPARE(QApplication::activePopupWidget(), static_cast<QWidget *>(ui().pop_menu));
        QTest::keyClick(ui().pop_menu->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!ui().pop_menu->isVisible());
        QVERIFY(w->isVisible());

        // The offscreen platform leaves the closed menu active; a desktop gives the window back.
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        // With nothing open, Esc still presses the exit button.
        QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(!w->isVisible());
    }

    // --- the icon grid ---------------------------------------------------

    void showFile(int icons) {
        const auto folder = root() / ("grid" + std::to_string(icons));
        writeBytes(folder / "shell.dll", peWithIcons(icons));
        ui().optTipoFile[1]->setChecked(true);
        search(folder);
        QCOMPARE(w->session().NumIcone(), icons);
    }
    void clickCell(int k, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(ui().picMin, button, {}, centreOfCell(k));
    }

    void pagingOfTwentyTwentyOneAndFortyFive() {
        showFile(20);
        QVERIFY(!ui().VScroll->isEnabled());
        QVERIFY(pixel(cellRects(19, w->pageStyle()).icon + QPoint(10, 10)) == QColor(255, 0, 0));
        QCOMPARE(ui().picContainer->width(), ui().picMin->width() + 4);

        showFile(21);
        QVERIFY(ui().VScroll->isEnabled());
        QCOMPARE(ui().VScroll->maximum(), 1);
        QCOMPARE(ui().picContainer->width(), ui().picMin->width() + 5); // widened by 75 twips
        ui().VScroll->setValue(1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));

        showFile(45);
        QCOMPARE(ui().VScroll->maximum(), 25);
        QCOMPARE(ui().VScroll->pageStep(), 20);
        QCOMPARE(ui().VScroll->singleStep(), 20);
        ui().VScroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(ui().VScroll->value(), 20);
        const QImage page20 = ui().picMin->image();
        ui().VScroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(ui().VScroll->value(), 25);
        const QImage page25 = ui().picMin->image();
        // The number under each cell is the icon's index: index 25 is cell 5 of
        // the page at 20 and cell 0 of the page at 25, drawn the same.
        const auto s = w->pageStyle();
        QCOMPARE(page25.copy(cellRects(0, s).bar), page20.copy(cellRects(5, s).bar));
        QVERIFY(page25.copy(cellRects(0, s).bar) != page20.copy(cellRects(0, s).bar));
        // Choosing another file goes back to the first page and empties the selection.
        clickCell(0); // icon 25
        QCOMPARE(w->session().Selezione(), std::vector<int>{25});
        ui().List1->setCurrentRow(-1);
        ui().List1->setCurrentRow(0);
        QCOMPARE(ui().VScroll->value(), 0);
        QVERIFY(w->session().Selezione().empty());
    }

    void theWheelOverTheGridTurnsPages() {
        auto wheel = [&](int angle) {
            const QPoint at = centreOfCell(6);
            QWheelEvent e(at, ui().picMin->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QApplication::sendEvent(ui().picMin, &e);
        };
        showFile(45);
        const QImage first = ui().picMin->image();
        wheel(-120); // one step towards the user: the next page
        QCOMPARE(ui().VScroll->value(), 20);
        QVERIFY(ui().picMin->image() != first); // repainted through the scroll bar's change
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));
        wheel(-60); // half a step (a touchpad) waits for the other half
        QCOMPARE(ui().VScroll->value(), 20);
        wheel(-60);
        QCOMPARE(ui().VScroll->value(), 25); // clamped at the last page
        wheel(120);
        QCOMPARE(ui().VScroll->value(), 5);
        wheel(240);
        QCOMPARE(ui().VScroll->value(), 0);
        QCOMPARE(ui().picMin->image(), first);
        // A file of one page does not move.
        showFile(12);
        wheel(-120);
        QCOMPARE(ui().VScroll->value(), 0);
    }

    void cellLooksUnselectedAndSelected() {
        showFile(12);
        QCOMPARE(ui().lblNumIcone->text(), QStringLiteral("Il file selezionato contiene  12  Icone"));
        const auto r = cellRects(0, w->pageStyle());
        QCOMPARE(pixel(r.cell.topLeft()), QColor(255, 255, 255)); // raised edge
        QCOMPARE(pixel(r.cell.bottomRight()), QColor(128, 128, 128));
        QCOMPARE(pixel(r.icon + QPoint(10, 10)), QColor(255, 0, 0));
        QCOMPARE(pixel(r.bar.topLeft() + QPoint(1, 1)), QColor(128, 128, 128));
        clickCell(0);
        QCOMPARE(w->session().IconaCorrente(), 0);
        QCOMPARE(w->session().Selezione(), std::vector<int>{0});
        QCOMPARE(pixel(r.icon + QPoint(10, 10)), QColor(0, 255, 255)); // inverted
        QCOMPARE(pixel(r.cell.topLeft()), QColor(128, 128, 128));      // sunken edge
        QCOMPARE(pixel(r.cell.bottomRight()), QColor(255, 255, 255));
        QCOMPARE(pixel(r.bar.topLeft() + QPoint(1, 1)), QColor(0, 0, 255));
        bool white = false;
        for (int x = r.bar.left(); x <= r.bar.right(); ++x)
            for (int y = r.bar.top(); y <= r.bar.bottom(); ++y)
                white = white || pixel(QPoint(x, y)) == QColor(255, 255, 255);
        QVERIFY2(white, "the index number is written in white on the bar");
        clickCell(0);
        QVERIFY(w->session().Selezione().empty());
        QCOMPARE(w->session().IconaCorrente(), 0);
        QCOMPARE(pixel(r.icon + QPoint(10, 10)), QColor(255, 0, 0));
    }

    void selectionOrderBeepAndTheStripByTheScrollBar() {
        showFile(12);
        clickCell(5);
        clickCell(2);
        clickCell(9);
        QCOMPARE(w->session().Selezione(), (std::vector<int>{5, 2, 9}));
        clickCell(2);
        QCOMPARE(w->session().Selezione(), (std::vector<int>{5, 9}));
        QCOMPARE(w->session().IconaCorrente(), 2);
        clickCell(15); // past the last icon
        QCOMPARE(dialogs->beeps, 1);
        QCOMPARE(w->session().Selezione(), (std::vector<int>{5, 9}));
        QTest::mouseClick(ui().picMin, Qt::LeftButton, {}, QPoint(ui().picMin->width() - 1, 10));
        QCOMPARE(w->session().Selezione(), (std::vector<int>{5, 9}));
        QCOMPARE(w->session().IconaCorrente(), 2);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(ui().List1));
    }

    void hoverFollowsTheCellAndHidesPastTheLast() {
        showFile(6);
        QTest::mouseMove(ui().picMin, centreOfCell(5));
        QTRY_VERIFY(ui().Shape1->isVisible());
        QCOMPARE(ui().Shape1->pos(), cellRects(5, w->pageStyle()).cell.topLeft());
        QTest::mouseMove(ui().picMin, centreOfCell(6));
        QTRY_VERIFY(!ui().Shape1->isVisible());
    }

    void menuEntriesAndNoMenuOnAnEmptyPage() {
        QSignalSpy shown(w.get(), &frmMiniature::menuAboutToShow);
        // The entries of the whole file and of the selection shown, by their
        // place: 5 to 8 the whole file's separator, its two classic batches
        // and every icon as PNG; 9 to 11 the selection's separator and batches.
        auto visible = [&] {
            std::vector<int> v;
            for (int i = 5; i < 12; ++i)
                if (ui().menu[static_cast<std::size_t>(i)]->isVisible())
                    v.push_back(i);
            ui().pop_menu->hide();
            return v;
        };
        showFile(1);
        clickCell(0, Qt::RightButton);
        QCOMPARE(shown.count(), 1);
        QCOMPARE(visible(), std::vector<int>{});
        showFile(3);
        clickCell(1, Qt::RightButton);
        QCOMPARE(visible(), (std::vector<int>{5, 6, 7, 8}));
        clickCell(1);
        clickCell(7, Qt::RightButton); // an empty cell: the menu still opens
        QCOMPARE(visible(), (std::vector<int>{5, 6, 7, 8, 9, 10, 11}));
        const int before = shown.count();
        ui().Dir1->setPath(root()); // a folder change empties the grid
        QCOMPARE(w->session().NumIcone(), 0);
        clickCell(0, Qt::RightButton);
        QCOMPARE(shown.count(), before);
    }

    void unreadableFileAndTheIconLibraryCaption() {
        const auto folder = root() / "icl";
        writeBytes(folder / "lib.icl", peWithIcons(2));
        ui().optTipoFile[2]->setChecked(true);
        search(folder);
        QCOMPARE(ui().lblDescrFile->text(), QStringLiteral("Icon Library Microangelo"));
        // The file gone since the search: chosen again, it shows no icon.
        std::filesystem::remove(folder / "lib.icl");
        ui().List1->setCurrentRow(-1);
        ui().List1->setCurrentRow(0);
        QCOMPARE(ui().lblNumIcone->text(), QStringLiteral("Il file selezionato contiene  0  Icona"));
    }

    void aDescriptionWithMarkupShowsAsText() {
        // Nested tables kept a rich-text label busy for many seconds; an image
        // tag would have loaded a local file.
        std::u16string markup;
        for (int i = 0; i < 40; ++i)
            markup += u"<table><tr><td>";
        markup += u"<b>grassetto</b> <img src=\"/etc/hostname\"> <a href=\"x\">&amp;</a>";
        for (int i = 0; i < 40; ++i)
            markup += u"</td></tr></table>";
        std::vector<PeResource> r;
        r.push_back({restype::Icon, u"", 1, 0x409, buildDib(32, 32, 24)});
        r.push_back({restype::GroupIcon, u"", 1, 0x409, buildGroup({{32, 32, 24, 1}})});
        r.push_back({restype::Version, u"", 1, 0x409, buildVersion({{0x409, 0x4B0}}, {{"040904B0", markup}})});
        const auto folder = root() / "markup";
        writeBytes(folder / "<b>nome<br>.exe", buildPe(r));
        search(folder);
        QCOMPARE(ui().List1->count(), 1);
        QCOMPARE(ui().List1->item(0)->text(), QStringLiteral("<b>nome<br>.exe"));
        QCOMPARE(ui().lblDescrFile->textFormat(), Qt::PlainText);
        QCOMPARE(ui().lblDescrFile->text(), QString::fromStdU16String(markup));
        QCOMPARE(ui().lblNumIcone->textFormat(), Qt::PlainText);
        // Laid out and painted as plain characters.
        QVERIFY(!w->grab().isNull());
    }

    void countLabelShowsFourAndFiveDigitCountsWhole() {
        const int counts[] = {12, 1000, 12345};
        for (const int n : counts) {
            // n groups that all name one image, so the file stays small.
            std::vector<PeResource> r;
            r.push_back({restype::Icon, u"", 1, 0x409, buildDib(32, 32, 24)});
            for (int i = 0; i < n; ++i)
                r.push_back(
                    {restype::GroupIcon, u"", static_cast<std::uint16_t>(i + 1), 0x409, buildGroup({{32, 32, 24, 1}})});
            const auto folder = root() / ("count" + std::to_string(n));
            writeBytes(folder / "many.exe", buildPe(r));
            search(folder);
            QCOMPARE(w->session().NumIcone(), n);
            const QString text = ui().lblNumIcone->text();
            QCOMPARE(text, QStringLiteral("Il file selezionato contiene  %1  Icone").arg(n));
            const QFontMetricsF metrics(ui().lblNumIcone->font(), ui().lblNumIcone);
            QVERIFY2(metrics.horizontalAdvance(text) <= ui().lblNumIcone->contentsRect().width(),
                     qPrintable(QStringLiteral("%1 clipped").arg(n)));
            QVERIFY(ui().lblNumIcone->font().pointSizeF() >= 6);
            if (n < 100) // a short count keeps the window's own font
                QCOMPARE(ui().lblNumIcone->font().pointSizeF(), w->font().pointSizeF());
        }
        // And a short count after a long one is back at full size.
        showFile(3);
        QCOMPARE(ui().lblNumIcone->font().pointSizeF(), w->font().pointSizeF());
    }

    void atPixelRatioTwoTheIconIsChosenForTheDevicePixels() {
        // Group 1: 32 px red, 48 px green. Group 2: 32 px red, 64 px in a
        // one-pixel check of blue and white.
        Bytes check = buildDib(64, 64, 24, 0x000000FF);
        constexpr std::size_t kHeader = 40, kRow = 64 * 3;
        for (std::size_t y = 0; y < 64; ++y)
            for (std::size_t x = 0; x < 64; ++x)
                if ((x + y) % 2)
                    for (std::size_t c = 0; c < 3; ++c)
                        check[kHeader + (63 - y) * kRow + x * 3 + c] = 0xFF; // rows bottom-up
        std::vector<PeResource> r;
        r.push_back({restype::Icon, u"", 1, 0x409, buildDib(32, 32, 24, 0x00FF0000)});
        r.push_back({restype::Icon, u"", 2, 0x409, buildDib(48, 48, 24, 0x0000FF00)});
        r.push_back({restype::Icon, u"", 3, 0x409, check});
        r.push_back({restype::GroupIcon, u"", 1, 0x409, buildGroup({{32, 32, 24, 1}, {48, 48, 24, 2}})});
        r.push_back({restype::GroupIcon, u"", 2, 0x409, buildGroup({{32, 32, 24, 1}, {64, 64, 24, 3}})});
        const Bytes file = buildPe(r);
        MemorySource source(file);
        const IconLibrary library = test::shownLibrary(source);
        QCOMPARE(library.count(), 2);

        const PageStyle style = w->pageStyle();
        auto page = [&](qreal ratio) {
            QImage image((QSizeF(ui().picMin->size()) * ratio).toSize(), QImage::Format_RGB32);
            image.setDevicePixelRatio(ratio);
            drawPage(image, library, 0, 2, {}, style);
            return image;
        };
        // The device pixels of the 32 by 32 square of page position k.
        auto square = [&](const QImage &image, int k) {
            const qreal ratio = image.devicePixelRatio();
            return image.copy(
                QRect((QPointF(cellRects(k, style).icon) * ratio).toPoint(), (QSizeF(32, 32) * ratio).toSize()));
        };
        auto solid = [](const QImage &part, QColor colour) {
            for (int y = 0; y < part.height(); ++y)
                for (int x = 0; x < part.width(); ++x)
                    if (part.pixelColor(x, y) != colour)
                        return false;
            return true;
        };

        // At ratio 1 nothing changes: the 32 px images.
        const QImage one = page(1);
        QCOMPARE(square(one, 0).size(), QSize(32, 32));
        QVERIFY(solid(square(one, 0), QColor(255, 0, 0)));
        QVERIFY(solid(square(one, 1), QColor(255, 0, 0)));
        // At ratio 2 the square is 64 device pixels: the 48 px image is nearer
        // than the 32 px one, and a 64 px image is drawn pixel for pixel.
        const QImage two = page(2);
        const QImage green = square(two, 0);
        QCOMPARE(green.size(), QSize(64, 64));
        QVERIFY(solid(green, QColor(0, 255, 0)));
        const QImage checked = square(two, 1);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                QCOMPARE(checked.pixelColor(x, y), (x + y) % 2 ? QColor(255, 255, 255) : QColor(0, 0, 255));
    }

    void assistiveTechnologyReadsNamesAndTheGridsCells() {
        const struct {
            QWidget *widget;
            const char *name;
        } named[] = {{ui().cmdInfo, "Informazioni su Orvanta"},
                     {ui().List1, "File con icone"},
                     {ui().Dir1, "Cartelle"},
                     {ui().VScroll, "Pagine di icone"},
                     {ui().picMin, "Icone del file"}};
        for (const auto &n : named) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(n.widget);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), QString::fromUtf8(n.name));
            QVERIFY2(!a->text(QAccessible::Description).isEmpty(), n.name);
        }

        // Qt names a drop-down list by its current entry; the description says what it is for.
        QCOMPARE(QAccessible::queryAccessibleInterface(ui().Drive1)->text(QAccessible::Description),
                 QStringLiteral("Unità in cui effettuare la ricerca"));

        QAccessibleInterface *grid = QAccessible::queryAccessibleInterface(ui().picMin);
        QCOMPARE(grid->role(), QAccessible::List);
        QCOMPARE(grid->childCount(), 1); // nothing shown: only the scroll bar
        QCOMPARE(grid->child(0)->object(), static_cast<QObject *>(ui().VScroll));

        showFile(45);
        ui().VScroll->setValue(20);
        clickCell(3);
        grid = QAccessible::queryAccessibleInterface(ui().picMin);
        QCOMPARE(grid->childCount(), 21);
        for (int k = 0; k < 20; ++k) {
            QAccessibleInterface *cell = grid->child(k);
            QVERIFY(cell && cell->isValid());
            QCOMPARE(cell->role(), QAccessible::ListItem);
            QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Icona %1").arg(20 + k));
            QVERIFY(!cell->text(QAccessible::Description).isEmpty());
            QCOMPARE(cell->parent(), grid);
            QCOMPARE(grid->indexOfChild(cell), k);
            QCOMPARE(cell->state().selected, k == 3);
            const QRect r = cellRects(k, w->pageStyle()).cell;
            QCOMPARE(cell->rect(), QRect(ui().picMin->mapToGlobal(r.topLeft()), r.size()));
            QCOMPARE(grid->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
            // Registered, so a screen reader's bridge can name it.
            QVERIFY(QAccessible::uniqueId(cell) != 0);
        }
        QCOMPARE(w->session().Selezione(), std::vector<int>{23});
        // The last page of 45 icons starts at 25: the cells follow the page.
        ui().VScroll->setValue(25);
        QCOMPARE(grid->child(0)->text(QAccessible::Name), QStringLiteral("Icona 25"));
        QVERIFY(!grid->child(0)->state().selected);
        // A file of 3 icons has 3 cells; the fourth cell is gone.
        QAccessibleInterface *fourth = grid->child(3);
        showFile(3);
        QCOMPARE(grid->childCount(), 4);
        QVERIFY(!fourth->isValid());
    }

    void paintsARealFixture() {
        const QString fixture = QStringLiteral(ORVANTA_FIXTURES_DIR "/pe32_icons.dll");
        QVERIFY2(QFile::exists(fixture), "fixture missing");
        const auto folder = root() / "real";
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(fixture.toStdString(), folder / "pe32_icons.dll");
        ui().optTipoFile[1]->setChecked(true);
        search(folder);
        QVERIFY(w->session().NumIcone() > 1);
        const auto r = cellRects(0, w->pageStyle());
        int coloured = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                coloured += pixel(r.icon + QPoint(x, y)) != QColor(192, 192, 192);
        QVERIFY(coloured > 50);
    }
};

QTEST_MAIN(TestFrmMiniature)
#include "test_frmMiniature.moc"
