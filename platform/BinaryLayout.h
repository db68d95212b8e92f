// SPDX-License-Identifier: MIT
#pragma once
// Byte order and the Windows icon and bitmap layouts, in one place for the
// reader, the writers and the group export. The loads work on bytes a
// ByteReader has already copied out of the file, so every pointer given to
// them points at enough bytes; nothing here reads a file.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orv {

[[nodiscard]] constexpr std::uint16_t loadLe16(const std::uint8_t *p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
[[nodiscard]] constexpr std::uint32_t loadLe32(const std::uint8_t *p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
// PNG stores its lengths and sizes big-endian.
[[nodiscard]] constexpr std::uint32_t loadBe32(const std::uint8_t *p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Stores into bytes the caller has already sized.
inline void storeLe16(std::vector<std::uint8_t> &b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void storeLe32(std::vector<std::uint8_t> &b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// ICONDIR: the header of an .ico file and of an icon group resource.
namespace icondir {
constexpr std::size_t kBytes = 6;
constexpr std::size_t kReserved = 0; // 0
constexpr std::size_t kType = 2;     // 1 for icons
constexpr std::size_t kCount = 4;    // entries that follow
constexpr std::uint16_t kTypeIcon = 1;
constexpr std::uint16_t kTypeCursor = 2; // a .cur file and a cursor group resource
} // namespace icondir

// ICONDIRENTRY: an image of an .ico file. Width and height are bytes where 0
// means 256 (iconEntrySide).
namespace icondirentry {
constexpr std::size_t kBytes = 16;
constexpr std::size_t kWidth = 0;
constexpr std::size_t kHeight = 1;
constexpr std::size_t kColorCount = 2;
constexpr std::size_t kReserved = 3;
constexpr std::size_t kPlanes = 4;
constexpr std::size_t kBitCount = 6;
constexpr std::size_t kBytesInRes = 8;
constexpr std::size_t kImageOffset = 12;
} // namespace icondirentry

// GRPICONDIRENTRY: an image of an icon group resource; the same fields as
// ICONDIRENTRY up to the length, then the RT_ICON ID instead of an offset.
namespace grpicondirentry {
constexpr std::size_t kBytes = 14;
constexpr std::size_t kId = 12;
} // namespace grpicondirentry

// A .cur file's entry: an ICONDIRENTRY with the hotspot where an icon keeps
// its planes and bit count.
namespace curdirentry {
constexpr std::size_t kHotspotX = icondirentry::kPlanes;
constexpr std::size_t kHotspotY = icondirentry::kBitCount;
} // namespace curdirentry

// CURSORDIRENTRY: an image of a cursor group resource. Width and height are
// 16-bit words (the height doubled by Windows' compilers, not by Wine's); the
// rest is laid out as in an icon group's entry.
namespace grpcursordirentry {
constexpr std::size_t kBytes = grpicondirentry::kBytes;
constexpr std::size_t kWidth = 0;
constexpr std::size_t kHeight = 2;
constexpr std::size_t kPlanes = icondirentry::kPlanes;
constexpr std::size_t kBitCount = icondirentry::kBitCount;
constexpr std::size_t kBytesInRes = icondirentry::kBytesInRes; // the hotspot words included
constexpr std::size_t kId = grpicondirentry::kId;              // the RT_CURSOR ID
} // namespace grpcursordirentry

// An RT_CURSOR resource: the hotspot's two words, then the image.
namespace cursorresource {
constexpr std::size_t kHotspotX = 0;
constexpr std::size_t kHotspotY = 2;
constexpr std::size_t kImage = 4;
} // namespace cursorresource

// BITMAPINFOHEADER, the smallest header an icon's DIB or a .bmp file has.
namespace bitmapinfoheader {
constexpr std::size_t kBytes = 40;
constexpr std::size_t kSize = 0;
constexpr std::size_t kWidth = 4;
constexpr std::size_t kHeight = 8;
constexpr std::size_t kPlanes = 12;
constexpr std::size_t kBitCount = 14;
constexpr std::size_t kCompression = 16;
constexpr std::size_t kSizeImage = 20;
constexpr std::size_t kXPelsPerMeter = 24;
constexpr std::size_t kYPelsPerMeter = 28;
constexpr std::size_t kClrUsed = 32;
constexpr std::size_t kClrImportant = 36;
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
} // namespace bitmapinfoheader

// The width or height an icon directory entry gives: a byte where 0 means 256.
[[nodiscard]] constexpr int iconEntrySide(int stored) {
    return stored == 0 ? 256 : stored;
}

} // namespace orv
