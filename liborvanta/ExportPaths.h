// SPDX-License-Identifier: MIT
#pragma once
// The one rule for the name of every exported file, made from the paths' own
// bytes, so that a folder or a source whose name is not valid UTF-8 is never
// rebuilt from a displayed form: the folder, the source's lower-case base
// name, the number (and the picture's size), the extension.

#include "liborvanta/Export.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace orv {

// The source's file name up to its first dot, in lower case. A name that is
// valid UTF-8 is lowered as the window lowers it; in any other name only the
// ASCII letters are, and every other byte is kept.
[[nodiscard]] std::string exportBaseName(const std::filesystem::path &source);

// What tells apart the PNGs of one group's stored pictures: their size and
// depth, and which of the pictures alike it is (1 for the first).
struct PictureTag {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int repeat = 1;
};

// The tags of a group's pictures taken in order: a picture of the size and
// depth of an earlier one is its next repeat (2, 3...).
class PictureTagger {
public:
    [[nodiscard]] PictureTag next(int width, int height, int bitCount) {
        return {width, height, bitCount, ++seen_[{width, height, bitCount}]};
    }

private:
    std::map<std::tuple<int, int, int>, int> seen_;
};

// What a picture's tag adds to a name: "-48x48-32", then "-N" for the Nth alike.
[[nodiscard]] std::string pictureSuffix(const PictureTag &picture);

// folder + shell32.dll + 3 -> folder/shell323.bmp; with a picture's tag
// {48, 48, 32} -> folder/shell323-48x48-32.png, and "-N" before the extension
// for the Nth picture with the same size and depth.
[[nodiscard]] std::filesystem::path exportTargetPath(const std::filesystem::path &folder,
                                                     const std::filesystem::path &source, int number,
                                                     ExportFormat format,
                                                     const std::optional<PictureTag> &picture = std::nullopt);

// One of a picture's sizes saved from a name the user chose: its .png
// extension (any ASCII case) replaced by the tag's suffix, then ".png":
// /out/shell323.png + {48, 48, 32} -> /out/shell323-48x48-32.png.
[[nodiscard]] std::filesystem::path chosenPicturePath(const std::filesystem::path &chosen, const PictureTag &picture);

} // namespace orv
