// SPDX-License-Identifier: MIT
#pragma once
// orvanta-thumbnailer: the picture a file manager shows for a Windows
// executable, library or icon file, by the freedesktop thumbnailer protocol
// (`orvanta-thumbnailer -s SIZE INPUT OUTPUT.png`, from a .thumbnailer file).

#include "liborvanta/GroupExport.h"
#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"
#include "thumbnailer/ThumbnailerOptions.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orv::thumb {

// The first icon of the library for a thumbnail of size by size, by the rule
// of every picture at a size (pictureAt, PictureFrame::Thumbnail): the
// smallest image at least size by its longer side, reduced to fit (a 256 px
// image gives a 128 px thumbnail, not the 48 px one); when none is that large,
// the largest one at its own size, since a thumbnail is never enlarged. Null
// when the file has no icon that decodes.
[[nodiscard]] RgbaImage thumbnailImage(const IconLibrary &lib, int size);

// The thumbnail as the bytes of a PNG file (picturePng: a stored PNG written
// at its own size keeps only its picture's chunks). nullopt when there is no
// thumbnail.
[[nodiscard]] std::optional<Bytes> thumbnailPng(const IconLibrary &lib, int size);

// Writes the thumbnail of input as a PNG at output (ThumbnailOutput.h).
// Returns an exit code; the reason of a failure goes to err.
[[nodiscard]] int writeThumbnail(const std::filesystem::path &input, const std::filesystem::path &output, int size,
                                 std::ostream &err);

// The command line: args without the program name.
[[nodiscard]] int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace orv::thumb
