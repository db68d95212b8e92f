// SPDX-License-Identifier: MIT
#include "liborvanta/Export.h"

#include "liborvanta/GroupExport.h"
#include "platform/IconLibrary.h"
#include "platform/PngCodec.h"
#include "platform/Text.h"
#include "platform/Twips.h"
#include "platform/WorkBudget.h"

namespace orv {

// Each enumerator maps to the extension its encoder in exportBytes produces, dot included.
std::string exportExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Bmp:
        return ".bmp";
    case ExportFormat::Ico:
        return ".ico";
    case ExportFormat::Png:
        return ".png";
    }
    return {};
}

int picCopySide(int twipsPerPixel) {
    return twipsToPixels(kPicCopyTwips, twipsPerPixel);
}

Expected<Bytes> exportBytes(const IconLibrary &lib, int index, ExportFormat format, const ExportSettings &settings,
                            WorkBudget *budget) {
    // The icon is always requested at kLargeIconSize whatever the format. Any failure other than a
    // budget stop is reported as NoImage, so callers see only those two kinds.
    const auto icon = lib.image(index, kLargeIconSize, budget);
    if (!icon)
        return icon.error().kind == ErrorKind::BudgetExhausted ? icon.error() : noReadableImage();
    std::optional<Bytes> bytes;
    switch (format) {
    case ExportFormat::Bmp:
        bytes = encodeBmp24(renderIconBitmap(*icon, picCopySide(settings.twipsPerPixel), settings.background));
        break;
    case ExportFormat::Ico:
        bytes = encodeIco16(*icon);
        break;
    case ExportFormat::Png: {
        auto png = encodePng(*icon, budget);
        if (!png)
            return png.error();
        bytes = std::move(*png);
        break;
    }
    }
    if (!bytes)
        return noReadableImage();
    // The finished file's size is charged after encoding. An export can therefore be made in full
    // and still be refused when the budget cannot cover its bytes.
    if (budget && !budget->spendFile(static_cast<std::uint64_t>(bytes->size())))
        return budgetExhausted();
    return std::move(*bytes);
}

} // namespace orv
