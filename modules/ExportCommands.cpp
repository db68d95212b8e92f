// SPDX-License-Identifier: MIT
#include "modules/ExportCommands.h"

namespace orv {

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

bool isBatchCommand(MenuCommand command) {
    return command == MenuCommand::SaveAllBitmaps || command == MenuCommand::SaveAllIcons ||
           command == MenuCommand::SaveSelectionBitmaps || command == MenuCommand::SaveSelectionIcons;
}

bool writesBitmaps(MenuCommand command) {
    return command == MenuCommand::SaveBitmap || command == MenuCommand::SaveAllBitmaps ||
           command == MenuCommand::SaveSelectionBitmaps;
}

std::vector<BatchItem> batchItems(MenuCommand command, int iconCount, const std::vector<int> &selection) {
    std::vector<BatchItem> out;
    switch (command) {
    case MenuCommand::SaveAllBitmaps:
    case MenuCommand::SaveAllIcons:
        for (int i = 0; i < iconCount; ++i)
            out.push_back({i, i});
        break;
    case MenuCommand::SaveSelectionBitmaps:
    case MenuCommand::SaveSelectionIcons: {
        const int first = command == MenuCommand::SaveSelectionBitmaps ? 1 : 0;
        for (std::size_t k = 0; k < selection.size(); ++k)
            out.push_back({selection[k], static_cast<int>(k) + first});
        break;
    }
    default:
        break;
    }
    return out;
}

} // namespace orv
