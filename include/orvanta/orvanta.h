// SPDX-License-Identifier: MIT
/* liborvanta: the icons of Windows executables, libraries and icon files.
 *
 * C99. Every function returns ORVANTA_OK (0) or an error code (ORVANTA_E_*)
 * that orvanta_strerror() turns into text; a failed open also leaves the
 * system's errno, when the system said why, in orvanta_open_errno(). No
 * function throws, aborts or blocks on a FIFO.
 *
 * Memory: fixed-size answers are written into structures the caller owns.
 * Variable-size answers (bytes of a file, pixels, text) are allocated by the
 * library and handed over: free each with orvanta_free(). Strings inside an
 * orvanta_group (name) belong to the handle and live until orvanta_close().
 *
 * Work: a handle has one budget, as one run of orvanta-cli has: made when
 * the file is opened and growing with its size, and charged by every call
 * for what it lists and makes. A group is read from the file once, the first
 * time a call asks about it, charged what listing it costs and kept by the
 * handle: every later call about it (its images one by one included) reads
 * what is kept. A picture, .ico, .cur or Xcursor file is charged the first
 * time it is made (the same group, size and form asked again is made again
 * under a budget of that call alone: the caller's repetition, not the
 * file's claim). A real file's groups and pictures stay far within it; a
 * hostile file that claims thousands of groups in a few KiB, or names one
 * image a thousand times, runs it out: that call fails with
 * ORVANTA_E_BUDGET_EXHAUSTED, and so does every later call that would read
 * or make something new (what was listed or made before still answers).
 * Open the file again for a fresh budget. The handle keeps the pictures it
 * decoded last (a few MiB at most) for its next calls.
 *
 * Threads: a handle locks itself for the length of each call, so one handle
 * may be shared by threads (their calls on it run one at a time); distinct
 * handles never share state and run in parallel. What a call hands back
 * (a group's name included) is never written again while the handle lives.
 *
 * Growing within version 1: the structures below keep their 1.0 layout for
 * good, and the library never writes past it. What a later 1.x tells about
 * a group or an image comes as a function of its own (accessors, the way
 * libarchive's archive_entry and libspng's spng_get_* grow), not as a field
 * appended to a structure whose size the caller would have to set: programs
 * built against 1.0 keep working unchanged and unrebuilt; a program that
 * calls a newer function refuses to load against an older library, naming
 * the function, instead of reading a field that was never filled; bindings
 * such as the Python module declare each new function once instead of
 * mirroring a layout that changes. Each 1.x adds its functions under a
 * symbol version of its own (ORVANTA_1.1, ...). New error codes may come
 * too: treat any code other than ORVANTA_OK as a failure;
 * orvanta_strerror() knows every code.
 */
#ifndef ORVANTA_ORVANTA_H
#define ORVANTA_ORVANTA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORVANTA_VERSION_MAJOR 1
#define ORVANTA_VERSION_MINOR 2
#define ORVANTA_VERSION_PATCH 0
/* The version as one number, MAJOR * 1000000 + MINOR * 1000 + PATCH (1.1.0:
 * 1001000), for comparing with orvanta_version_number() at run time. */
#define ORVANTA_VERSION_NUMBER (ORVANTA_VERSION_MAJOR * 1000000 + ORVANTA_VERSION_MINOR * 1000 + ORVANTA_VERSION_PATCH)

#if defined(__GNUC__) && !defined(ORVANTA_STATIC)
#define ORVANTA_API __attribute__((visibility("default")))
#else
#define ORVANTA_API
#endif

