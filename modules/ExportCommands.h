// SPDX-License-Identifier: MIT
#pragma once
// The export commands below the widgets: the grid's pop-up menu as the
// compiler knows it, and which icons a batch writes under which numbers.

#include "modules/IconGrid.h"
#include "modules/WindowTexts.h"

#include <array>
#include <optional>
#include <vector>

namespace orv {

// The commands of the grid's pop-up menu: the classic entries and those the
// program adds (every icon as PNG, a PNG save, the icon as stored; in the
// cursor view the cursors' saves and the cursor theme of Dir1's folder). A
// new command is a value here, its case in scopeOf, its row in kMenuLayout and
// the session's method that runMenuCommand calls for it: the compiler refuses
// a value that scopeOf or runMenuCommand does not name, and a command without
// a row (ExportCommands.cpp).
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
    SaveCursorPng,
    SaveCursorOriginal,
    SaveCursorXcursor,
    SaveAllCursorsPng,
    SaveAllCursorsOriginal,
    SaveAllCursorsXcursor,
    MakeCursorTheme,
};

// The views of the grid whose menu holds a row: the icon view's (every
// classic entry), the cursor view's, or both (the copy).
enum class MenuViews { Icons, Cursors, Both };

// When an entry is shown in its view: always, for a file of more than one
// group, for such a file with a selection, or when Dir1's folder holds a
// Windows cursor scheme.
enum class MenuGroup { Always, WholeFile, Selection, CursorScheme };

// One entry of the menu: its command, the views and the group whose rule
// show it, and its caption; a separator has no command and no caption. A
// command that acts on the selection when there is one says so: its caption
// then is selectionCaption.
struct MenuEntry {
    std::optional<MenuCommand> command;
    MenuViews views;
    MenuGroup group;
    texts::Text caption{};
    texts::Text selectionCaption{};
};

// The menu from top to bottom: the icon view's rows, then the cursor view's.
inline constexpr auto kMenuLayout = std::to_array<MenuEntry>({
    {MenuCommand::CopyToClipboard, MenuViews::Both, MenuGroup::Always, texts::kCopyEntry},
    {std::nullopt, MenuViews::Icons, MenuGroup::Always},
    {MenuCommand::SaveBitmap, MenuViews::Icons, MenuGroup::Always, texts::kSaveBitmapEntry},
    {std::nullopt, MenuViews::Icons, MenuGroup::Always},
    {MenuCommand::SaveIcon, MenuViews::Icons, MenuGroup::Always, texts::kSaveIconEntry},
    {std::nullopt, MenuViews::Icons, MenuGroup::WholeFile},
    {MenuCommand::SaveAllBitmaps, MenuViews::Icons, MenuGroup::WholeFile, texts::kSaveAllBitmapsEntry},
    {MenuCommand::SaveAllIcons, MenuViews::Icons, MenuGroup::WholeFile, texts::kSaveAllIconsEntry},
    // Beside the classic batches: every icon as PNG, at one size or every size.
    {MenuCommand::SaveAllPng, MenuViews::Icons, MenuGroup::WholeFile, texts::kSaveAllPngEntry},
    {std::nullopt, MenuViews::Icons, MenuGroup::Selection},
    {MenuCommand::SaveSelectionBitmaps, MenuViews::Icons, MenuGroup::Selection, texts::kSaveSelectionBitmapsEntry},
    {MenuCommand::SaveSelectionIcons, MenuViews::Icons, MenuGroup::Selection, texts::kSaveSelectionIconsEntry},
    // After the classic entries: every size as PNG, and the icon as stored.
    {std::nullopt, MenuViews::Icons, MenuGroup::Always},
    {MenuCommand::SavePng, MenuViews::Icons, MenuGroup::Always, texts::kSavePngEntry, texts::kSaveSelectionPngEntry},
    {MenuCommand::SaveOriginal, MenuViews::Icons, MenuGroup::Always, texts::kSaveOriginalEntry,
     texts::kSaveSelectionOriginalEntry},
    // The cursor view, after the copy: a cursor's files, every cursor's, and
    // the theme of the folder's scheme.
    {std::nullopt, MenuViews::Cursors, MenuGroup::Always},
    {MenuCommand::SaveCursorPng, MenuViews::Cursors, MenuGroup::Always, texts::kSavePngEntry,
     texts::kSaveSelectionCursorsPngEntry},
    {MenuCommand::SaveCursorOriginal, MenuViews::Cursors, MenuGroup::Always, texts::kSaveCursorOriginalEntry,
     texts::kSaveSelectionCursorsOriginalEntry},
    {MenuCommand::SaveCursorXcursor, MenuViews::Cursors, MenuGroup::Always, texts::kSaveXcursorEntry,
     texts::kSaveSelectionXcursorEntry},
    {std::nullopt, MenuViews::Cursors, MenuGroup::WholeFile},
    {MenuCommand::SaveAllCursorsPng, MenuViews::Cursors, MenuGroup::WholeFile, texts::kSaveAllCursorsPngEntry},
    {MenuCommand::SaveAllCursorsOriginal, MenuViews::Cursors, MenuGroup::WholeFile,
     texts::kSaveAllCursorsOriginalEntry},
    {MenuCommand::SaveAllCursorsXcursor, MenuViews::Cursors, MenuGroup::WholeFile, texts::kSaveAllXcursorEntry},
    {std::nullopt, MenuViews::Cursors, MenuGroup::CursorScheme},
    {MenuCommand::MakeCursorTheme, MenuViews::Cursors, MenuGroup::CursorScheme, texts::kMakeCursorThemeEntry},
});

