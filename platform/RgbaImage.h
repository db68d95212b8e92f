// SPDX-License-Identifier: MIT
#pragma once
// The core's picture: 32-bit pixels 0xAARRGGBB, not premultiplied, rows top
// down with no padding. Stored as native 32-bit words, it is the memory layout
// of a QImage in Format_ARGB32, so the window wraps it without converting.

#include <cstdint>
#include <vector>

namespace orv {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    RgbaImage() = default;
    // All pixels 0 (transparent black). Sizes must already be checked.
    RgbaImage(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0) {}

    [[nodiscard]] bool isNull() const { return pixels.empty(); }
    [[nodiscard]] std::uint32_t pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    [[nodiscard]] std::uint32_t *row(int y) {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    [[nodiscard]] const std::uint32_t *row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    }
    bool operator==(const RgbaImage &o) const = default;
};

constexpr std::uint32_t alphaOf(std::uint32_t argb) {
    return argb >> 24;
}
constexpr std::uint32_t redOf(std::uint32_t argb) {
    return (argb >> 16) & 0xFF;
}
constexpr std::uint32_t greenOf(std::uint32_t argb) {
    return (argb >> 8) & 0xFF;
}
constexpr std::uint32_t blueOf(std::uint32_t argb) {
    return argb & 0xFF;
}
constexpr std::uint32_t makeArgb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// The picture at width by height with its colours weighted by their alpha:
// each output pixel the area average of the source pixels it covers when a
// side shrinks, a bilinear blend of the nearest four when it grows. Null for a
// null picture or a side below 1.
[[nodiscard]] RgbaImage scaleImage(const RgbaImage &src, int width, int height);

// The size that fits w by h into box by box keeping its shape (as the
// thumbnail does); at least 1 by 1.
struct FitSize {
    int width;
    int height;
};
[[nodiscard]] FitSize fitInBox(int w, int h, int box);

// The picture on a box by box canvas: scaled to fitInBox (its shape kept) and
// centred on transparency, the spare row or column, if odd, below or right.
// The picture itself when it is already box by box; null for a null picture
// or a box below 1.
[[nodiscard]] RgbaImage fitCentred(const RgbaImage &src, int box);

} // namespace orv