/* Error codes. The numbers are stable. */
enum orvanta_error {
    ORVANTA_OK = 0,
    ORVANTA_E_NOT_FOUND = 1,                /* no such file or folder */
    ORVANTA_E_PERMISSION = 2,               /* the system refused access */
    ORVANTA_E_NOT_REGULAR_FILE = 3,         /* a folder, FIFO, device... */
    ORVANTA_E_READ_FAILED = 4,              /* the system failed a read */
    ORVANTA_E_NOT_A_WINDOWS_EXECUTABLE = 5, /* not MZ/PE, MZ/NE or .ico */
    ORVANTA_E_TRUNCATED = 6,                /* the file ends inside its headers */
    ORVANTA_E_MALFORMED = 7,                /* headers that contradict themselves */
    ORVANTA_E_NO_ICON_RESOURCES = 8,        /* an executable without icon groups */
    ORVANTA_E_NO_SUCH_GROUP = 9,            /* a group or image index past the last */
    ORVANTA_E_NO_IMAGE = 10,                /* the group has no image that decodes */
    ORVANTA_E_BUDGET_EXHAUSTED = 11,        /* the handle's work budget ran out: the file claims far
                                               more groups or pictures than its size holds */
    ORVANTA_E_WRITE_FAILED = 12,            /* an output could not be written */
    ORVANTA_E_INVALID_ARGUMENT = 13,        /* a null pointer, a bad size */
    ORVANTA_E_OUT_OF_MEMORY = 14,
    ORVANTA_E_INTERNAL = 15 /* a fault of the library itself, not of the file or the caller (since 1.1) */
};

/* What the file is. A .cur or .ani file opens too (since 1.2): it has
 * cursors and no icon groups. */
enum orvanta_kind {
    ORVANTA_KIND_PE32 = 1,
    ORVANTA_KIND_PE32_PLUS = 2,
    ORVANTA_KIND_NE = 3,
    ORVANTA_KIND_ICO = 4,
    ORVANTA_KIND_CUR = 5, /* since 1.2 */
    ORVANTA_KIND_ANI = 6  /* since 1.2 */
};

/* The largest side a picture may be asked at. */
#define ORVANTA_MAX_SIZE 1024

typedef struct orvanta_file orvanta_file;

/* One icon group, in the order Windows counts them (index 0 is the icon
 * Windows shows for the file). */
typedef struct orvanta_group {
    uint32_t index;
    int has_id;           /* 1: resource_id names it; 0: name does */
    uint32_t resource_id; /* when has_id */
    const char *name;     /* UTF-8 when !has_id, else NULL; owned by the handle */
    uint32_t language;    /* the resource's language (LANGID); 0 for .ico files */
    uint32_t image_count;
} orvanta_group;

/* One stored image of a group, from the image's own header (the group's
 * hints when the image is missing or its header unreadable). */
typedef struct orvanta_image {
    uint32_t width;
    uint32_t height;
    uint32_t bit_count;
    int is_png;         /* 1: stored as PNG; 0: as a DIB (or missing) */
    int is_readable;    /* 0: the image is missing from the file or its header is broken */
    uint64_t byte_size; /* the bytes the file stores for it (0 when missing; padded when an NE image is not measured) */
} orvanta_image;

/* The text of an error code (English, static, never NULL). */
ORVANTA_API const char *orvanta_strerror(int error);
/* The library's version as "1.1.0". */
ORVANTA_API const char *orvanta_version(void);
/* The same as ORVANTA_VERSION_NUMBER counts it: the library loaded at run
 * time, which may be newer than the header a program was built with (since 1.1). */
ORVANTA_API uint32_t orvanta_version_number(void);

/* Opening. On success *out is a new handle; on failure *out is NULL. */
ORVANTA_API int orvanta_open_path(const char *path, orvanta_file **out);
/* A file the caller has open: the library reads a duplicate, so fd stays the
 * caller's (and may be closed at once). */
ORVANTA_API int orvanta_open_fd(int fd, orvanta_file **out);
/* Bytes in memory, copied: data may be freed as soon as this returns. A size
 * larger than any object can be (above PTRDIFF_MAX) is
 * ORVANTA_E_INVALID_ARGUMENT; one the memory cannot hold, ORVANTA_E_OUT_OF_MEMORY. */
ORVANTA_API int orvanta_open_memory(const void *data, size_t size, orvanta_file **out);
/* The system's errno behind the last failed open on this thread (0 when the
 * failure was the file's content, not the system). */
ORVANTA_API int orvanta_open_errno(void);
/* The whole reason of the last failed open on this thread, as one line (""
 * after a successful open). The text belongs to the library: it stays valid
 * until the same thread's next orvanta_open_* call or the thread's end,
 * whichever comes first; copy it to keep it. Never NULL. */
