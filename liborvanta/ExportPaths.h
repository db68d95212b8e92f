// SPDX-License-Identifier: MIT
#pragma once
// Export file names made from the paths' own bytes, so that a folder or a
// source whose name is not valid UTF-8 is never rebuilt from a displayed form.
// Same rule as exportFileName and sizedPngFileName: the folder, the source's
// lower-case base name, the number (and the picture's size), the extension.

#include "liborvanta/Export.h"

#include <filesystem>
#include <string>

namespace orv {

// The source's file name up to its first dot, in lower case. A name that is
// valid UTF-8 is lowered as the window lowers it; in any other name only the
// ASCII letters are, and every other byte is kept.
[[nodiscard]] std::string exportBaseName(const std::filesystem::path &source);

// folder + shell32.dll + 3 -> folder/shell323.bmp
[[nodiscard]] std::filesystem::path exportTargetPath(const std::filesystem::path &folder,
                                                     const std::filesystem::path &source, int number,
                                                     ExportFormat format);

// folder + shell32.dll + 3 + 48x48 + 32 -> folder/shell323-48x48-32.png, "-N"
// before the extension for the Nth picture with the same size and depth.
[[nodiscard]] std::filesystem::path sizedPngTargetPath(const std::filesystem::path &folder,
                                                       const std::filesystem::path &source, int number, int width,
                                                       int height, int bitCount, int repeat = 1);

} // namespace orv
