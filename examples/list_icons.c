// SPDX-License-Identifier: MIT
/* list_icons FILE: one line per icon group, as `orvanta-cli list FILE` prints
 * it (index, #id or name, then each image as WxH-BITS DIB|PNG).
 *
 *   cc list_icons.c $(pkg-config --cflags --libs orvanta) -o list_icons
 */
#include <orvanta/orvanta.h>

#include <stdio.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: list_icons FILE\n");
        return 2;
    }
    orvanta_file *file = NULL;
    if (orvanta_open_path(argv[1], &file) != ORVANTA_OK) {
        fprintf(stderr, "list_icons: %s: %s\n", argv[1], orvanta_open_message());
        return 1;
    }
    uint32_t count = 0;
    int status = orvanta_group_count(file, &count);
    for (uint32_t i = 0; status == ORVANTA_OK && i < count; ++i) {
        orvanta_group group;
        if (orvanta_group_info(file, i, &group) != ORVANTA_OK)
            continue; /* counted, but its directory cannot be read */
        if (group.has_id)
            printf("%u\t#%u", (unsigned)group.index, (unsigned)group.resource_id);
        else
            printf("%u\t%s", (unsigned)group.index, group.name);
        for (uint32_t k = 0; k < group.image_count; ++k) {
            orvanta_image image;
            status = orvanta_image_info(file, i, k, &image);
            if (status != ORVANTA_OK)
                break;
            printf("\t%ux%u-%u %s", (unsigned)image.width, (unsigned)image.height, (unsigned)image.bit_count,
                   !image.is_readable ? (image.byte_size == 0 ? "missing" : "unreadable")
                   : image.is_png  ? "PNG"
                                   : "DIB");
        }
        printf("\n");
    }
    orvanta_close(file);
    if (status != ORVANTA_OK) {
        fprintf(stderr, "list_icons: %s: %s\n", argv[1], orvanta_strerror(status));
        return 1;
    }
    return 0;
}