ORVANTA_API const char *orvanta_open_message(void);
/* Closes a handle; NULL is ignored. */
ORVANTA_API void orvanta_close(orvanta_file *file);
/* Frees what a call of the library handed over; NULL is ignored. */
ORVANTA_API void orvanta_free(void *buffer);

/* The kind of the file (enum orvanta_kind). */
ORVANTA_API int orvanta_kind(orvanta_file *file, int *kind);
/* The file's description from its version resource, UTF-8, NUL-ended; ""
 * when there is none. Free *text with orvanta_free. */
ORVANTA_API int orvanta_description(orvanta_file *file, char **text);

/* How many icon groups there are. */
ORVANTA_API int orvanta_group_count(orvanta_file *file, uint32_t *count);
/* Group index (0 .. count - 1). */
ORVANTA_API int orvanta_group_info(orvanta_file *file, uint32_t index, orvanta_group *group);
/* Stored image `image` (0 .. group.image_count - 1) of group index. */
ORVANTA_API int orvanta_image_info(orvanta_file *file, uint32_t index, uint32_t image, orvanta_image *info);

/* Group index as the .ico file it is stored as: the header, one entry per
 * image, every image byte for byte. Free *bytes with orvanta_free. */
ORVANTA_API int orvanta_group_ico(orvanta_file *file, uint32_t index, uint8_t **bytes, size_t *size);
/* Group index's picture as a PNG file, its shape always kept. size 0: the
 * largest stored image at its own size (a 194 x 313 image stays 194 x 313).
 * size N: exactly N x N, by the longer side: the stored image of exactly N as
 * it is, else the smallest larger one reduced (area average in premultiplied
 * alpha), else the largest enlarged, centred on transparency. The PNG holds
 * only the picture's chunks (IHDR, PLTE, tRNS, IDAT, IEND). */
ORVANTA_API int orvanta_image_png(orvanta_file *file, uint32_t index, uint32_t size, uint8_t **bytes, size_t *length);
/* The same as RGBA pixels: 4 bytes a pixel (R, G, B, A, not premultiplied),
 * rows top down, *width * *height * 4 bytes. */
ORVANTA_API int orvanta_image_rgba(orvanta_file *file, uint32_t index, uint32_t size, uint8_t **pixels, uint32_t *width,
                                   uint32_t *height);

/* Cursors (since 1.2): the cursor groups of an executable or library (in
 * the order Windows counts them, each image with its hotspot), of a .cur
 * file (one group) and of an animated .ani file (one group: the frame its
 * first step shows). Groups and images are told in the icons' structures;
 * an index past the last is ORVANTA_E_NO_SUCH_GROUP. */
ORVANTA_API int orvanta_cursor_count(orvanta_file *file, uint32_t *count);
/* Cursor group index; its name (when !has_id) belongs to the handle. */
ORVANTA_API int orvanta_cursor_info(orvanta_file *file, uint32_t index, orvanta_group *group);
/* Stored image `image` of cursor group index. */
ORVANTA_API int orvanta_cursor_image_info(orvanta_file *file, uint32_t index, uint32_t image, orvanta_image *info);
/* The hotspot of that image: the pixel that points, from its top left. */
ORVANTA_API int orvanta_cursor_hotspot(orvanta_file *file, uint32_t index, uint32_t image, uint32_t *x, uint32_t *y);
/* Cursor group index as a standard .cur file: entries carrying the hotspots,
 * each image as stored. A .cur file is given as it is stored. Free *bytes
 * with orvanta_free. */
ORVANTA_API int orvanta_cursor_cur(orvanta_file *file, uint32_t index, uint8_t **bytes, size_t *size);
/* Cursor group index as an Xcursor file (what X and Wayland load): the
 * deepest image of every stored size with its hotspot; for an .ani, its
 * steps in order with their delays, at every size. Free *bytes with
 * orvanta_free. */
ORVANTA_API int orvanta_cursor_xcursor(orvanta_file *file, uint32_t index, uint8_t **bytes, size_t *size);

#ifdef __cplusplus
}
#endif

#endif /* ORVANTA_ORVANTA_H */
