// SPDX-License-Identifier: MIT
#include "main_window/GridAccessible.h"

#include "controls/PictureBox.h"
#include "controls/ShownChildrenAccessible.h"
#include "main_window/frmMiniature.h"
#include "modules/IconGrid.h"
#include "modules/WindowTexts.h"

#include <QAccessibleWidget>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace orv {

namespace {

// Declared ahead because a cell keeps a pointer to its grid and calls the grid's members, so the
// cell's methods are defined only after the grid's class.
class GridInterface;

// One cell of the page, by its position on the page; what it shows is read
// from the window each time, so it stays right as the pages turn.
class CellInterface final : public QAccessibleInterface {
public:
    // The position counts from 0 on the page shown; the icon it stands for is the page's first
    // index plus this position.
    CellInterface(GridInterface *grid, int position) : grid_(grid), position_(position) {}

    // A cell goes invalid, rather than away, when its position lies past the page now shown, for
    // instance on a shorter last page.
    [[nodiscard]] bool isValid() const override;
    // A cell is drawn inside the picture box and has no widget or object of its own.
    [[nodiscard]] QObject *object() const override { return nullptr; }
    [[nodiscard]] QWindow *window() const override;
    [[nodiscard]] QAccessibleInterface *parent() const override;
    [[nodiscard]] QAccessibleInterface *child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    [[nodiscard]] QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    [[nodiscard]] QRect rect() const override;
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
    [[nodiscard]] QAccessible::State state() const override;

private:
    // Not owned; the grid's destructor deletes every cell it registered, so this pointer never
    // outlives the grid.
    GridInterface *grid_;
    int position_;
};

class GridInterface final : public QAccessibleWidget {
public:
    explicit GridInterface(PictureBox *picMin) : QAccessibleWidget(picMin, QAccessible::List) {}

    // An Id of 0 marks a position whose cell was never asked for; only registered cells are
    // deleted.
    ~GridInterface() override {
        for (const QAccessible::Id id : cells_)
            if (id)
                QAccessible::deleteAccessibleInterface(id);
    }

    // Read each time: the interface may be made while the window is being built.
    [[nodiscard]] frmMiniature *form() const {
        // Null unless the top-level window is a main window whose grid is this very widget, which
        // also covers a window still being built.
        auto *w = qobject_cast<frmMiniature *>(widget()->window());
        return w && GridWidgets::picture(*w) == widget() ? w : nullptr;
    }
    [[nodiscard]] PictureBox *picture() const { return static_cast<PictureBox *>(widget()); }

    // The first icon index of the page and how many icons it shows.
    [[nodiscard]] std::pair<int, int> page() const {
        const frmMiniature *w = form();
        if (!w)
            return {0, 0};
        const MiniatureSession &session = w->session();
        const IconGrid::Page p = IconGrid::page(session.NumIcone(), session.firstShown(), IconGrid::IconePerPagina);
        // Clamped so that a page longer than the array can never index past cells_ in cell().
        const int count = std::clamp(p.length, 0, static_cast<int>(kMaxCells));
        return {p.first, count};
    }
    [[nodiscard]] int cellCount() const { return page().second; }

    // One child more than the cells: the scroll bar, always the last child.
    [[nodiscard]] int childCount() const override { return cellCount() + 1; }

    // With 12 cells on the page, children 0 to 11 are the cells, child 12 is the scroll bar and
    // child 13 is null.
    [[nodiscard]] QAccessibleInterface *child(int index) const override {
        const int cells = cellCount();
        if (index >= 0 && index < cells)
            return cell(index);
        if (index == cells && form())
            return QAccessible::queryAccessibleInterface(GridWidgets::scrollBar(*form()));
        return nullptr;
    }

    // Only cells already registered can match; the scroll bar is matched by its widget.
    [[nodiscard]] int indexOfChild(const QAccessibleInterface *child) const override {
        const int cells = cellCount();
        for (int k = 0; k < cells; ++k)
            if (cells_[static_cast<std::size_t>(k)] &&
                QAccessible::accessibleInterface(cells_[static_cast<std::size_t>(k)]) == child)
                return k;
        if (child && form() && child->object() == GridWidgets::scrollBar(*form()))
            return cells;
        return -1;
    }

