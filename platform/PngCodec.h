// SPDX-License-Identifier: MIT
#pragma once
// PNG pictures through libpng: the images stored in icons, and the pictures
// the exports write.

#include "platform/Error.h"
#include "platform/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

// What inflating a picture may make beyond what its rows need. A sound PNG
// makes exactly its rows; an encoder's stray bytes are tolerated up to this,
// and more is a broken file, never more work.
constexpr std::uint64_t kPngInflateSlack = 4096;
// What a text or colour-profile chunk may inflate to when it is checked, and
// how many such chunks are checked; past either the PNG is not sound (it
// still decodes, since those chunks are not the picture).
constexpr std::uint64_t kPngMaxAncillaryInflate = 256u << 10;
constexpr int kPngMaxCompressedAncillary = 8;

// The most decoding the PNG may inflate, from its header and chunk list: the
// rows of every interlace pass with their filter bytes, the slack, and the
// compressed text and profile chunks at their cap. What a budget is charged
// before decoding; 0 when the header is unreadable or names no valid layout.
[[nodiscard]] std::uint64_t pngInflateBound(const std::uint8_t *data, std::size_t size);

struct PngDecoded {
    RgbaImage image; // null when the PNG does not decode
    // Chunks whole with their CRCs, every chunk and the picture accepted by
    // libpng with no warning, compressed chunks inflating within their caps,
    // and the image data inflating to exactly the rows with nothing after:
    // safe to hand on byte for byte.
    bool sound = false;
};

// The picture in a PNG file's bytes, every colour type and depth expanded to
// 8-bit ARGB (16-bit channels rounded to the nearest 8-bit value), no gamma
// applied. Null when the bytes are not a complete PNG, either side exceeds
// maxSide, or its image data inflates to more than pngInflateBound allows
// (found before libpng inflates any of it).
[[nodiscard]] PngDecoded decodePngChecked(const std::uint8_t *data, std::size_t size, int maxSide);
[[nodiscard]] inline RgbaImage decodePngBytes(const std::uint8_t *data, std::size_t size, int maxSide) {
    return decodePngChecked(data, size, maxSide).image;
}

// The picture as an 8-bit RGBA PNG file. Refused: a null picture
// (InvalidArgument), no memory for pngEncodeBound's bytes (OutOfMemory), a
// failure of libpng (Internal). Compressed for speed at a cost that does not
// depend on the pixels (zlib's fastest level with run-length matching, one
// fixed filter).
[[nodiscard]] Expected<std::vector<std::uint8_t>> encodePngBytes(const RgbaImage &image);
// The most bytes encodePngBytes can make of a w by h picture: what a budget
// reserves before encoding.
[[nodiscard]] std::uint64_t pngEncodeBound(int width, int height);

} // namespace orv
