// SPDX-License-Identifier: MIT
#include "platform/IconLibrary.h"

#include "platform/BinaryLayout.h"
#include "platform/PngCodec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace orv {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// IHDR width sits after the 8-byte signature, the 4-byte chunk length and the 4-byte type; height
// follows at 20, bit depth at 24, colour type at 25.
constexpr std::uint64_t kPngIhdrWidth = 16; // after the signature and the IHDR chunk header
constexpr std::uint64_t kPngIhdrDepth = 24;
constexpr std::uint64_t kPngIhdrColourType = 25;
constexpr std::uint64_t kPngChunkHeaderBytes = 8; // length, type
constexpr std::uint64_t kPngChunkCrcBytes = 4;
// A chunk length above this is refused by iconImageLength instead of being trusted.
constexpr std::uint64_t kPngMaxChunkLength = 0x7FFFFFFF; // the PNG format's own limit

// The largest DIB header accepted; dibLayout refuses any header size above it.
constexpr std::uint32_t kBitmapV5HeaderBytes = 124;
// Three 32-bit masks for red, green and blue, present after a 40-byte header when the compression
// is BI_BITFIELDS.
constexpr std::uint64_t kBitfieldMasksBytes = 12;

// nearestEntry breaks ties between equally sized entries by how close their depth is to this.
constexpr int kDisplayBitDepth = 32;

namespace bih = bitmapinfoheader;

// A window shorter than the signature fails the read and counts as not PNG, so it goes down the
// DIB path.
bool isPng(const ByteReader &image) {
    std::uint8_t sig[8];
    return image.read(0, sig, sizeof sig) && std::memcmp(sig, kPngSignature, sizeof sig) == 0;
}

// The layout of a DIB icon image, every size checked against the caps.
struct DibLayout {
    std::uint32_t headerBytes = 0;
    int width = 0;
    // An icon's DIB header counts the colour rows and the AND mask rows together, so a header
    // height of 64 means a 32-pixel image.
    int height = 0; // of the image: half the header's height
    int bitCount = 0;
    std::uint32_t compression = 0;
    std::uint64_t colourTableBytes = 0; // palette and bit-field masks
    // Bytes per colour row, rounded up to a multiple of 4: width 48 at 24 bits gives (1152 + 31) /
    // 32 * 4 = 144.
    std::uint64_t xorStride = 0;
    // One bit per pixel, rounded to 4 bytes: width 16 gives 4, width 48 gives 8.
    std::uint64_t andStride = 0;
    [[nodiscard]] std::uint64_t xorOffset() const { return headerBytes + colourTableBytes; }
    [[nodiscard]] std::uint64_t andOffset() const {
        // The mask follows all colour rows. For 32x32 at 32 bits with a 40-byte header and no
        // table: 40 + 128 * 32 = 4136.
        return xorOffset() + xorStride * static_cast<std::uint64_t>(height);
    }
};

// Reads the header fields and checks every size against the caps, so later offsets and strides
// cannot exceed them; nullopt means the bytes are not an icon DIB this code decodes.
std::optional<DibLayout> dibLayout(const ByteReader &image) {
    const auto size = image.u32(bih::kSize);
    if (!size || *size < bih::kBytes || *size > kBitmapV5HeaderBytes)
        return std::nullopt;
    const auto w = image.u32(bih::kWidth);
    const auto h = image.u32(bih::kHeight);
    const auto bits = image.u16(bih::kBitCount);
    const auto comp = image.u32(bih::kCompression);
    const auto used = image.u32(bih::kClrUsed);
    // Each field must be readable inside the window; a header cut short gives nullopt.
    if (!w || !h || !bits || !comp || !used)
        return std::nullopt;
    // Read as signed so an unsigned value with the top bit set becomes negative and is refused
    // below.
    const auto width = static_cast<std::int32_t>(*w);
    const auto fullHeight = static_cast<std::int32_t>(*h);
    // Negative (top-down) and INT32_MIN heights are not icon images.
    if (width <= 0 || width > kMaxIconDimension || fullHeight <= 1 || fullHeight > 2 * kMaxIconDimension)
        return std::nullopt;
    DibLayout d;
    d.headerBytes = *size;
    d.width = width;
    d.height = fullHeight / 2;
    d.bitCount = *bits;
    d.compression = *comp;
    switch (d.bitCount) {
    case 1:
    case 4:
    case 8: {
        // 2, 16 or 256 entries. A clrUsed of 0 means the full table, so an 8-bit image carries
        // 1024 bytes of palette.
        const std::uint32_t max = 1u << d.bitCount;
        if (*used > max)
            return std::nullopt;
        d.colourTableBytes = 4ull * (*used != 0 ? *used : max);
        if (d.compression != bih::kBiRgb)
            return std::nullopt;
        break;
    }
    case 16:
    case 24:
    case 32:
        // A table up to 256 entries may precede the pixels even above 8 bits; it is only skipped,
        // never used.
        if (*used > 256)
            return std::nullopt;
        d.colourTableBytes = 4ull * *used;
        // Masks are valid for 16 and 32 bits only. With a 40-byte header they follow it and count
        // as table bytes; a larger header holds them inside itself, at the same offset
        // bitfieldRows reads.
        if (d.compression == bih::kBiBitfields && d.bitCount != 24) {
            if (d.headerBytes == bih::kBytes)
                d.colourTableBytes += kBitfieldMasksBytes;
        } else if (d.compression != bih::kBiRgb) {
            return std::nullopt;
        }
        break;
    default:
        return std::nullopt;
    }
    // Example: width 16 at 4 bits gives (64 + 31) / 32 * 4 = 8 bytes per row.
    d.xorStride = ((static_cast<std::uint64_t>(d.width) * static_cast<std::uint64_t>(d.bitCount) + 31) / 32) * 4;
    d.andStride = ((static_cast<std::uint64_t>(d.width) + 31) / 32) * 4;
    return d;
}

