// SPDX-License-Identifier: MIT
/* The C API on one file, called as a program that lists and draws it calls
 * it: every icon group and each of its images listed, then each group's
 * .ico and its picture at 48; every cursor group and each of its images
 * listed, then each group's .cur and Xcursor file. A loop ends at the first
 * ORVANTA_E_BUDGET_EXHAUSTED; any other failure of one group is that group's.
 * Prints how far each loop went. bench_hostile runs it as its library row.
 *
 *   bench_library_calls FILE
 */
#include <orvanta/orvanta.h>

#include <cinttypes>
#include <cstdio>

namespace {

typedef int (*info_fn)(orvanta_file *, uint32_t, orvanta_group *);
typedef int (*image_fn)(orvanta_file *, uint32_t, uint32_t, orvanta_image *);
typedef int (*bytes_fn)(orvanta_file *, uint32_t, uint8_t **, size_t *);

/* How many groups were listed before the budget ran out (all of them when it did not). */
uint32_t list(orvanta_file *f, uint32_t count, info_fn info, image_fn image) {
    for (uint32_t i = 0; i < count; ++i) {
        orvanta_group g;
        const int status = info(f, i, &g);
        if (status == ORVANTA_E_BUDGET_EXHAUSTED)
            return i;
        for (uint32_t k = 0; status == ORVANTA_OK && k < g.image_count; ++k) {
            orvanta_image im;
            if (image(f, i, k, &im) == ORVANTA_E_BUDGET_EXHAUSTED)
                return i;
        }
    }
    return count;
}

int pngAt48(orvanta_file *f, uint32_t index, uint8_t **bytes, size_t *size) {
    return orvanta_image_png(f, index, 48, bytes, size);
}

/* How many groups were made into bytes by each of makers before the budget ran out. */
uint32_t make(orvanta_file *f, uint32_t count, bytes_fn first, bytes_fn second) {
    for (uint32_t i = 0; i < count; ++i) {
        const bytes_fn makers[2] = {first, second};
        for (int m = 0; m < 2; ++m) {
            uint8_t *bytes = nullptr;
            size_t size = 0;
            const int status = makers[m](f, i, &bytes, &size);
            orvanta_free(bytes);
            if (status == ORVANTA_E_BUDGET_EXHAUSTED)
                return i;
        }
    }
    return count;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_library_calls FILE\n");
        return 2;
    }
    orvanta_file *f = nullptr;
    const int opened = orvanta_open_path(argv[1], &f);
    if (opened != ORVANTA_OK) {
        std::printf("not opened: %s\n", orvanta_strerror(opened));
        return 0;
    }
    uint32_t icons = 0;
    uint32_t cursors = 0;
    orvanta_group_count(f, &icons);
    orvanta_cursor_count(f, &cursors);
    std::printf("icon groups %" PRIu32 ": listed %" PRIu32, icons,
                list(f, icons, orvanta_group_info, orvanta_image_info));
    std::printf(", made %" PRIu32 "\n", make(f, icons, orvanta_group_ico, pngAt48));
    std::printf("cursor groups %" PRIu32 ": listed %" PRIu32, cursors,
                list(f, cursors, orvanta_cursor_info, orvanta_cursor_image_info));
    std::printf(", made %" PRIu32 "\n", make(f, cursors, orvanta_cursor_cur, orvanta_cursor_xcursor));
    orvanta_close(f);
    return 0;
}
