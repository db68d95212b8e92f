// The grid's geometry, paging, selection and menu rules, without a window.
#include "GrigliaIcone.h"

#include <gtest/gtest.h>

using namespace orv;

// Paging shows 20 icons at a time; past 20 the scroll bar turns on with a maximum of count minus
// 20 (45 gives 25), and a value past that maximum is clamped, so 40 starts the page at 25.
TEST(Griglia, PagingFollowsTheCount) {
    struct Case {
        int num, value;
        bool enabled;
        int max, first, length;
    } cases[] = {
        {0, 0, false, 0, 0, 0},   {1, 0, false, 0, 0, 1},   {20, 0, false, 0, 0, 20},
        {21, 0, true, 1, 0, 20},  {21, 1, true, 1, 1, 20},  {45, 20, true, 25, 20, 20},
        {45, 40, true, 25, 25, 20}, // the scroll bar clamps
        {20, 7, false, 0, 0, 20},   // a single page always starts at 0
    };
    for (const Case &c : cases) {
        const auto p = GrigliaIcone::pagina(c.num, c.value);
        EXPECT_EQ(p.scrollAbilitato, c.enabled) << c.num;
        EXPECT_EQ(p.scrollMax, c.max) << c.num;
        EXPECT_EQ(p.primo, c.first) << c.num << "@" << c.value;
        EXPECT_EQ(p.lunghezza, c.length) << c.num;
    }
}

// Cells are 645 units wide and 900 tall, in four columns: (2000, 3700) is column 3, row 4, so
// position 4*4+3 = 19, and x of 2580 or more falls outside the grid.
TEST(Griglia, CellUnderAPoint) {
    struct Case {
        int x, y;
        std::optional<int> position;
    } cases[] = {
        {0, 0, 0},          {644, 899, 0},      {645, 0, 1},       {1935, 0, 3}, {0, 900, 4},
        {2000, 3700, 19},   {2580, 0, std::nullopt},   // right of the fourth column
        {-1, 0, std::nullopt}, {0, -1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GrigliaIcone::posizioneSotto(QPoint(c.x, c.y)), c.position) << c.x << "," << c.y;
    // The row and column come from floor division, not truncation, and negatives are not rejected:
    // x of -1 gives column -1 rather than 0.
    EXPECT_EQ(GrigliaIcone::rigaColonna(QPoint(-1, 1800)), QPoint(-1, 2));
}

// Both 0 and 1 take the singular "Icona"; the number has two spaces on each side.
TEST(Griglia, CountCaption) {
    EXPECT_EQ(GrigliaIcone::testoConteggio(0), QStringLiteral("Il file selezionato contiene  0  Icona"));
    EXPECT_EQ(GrigliaIcone::testoConteggio(1), QStringLiteral("Il file selezionato contiene  1  Icona"));
    EXPECT_EQ(GrigliaIcone::testoConteggio(12), QStringLiteral("Il file selezionato contiene  12  Icone"));
}

// Entries 6 to 8 need more than one icon, 9 to 11 also need a non-empty selection, and entry 2
// shows in none of these cases.
TEST(Griglia, MenuEntriesFitTheFileAndTheSelection) {
    auto shown = [](int num, bool emptySelection) {
        std::vector<int> v;
        const auto voci = GrigliaIcone::vociMenu(num, emptySelection);
        for (int i = 0; i < 12; ++i)
            if (voci[static_cast<std::size_t>(i)])
                v.push_back(i);
        return v;
    };
    EXPECT_EQ(shown(1, true), (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(shown(1, false), (std::vector<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(shown(2, true), (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(shown(2, false), (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_FALSE(GrigliaIcone::menuDisponibile(0, 0));
    EXPECT_FALSE(GrigliaIcone::menuDisponibile(25, 25));
    EXPECT_TRUE(GrigliaIcone::menuDisponibile(26, 25));
}

// Selecting an index already held removes it and returns false; selecting it again appends it at
// the end.
TEST(Griglia, SelectionKeepsTheOrderOfSelecting) {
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

// At 15 twips a pixel, cells step 43 pixels across and 60 down; at 12, each scales by 15/12, so
// cell 5 starts at (54, 75) and spans 45 pixels.
TEST(Griglia, CellRectanglesInPixels) {
    StilePagina s; // 15 twips a pixel
    auto r = rettangoliCella(0, s);
    EXPECT_EQ(r.cella, QRect(QPoint(0, 0), QPoint(35, 35)));
    EXPECT_EQ(r.icona, QPoint(2, 2));
    EXPECT_EQ(r.didascalia, QRect(QPoint(-1, 38), QPoint(36, 51)));
    EXPECT_EQ(r.barra, QRect(QPoint(0, 39), QPoint(36, 50)));
    r = rettangoliCella(5, s); // row 1, column 1
    EXPECT_EQ(r.cella.topLeft(), QPoint(43, 60));
    EXPECT_EQ(r.icona, QPoint(45, 62));
    s.twipsPixelX = s.twipsPixelY = 12; // 120 dots per inch
    EXPECT_EQ(rettangoliCella(5, s).cella, QRect(QPoint(54, 75), QPoint(98, 119)));
}