// Bits per pixel from the IHDR depth and colour type: gray or indexed take depth, RGB three
// channels, gray with alpha two, RGBA four, so depth 8 with type 6 gives 32. Unknown colour types
// give 0.
int pngBitCount(std::uint8_t depth, std::uint8_t colourType) {
    switch (colourType) {
    case 0:
    case 3:
        return depth;
    case 2:
        return depth * 3;
    case 4:
        return depth * 2;
    case 6:
        return depth * 4;
    default:
        return 0;
    }
}

// The PNG's bytes up to the end of the window, once its header gives a size
// the decoders accept.
std::optional<std::vector<std::uint8_t>> pngBytes(const ByteReader &image) {
    // Callers reach this only after isPng, so the signature is not checked again; only the width
    // and height are read here.
    std::uint8_t head[kPngIhdrColourType + 1];
    if (!image.read(0, head, sizeof head))
        return std::nullopt;
    const std::uint32_t w = loadBe32(head + kPngIhdrWidth);
    const std::uint32_t h = loadBe32(head + kPngIhdrWidth + 4);
    if (w == 0 || h == 0 || w > kMaxIconDimension || h > kMaxIconDimension)
        return std::nullopt;
    // The copy runs from the start of the window and never exceeds kMaxIconImageBytes.
    return image.bytes(0, std::min(image.size(), kMaxIconImageBytes), kMaxIconImageBytes);
}

// A decode whose size differs from the IHDR's own width and height is discarded and an empty
// result returned. bytes holds at least the 26 header bytes pngBytes read.
PngDecoded decodePng(const std::vector<std::uint8_t> &bytes) {
    PngDecoded d = decodePngChecked(bytes.data(), bytes.size(), kMaxIconDimension);
    if (d.image.isNull() || d.image.width != static_cast<int>(loadBe32(bytes.data() + kPngIhdrWidth)) ||
        d.image.height != static_cast<int>(loadBe32(bytes.data() + kPngIhdrWidth + 4)))
        return {};
    return d;
}

// A channel of a bit-field pixel widened to 8 bits the way bitmap readers
// commonly do it: the field's value times 256 / (its largest value + 1), so a
// 5-bit 31 becomes 248. Fields wider than 8 bits keep their top 8 bits.
struct Field {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t scale = 0;
    int drop = 0;
};

// shift counts the zero bits below the mask and width counts the contiguous run of ones above
// them, so 0x7C00 gives shift 10, width 5, scale 8, and 31 becomes 248. A 10-bit field drops 2
// bits and scales by 1. A zero mask leaves the channel at 0.
Field field(std::uint32_t mask) {
    Field f;
    f.mask = mask;
    if (mask == 0)
        return f;
    while (((mask >> f.shift) & 1u) == 0)
        ++f.shift;
    std::uint32_t max = mask >> f.shift;
    int width = 0;
    while (width < 32 && ((max >> width) & 1u) != 0)
        ++width;
    if (width > 8) {
        f.drop = width - 8;
        width = 8;
    }
    f.scale = 256u >> width;
    return f;
}