// The caption an entry shows with a selection that is or is not empty.
[[nodiscard]] constexpr texts::Text menuCaption(const MenuEntry &entry, bool emptySelection) {
    return !emptySelection && !!entry.selectionCaption ? entry.selectionCaption : entry.caption;
}

// What the menu's rows are shown for: the grid's view, the number of its
// groups (icons or cursors), whether the selection is empty, and whether
// Dir1's folder holds a Windows cursor scheme.
struct MenuState {
    GridView view = GridView::Icons;
    int count = 0;
    bool emptySelection = true;
    bool cursorScheme = false;
};
// Whether a group's entries are shown, and whether a row is: its group's,
// in a view whose menu holds it.
[[nodiscard]] bool menuGroupShown(MenuGroup group, const MenuState &state);
[[nodiscard]] bool menuRowShown(const MenuEntry &entry, const MenuState &state);
// Whether the menu of a view holds a command's row.
[[nodiscard]] bool menuHolds(GridView view, MenuCommand command);

// The groups a command acts on: the current one; every one of the file or
// the selected ones, into a folder; the selected ones when there are some,
// else the current one; or none of the file's (Dir1's folder).
enum class CommandScope { CurrentIcon, EveryIcon, Selection, SelectionOrCurrent, ShownFolder };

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
    case MenuCommand::SaveAllCursorsPng:
    case MenuCommand::SaveAllCursorsOriginal:
    case MenuCommand::SaveAllCursorsXcursor:
        return CommandScope::EveryIcon;
    case MenuCommand::SaveSelectionBitmaps:
    case MenuCommand::SaveSelectionIcons:
        return CommandScope::Selection;
    case MenuCommand::SavePng:
    case MenuCommand::SaveOriginal:
    case MenuCommand::SaveCursorPng:
    case MenuCommand::SaveCursorOriginal:
    case MenuCommand::SaveCursorXcursor:
        return CommandScope::SelectionOrCurrent;
    case MenuCommand::MakeCursorTheme:
        return CommandScope::ShownFolder;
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

// Whether a command saves cursors (the cursor view's saves).
[[nodiscard]] bool savesCursors(MenuCommand command);

// What a batch wrote, as its summary names it: classic bitmaps and icons,
// PNG pictures, cursors as stored (.cur, .ani), Xcursor files.
enum class SummaryKind { Bitmap, Icon, Png, Cursor, Xcursor };

struct BatchItem {
    int index;  // group index in the file
    int number; // the number in the file name
};
// The groups a command writes into a folder and their numbers: every group
// numbered by its index; the selected icons by their position in the
// selection, from 1 for bitmaps and PNG pictures and from 0 for icons; the
// selected cursors by their index, as every cursor and the command line name
// them. A command of the current group writes none into a folder.
[[nodiscard]] std::vector<BatchItem> batchItems(MenuCommand command, int iconCount, const std::vector<int> &selection);

} // namespace orv
