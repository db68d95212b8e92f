// SPDX-License-Identifier: MIT
#pragma once
// A stored PNG made safe to hand to any viewer: only the chunks that make the
// picture (IHDR, PLTE, IDAT, IEND) and its transparency (tRNS), and only when
// the whole picture decodes. Text, colour profiles and animation chunks are
// where hostile files hide work for the next decoder (a zTXt that inflates to
// hundreds of megabytes, an APNG that other readers refuse).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orv::thumb {

// The PNG with its other chunks left out, when it is a sound PNG of at most
// maxSide by maxSide pixels (decodePngChecked: libpng decodes it completely
// with neither error nor warning, and its image data inflates to exactly its
// rows); nullopt otherwise (the caller encodes the decoded image afresh).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> cleanStoredPng(std::span<const std::uint8_t> png, int maxSide);
// The same without decoding again, for a PNG already found sound as a whole:
// leaving out ancillary chunks cannot make it less so.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> pictureChunks(std::span<const std::uint8_t> png, int maxSide);

} // namespace orv::thumb