std::uint32_t fieldValue(const Field &f, std::uint32_t pixel) {
    if (f.mask == 0)
        return 0;
    // A mask with gaps has bits above its lowest run, which can push the product past 255; the
    // clamp holds it there.
    return std::min<std::uint32_t>(255, (((pixel & f.mask) >> f.shift) >> f.drop) * f.scale);
}

// Turns one colour row of the file into opaque ARGB pixels.
using RowDecoder = std::function<void(const std::uint8_t *row, std::uint32_t *out)>;

// 1, 4 and 8 bits: indices into the colour table; an index past the table is black.
RowDecoder paletteRows(const DibLayout &d, const std::uint8_t *bytes) {
    // Palette entries are stored blue, green, red, then a spare byte. Slots the file leaves out
    // stay opaque black.
    const auto entries = static_cast<std::uint32_t>(d.colourTableBytes / 4);
    std::array<std::uint32_t, 256> palette{};
    palette.fill(makeArgb(0xFF, 0, 0, 0));
    for (std::uint32_t i = 0; i < entries && i < 256; ++i) {
        const std::uint8_t *q = bytes + d.headerBytes + 4 * i;
        palette[i] = makeArgb(0xFF, q[2], q[1], q[0]);
    }
    const int bits = d.bitCount;
    const int width = d.width;
    return [palette, bits, width](const std::uint8_t *row, std::uint32_t *out) {
        // 8, 2 or 1 pixels per byte, leftmost in the high bits: at 4 bits, x = 0 shifts by 4 and x
        // = 1 by 0.
        const int perByte = 8 / bits;
        const std::uint32_t valueMask = (1u << bits) - 1;
        for (int x = 0; x < width; ++x) {
            const int shift = 8 - bits * (x % perByte + 1);
            out[x] = palette[(row[x / perByte] >> shift) & valueMask];
        }
    };
}

// 16 and 32 bits: BI_RGB has fixed fields, BI_BITFIELDS gives its masks
// after the 40-byte header (inside a larger header, at the same place).
RowDecoder bitfieldRows(const DibLayout &d, const std::uint8_t *bytes) {
    // Mask values read after the 40-byte header; the defaults are 5-5-5 for 16 bits and 8-8-8 for
    // 32, with the top byte left to the alpha pass in decodeDib.
    Field r, g, b;
    if (d.compression == bih::kBiBitfields) {
        const std::uint8_t *m = bytes + bih::kBytes;
        r = field(loadLe32(m));
        g = field(loadLe32(m + 4));
        b = field(loadLe32(m + 8));
    } else if (d.bitCount == 16) {
        r = field(0x7C00);
        g = field(0x03E0);
        b = field(0x001F);
    } else {
        r = field(0x00FF0000);
        g = field(0x0000FF00);
        b = field(0x000000FF);
    }
    const int step = d.bitCount / 8;
    const int width = d.width;
    return [r, g, b, step, width](const std::uint8_t *row, std::uint32_t *out) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t *p = row + step * x;
            const std::uint32_t v = step == 2 ? loadLe16(p) : loadLe32(p);
            out[x] = makeArgb(0xFF, fieldValue(r, v), fieldValue(g, v), fieldValue(b, v));
        }
    };
}

