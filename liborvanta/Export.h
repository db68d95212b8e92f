// SPDX-License-Identifier: MIT
#pragma once
// What an export writes, shared by the window and the command line: file
// names by the batch rule, and the bytes of the .bmp, .ico and .png files.

#include "platform/PictureWriters.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class IconLibrary;
class WorkBudget;

enum class ExportFormat { Bmp, Ico, Png };

[[nodiscard]] std::string exportExtension(ExportFormat format); // ".bmp", ".ico", ".png"

// Side in pixels of the export bitmap: 480 twips at the screen's twips per pixel.
constexpr int kPicCopyTwips = 480;
[[nodiscard]] int picCopySide(int twipsPerPixel);

struct ExportSettings {
    int twipsPerPixel = 15;              // 96 DPI
    std::uint32_t background = 0xFFFFFF; // the window background of the standard scheme, 0xRRGGBB
};

// The bytes of icon index of the library in the format; NoImage when the file
// has no icon at that index that can be drawn. With a budget, the decoding and
// the file are charged to it, and BudgetExhausted says it ran out.
[[nodiscard]] Expected<Bytes> exportBytes(const IconLibrary &lib, int index, ExportFormat format,
                                          const ExportSettings &settings = {}, WorkBudget *budget = nullptr);

} // namespace orv
