// SPDX-License-Identifier: MIT
#include "platform/PngCodec.h"

#include "platform/BinaryLayout.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <new>
#include <span>

namespace orv {

namespace {

// Text, profile and other ancillary chunks may claim to inflate to far more
// than a picture of this size could need.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

// Measured on the theme icons of a desktop and on noise: run-length matching
// at level 1 with the Up filter encodes noise at 1024 by 1024 in a fifth of
// the defaults' time, and real icons about 3 times faster for 45% more bytes
// (stored PNGs that are sound are copied, not encoded).
constexpr int kEncodeLevel = 1;
constexpr int kEncodeStrategy = Z_RLE;
constexpr int kEncodeFilter = PNG_FILTER_UP;

struct MemoryReader {
    const std::uint8_t *data;
    std::size_t size;
    std::size_t at;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t len) {
    auto *r = static_cast<MemoryReader *>(png_get_io_ptr(png));
    if (len > r->size - r->at)
        png_error(png, "truncated");
    std::memcpy(out, r->data + r->at, len);
    r->at += len;
}

void writeToVector(png_structp png, png_bytep in, png_size_t len) {
    auto *v = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
    v->insert(v->end(), in, in + len);
}

void flushNothing(png_structp) {}

// Warnings are not errors and must not reach the terminal.
void quietWarning(png_structp, png_const_charp) {}
[[noreturn]] void jumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// 16 bits to 8, rounded to the nearest (v / 257), as image toolkits convert
// 16-bit pictures, so both sides of the program agree pixel for pixel.
inline std::uint32_t to8(std::uint32_t v) {
    return (v * 255 + 32895) >> 16;
}

constexpr std::size_t kSignatureBytes = 8;
constexpr std::size_t kChunkOverheadBytes = 12; // length, type, CRC
constexpr std::size_t kIhdrDataBytes = 13;
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFFu;

bool isType(const std::uint8_t *type, const char (&name)[5]) {
    return std::memcmp(type, name, 4) == 0;
}

// What the chunk list says before anything is inflated.
struct ChunkList {
    bool whole = false; // IHDR first, every chunk inside the bytes, IEND reached
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    std::vector<std::span<const std::uint8_t>> idat;
    std::vector<std::span<const std::uint8_t>> compressedText; // zTXt, iCCP, compressed iTXt: the zlib stream
    int compressedChunks = 0;
};

// The zlib stream of a compressed text or profile chunk: after a keyword and
// its 0, the method byte (iTXt: a flag first, then language and translated
// keyword); empty for an uncompressed iTXt or a layout that does not parse.
std::span<const std::uint8_t> compressedPart(const std::uint8_t *type, std::span<const std::uint8_t> d) {
    auto skipText = [&](std::size_t from) -> std::size_t {
        const auto *end = static_cast<const std::uint8_t *>(std::memchr(d.data() + from, 0, d.size() - from));
        return end ? static_cast<std::size_t>(end - d.data()) + 1 : d.size() + 1;
    };
    std::size_t at = skipText(0);
    if (isType(type, "iTXt")) {
        if (at + 2 > d.size() || d[at] == 0)
            return {};
        at = skipText(at + 2);
        if (at > d.size())
            return {};
        at = skipText(at);
        return at > d.size() ? std::span<const std::uint8_t>{} : d.subspan(at);
    }
    return at + 1 > d.size() ? std::span<const std::uint8_t>{} : d.subspan(at + 1);
}

ChunkList listChunks(const std::uint8_t *data, std::size_t size) {
    ChunkList list;
    if (size < kSignatureBytes || png_sig_cmp(data, 0, kSignatureBytes) != 0)
        return list;
    std::size_t at = kSignatureBytes;
    bool first = true;
    while (size - at >= kChunkOverheadBytes) {
        const std::uint8_t *chunk = data + at;
        const std::uint32_t length = loadBe32(chunk);
        if (length > kMaxChunkLength || length > size - at - kChunkOverheadBytes)
            return list;
        const std::uint8_t *type = chunk + 4;
        const std::span<const std::uint8_t> body(chunk + 8, length);
        if (first) {
            if (!isType(type, "IHDR") || length != kIhdrDataBytes)
                return list;
            list.width = loadBe32(body.data());
            list.height = loadBe32(body.data() + 4);
            list.depth = body[8];
            list.colourType = body[9];
            list.interlace = body[12];
            first = false;
        }
        if (isType(type, "IDAT")) {
            list.idat.push_back(body);
        } else if (isType(type, "zTXt") || isType(type, "iCCP") || isType(type, "iTXt")) {
            const auto part = compressedPart(type, body);
            if (!part.empty() && ++list.compressedChunks <= kPngMaxCompressedAncillary)
                list.compressedText.push_back(part);
        }
        at += kChunkOverheadBytes + length;
        if (isType(type, "IEND")) {
            list.whole = true;
            return list;
        }
    }
    return list;
}

// The bytes the image data of a valid header inflates to: each row of each
// pass with its filter byte. 0 for a layout PNG does not allow.
std::uint64_t rowBytesNeeded(const ChunkList &c) {
    int channels = 0;
    switch (c.colourType) {
    case 0:
    case 3:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return 0;
    }
    if (c.depth != 1 && c.depth != 2 && c.depth != 4 && c.depth != 8 && c.depth != 16)
        return 0;
    const std::uint64_t bitsPerPixel = static_cast<std::uint64_t>(c.depth) * static_cast<std::uint64_t>(channels);
    auto rows = [&](std::uint64_t w, std::uint64_t h) {
        return w == 0 || h == 0 ? 0 : h * (1 + (w * bitsPerPixel + 7) / 8);
    };
    if (c.interlace == 0)
        return rows(c.width, c.height);
    if (c.interlace != 1)
        return 0;
    // Adam7: start and step of each pass, across then down.
    constexpr std::array<std::array<std::uint64_t, 4>, 7> kPasses = {
        {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4}, {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}}};
    std::uint64_t total = 0;
    for (const auto &p : kPasses) {
        const std::uint64_t w = c.width > p[0] ? (c.width - p[0] + p[1] - 1) / p[1] : 0;
        const std::uint64_t h = c.height > p[2] ? (c.height - p[2] + p[3] - 1) / p[3] : 0;
        total += rows(w, h);
    }
    return total;
}

// Inflates the pieces of one zlib stream into a scratch buffer, counting what
// comes out and stopping as soon as it passes limit.
struct Inflated {
    bool ended = false;      // the stream ended...
    bool pastLimit = false;  // ...or made more than limit first
    bool broken = false;     // or zlib refused it
    std::uint64_t made = 0;  // bytes inflated
    std::uint64_t after = 0; // compressed bytes left after its end
};

Inflated inflateCounted(const std::vector<std::span<const std::uint8_t>> &pieces, std::uint64_t limit) {
    Inflated r;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        r.broken = true;
        return r;
    }
    std::array<std::uint8_t, 16384> scratch;
    for (const auto &piece : pieces) {
        if (r.ended) {
            r.after += piece.size();
            continue;
        }
        z.next_in = const_cast<Bytef *>(piece.data());
        z.avail_in = static_cast<uInt>(piece.size());
        while (z.avail_in > 0 && !r.ended) {
            z.next_out = scratch.data();
            z.avail_out = static_cast<uInt>(scratch.size());
            const int ret = inflate(&z, Z_NO_FLUSH);
            r.made += scratch.size() - z.avail_out;
            if (r.made > limit) {
                r.pastLimit = true;
                inflateEnd(&z);
                return r;
            }
            if (ret == Z_STREAM_END) {
                r.ended = true;
                r.after += z.avail_in;
            } else if (ret != Z_OK && !(ret == Z_BUF_ERROR && z.avail_in == 0)) {
                r.broken = true;
                inflateEnd(&z);
                return r;
            }
        }
    }
    inflateEnd(&z);
    return r;
}