// Chooses the row decoder once per image: palette at 8 bits or fewer, BGR triplets at 24, masked
// fields at 16 and 32.
RowDecoder colourRows(const DibLayout &d, const std::uint8_t *bytes) {
    if (d.bitCount <= 8)
        return paletteRows(d, bytes);
    if (d.bitCount == 24) {
        const int width = d.width;
        return [width](const std::uint8_t *row, std::uint32_t *out) {
            for (int x = 0; x < width; ++x)
                out[x] = makeArgb(0xFF, row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        };
    }
    return bitfieldRows(d, bytes);
}

RgbaImage decodeDib(const ByteReader &image) {
    const auto layout = dibLayout(image);
    if (!layout)
        return {};
    const DibLayout &d = *layout;
    // A bitmap has one plane: with any other count its rows cannot be trusted.
    if (image.u16(bih::kPlanes) != 1)
        return {};
    const std::uint64_t xorEnd = d.andOffset();
    const std::uint64_t andBytes = d.andStride * static_cast<std::uint64_t>(d.height);
    // All colour rows must lie in the window; only the mask may be cut short.
    if (xorEnd > kMaxIconImageBytes || !image.contains(0, xorEnd))
        return {}; // colour data cut short: a broken image
    const std::uint64_t available = std::min(image.size(), xorEnd + andBytes);
    // The limit lets the mask go past the colour data's cap.
    const auto src = image.bytes(0, available, kMaxIconImageBytes + kMaxIconImageBytes / 8);
    if (!src)
        return {};
    const std::uint8_t *bytes = src->data();
    // Rows are stored bottom-up: row y of the picture is the file's row height - 1 - y.
    const auto fileRow = [&](int y) { return static_cast<std::uint64_t>(d.height - 1 - y); };
    const auto colourRow = [&](int y) { return bytes + d.xorOffset() + d.xorStride * fileRow(y); };

    RgbaImage img(d.width, d.height);
    const RowDecoder decodeRow = colourRows(d, bytes);
    for (int y = 0; y < d.height; ++y)
        decodeRow(colourRow(y), img.row(y));

    // Transparency: a 32-bit image whose alpha is not all zero uses it;
    // otherwise the AND mask (set bit: transparent), opaque where it is cut short.
    bool alpha = false;
    // Only 32-bit BI_RGB images are scanned for alpha; the scan stops at the first non-zero alpha
    // byte, so a fully transparent-looking alpha channel of zeros falls back to the mask.
    if (d.bitCount == 32 && d.compression == bih::kBiRgb)
        for (int y = 0; y < d.height && !alpha; ++y)
            for (int x = 0; x < d.width && !alpha; ++x)
                alpha = colourRow(y)[4 * x + 3] != 0;
    for (int y = 0; y < d.height; ++y) {
        std::uint32_t *line = img.row(y);
        if (alpha) {
            const std::uint8_t *row = colourRow(y);
            for (int x = 0; x < d.width; ++x)
                line[x] = (line[x] & 0x00FFFFFFu) | (std::uint32_t{row[4 * x + 3]} << 24);
            continue;
        }
        const std::uint64_t maskRow = xorEnd + d.andStride * fileRow(y);
        // File rows are bottom-up, so a short mask leaves the top rows of the picture opaque while
        // the lower rows still get theirs.
        if (maskRow + d.andStride > available)
            continue; // a mask cut short means opaque
        const std::uint8_t *mask = bytes + maskRow;
        for (int x = 0; x < d.width; ++x)
            if (mask[x / 8] & (0x80 >> (x % 8)))
                line[x] = 0; // transparent
    }
    return img;
}

} // namespace

std::optional<ImageInfo> probeIconImage(const ByteReader &image) {
    if (isPng(image)) {
        std::uint8_t head[kPngIhdrColourType + 1];
        if (!image.read(0, head, sizeof head))
            return std::nullopt;
        ImageInfo info;
        info.encoding = ImageEncoding::Png;
        // Clamped so the cast to int cannot go negative; the size is not checked against the caps
        // here, which decodedPixels and drawable do.
        info.width = static_cast<int>(std::min<std::uint32_t>(loadBe32(head + kPngIhdrWidth), 0x7FFFFFFF));
        info.height = static_cast<int>(std::min<std::uint32_t>(loadBe32(head + kPngIhdrWidth + 4), 0x7FFFFFFF));
        info.bitCount = pngBitCount(head[kPngIhdrDepth], head[kPngIhdrColourType]);
        return info;
    }
    // A DIB's figures come from dibLayout, so they are already within the caps.
    const auto d = dibLayout(image);
    if (!d)
        return std::nullopt;
    return ImageInfo{ImageEncoding::Dib, d->width, d->height, d->bitCount};
}

std::string storedImageStateName(StoredImageState state) {
    switch (state) {
    case StoredImageState::Dib:
        return "DIB";
    case StoredImageState::Png:
        return "PNG";
    case StoredImageState::Missing:
        return "missing";
    case StoredImageState::Unreadable:
        return "unreadable";
    }
    return {};
}

// Starts from the directory entry's own figures and state Missing; a present but unprobeable image
// becomes Unreadable, and a probed one replaces the figures with those its own header gives.
StoredImageInfo measureStoredImage(const std::optional<ByteReader> &data, int width, int height, int bitCount) {
    StoredImageInfo info{width, height, bitCount, StoredImageState::Missing};
    if (!data)
        return info;
    const auto probed = probeIconImage(*data);
    if (!probed) {
        info.state = StoredImageState::Unreadable;
        return info;
    }
    info.width = probed->width;
    info.height = probed->height;
    info.bitCount = probed->bitCount;
    info.state = probed->encoding == ImageEncoding::Png ? StoredImageState::Png : StoredImageState::Dib;
    return info;
}

