#include "modules/ExportCommands.h"

namespace orv {

bool isBatchCommand(int comando) {
    return comando == kSaveAllBitmaps || comando == kSaveAllIcons || comando == kSaveSelectionBitmaps ||
           comando == kSaveSelectionIcons;
}

bool writesBitmaps(int comando) {
    return comando == kSaveBitmap || comando == kSaveAllBitmaps || comando == kSaveSelectionBitmaps;
}

std::vector<BatchItem> batchItems(int comando, int numIcone, const std::vector<int> &selezione) {
    std::vector<BatchItem> out;
    switch (comando) {
    case kSaveAllBitmaps:
    case kSaveAllIcons:
        for (int i = 0; i < numIcone; ++i)
            out.push_back({i, i});
        break;
    case kSaveSelectionBitmaps:
        for (std::size_t k = 0; k < selezione.size(); ++k)
            out.push_back({selezione[k], static_cast<int>(k) + 1});
        break;
    case kSaveSelectionIcons:
        for (std::size_t k = 0; k < selezione.size(); ++k)
            out.push_back({selezione[k], static_cast<int>(k)});
        break;
    default:
        break;
    }
    return out;
}

} // namespace orv
