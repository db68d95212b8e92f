// SPDX-License-Identifier: MIT
#pragma once
// orvanta-thumbnailer: the picture a file manager shows for a Windows
// executable, library or icon file, by the freedesktop thumbnailer protocol
// (`orvanta-thumbnailer -s SIZE INPUT OUTPUT.png`, from a .thumbnailer file).

#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"
#include "thumbnailer/ThumbnailerOptions.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orv::thumb {

// At most this many images of the group are decoded for one thumbnail, so a
// group of hundreds of broken images costs no more than a few; of one size
// only the first two are tried, so broken copies of the best size do not hide
// a sound image of another.
constexpr int kMaxDecodeAttempts = 8;
constexpr int kMaxDecodeAttemptsPerSize = 2;

// The first icon of the library for a thumbnail of size by size: the
// smallest image at least size by size, scaled down to fit (a 256 px image
// gives a 128 px thumbnail, not the 48 px one); when none is that large, the
// largest one at its own size, since a thumbnail is never enlarged. Between
// images of one size the deeper colour wins, then the first stored. Images
// whose header is broken or whose stored PNG ends outside its data are passed
// over without decoding; the first that decodes is the thumbnail. Null when the
// file has no icon that decodes.
[[nodiscard]] RgbaImage thumbnailImage(const IconLibrary &lib, int size);

// The thumbnail as the bytes of a PNG file. When the image picked is stored
// as a PNG and written at its own size, its stored bytes with only the
// picture's chunks (CleanPng.h), provided they decode completely; otherwise
// thumbnailImage encoded afresh. nullopt when there is no thumbnail.
[[nodiscard]] std::optional<Bytes> thumbnailPng(const IconLibrary &lib, int size);

// Writes the thumbnail of input as a PNG at output (ThumbnailOutput.h).
// Returns an exit code; the reason of a failure goes to err.
[[nodiscard]] int writeThumbnail(const std::filesystem::path &input, const std::filesystem::path &output, int size,
                                 std::ostream &err);

// The command line: args without the program name.
[[nodiscard]] int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace orv::thumb