StoredImageInfo measureStoredImage(const IconEntry &entry) {
    return measureStoredImage(entry.data, iconEntrySide(entry.width), iconEntrySide(entry.height), entry.bitCount);
}

std::optional<std::uint64_t> iconImageLength(const ByteReader &image) {
    if (isPng(image)) {
        // Chunks: 32-bit big-endian data length, type, data, CRC. The walk is
        // bounded by the window: every step moves at least one chunk header on.
        std::uint64_t at = sizeof kPngSignature;
        while (true) {
            std::uint8_t head[kPngChunkHeaderBytes];
            if (!image.read(at, head, sizeof head))
                return std::nullopt;
            const std::uint64_t length = loadBe32(head);
            if (length > kPngMaxChunkLength)
                return std::nullopt;
            // Computed in 64 bits: the offset plus at most 2^31 - 1 plus 12 cannot wrap.
            const std::uint64_t end = at + kPngChunkHeaderBytes + length + kPngChunkCrcBytes;
            // A chunk running past the window means no length can be given.
            if (!image.contains(0, end))
                return std::nullopt;
            if (std::memcmp(head + 4, "IEND", 4) == 0)
                return end;
            at = end;
        }
    }
    const auto d = dibLayout(image);
    if (!d)
        return std::nullopt;
    // Each factor is capped by dibLayout (dimensions <= kMaxIconDimension), so
    // the sum cannot wrap.
    return d->andOffset() + d->andStride * static_cast<std::uint64_t>(d->height);
}

// Only NE containers are measured; other kinds keep the window's size as stated. An NE image that
// cannot be measured keeps that size with false; otherwise, for a measured 4264 and a stated 4352,
// the result is 4264.
StoredLength storedImageLength(const ByteReader &image, ContainerKind kind) {
    const std::uint64_t stated = image.size();
    if (kind != ContainerKind::Ne)
        return {stated, true};
    const auto real = iconImageLength(image);
    if (!real)
        return {stated, false};
    // A DIB whose mask is cut short measures more than is there: keep what is.
    return {std::min(*real, stated), true};
}

// The pixel count a decode will produce, for charging a budget: 256x256 gives 65536; unprobeable
// or oversized images give 0.
std::uint64_t decodedPixels(const ByteReader &image) {
    const auto info = probeIconImage(image);
    // The decoders refuse larger images before doing any work on them.
    if (!info || info->width <= 0 || info->height <= 0 || info->width > kMaxIconDimension ||
        info->height > kMaxIconDimension)
        return 0;
    return static_cast<std::uint64_t>(info->width) * static_cast<std::uint64_t>(info->height);
}

RgbaImage decodeIconImage(const ByteReader &image) {
    if (!isPng(image))
        return decodeDib(image);
    const auto bytes = pngBytes(image);
    return bytes ? decodePng(*bytes).image : RgbaImage{};
}

Expected<DecodedPicture> decodeIconImageFor(const ByteReader &image, WorkBudget *budget) {
    const std::uint64_t at = image.absoluteOffset();
    if (budget) {
        // A picture the budget already holds for this offset and size is returned without
        // decoding.
        if (auto kept = budget->keptOrDecodeHere(at, image.size()))
            return *kept;
    }
    // However this ends, a thread waiting for the same picture goes on.
    struct Ending {
        WorkBudget *budget;
        std::uint64_t at, size;
        ~Ending() {
            if (budget)
                budget->endDecoding(at, size);
        }
    } const ending{budget, at, image.size()};
    // Pixels are charged before any decoding, so a refused image costs no decode work.
    if (budget && !budget->spendPixels(decodedPixels(image)))
        return budgetExhausted();
    DecodedPicture picture;
    if (isPng(image)) {
        const auto bytes = pngBytes(image);
        // The inflate bound is charged before the PNG decoder runs.
        if (bytes && budget && !budget->spendInflated(pngInflateBound(bytes->data(), bytes->size())))
            return budgetExhausted();
        PngDecoded d = bytes ? decodePng(*bytes) : PngDecoded{};
        picture.sound = d.sound;
        if (!d.image.isNull())
            picture.image = std::make_shared<const RgbaImage>(std::move(d.image));
    } else if (RgbaImage dib = decodeDib(image); !dib.isNull()) {
        picture.image = std::make_shared<const RgbaImage>(std::move(dib));
    }
    // The result is kept whether or not an image came out of the decode.
    if (budget)
        budget->keepPicture(at, image.size(), picture);
    return picture;
}

