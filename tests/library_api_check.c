/* SPDX-License-Identifier: MIT */
/* What a C program sees of the installed library beyond the examples: the
 * version as a number, a size no object can have, the library's own fault
 * told apart from the file's, and one handle's named group read by two
 * threads at once. Built by library_install_test.sh through pkg-config.
 *
 *   library_api_check NAMED_GROUP_FILE NAME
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

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: library_api_check NAMED_GROUP_FILE NAME\n");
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
    return failures == 0 ? 0 : 1;
}
