// SPDX-License-Identifier: MIT
#include "modules/ExportCommands.h"

#include <algorithm>

namespace orv {

namespace {

// Every command has one row of the menu: the numbers scopeOf names as
// commands, a few past the last, are held against kMenuLayout.
constexpr bool everyCommandHasOneRow() {
    // The bound has to stay above the number of commands; values past the last make scopeOf return
    // nullopt and are skipped.
    constexpr int kEnoughCommands = 64;
    for (int n = 0; n < kEnoughCommands; ++n) {
        const auto command = static_cast<MenuCommand>(n);
        // Zero rows or two rows both fail, so a command can be neither missing from the menu nor
        // listed twice.
        if (scopeOf(command) && menuRowsOf(command) != 1)
            return false;
    }
    return true;
}
// The check runs at compile time, so a layout that breaks it does not build.
static_assert(everyCommandHasOneRow(), "every MenuCommand needs one row in kMenuLayout");

} // namespace

// WholeFile and Selection entries need more than one group; a file with one group shows only the
// Always rows and, in the cursor view, the scheme rows.
bool menuGroupShown(MenuGroup group, const MenuState &state) {
    switch (group) {
    case MenuGroup::Always:
        return true;
    case MenuGroup::WholeFile:
        return state.count > 1;
    case MenuGroup::Selection:
        return state.count > 1 && !state.emptySelection;
    case MenuGroup::CursorScheme:
        return state.cursorScheme;
    }
    // Reached only for a value outside the enum.
    return false;
}

namespace {

bool viewHolds(GridView view, MenuViews views) {
    // A Both row belongs to either view; other rows must match the view's own value.
    return views == MenuViews::Both || views == (view == GridView::Cursors ? MenuViews::Cursors : MenuViews::Icons);
}

} // namespace

bool menuRowShown(const MenuEntry &entry, const MenuState &state) {
    return viewHolds(state.view, entry.views) && menuGroupShown(entry.group, state);
}

// Checks only the view, not the state, so a row hidden for now still counts as held.
bool menuHolds(GridView view, MenuCommand command) {
    return std::any_of(kMenuLayout.begin(), kMenuLayout.end(), [&](const MenuEntry &entry) {
        return entry.command == command && viewHolds(view, entry.views);
    });
}

bool writesBitmaps(MenuCommand command) {
    return command == MenuCommand::SaveBitmap || command == MenuCommand::SaveAllBitmaps ||
           command == MenuCommand::SaveSelectionBitmaps;
}

// Every command is named and there is no default, so a switch warning points out a new command
// left unclassified.
bool savesCursors(MenuCommand command) {
    switch (command) {
    case MenuCommand::SaveCursorPng:
    case MenuCommand::SaveCursorOriginal:
    case MenuCommand::SaveCursorXcursor:
    case MenuCommand::SaveAllCursorsPng:
    case MenuCommand::SaveAllCursorsOriginal:
    case MenuCommand::SaveAllCursorsXcursor:
        return true;
    case MenuCommand::CopyToClipboard:
    case MenuCommand::SaveBitmap:
    case MenuCommand::SaveIcon:
    case MenuCommand::SaveAllBitmaps:
    case MenuCommand::SaveAllIcons:
    case MenuCommand::SaveAllPng:
    case MenuCommand::SaveSelectionBitmaps:
    case MenuCommand::SaveSelectionIcons:
    case MenuCommand::SavePng:
    case MenuCommand::SaveOriginal:
    case MenuCommand::MakeCursorTheme:
        break;
    }
    return false;
}

// With selection {4, 9}: SaveSelectionBitmaps and SavePng give (4, 1), (9, 2); SaveSelectionIcons
// and SaveOriginal give (4, 0), (9, 1); SaveCursorPng gives (4, 4), (9, 9). CurrentIcon and
// ShownFolder commands give an empty list.
std::vector<BatchItem> batchItems(MenuCommand command, int iconCount, const std::vector<int> &selection) {
    std::vector<BatchItem> out;
    const std::optional<CommandScope> scope = scopeOf(command);
    if (scope == CommandScope::EveryIcon) {
        for (int i = 0; i < iconCount; ++i)
            out.push_back({i, i});
    } else if (savesCursors(command) && scope == CommandScope::SelectionOrCurrent) {
        for (const int index : selection)
            out.push_back({index, index});
    } else if (scope == CommandScope::Selection || scope == CommandScope::SelectionOrCurrent) {
        // Bitmaps and PNG saves number from 1; icons and originals number from 0.
        const bool fromOne = writesBitmaps(command) || command == MenuCommand::SavePng;
        for (std::size_t k = 0; k < selection.size(); ++k)
            out.push_back({selection[k], static_cast<int>(k) + (fromOne ? 1 : 0)});
    }
    return out;
}

} // namespace orv