namespace {

// Distance is |w - size| + |h - size|; an equal distance goes to the depth nearer 32, and a full
// tie keeps the earlier entry. For size 32, a 32x32 at 32 bits beats a 32x32 at 8 bits, and both
// beat a 48x48 (distance 32). A depth of 0 in the directory is replaced by the image's own. No
// entries give -1.
int nearestEntry(const std::vector<IconEntry> &entries, int size) {
    int best = -1;
    long bestDistance = 0;
    int bestDepthGap = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IconEntry &e = entries[i];
        const int w = iconEntrySide(e.width);
        const int h = iconEntrySide(e.height);
        const long distance = std::labs(long{w} - size) + std::labs(long{h} - size);
        int bits = e.bitCount;
        if (bits == 0 && e.data) {
            if (const auto info = probeIconImage(*e.data))
                bits = info->bitCount;
        }
        const int depthGap = std::abs(bits - kDisplayBitDepth);
        if (best < 0 || distance < bestDistance || (distance == bestDistance && depthGap < bestDepthGap)) {
            best = static_cast<int>(i);
            bestDistance = distance;
            bestDepthGap = depthGap;
        }
    }
    return best;
}

// Whether the header promises a picture: a size the decoders take, and a PNG
// whose chunks end inside the data. Checked without decoding, so a broken
// image costs next to nothing.
bool drawable(const IconEntry &e, const StoredImageInfo &info) {
    // Out-of-range sizes, or figures the measure does not mark fromHeader, are refused before any
    // decode.
    if (!info.fromHeader() || info.width <= 0 || info.height <= 0 || info.width > kMaxIconDimension ||
        info.height > kMaxIconDimension)
        return false;
    // A DIB has already passed dibLayout when measured; a PNG also needs its chunk walk to end
    // within its data, which is present whenever the state is Png.
    if (info.state != StoredImageState::Png)
        return true;
    const auto length = iconImageLength(*e.data);
    return length && *length <= e.data->size();
}

} // namespace

std::vector<int> chooseIconImages(const std::vector<IconEntry> &entries, int size, ImageUse use) {
    if (use == ImageUse::Drawn) {
        int side = size;
        // With size 0 the target is the largest side any entry measures, so the largest image is
        // chosen.
        if (side == 0) {
            for (const IconEntry &e : entries) {
                const StoredImageInfo info = measureStoredImage(e);
                side = std::max({side, info.width, info.height});
            }
        }
        const int best = nearestEntry(entries, side);
        return best < 0 ? std::vector<int>{} : std::vector<int>{best};
    }
    struct Candidate {
        int entry;
        StoredImageInfo info;
    };
    std::vector<Candidate> list;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const StoredImageInfo info = measureStoredImage(entries[i]);
        if (drawable(entries[i], info))
            list.push_back({static_cast<int>(i), info});
    }
    // An image is scaled by its longer side: that side says whether it is
    // reduced or enlarged to size, never its shorter one.
    const auto side = [](const Candidate &c) { return std::max(c.info.width, c.info.height); };
    // Size 0 makes no candidate large enough, so the order below falls to largest side first.
    const auto largeEnough = [&](const Candidate &c) { return size > 0 && side(c) >= size; };
    const auto area = [](const Candidate &c) { return std::int64_t{c.info.width} * c.info.height; };
    // Large-enough images come first, smallest side first (least reduction); then the rest,
    // largest first; ties go to greater area, then deeper colour, and stable_sort keeps directory
    // order after that. For size 32, sides 16, 48, 256, 32 come out as 32, 48, 256, 16.
    std::stable_sort(list.begin(), list.end(), [&](const Candidate &a, const Candidate &b) {
        const bool la = largeEnough(a);
        const bool lb = largeEnough(b);
        if (la != lb)
            return la;
        if (side(a) != side(b))
            return la ? side(a) < side(b) : side(a) > side(b);
        if (area(a) != area(b))
            return area(a) > area(b);
        return a.info.bitCount > b.info.bitCount;
    });
    std::vector<int> order;
    order.reserve(list.size());
    for (const Candidate &c : list)
        order.push_back(c.entry);
    return order;
}

