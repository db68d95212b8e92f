// SPDX-License-Identifier: MIT
#include "modules/ExportCommands.h"

namespace orv {

namespace {

// Every command has one row of the menu: the numbers scopeOf names as
// commands, a few past the last, are held against kMenuLayout.
constexpr bool everyCommandHasOneRow() {
    constexpr int kEnoughCommands = 64;
    for (int n = 0; n < kEnoughCommands; ++n) {
        const auto command = static_cast<MenuCommand>(n);
        if (scopeOf(command) && menuRowsOf(command) != 1)
            return false;
    }
    return true;
}
static_assert(everyCommandHasOneRow(), "every MenuCommand needs one row in kMenuLayout");

} // namespace

bool menuGroupShown(MenuGroup group, int iconCount, bool emptySelection) {
    switch (group) {
    case MenuGroup::Always:
        return true;
    case MenuGroup::WholeFile:
        return iconCount > 1;
    case MenuGroup::Selection:
        return iconCount > 1 && !emptySelection;
    }
    return false;
}

bool writesBitmaps(MenuCommand command) {
    return command == MenuCommand::SaveBitmap || command == MenuCommand::SaveAllBitmaps ||
           command == MenuCommand::SaveSelectionBitmaps;
}

std::vector<BatchItem> batchItems(MenuCommand command, int iconCount, const std::vector<int> &selection) {
    std::vector<BatchItem> out;
    const std::optional<CommandScope> scope = scopeOf(command);
    if (scope == CommandScope::EveryIcon) {
        for (int i = 0; i < iconCount; ++i)
            out.push_back({i, i});
    } else if (scope == CommandScope::Selection || scope == CommandScope::SelectionOrCurrent) {
        const bool fromOne = writesBitmaps(command) || command == MenuCommand::SavePng;
        for (std::size_t k = 0; k < selection.size(); ++k)
            out.push_back({selection[k], static_cast<int>(k) + (fromOne ? 1 : 0)});
    }
    return out;
}

} // namespace orv
