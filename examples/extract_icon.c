// SPDX-License-Identifier: MIT
/* extract_icon FILE OUT.png: writes the icon Windows shows for FILE (its
 * first icon group), drawn at 256 by 256, as a PNG file.
 *
 *   cc extract_icon.c $(pkg-config --cflags --libs orvanta) -o extract_icon
 */
#include <orvanta/orvanta.h>

#include <stdio.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: extract_icon FILE OUT.png\n");
        return 2;
    }
    orvanta_file *file = NULL;
    int status = orvanta_open_path(argv[1], &file);
    if (status != ORVANTA_OK) {
        fprintf(stderr, "extract_icon: %s: %s\n", argv[1], orvanta_open_message());
        return 1;
    }
    uint8_t *png = NULL;
    size_t length = 0;
    status = orvanta_image_png(file, 0, 256, &png, &length);
    orvanta_close(file);
    if (status != ORVANTA_OK) {
        fprintf(stderr, "extract_icon: %s: %s\n", argv[1], orvanta_strerror(status));
        return 1;
    }
    FILE *out = fopen(argv[2], "wb");
    const int written = out != NULL && fwrite(png, 1, length, out) == length;
    orvanta_free(png);
    if (out == NULL || fclose(out) != 0 || !written) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