// The single entry Drawn selects, or -1 when there are no entries.
int chooseIconEntry(const std::vector<IconEntry> &entries, int size) {
    const std::vector<int> order = chooseIconImages(entries, size, ImageUse::Drawn);
    return order.empty() ? -1 : order.front();
}

// ---------------------------------------------------------------------------

namespace {
// Bytes a library keeps for itself.
class OwnedBytes final : public ByteSource {
public:
    // bytes_ is declared before view_, so it already holds the moved vector when view_ is built
    // over it.
    explicit OwnedBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), view_(bytes_) {}
    [[nodiscard]] std::uint64_t size() const override { return view_.size(); }
    [[nodiscard]] Expected<void> readAt(std::uint64_t off, void *dst, std::size_t len) const override {
        return view_.readAt(off, dst, len);
    }

private:
    std::vector<std::uint8_t> bytes_;
    MemorySource view_;
};
} // namespace

// owned keeps the source alive alongside the library and may be null; the directory is opened over
// source.
Expected<IconLibrary> IconLibrary::overSource(std::shared_ptr<const ByteSource> owned, const ByteSource &source,
                                              CutCopy cut) {
    IconLibrary lib;
    lib.file_ = std::move(owned);
    lib.dir_ = ResourceDirectory::open(ByteReader(source));
    // An unrecognised container gives an error carrying the directory's own failure kind.
    if (lib.dir_.kind() == ContainerKind::None)
        return Error{lib.dir_.failure(), 0, {}};
    // Whatever was readable before the cut, a cut copy is not the file its
    // headers describe: a report on it says so rather than give clean figures.
    if (cut == CutCopy::Refuse && lib.dir_.endsEarly())
        return Error{ErrorKind::Truncated, 0, {}};
    return lib;
}

Expected<IconLibrary> IconLibrary::over(Expected<std::unique_ptr<FileSource>> file, CutCopy cut) {
    if (!file)
        return file.error();
    // Held here too: a library refused takes its share of the file with it.
    const std::shared_ptr<const FileSource> source = std::move(*file);
    Expected<IconLibrary> lib = overSource(source, *source, cut);
    // A read the system failed explains more than the headers it left unread.
    if (!lib) {
        // A read error from the system replaces the parse error that followed from it.
        if (auto failed = source->systemFailure())
            return *std::move(failed);
    }
    return lib;
}

Expected<IconLibrary> IconLibrary::load(const std::filesystem::path &path, CutCopy cut) {
    return over(FileSource::open(path), cut);
}

Expected<IconLibrary> IconLibrary::loadIn(const FolderHandle &folder, const ListedEntry &entry, CutCopy cut) {
    return over(FileSource::openIn(folder, entry), cut);
}

Expected<IconLibrary> IconLibrary::loadDescriptor(int fd, CutCopy cut) {
    return over(FileSource::openDescriptor(fd), cut);
}

Expected<IconLibrary> IconLibrary::loadBytes(std::vector<std::uint8_t> bytes, CutCopy cut) {
    // The reference is taken before the pointer moves into the library; the object it names stays
    // where it is.
    auto owned = std::make_shared<const OwnedBytes>(std::move(bytes));
    const ByteSource &source = *owned;
    return overSource(std::move(owned), source, cut);
}

Expected<IconLibrary> IconLibrary::loadFrom(const ByteSource &source, CutCopy cut) {
    // Nothing is held: file_ stays null.
    return overSource(nullptr, source, cut);
}

int IconLibrary::count() const {
    return static_cast<int>(dir_.count(restype::GroupIcon));
}

std::vector<ResourceName> IconLibrary::groupNames() const {
    std::vector<ResourceName> names;
    for (const ResourceItem &item : dir_.items(restype::GroupIcon, true))
        names.push_back(item.name);
    return names;
}

