// SPDX-License-Identifier: MIT
// The grid's geometry, paging, selection and menu rules, without a window.
#include "modules/ExportCommands.h"
#include "modules/IconGrid.h"
#include "modules/WindowPlacement.h"
#include "modules/WindowTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

using namespace orv;

TEST(Grid, PagingFollowsTheCount) {
    struct Case {
        int num, value;
        bool enabled;
        int max, first, length;
    } cases[] = {
        {0, 0, false, 0, 0, 0},   {1, 0, false, 0, 0, 1},     {20, 0, false, 0, 0, 20},   {21, 0, true, 1, 0, 20},
        {21, 1, true, 1, 1, 20},  {45, 20, true, 25, 20, 20}, {45, 40, true, 25, 25, 20}, // the scroll bar clamps
        {20, 7, false, 0, 0, 20}, // a single page always starts at 0
    };
    for (const Case &c : cases) {
        const auto p = IconGrid::page(c.num, c.value);
        EXPECT_EQ(p.scrollEnabled, c.enabled) << c.num;
        EXPECT_EQ(p.scrollMax, c.max) << c.num;
        EXPECT_EQ(p.first, c.first) << c.num << "@" << c.value;
        EXPECT_EQ(p.length, c.length) << c.num;
    }
}

TEST(Grid, CellUnderAPoint) {
    struct Case {
        int x, y;
        std::optional<int> position;
    } cases[] = {
        {0, 0, 0},
        {644, 899, 0},
        {645, 0, 1},
        {1935, 0, 3},
        {0, 900, 4},
        {2000, 3700, 19},
        {2580, 0, std::nullopt}, // right of the fourth column
        {-1, 0, std::nullopt},
        {0, -1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IconGrid::positionUnder(QPoint(c.x, c.y)), c.position) << c.x << "," << c.y;
    EXPECT_EQ(IconGrid::rowColumn(QPoint(-1, 1800)), QPoint(-1, 2));
}

TEST(Grid, CountCaption) {
    EXPECT_EQ(texts::countText(0), QStringLiteral("Il file selezionato contiene  0  Icona"));
    EXPECT_EQ(texts::countText(1), QStringLiteral("Il file selezionato contiene  1  Icona"));
    EXPECT_EQ(texts::countText(12), QStringLiteral("Il file selezionato contiene  12  Icone"));
}

TEST(Grid, MenuEntriesFitTheFileAndTheSelection) {
    // The entries shown, by their place in the menu, for a file of num icons
    // (or cursors, in the cursor view).
    auto shown = [](int num, bool emptySelection, GridView view = GridView::Icons, bool scheme = false) {
        std::vector<int> v;
        for (std::size_t i = 0; i < kMenuLayout.size(); ++i)
            if (menuRowShown(kMenuLayout[i], MenuState{view, num, emptySelection, scheme}))
                v.push_back(static_cast<int>(i));
        return v;
    };
    // Every icon as PNG (8) joins the whole file's classic batches.
    EXPECT_EQ(shown(1, true), (std::vector<int>{0, 1, 2, 3, 4, 12, 13, 14}));
    EXPECT_EQ(shown(1, false), (std::vector<int>{0, 1, 2, 3, 4, 12, 13, 14}));
    EXPECT_EQ(shown(2, true), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14}));
    EXPECT_EQ(shown(2, false), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
    EXPECT_EQ(kMenuLayout[0].command, MenuCommand::CopyToClipboard);
    EXPECT_EQ(kMenuLayout[7].command, MenuCommand::SaveAllIcons);
    EXPECT_EQ(kMenuLayout[8].command, MenuCommand::SaveAllPng);
    EXPECT_EQ(kMenuLayout[11].command, MenuCommand::SaveSelectionIcons);
    EXPECT_FALSE(kMenuLayout[9].command); // the selection's separator
    // A folder of a cursor scheme changes nothing in the icon view.
    EXPECT_EQ(shown(2, false, GridView::Icons, true), shown(2, false));
    // The cursor view: the copy, then the cursors' saves (15 to 18), every
    // cursor's for a file of more than one (19 to 22), and the theme of the
    // folder's scheme (23, 24); a selection adds no row, it changes captions.
    EXPECT_EQ(shown(1, true, GridView::Cursors), (std::vector<int>{0, 15, 16, 17, 18}));
    EXPECT_EQ(shown(2, true, GridView::Cursors), (std::vector<int>{0, 15, 16, 17, 18, 19, 20, 21, 22}));
    EXPECT_EQ(shown(2, false, GridView::Cursors), shown(2, true, GridView::Cursors));
    EXPECT_EQ(shown(1, true, GridView::Cursors, true), (std::vector<int>{0, 15, 16, 17, 18, 23, 24}));
    EXPECT_EQ(kMenuLayout[16].command, MenuCommand::SaveCursorPng);
    EXPECT_EQ(kMenuLayout[20].command, MenuCommand::SaveAllCursorsPng);
    EXPECT_EQ(kMenuLayout[24].command, MenuCommand::MakeCursorTheme);
    EXPECT_EQ(kMenuLayout.size(), 25u);
    // Each view's menu holds its own commands and the copy, not the other's.
    EXPECT_TRUE(menuHolds(GridView::Cursors, MenuCommand::CopyToClipboard));
    EXPECT_TRUE(menuHolds(GridView::Icons, MenuCommand::CopyToClipboard));
    EXPECT_FALSE(menuHolds(GridView::Cursors, MenuCommand::SaveAllBitmaps));
    EXPECT_FALSE(menuHolds(GridView::Icons, MenuCommand::SaveCursorXcursor));
    EXPECT_FALSE(IconGrid::menuAvailable(0, 0));
    EXPECT_FALSE(IconGrid::menuAvailable(25, 25));
    EXPECT_TRUE(IconGrid::menuAvailable(26, 25));
}

