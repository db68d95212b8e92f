#pragma once
// orvanta-thumbnailer: the picture a file manager shows for a Windows
// executable, library or icon file, by the freedesktop thumbnailer protocol
// (`orvanta-thumbnailer -s SIZE INPUT OUTPUT.png`, from a .thumbnailer file).

#include "IconLibrary.h"
#include "PictureWriters.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orv::thumb {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// Larger requests are refused: file managers ask for 128 to 1024.
constexpr int kMaxThumbnailSize = 4096;

// The first icon of the library for a thumbnail of size by size: the largest
// image that fits (by chooseIconEntry's rule among the images no wider and no
// taller than size) at its own size, since a thumbnail is never enlarged;
// when none fits, or none that fits decodes, the image chooseIconEntry picks
// for size scaled down to fit, keeping its shape. Images that do not decode
// are passed over. Null when the file has no icon that decodes.
[[nodiscard]] RgbaImage thumbnailImage(const IconLibrary &lib, int size);

// The thumbnail as the bytes of a PNG file: when the image picked is stored
// as a PNG and written at its own size, its stored bytes (it decodes, so they
// are sound), which spares encoding it again; otherwise thumbnailImage
// encoded. nullopt when there is no thumbnail.
[[nodiscard]] std::optional<Bytes> thumbnailPng(const IconLibrary &lib, int size);

// Writes the thumbnail of input as a PNG at output, whole or not at all.
// Returns an exit code; the reason of a failure goes to err.
[[nodiscard]] int writeThumbnail(const std::filesystem::path &input, const std::filesystem::path &output, int size,
                                 std::ostream &err);

// The command line: args without the program name.
[[nodiscard]] int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace orv::thumb
