// SPDX-License-Identifier: MIT
#include "platform/PngChunks.h"

#include "platform/BinaryLayout.h"
#include "platform/PngCodec.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace orv {

namespace {

// Filters a PNG down to the chunks that make its picture. keepPictureChunks walks the chunks after
// the signature, checking each declared length against the bytes left. It requires a 13-byte IHDR
// first with both sides in 1..maxSide and refuses any critical chunk other than the picture ones.
// It copies each kept chunk whole with its stored CRC, unchecked here, and stops at IEND.
// cleanStoredPng also requires decodePngChecked to find the filtered bytes sound; pictureChunks
// skips that decode.
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kChunkLengthBytes = 4;
constexpr std::size_t kChunkTypeBytes = 4;
constexpr std::size_t kChunkCrcBytes = 4;
constexpr std::size_t kChunkOverheadBytes = kChunkLengthBytes + kChunkTypeBytes + kChunkCrcBytes;
constexpr std::size_t kIhdrDataBytes = 13;
// PNG caps a chunk's length at 2^31 - 1.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;

bool isType(const std::uint8_t *type, const char (&name)[5]) {
    return std::memcmp(type, name, kChunkTypeBytes) == 0;
}

// The chunks to keep, copied in order, or nullopt when the chunk layout is
// not sound: IHDR first, every chunk inside the bytes, IEND reached, and no
// critical chunk we do not know (a decoder must refuse those).
std::optional<std::vector<std::uint8_t>> keepPictureChunks(std::span<const std::uint8_t> png, int maxSide) {
    if (png.size() < kPngSignature.size() || !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin()))
        return std::nullopt;
    std::vector<std::uint8_t> kept(kPngSignature.begin(), kPngSignature.end());
    std::size_t at = kPngSignature.size();
    bool first = true;
    // at only ever grows by a chunk already proven to fit, so this subtraction cannot wrap; fewer
    // than 12 bytes left means a truncated file and ends in nullopt.
    while (png.size() - at >= kChunkOverheadBytes) {
        const std::uint8_t *chunk = png.data() + at;
        const std::uint32_t length = loadBe32(chunk);
        // The second test keeps length plus its 12 framing bytes inside the input, so whole and
        // the copy below stay in bounds.
        if (length > kMaxChunkLength || length > png.size() - at - kChunkOverheadBytes)
            return std::nullopt;
        const std::uint8_t *type = chunk + kChunkLengthBytes;
        const std::size_t whole = kChunkOverheadBytes + length;
        if (first) {
            if (!isType(type, "IHDR") || length != kIhdrDataBytes)
                return std::nullopt;
            const std::uint32_t w = loadBe32(type + kChunkTypeBytes);
            const std::uint32_t h = loadBe32(type + kChunkTypeBytes + 4);
            if (w == 0 || h == 0 || w > static_cast<std::uint32_t>(maxSide) || h > static_cast<std::uint32_t>(maxSide))
                return std::nullopt;
            first = false;
        }
        // Bit 5 of the first type byte clear (an uppercase letter) marks the chunk as critical.
        const bool critical = (type[0] & 0x20) == 0;
        const bool picture = isType(type, "IHDR") || isType(type, "PLTE") || isType(type, "IDAT") ||
                             isType(type, "IEND") || isType(type, "tRNS");
        if (critical && !picture)
            return std::nullopt;
        if (picture)
            kept.insert(kept.end(), chunk, chunk + whole);
        at += whole;
        // Any bytes after IEND are dropped from the result.
        if (isType(type, "IEND"))
            return kept;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>> cleanStoredPng(std::span<const std::uint8_t> png, int maxSide) {
    auto kept = keepPictureChunks(png, maxSide);
    // The decode sees only the kept chunks, so a fault confined to a dropped ancillary chunk does
    // not refuse the picture.
    if (!kept || !decodePngChecked(kept->data(), kept->size(), maxSide).sound)
        return std::nullopt;
    return kept;
}

std::optional<std::vector<std::uint8_t>> pictureChunks(std::span<const std::uint8_t> png, int maxSide) {
    return keepPictureChunks(png, maxSide);
}

} // namespace orv