TEST(Grid, AnEntryThatActsOnTheSelectionSaysSo) {
    // The PNG and as-stored saves act on the selection when there is one, and
    // say so then; every other entry keeps its caption.
    for (const MenuEntry &entry : kMenuLayout) {
        if (!entry.command)
            continue;
        const bool onSelection = scopeOf(*entry.command) == CommandScope::SelectionOrCurrent;
        EXPECT_STREQ(menuCaption(entry, true).source(), entry.caption.source());
        EXPECT_STREQ(menuCaption(entry, false).source(),
                     onSelection ? entry.selectionCaption.source() : entry.caption.source());
        EXPECT_EQ(!!entry.selectionCaption, onSelection);
    }
    EXPECT_STREQ(menuCaption(kMenuLayout[13], false).source(), "Salva le selezionate come PNG...");
}

TEST(Grid, EveryMenuCommandHasOneRowAndEveryRowACommand) {
    // The commands are the numbers scopeOf names; the rows' commands must be
    // exactly those, each once.
    std::set<MenuCommand> commands;
    for (int n = 0; n < 256; ++n)
        if (scopeOf(static_cast<MenuCommand>(n)))
            commands.insert(static_cast<MenuCommand>(n));
    std::multiset<MenuCommand> rows;
    for (const MenuEntry &entry : kMenuLayout) {
        EXPECT_EQ(entry.command.has_value(), entry.caption.source() != nullptr);
        if (entry.command)
            rows.insert(*entry.command);
    }
    EXPECT_EQ(std::set<MenuCommand>(rows.begin(), rows.end()), commands);
    EXPECT_EQ(rows.size(), commands.size()); // none twice
    EXPECT_TRUE(commands.count(MenuCommand::CopyToClipboard) && commands.count(MenuCommand::SaveOriginal));
}