    [[nodiscard]] QAccessibleInterface *childAt(int x, int y) const override {
        // Walked from the last child so the scroll bar, a child widget lying over the picture box,
        // wins over the cell beneath it; x and y are screen coordinates, as cell rects are.
        for (int i = childCount() - 1; i >= 0; --i) {
            QAccessibleInterface *c = child(i);
            if (c && c->rect().contains(x, y))
                return c;
        }
        return nullptr;
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return form() && form()->session().view() == GridView::Cursors ? texts::kPicMinCursorsName
                                                                           : texts::kPicMinName;
        if (t == QAccessible::Description)
            return texts::kGridDescription.arg(IconGrid::IconePerPagina) + QLatin1Char('\n') + texts::kGridKeys;
        return QAccessibleWidget::text(t);
    }

private:
    static constexpr std::size_t kMaxCells = IconGrid::IconePerPagina;

    // Made once per position and kept, so assistive technology sees the same object at a place
    // while the pages turn.
    [[nodiscard]] QAccessibleInterface *cell(int k) const {
        QAccessible::Id &id = cells_[static_cast<std::size_t>(k)];
        if (!id)
            id = QAccessible::registerAccessibleInterface(new CellInterface(const_cast<GridInterface *>(this), k));
        return QAccessible::accessibleInterface(id);
    }

    // The cells' interfaces, made when first asked for; the accessibility
    // cache owns them, this interface removes them with itself.
    mutable std::array<QAccessible::Id, kMaxCells> cells_{};
};

bool CellInterface::isValid() const {
    return grid_->isValid() && grid_->form() && position_ < grid_->cellCount();
}

QWindow *CellInterface::window() const {
    return grid_->window();
}

QAccessibleInterface *CellInterface::parent() const {
    return grid_;
}

QString CellInterface::text(QAccessible::Text t) const {
    if (!isValid())
        return {};
    if (t == QAccessible::Name) {
        const bool cursors = grid_->form()->session().view() == GridView::Cursors;
        // The number given to the text is the icon's index: a page starting at 24 makes position 3
        // read as 27.
        return (cursors ? texts::kCursorCellName : texts::kCellName).arg(grid_->page().first + position_);
    }
    if (t == QAccessible::Description)
        return texts::kCellDescription;
    return {};
}

QRect CellInterface::rect() const {
    if (!isValid())
        return {};
    // cellRects gives the cell in the picture box's coordinates; accessibility wants screen ones,
    // hence mapToGlobal.
    const QRect cell = cellRects(position_, grid_->form()->pageStyle()).cell;
    return QRect(grid_->picture()->mapToGlobal(cell.topLeft()), cell.size());
}

QAccessible::State CellInterface::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.selectable = true;
    const std::vector<int> &selection = grid_->form()->session().Selezione();
    // Selected when the icon's index on the whole file, not its place on the page, is in the
    // session's selection.
    s.selected = std::find(selection.begin(), selection.end(), grid_->page().first + position_) != selection.end();
    return s;
}

// Asked by Qt for each object that needs an interface; returning null leaves the object to Qt's
// own factories.
QAccessibleInterface *gridFactory(const QString &, QObject *object) {
    // The main window: its hidden controls (STOP, or Cerca Icone while a search runs) are left out.
    if (auto *window = qobject_cast<frmMiniature *>(object))
        return new ShownChildrenAccessible(window);
    auto *picture = qobject_cast<PictureBox *>(object);
    if (!picture)
        return nullptr;
    // The main window's only picture box is its grid.
    if (!qobject_cast<frmMiniature *>(picture->window()))
        return nullptr;
    return new GridInterface(picture);
}

} // namespace

void installGridAccessible() {
    // A function-local static runs its initialiser once, so each new window calling this installs
    // no second factory.
    static const bool installed = [] {
        QAccessible::installFactory(gridFactory);
        return true;
    }();
    (void)installed;
}

PictureBox *GridWidgets::picture(const frmMiniature &window) {
    return window.picMin;
}

QWidget *GridWidgets::scrollBar(const frmMiniature &window) {
    return window.VScroll;
}

void gridChanged(frmMiniature &window) {
    // Skipped when no assistive technology listens, so no event is built for nobody.
    if (!QAccessible::isActive())
        return;
    // ObjectReorder makes clients read the children again, since the page's cells, their count and
    // their names have changed.
    QAccessibleEvent event(GridWidgets::picture(window), QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

} // namespace orv
