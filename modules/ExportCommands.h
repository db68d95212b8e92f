#pragma once
// The export commands below the widgets: which icons a batch writes under
// which numbers.

#include <vector>

namespace orv {

// The commands of the grid's pop-up menu, by their entry index.
enum MenuCommand {
    kCopyToClipboard = 0,
    kSaveBitmap = 3,
    kSaveIcon = 5,
    kSaveAllBitmaps = 7,
    kSaveAllIcons = 8,
    kSaveSelectionBitmaps = 10,
    kSaveSelectionIcons = 11,
};

[[nodiscard]] bool isBatchCommand(int comando);
[[nodiscard]] bool writesBitmaps(int comando); // writes .bmp files

struct BatchItem {
    int index;  // icon index in the file
    int number; // the number in the file name
};
// All icons are numbered by their index; selected ones by their position in
// the selection, from 1 for bitmaps and from 0 for icons.
[[nodiscard]] std::vector<BatchItem> batchItems(int comando, int numIcone, const std::vector<int> &selezione);

} // namespace orv
