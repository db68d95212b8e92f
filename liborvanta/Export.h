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
[[nodiscard]] std::optional<ExportFormat> exportFormatFromName(std::string_view name);

// The folder (one separator added when it has none), the source's lower-case
// base name, the number and the extension: /tmp/ + shell32.dll + 3 -> /tmp/shell323.bmp.
// Paths as the file system spells them: bytes that are not UTF-8 pass through.
[[nodiscard]] std::string exportFileName(const std::string &folder, const std::string &sourcePath, int number,
                                         ExportFormat format);

// Side in pixels of the export bitmap: 480 twips at the screen's twips per pixel.
constexpr int kPicCopyTwips = 480;
[[nodiscard]] int picCopySide(int twipsPerPixel);
// Twips become pixels by division, rounded to the nearest integer, ties to even.
[[nodiscard]] int twipsToPixels(int twips, int twipsPerPixel);

struct ExportSettings {
    int twipsPerPixel = 15;              // 96 DPI
    std::uint32_t background = 0xFFFFFF; // the window background of the standard scheme, 0xRRGGBB
};

// The bytes of icon index of the library in the format; nullopt when the file
// has no icon at that index. With a budget, the decoding and the file are
// charged to it, and nullopt with budget->exhausted() means it ran out.
[[nodiscard]] std::optional<Bytes> exportBytes(const IconLibrary &lib, int index, ExportFormat format,
                                               const ExportSettings &settings = {}, WorkBudget *budget = nullptr);

} // namespace orv
