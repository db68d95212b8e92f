// SPDX-License-Identifier: MIT
// The main window's session without a widget: a file chosen from the
// results, its pages, presses and drags on the grid, the keyboard cursor, the
// menu's groups and a dropped file waiting for its search.
#include "TestSupport.h"
#include "modules/MiniatureSession.h"
#include "support/PeBuilder.h"

#include <QMimeData>
#include <QTemporaryDir>
#include <QtTest>

using namespace orv;
using namespace orv::test;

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

private Q_SLOTS:
    void init() {
        dialogs = std::make_shared<FakeDialogs>();
        session = std::make_unique<MiniatureSession>(MiniatureSession::Seams{dialogs, {}, {}});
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
        session->toggleSelection(1);
        QVERIFY(session->menuGroupShown(MenuGroup::Selection));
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
};

QTEST_MAIN(TestSession)
#include "test_session.moc"
