// SPDX-License-Identifier: MIT
#pragma once
// A stored PNG made safe to hand to any program: only the chunks that make
// the picture (IHDR, PLTE, IDAT, IEND) and its transparency (tRNS), and only
// when the whole picture decodes. Every PNG the programs write holds no
// other chunk, so a picture reads the same in every viewer and at every size
// made of one icon: a background colour (bKGD) or a page offset (oFFs) that
// an editor left in an icon moves or frames the picture in some viewers (a
// flattened copy comes out at the page's size, the picture off-centre),
// private chunks are an editor's, and text, colour profiles and animation
// chunks are where hostile files hide work for the next decoder (a zTXt that
// inflates to hundreds of megabytes, an APNG that other readers refuse).
// Colour-space chunks are left out too: the pictures scaled from the same
// image carry none, so the sizes of one icon look alike.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv {

// The PNG with its other chunks left out, when it is a sound PNG of at most
// maxSide by maxSide pixels (decodePngChecked: libpng decodes it completely
// with neither error nor warning, and its image data inflates to exactly its
// rows); nullopt otherwise (the caller encodes the decoded image afresh).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> cleanStoredPng(std::span<const std::uint8_t> png, int maxSide);
// The same without decoding again, for a PNG already found sound as a whole:
// leaving out ancillary chunks cannot make it less so.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> pictureChunks(std::span<const std::uint8_t> png, int maxSide);

} // namespace orv