TEST(Grid, TheIconsACommandWritesIntoAFolder) {
    const std::vector<int> selection{7, 2, 5};
    using Items = std::vector<std::pair<int, int>>; // index, number
    const struct {
        MenuCommand command;
        Items items;
    } cases[] = {
        {MenuCommand::SaveAllBitmaps, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {MenuCommand::SaveAllIcons, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {MenuCommand::SaveAllPng, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {MenuCommand::SaveSelectionBitmaps, {{7, 1}, {2, 2}, {5, 3}}},
        {MenuCommand::SaveSelectionIcons, {{7, 0}, {2, 1}, {5, 2}}},
        {MenuCommand::SavePng, {{7, 1}, {2, 2}, {5, 3}}},
        {MenuCommand::SaveOriginal, {{7, 0}, {2, 1}, {5, 2}}},
        {MenuCommand::CopyToClipboard, {}},
        {MenuCommand::SaveBitmap, {}},
        {MenuCommand::SaveIcon, {}},
        // Cursors are named by their index, selected or not, as the command line names them.
        {MenuCommand::SaveAllCursorsPng, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {MenuCommand::SaveAllCursorsXcursor, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {MenuCommand::SaveCursorPng, {{7, 7}, {2, 2}, {5, 5}}},
        {MenuCommand::SaveCursorOriginal, {{7, 7}, {2, 2}, {5, 5}}},
        {MenuCommand::MakeCursorTheme, {}},
    };
    for (const auto &c : cases) {
        Items got;
        for (const BatchItem &item : batchItems(c.command, 4, selection))
            got.emplace_back(item.index, item.number);
        EXPECT_EQ(got, c.items) << static_cast<int>(c.command);
    }
    EXPECT_TRUE(batchItems(MenuCommand::SaveSelectionIcons, 4, {}).empty());
}

TEST(Grid, SelectionKeepsTheOrderOfSelecting) {
    std::vector<int> sel;
    EXPECT_TRUE(VerificaSelezione(sel, 5));
    EXPECT_TRUE(VerificaSelezione(sel, 2));
    EXPECT_TRUE(VerificaSelezione(sel, 9));
    EXPECT_EQ(sel, (std::vector<int>{5, 2, 9}));
    EXPECT_FALSE(VerificaSelezione(sel, 2));
    EXPECT_EQ(sel, (std::vector<int>{5, 9}));
    EXPECT_TRUE(VerificaSelezione(sel, 2));
    EXPECT_EQ(sel, (std::vector<int>{5, 9, 2}));
}

TEST(Grid, CellRectanglesInPixels) {
    PageStyle s; // 15 twips a pixel
    auto r = cellRects(0, s);
    EXPECT_EQ(r.cell, QRect(QPoint(0, 0), QPoint(35, 35)));
    EXPECT_EQ(r.icon, QPoint(2, 2));
    EXPECT_EQ(r.caption, QRect(QPoint(-1, 38), QPoint(36, 51)));
    EXPECT_EQ(r.bar, QRect(QPoint(0, 39), QPoint(36, 50)));
    r = cellRects(5, s); // row 1, column 1
    EXPECT_EQ(r.cell.topLeft(), QPoint(43, 60));
    EXPECT_EQ(r.icon, QPoint(45, 62));
    s.twipsPixelX = s.twipsPixelY = 12; // 120 dots per inch
    EXPECT_EQ(cellRects(5, s).cell, QRect(QPoint(54, 75), QPoint(98, 119)));
}

TEST(Grid, KeyboardCursorStaysWithinTheIcons) {
    struct Case {
        int cursor, delta, num, expected;
    } cases[] = {
        {0, -1, 12, 0}, {0, 1, 12, 1}, {11, 1, 12, 11},
        {5, -1, 12, 4}, {3, 0, 12, 3}, {40, 1, 12, 11}, // left from a larger file
        {0, 1, 0, 0},                                   // no icons
        {0, 1, 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IconGrid::moveCursor(c.cursor, c.delta, c.num), c.expected)
            << c.cursor << "+" << c.delta << " of " << c.num;
}

TEST(Grid, TheCursorBringsItsPageByWholePages) {
    struct Case {
        int index, value, num, expected;
    } cases[] = {
        {19, 0, 45, 0},   {20, 0, 45, 20}, {39, 0, 45, 20}, {40, 0, 45, 25}, // clamped at the last page
        {44, 25, 45, 25}, {24, 25, 45, 5}, {4, 25, 45, 0},  {0, 5, 45, 0},
        {7, 1, 21, 1},    {0, 1, 21, 0},   {20, 0, 21, 1}, // a page may start anywhere
        {15, 0, 20, 0},   {15, 9, 20, 0},                  // one page only: always 0
    };
    for (const Case &c : cases)
        EXPECT_EQ(IconGrid::scrollValueShowing(c.index, c.value, c.num), c.expected)
            << "icon " << c.index << " from " << c.value << " of " << c.num;
    for (const Case &c : cases) {
        // Whatever the answer, the icon is on the page it gives.
        const auto p = IconGrid::page(c.num, IconGrid::scrollValueShowing(c.index, c.value, c.num));
        EXPECT_GE(c.index, p.first);
        EXPECT_LT(c.index, p.first + p.length);
    }
}

TEST(Grid, KeyboardPagingClampsLikeTheScrollBar) {
    EXPECT_EQ(IconGrid::pagedScrollValue(0, 1, 45), 20);
    EXPECT_EQ(IconGrid::pagedScrollValue(20, 1, 45), 25);
    EXPECT_EQ(IconGrid::pagedScrollValue(25, 1, 45), 25);
    EXPECT_EQ(IconGrid::pagedScrollValue(25, -1, 45), 5);
    EXPECT_EQ(IconGrid::pagedScrollValue(5, -1, 45), 0);
    EXPECT_EQ(IconGrid::pagedScrollValue(0, 1, 20), 0);
    EXPECT_EQ(IconGrid::pagedScrollValue(0, 1, 0), 0);
}

TEST(Grid, APressIsAClickOrADrag) {
    constexpr int kDistance = 10;
    // An icon not selected is toggled at the press; nothing more at the release.
    GridPress press;
    EXPECT_TRUE(press.press(QPoint(5, 5), 3, false));
    EXPECT_TRUE(press.toggledAtPress());
    EXPECT_FALSE(press.move(QPoint(9, 9), kDistance)); // 8 < 10: still a click
    EXPECT_EQ(press.release(), std::nullopt);
    EXPECT_FALSE(press.toggledAtPress());
    // Dragged, it is toggled back: the drag says the press toggled it.
    EXPECT_TRUE(press.press(QPoint(5, 5), 3, false));
    EXPECT_TRUE(press.move(QPoint(5, 15), kDistance));
    EXPECT_TRUE(press.toggledAtPress());
    EXPECT_EQ(press.release(), std::nullopt);
    // A selected icon waits for the release...
    EXPECT_FALSE(press.press(QPoint(5, 5), 3, true));
    EXPECT_EQ(press.pressedIcon(), 3);
    EXPECT_EQ(press.release(), 3);
    EXPECT_EQ(press.pressedIcon(), std::nullopt);
    // ...and keeps its selection when it is dragged.
    EXPECT_FALSE(press.press(QPoint(5, 5), 3, true));
    EXPECT_FALSE(press.toggledAtPress());
    EXPECT_TRUE(press.move(QPoint(15, 5), kDistance));  // exactly the distance starts the drag
    EXPECT_FALSE(press.move(QPoint(40, 5), kDistance)); // once
    EXPECT_EQ(press.release(), std::nullopt);
    // Moves with no press, or after the release, start nothing.
    EXPECT_FALSE(press.move(QPoint(100, 100), kDistance));
    EXPECT_FALSE(press.move(QPoint(-100, 100), kDistance));
}

TEST(Grid, ADragCarriesTheSelectionOrThePressedIcon) {
    EXPECT_EQ(iconsToDrag({5, 2, 9}, 2), (std::vector<int>{5, 2, 9}));
    EXPECT_EQ(iconsToDrag({5, 2, 9}, 4), std::vector<int>{4});
    EXPECT_EQ(iconsToDrag({}, 0), std::vector<int>{0});
}

TEST(Grid, TheKeyboardCursorIsADottedFrameInsideTheCell) {
    const PageStyle s;
    for (int k : {0, 7, 19}) {
        const CellRects r = cellRects(k, s);
        const QRect inner = r.cell.adjusted(1, 1, -1, -1);
        const std::vector<QPoint> dots = keyboardCursorDots(k, s);
        ASSERT_FALSE(dots.empty());
        for (const QPoint &p : dots) {
            // On the frame one pixel inside the cell's edge, clear of the icon.
            EXPECT_TRUE(inner.contains(p)) << k;
            EXPECT_FALSE(inner.adjusted(1, 1, -1, -1).contains(p)) << k;
            EXPECT_FALSE(QRect(r.icon, QSize(32, 32)).contains(p)) << k;
        }
        // Dotted: about half of the frame's pixels, never two neighbours on a side.
        const int perimeter = 2 * (inner.width() + inner.height()) - 4;
        EXPECT_EQ(static_cast<int>(dots.size()), (perimeter + 1) / 2);
        EXPECT_FALSE(std::find(dots.begin(), dots.end(), inner.topLeft() + QPoint(1, 0)) != dots.end());
    }
    // Drawn twice it leaves the page as it was (an inversion), and drawn once it changes it.
    QImage page(200, 200, QImage::Format_RGB32);
    page.fill(QColor(192, 192, 192));
    const QImage before = page;
    drawKeyboardCursor(page, 1, s);
    EXPECT_NE(page, before);
    EXPECT_EQ(page.pixelColor(keyboardCursorDots(1, s).front()), QColor(63, 63, 63));
    drawKeyboardCursor(page, 1, s);
    EXPECT_EQ(page, before);
}

TEST(WindowPlacement, TheWindowOpensInsideTheScreensArea) {
    struct Case {
        QRect available;
        QSize frame;
        QPoint at;
    } cases[] = {
        {{0, 0, 1024, 768}, {358, 420}, {333, 174}},      // centred
        {{0, 0, 512, 384}, {358, 420}, {77, 0}},          // taller than the area: at its top
        {{0, 28, 512, 356}, {600, 420}, {0, 28}},         // a panel above: below it, at the left edge
        {{1920, 0, 1280, 1024}, {358, 420}, {2381, 302}}, // a second screen
        {{0, 0, 358, 420}, {358, 420}, {0, 0}},           // exactly the size
    };
    for (const Case &c : cases)
        EXPECT_EQ(orv::placeInside(c.available, c.frame), c.at) << c.available.width() << "x" << c.available.height();
}
