/* SPDX-License-Identifier: MIT */
/* What a C program sees of the installed library beyond the examples: the
 * version as a number, a size no object can have, the library's own fault
 * told apart from the file's, one handle's named group read by two
 * threads at once, and (1.2) the cursors of an executable and of a .cur file.
 * Built by library_install_test.sh through pkg-config.
 *
 *   library_api_check NAMED_GROUP_FILE NAME [CURSOR_DLL CUR_FILE]
 * CURSOR_DLL holds CUR_FILE's images as its first cursor group, "POINTER";
 * prints one line per failed check and exits 1, or exits 0.
 */
#include <orvanta/orvanta.h>

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        ++failures;
    }
}

struct reader {
    orvanta_file *file;
    const char *name;
    const char *first;
    int wrong;
};

static void *read_group(void *arg) {
    struct reader *r = arg;
    for (int round = 0; round < 1000; ++round) {
        orvanta_group group;
        if (orvanta_group_info(r->file, 0, &group) != ORVANTA_OK || group.name != r->first ||
            strcmp(group.name, r->name) != 0)
            ++r->wrong;
    }
    return NULL;
}

static uint16_t le16(const uint8_t *p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}

/* The executable's first cursor group against the .cur file it was built
 * from (read here: its directory's hotspots), and the .cur file opened itself. */
static void check_cursors(const char *dll, const char *cur) {
    uint8_t stored[1 << 16];
    FILE *f = fopen(cur, "rb");
    const size_t stored_size = f ? fread(stored, 1, sizeof stored, f) : 0;
    if (f)
        fclose(f);
    check(stored_size > 6 && le16(stored + 2) == 2, "the .cur file reads");
    if (stored_size <= 6)
        return;
    const unsigned count = le16(stored + 4);

    orvanta_file *file = NULL;
    check(orvanta_open_path(dll, &file) == ORVANTA_OK, "the cursor library opens");
    if (!file)
        return;
    uint32_t groups = 0;
    check(orvanta_cursor_count(file, &groups) == ORVANTA_OK && groups == 2, "two cursor groups");
    orvanta_group group;
    check(orvanta_cursor_info(file, 0, &group) == ORVANTA_OK && !group.has_id && strcmp(group.name, "POINTER") == 0 &&
              group.image_count == count,
          "cursor group 0 is POINTER with the .cur file's images");
    for (unsigned i = 0; i < count && i < group.image_count; ++i) {
        uint32_t x = 0, y = 0;
        check(orvanta_cursor_hotspot(file, 0, i, &x, &y) == ORVANTA_OK && x == le16(stored + 6 + 16 * i + 4) &&
                  y == le16(stored + 6 + 16 * i + 6),
              "each image has the .cur file's hotspot");
    }
    uint8_t *bytes = NULL;
    size_t size = 0;
    check(orvanta_cursor_cur(file, 0, &bytes, &size) == ORVANTA_OK && size == stored_size &&
              memcmp(bytes, stored, size) == 0,
          "the group's .cur bytes are the .cur file it was built from");
    orvanta_free(bytes);
    check(orvanta_cursor_info(file, 2, &group) == ORVANTA_E_NO_SUCH_GROUP, "no cursor group 2");
    orvanta_close(file);

    check(orvanta_open_path(cur, &file) == ORVANTA_OK, "the .cur file opens");
    if (!file)
        return;
    int kind = 0;
    check(orvanta_kind(file, &kind) == ORVANTA_OK && kind == ORVANTA_KIND_CUR, "its kind is ORVANTA_KIND_CUR");
    check(orvanta_cursor_count(file, &groups) == ORVANTA_OK && groups == 1, "a .cur file is one cursor group");
    check(orvanta_group_count(file, &groups) == ORVANTA_OK && groups == 0, "and no icon group");
    orvanta_close(file);
}

int main(int argc, char **argv) {
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: library_api_check NAMED_GROUP_FILE NAME [CURSOR_DLL CUR_FILE]\n");
        return 2;
    }
    char text[32];
    snprintf(text, sizeof text, "%d.%d.%d", ORVANTA_VERSION_MAJOR, ORVANTA_VERSION_MINOR, ORVANTA_VERSION_PATCH);
    check(strcmp(orvanta_version(), text) == 0, "orvanta_version() is the header's version");
    check(orvanta_version_number() == ORVANTA_VERSION_NUMBER, "orvanta_version_number() is ORVANTA_VERSION_NUMBER");

    const uint8_t byte = 'M';
    orvanta_file *file = (orvanta_file *)&file;
    check(orvanta_open_memory(&byte, (size_t)-1, &file) == ORVANTA_E_INVALID_ARGUMENT,
          "orvanta_open_memory(p, (size_t)-1) is ORVANTA_E_INVALID_ARGUMENT");
    check(file == NULL, "a failed open leaves NULL");
    check(orvanta_open_message() != NULL, "orvanta_open_message() is never NULL");

    check(strcmp(orvanta_strerror(ORVANTA_E_INTERNAL), orvanta_strerror(ORVANTA_E_MALFORMED)) != 0 &&
              strcmp(orvanta_strerror(ORVANTA_E_INTERNAL), "unknown error") != 0,
          "ORVANTA_E_INTERNAL has a text of its own");

    if (orvanta_open_path(argv[1], &file) != ORVANTA_OK) {
        printf("FAILED: %s: %s\n", argv[1], orvanta_open_message());
        return 1;
    }
    orvanta_group group;
    check(orvanta_group_info(file, 0, &group) == ORVANTA_OK && !group.has_id && group.name != NULL &&
              strcmp(group.name, argv[2]) == 0,
          "group 0 is named");
    if (failures == 0) {
        struct reader readers[2] = {{file, argv[2], group.name, 0}, {file, argv[2], group.name, 0}};
        pthread_t threads[2];
        int started[2] = {0, 0};
        for (int t = 0; t < 2; ++t) {
            started[t] = pthread_create(&threads[t], NULL, read_group, &readers[t]) == 0;
            check(started[t], "a thread starts");
        }
        for (int t = 0; t < 2; ++t)
            if (started[t])
                pthread_join(threads[t], NULL);
        check(readers[0].wrong == 0 && readers[1].wrong == 0, "two threads read the same name, unchanged");
    }
    orvanta_close(file);
    if (argc == 5)
        check_cursors(argv[3], argv[4]);
    return failures == 0 ? 0 : 1;
}
