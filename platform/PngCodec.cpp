#include "platform/PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace orv {

namespace {

// Text, profile and other ancillary chunks may claim to inflate to far more
// than a picture of this size could need.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;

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

} // namespace

RgbaImage decodePngBytes(const std::uint8_t *data, std::size_t size, int maxSide) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
        return {};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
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
    png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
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
    png_read_end(png, nullptr);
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
    return image;
}

std::optional<std::vector<std::uint8_t>> encodePngBytes(const RgbaImage &image) {
    if (image.isNull())
        return std::nullopt;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, quietWarning);
    if (png == nullptr)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return std::nullopt;
    }
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::nullopt;
    }
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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