struct DecodeState {
    bool warned = false;
    // Kept here, in memory libpng's longjmp cannot clobber.
    bool sound = false;
};

void recordWarning(png_structp png, png_const_charp) {
    static_cast<DecodeState *>(png_get_error_ptr(png))->warned = true;
}

// libpng skips these unread: they are checked by inflateCounted, at a cap.
constexpr png_byte kCheckedByUs[] = "zTXt\0iTXt\0iCCP";
constexpr int kCheckedByUsCount = 3;

} // namespace

std::uint64_t pngInflateBound(const std::uint8_t *data, std::size_t size) {
    const ChunkList list = listChunks(data, size);
    const std::uint64_t rows = rowBytesNeeded(list);
    if (rows == 0)
        return 0;
    return rows + kPngInflateSlack + static_cast<std::uint64_t>(list.compressedText.size()) * kPngMaxAncillaryInflate;
}

PngDecoded decodePngChecked(const std::uint8_t *data, std::size_t size, int maxSide) {
    const ChunkList list = listChunks(data, size);
    if (!list.whole || list.width == 0 || list.height == 0 || list.width > static_cast<std::uint32_t>(maxSide) ||
        list.height > static_cast<std::uint32_t>(maxSide))
        return {};
    const std::uint64_t needed = rowBytesNeeded(list);
    if (needed == 0)
        return {};
    // Counted before libpng sees it: libpng would inflate every byte of the
    // stream, however far past the rows it runs.
    const Inflated pixels = inflateCounted(list.idat, needed + kPngInflateSlack);
    if (pixels.pastLimit || pixels.broken || pixels.made < needed)
        return {};
    DecodeState state;
    state.sound = [&] {
        if (!pixels.ended || pixels.made != needed || pixels.after != 0 ||
            list.compressedChunks > kPngMaxCompressedAncillary)
            return false;
        for (const auto &text : list.compressedText) {
            const Inflated t = inflateCounted({text}, kPngMaxAncillaryInflate);
            if (!t.ended || t.pastLimit || t.broken || t.after != 0)
                return false;
        }
        return true;
    }();

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, jumpOnError, recordWarning);
    if (png == nullptr)
        return {};
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return {};
    }
    MemoryReader reader{data, size, 0};
    RgbaImage image;
    // Declared before setjmp: a longjmp must not skip their construction.
    std::vector<std::uint8_t> rows;
    std::vector<png_bytep> pointers;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reader, readFromMemory);
