// SPDX-License-Identifier: MIT
#pragma once
// The export commands below the widgets: the grid's pop-up menu as the
// compiler knows it, and which icons a batch writes under which numbers.

#include "modules/WindowTexts.h"

#include <array>
#include <optional>
#include <vector>

namespace orv {

// The commands of the grid's pop-up menu: the classic entries and those the
// program adds (every icon as PNG, a PNG save, the icon as stored). A new command is a value here, its case in scopeOf,
// its row in kMenuLayout and the session's method that runMenuCommand calls for it: the compiler refuses a value that
// scopeOf or runMenuCommand does not name, and a command without a row (ExportCommands.cpp).
enum class MenuCommand {
    CopyToClipboard,
    SaveBitmap,
    SaveIcon,
    SaveAllBitmaps,
    SaveAllIcons,
    SaveAllPng,
    SaveSelectionBitmaps,
    SaveSelectionIcons,
    SavePng,
    SaveOriginal,
};

// When an entry is shown: always, for a file of more than one icon, or for
// such a file with a selection.
enum class MenuGroup { Always, WholeFile, Selection };

// One entry of the menu: its command, the group whose rule shows it, and its
// caption; a separator has no command and no caption. A command that acts on
// the selection when there is one says so: its caption then is
// selectionCaption.
struct MenuEntry {
    std::optional<MenuCommand> command;
    MenuGroup group;
    texts::Text caption{};
    texts::Text selectionCaption{};
};

// The menu from top to bottom.
inline constexpr auto kMenuLayout = std::to_array<MenuEntry>({
    {MenuCommand::CopyToClipboard, MenuGroup::Always, texts::kCopyEntry},
    {std::nullopt, MenuGroup::Always},
    {MenuCommand::SaveBitmap, MenuGroup::Always, texts::kSaveBitmapEntry},
    {std::nullopt, MenuGroup::Always},
    {MenuCommand::SaveIcon, MenuGroup::Always, texts::kSaveIconEntry},
    {std::nullopt, MenuGroup::WholeFile},
    {MenuCommand::SaveAllBitmaps, MenuGroup::WholeFile, texts::kSaveAllBitmapsEntry},
    {MenuCommand::SaveAllIcons, MenuGroup::WholeFile, texts::kSaveAllIconsEntry},
    // Beside the classic batches: every icon as PNG, at one size or every size.
    {MenuCommand::SaveAllPng, MenuGroup::WholeFile, texts::kSaveAllPngEntry},
    {std::nullopt, MenuGroup::Selection},
    {MenuCommand::SaveSelectionBitmaps, MenuGroup::Selection, texts::kSaveSelectionBitmapsEntry},
    {MenuCommand::SaveSelectionIcons, MenuGroup::Selection, texts::kSaveSelectionIconsEntry},
    // After the classic entries: every size as PNG, and the icon as stored.
    {std::nullopt, MenuGroup::Always},
    {MenuCommand::SavePng, MenuGroup::Always, texts::kSavePngEntry, texts::kSaveSelectionPngEntry},
    {MenuCommand::SaveOriginal, MenuGroup::Always, texts::kSaveOriginalEntry, texts::kSaveSelectionOriginalEntry},
});

// The caption an entry shows with a selection that is or is not empty.
[[nodiscard]] constexpr texts::Text menuCaption(const MenuEntry &entry, bool emptySelection) {
    return !emptySelection && !!entry.selectionCaption ? entry.selectionCaption : entry.caption;
}

// Whether a group's entries are shown for a file of iconCount icons and a
// selection that is or is not empty.
[[nodiscard]] bool menuGroupShown(MenuGroup group, int iconCount, bool emptySelection);

// The icons a command acts on: the current one; every icon of the file or
// the selected ones, into a folder; or the selected ones when there are some,
// else the current one.
enum class CommandScope { CurrentIcon, EveryIcon, Selection, SelectionOrCurrent };

// A command's scope. Its switch names every command, so it is also the list
// the menu's rows are held against; nullopt for a number that is no command.
[[nodiscard]] constexpr std::optional<CommandScope> scopeOf(MenuCommand command) {
    switch (command) {
    case MenuCommand::CopyToClipboard:
    case MenuCommand::SaveBitmap:
    case MenuCommand::SaveIcon:
        return CommandScope::CurrentIcon;
    case MenuCommand::SaveAllBitmaps:
    case MenuCommand::SaveAllIcons:
    case MenuCommand::SaveAllPng:
        return CommandScope::EveryIcon;
    case MenuCommand::SaveSelectionBitmaps:
    case MenuCommand::SaveSelectionIcons:
        return CommandScope::Selection;
    case MenuCommand::SavePng:
    case MenuCommand::SaveOriginal:
        return CommandScope::SelectionOrCurrent;
    }
    return std::nullopt;
}

// How many rows of kMenuLayout run command (a separator runs none).
[[nodiscard]] constexpr int menuRowsOf(MenuCommand command) {
    int rows = 0;
    for (const MenuEntry &entry : kMenuLayout)
        rows += entry.command == command ? 1 : 0;
    return rows;
}

// Whether a command writes .bmp files.
[[nodiscard]] bool writesBitmaps(MenuCommand command);

// What a batch wrote, as its summary names it.
enum class SummaryKind { Bitmap, Icon, Png };

struct BatchItem {
    int index;  // icon index in the file
    int number; // the number in the file name
};
// The icons a command writes into a folder and their numbers: every icon
// numbered by its index; the selected ones by their position in the
// selection, from 1 for bitmaps and PNG pictures and from 0 for icons. A
// command of the current icon writes none into a folder.
[[nodiscard]] std::vector<BatchItem> batchItems(MenuCommand command, int iconCount, const std::vector<int> &selection);

} // namespace orv