std::optional<IconGroup> IconLibrary::parseGroup(const ResourceItem &item) const {
    IconGroup group;
    group.name = item.name;
    const ByteReader &g = item.data;
    // A one-group cache: asking again for the group at the same offset and size copies the entries
    // from the last parse without reading the table.
    if (g.valid() && lastGroup_ && lastGroup_->offset == g.absoluteOffset() && lastGroup_->size == g.size()) {
        group.entries = lastGroup_->entries;
        return group;
    }
    const auto count = g.u16(icondir::kCount);
    // An unreadable count yields the group with no entries.
    if (!count)
        return group; // the group counts, but has no image
    // An ICO file's entries carry a file offset to the image; a resource group's entries carry an
    // icon resource id instead, and the two entry sizes differ.
    const bool ico = dir_.kind() == ContainerKind::Ico;
    const std::uint64_t entryBytes = ico ? icondirentry::kBytes : grpicondirentry::kBytes;
    // A group cut short keeps the entries it has.
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({*count, kMaxImagesPerGroup, (g.size() - icondir::kBytes) / entryBytes}));
    const auto table = g.bytes(icondir::kBytes, n * entryBytes, kMaxImagesPerGroup * icondirentry::kBytes);
    if (!table)
        return group;
    group.entries.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t *raw = table->data() + i * entryBytes;
        IconEntry e;
        e.width = raw[icondirentry::kWidth];
        e.height = raw[icondirentry::kHeight];
        e.colorCount = raw[icondirentry::kColorCount];
        e.planes = loadLe16(raw + icondirentry::kPlanes);
        e.bitCount = loadLe16(raw + icondirentry::kBitCount);
        e.bytesInRes = loadLe32(raw + icondirentry::kBytesInRes);
        if (ico) {
            const std::uint32_t offset = loadLe32(raw + icondirentry::kImageOffset);
            // An offset outside the group leaves the entry without data; subClamped trims the
            // length to what is there.
            if (offset < g.size())
                e.data = g.subClamped(offset, e.bytesInRes);
        } else {
            e.iconId = loadLe16(raw + grpicondirentry::kId);
            // An id with no readable icon resource leaves the entry listed but without data.
            if (const auto icon = dir_.find(restype::Icon, e.iconId); icon && icon->data.valid())
                e.data = icon->data;
        }
        group.entries.push_back(std::move(e));
    }
    // Refreshes the cache for the next call with the same group.
    lastGroup_ = ParsedGroup{g.absoluteOffset(), g.size(), group.entries};
    return group;
}

std::optional<IconGroup> IconLibrary::group(int index) const {
    // Negative indexes are refused before the cast to size_t.
    if (index < 0)
        return std::nullopt;
    const auto item = dir_.itemAt(restype::GroupIcon, static_cast<std::size_t>(index));
    if (!item)
        return std::nullopt;
    return parseGroup(*item);
}

Expected<RgbaImage> drawnImage(const std::vector<IconEntry> &entries, int size, WorkBudget *budget) {
    const int chosen = chooseIconEntry(entries, size);
    // No entry, or a chosen entry without data, reports NoImage.
    if (chosen < 0 || !entries[static_cast<std::size_t>(chosen)].data)
        return Error(ErrorKind::NoImage);
    const ByteReader &data = *entries[static_cast<std::size_t>(chosen)].data;
    // Drawn once a call at each size, however many cells show it.
    if (budget) {
        // A picture kept at this size returns without decoding or scaling; a kept picture with no
        // image reports NoImage again.
        if (auto drawn = budget->keptPicture(data.absoluteOffset(), data.size(), size)) {
            if (!drawn->image)
                return Error(ErrorKind::NoImage);
            return *drawn->image;
        }
    }
    const auto picture = decodeIconImageFor(data, budget);
    if (!picture)
        return picture.error();
    if (!picture->image || picture->image->isNull())
        return Error(ErrorKind::NoImage);
    const RgbaImage &native = *picture->image;
    // An image already at the requested size is returned as is, with no scaling charge.
    if (native.width == size && native.height == size)
        return native;
    // Scaling is charged before it is done.
    if (budget && !budget->spendScaling(native, size, size))
        return budgetExhausted();
    RgbaImage scaled = scaleImage(native, size, size);
    if (budget)
        budget->keepPicture(data.absoluteOffset(), data.size(),
                            DecodedPicture{std::make_shared<const RgbaImage>(scaled), false}, size);
    return scaled;
}

Expected<RgbaImage> IconLibrary::image(int index, int size, WorkBudget *budget) const {
    const auto g = group(index);
    if (!g)
        return Error(ErrorKind::NoSuchGroup, 0, std::to_string(index));
    return drawnImage(g->entries, size, budget);
}

RgbaImage ExtractIconImage(const std::filesystem::path &path, int index) {
    // Cut copies are accepted; any failure to load or draw gives a null image.
    const auto lib = IconLibrary::load(path, CutCopy::ShowHeld);
    if (!lib)
        return {};
    return lib->image(index, kLargeIconSize).value_or(RgbaImage{});
}

} // namespace orv