#if defined(PNG_SET_OPTION_SUPPORTED) && defined(PNG_IGNORE_ADLER32)
    // The count above went through the whole stream, and zlib checked its
    // Adler-32 at its end (a stream that did not end is not sound, and a
    // wrong sum was refused there): summing the rows again finds nothing new,
    // and was the largest single cost of copying a sound stored PNG.
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kCheckedByUs, kCheckedByUsCount);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info);
    const png_uint_32 h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    if (w == 0 || h == 0 || w > static_cast<png_uint_32>(maxSide) || h > static_cast<png_uint_32>(maxSide))
        png_error(png, "size");
    // Everything to RGBA at the file's depth (8 or 16); 16-bit stays 16 so
    // that it is rounded below, not cut.
    if (type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    const bool wide = depth == 16;
    png_set_add_alpha(png, wide ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<std::size_t>(w) * (wide ? 8u : 4u))
        png_error(png, "layout");
    rows.resize(rowBytes * h);
    pointers.resize(h);
    for (png_uint_32 y = 0; y < h; ++y)
        pointers[y] = rows.data() + rowBytes * y;
    png_read_image(png, pointers.data());
    png_read_end(png, info);
    png_destroy_read_struct(&png, &info, nullptr);

    image = RgbaImage(static_cast<int>(w), static_cast<int>(h));
    for (png_uint_32 y = 0; y < h; ++y) {
        const std::uint8_t *in = pointers[y];
        std::uint32_t *out = image.row(static_cast<int>(y));
        for (png_uint_32 x = 0; x < w; ++x) {
            if (wide) {
                const std::uint8_t *p = in + 8 * x;
                out[x] = makeArgb(to8((p[6] << 8) | p[7]), to8((p[0] << 8) | p[1]), to8((p[2] << 8) | p[3]),
                                  to8((p[4] << 8) | p[5]));
            } else {
                const std::uint8_t *p = in + 4 * x;
                out[x] = makeArgb(p[3], p[0], p[1], p[2]);
            }
        }
    }
    return PngDecoded{std::move(image), state.sound && !state.warned};
}

std::uint64_t pngEncodeBound(int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    const std::uint64_t raw = static_cast<std::uint64_t>(height) * (1 + 4 * static_cast<std::uint64_t>(width));
    // zlib's own bound for stored blocks, plus the chunk frames of each IDAT
    // libpng writes (one per 8 KiB) and the signature, IHDR and IEND.
    return raw + raw / 1000 + 64 + (raw / 8192 + 1) * kChunkOverheadBytes + 64;
}

Expected<std::vector<std::uint8_t>> encodePngBytes(const RgbaImage &image) {
    if (image.isNull())
        return Error::told(ErrorKind::InvalidArgument, "there is no picture to encode");
    // Room for the largest file first (zlib's worst case), here where an
    // allocation failure can be caught: writeToVector then does not allocate
    // inside libpng's frames, which an exception must not cross.
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> row;
    try {
        out.reserve(static_cast<std::size_t>(pngEncodeBound(image.width, image.height)));
        row.resize(static_cast<std::size_t>(image.width) * 4);
    } catch (const std::bad_alloc &) {
        return Error(ErrorKind::OutOfMemory, ENOMEM);
    }
    const Error failed = Error::told(ErrorKind::Internal, "the picture could not be encoded as PNG");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
    if (png == nullptr)
        return failed;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return failed;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return failed;
    }
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // libpng's defaults try every filter on every row and search hard for
    // matches, which costs most on noise that does not compress at all. One
    // filter and run-length matching keep the cost a function of the size.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kEncodeFilter);
    png_set_compression_level(png, kEncodeLevel);
    png_set_compression_strategy(png, kEncodeStrategy);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t *in = image.row(y);
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = in[x];
            std::uint8_t *o = row.data() + 4 * x;
            o[0] = static_cast<std::uint8_t>(redOf(p));
            o[1] = static_cast<std::uint8_t>(greenOf(p));
            o[2] = static_cast<std::uint8_t>(blueOf(p));
            o[3] = static_cast<std::uint8_t>(alphaOf(p));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace orv
