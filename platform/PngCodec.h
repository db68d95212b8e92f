#pragma once
// PNG pictures through libpng: the images stored in icons, and the pictures
// the exports write.

#include "platform/RgbaImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

// The picture in a PNG file's bytes, every colour type and depth expanded to
// 8-bit ARGB (16-bit channels rounded to the nearest 8-bit value), no gamma
// applied. Null when the bytes are not a complete, sound PNG or either side
// exceeds maxSide.
[[nodiscard]] RgbaImage decodePngBytes(const std::uint8_t *data, std::size_t size, int maxSide);

// The picture as an 8-bit RGBA PNG file; nullopt for a null picture or when
// libpng fails.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodePngBytes(const RgbaImage &image);

} // namespace orv
