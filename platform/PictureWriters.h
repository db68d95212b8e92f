// SPDX-License-Identifier: MIT
#pragma once
// The files the program writes: a 24-bit .bmp of a rendered bitmap, a 32 by
// 32, 16-colour .ico of an icon, and any bytes put in place whole or not at
// all, one at a time or as a batch that reaches the disk at one sync.

#include "platform/Error.h"
#include "platform/RgbaImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv {

using Bytes = std::vector<std::uint8_t>;

// A write the system failed: its errno (EIO for none) and the kind it
// tells (WriteFailed unless it says more: NotFound, Permission...).
[[nodiscard]] Error systemWriteError(int errorNumber);

// A target that exists and is neither a regular file nor a link to one (a
// FIFO, a device, a socket, a folder) is never replaced or written into by
// the writers that put files in place: they refuse it as NotRegularFile with
// this message (error number EEXIST).
inline constexpr const char *kNotRegularMessage = "exists and is not a regular file";
// Whether error is that refusal.
[[nodiscard]] bool isNonRegularRefusal(const Error &error);

// Where bytes meant for a path go; no writer ever renames over a link or over
// anything but a regular file.
struct WriteTarget {
    enum class Kind {
        // A new file put whole in place of path (nothing there yet, or a
        // regular file). A link to a regular file gives that file's own
        // path: it is replaced where it is, and the link stays a link.
        Replace,
        // Written through, never replaced: a descriptor path (a link that
        // lies in /proc, as /dev/stdout, /dev/fd/N and /proc/self/fd/N are)
        // or a character device, FIFO or socket, named or linked to.
        Stream,
    };
    Kind kind = Kind::Replace;
    std::filesystem::path path;
    // Stream: the descriptor of this process the path names (written as it
    // is, at its own offset), or -1 to open path.
    int descriptor = -1;
};
// The one rule of what a path is to a writer. Refused: a folder, a block
// device, a link that leads nowhere, a loop of links.
[[nodiscard]] Expected<WriteTarget> resolveWriteTarget(const std::filesystem::path &given);

// One output a user named (--to): a Replace target written whole at once
// (writeFileAtomically), a Stream written through: a descriptor of ours as it
// is, a device or FIFO opened for writing (a FIFO waits for its reader), a
// socket connected to. Where the bytes went, or why they did not.
[[nodiscard]] Expected<WriteTarget> writeNamedOutput(const std::filesystem::path &given, const Bytes &bytes);

// Writes every byte to an open descriptor (a file, a pipe, standard output),
// retrying short writes and EINTR; the system's refusal (ENOSPC when it
// writes nothing) as systemWriteError. The one loop every writer of the
// program uses.
[[nodiscard]] Expected<void> writeAll(int fd, const void *data, std::size_t size);

// Writes bytes to a temporary file in the destination folder and puts it in
// place of the target (a link's regular file: resolveWriteTarget; a Stream is
// refused as not regular), so a failure never leaves a truncated file behind; the
// temporary has no name (O_TMPFILE) where the file system allows it, so that
// even a killed process leaves nothing behind; an
// existing file is replaced and its permission bits are kept. With durable
// false the bytes are not flushed to the disk before the rename: the file still
// appears whole or not at all, but may not survive a system crash. Only for
// files that are made again at will (thumbnails), where the flush cost more
// than all the other work.
[[nodiscard]] Expected<void> writeFileAtomically(const std::filesystem::path &target, const std::uint8_t *data,
                                                 std::size_t size, bool durable = true);
[[nodiscard]] inline Expected<void> writeFileAtomically(const std::filesystem::path &target, const Bytes &bytes,
                                                        bool durable = true) {
    return writeFileAtomically(target, bytes.data(), bytes.size(), durable);
}

// writeFileAtomically for bytes given in pieces, written one after another
// (a header and a table, without joining them first); a new file gets the
// permission bits newFileMode (an existing one keeps its own).
[[nodiscard]] Expected<void> writePiecesAtomically(const std::filesystem::path &target,
                                                   std::span<const std::span<const std::uint8_t>> pieces, bool durable,
                                                   unsigned newFileMode = 0666);

// Many files put in place at the cost of one sync. add() writes each file's
// bytes at once to a temporary file beside its target (nothing is held in
// memory), one with no name kept open until the commit where the file system
// allows it and the process may hold that many descriptors, a named one
// otherwise; commit() makes all their data durable in one step, renames each
// over its target, then syncs each folder once. A power cut may lose the
// batch, but never leaves a truncated or mixed file. Temporary files that were
// not committed are removed by the destructor, and by the signal handlers of
// installInterruptCleanup().
class BatchWriter {
public:
    explicit BatchWriter(bool durable = true) : durable_(durable) {}
    ~BatchWriter();
    BatchWriter(const BatchWriter &) = delete;
    BatchWriter &operator=(const BatchWriter &) = delete;

    // The target is untouched until commit(); a failure leaves nothing behind.
    [[nodiscard]] Expected<void> add(const std::filesystem::path &target, const std::uint8_t *data, std::size_t size);
    [[nodiscard]] Expected<void> add(const std::filesystem::path &target, const Bytes &bytes) {
        return add(target, bytes.data(), bytes.size());
    }
    // One result per add() that succeeded since the last commit, in order.
    [[nodiscard]] std::vector<Expected<void>> commit();
    [[nodiscard]] std::size_t pending() const { return pending_.size(); }

private:
    struct Pending {
        std::filesystem::path temp; // empty for an anonymous temporary
        std::filesystem::path target;
        std::uint64_t record = 0;
        int fd = -1; // an anonymous temporary's, open until the commit
    };
    bool durable_;
    std::vector<Pending> pending_;
    std::size_t openTemps_ = 0;
    std::size_t maxOpenTemps_ = 0;
};

// A new folder of a name of its own (pattern's last six characters XXXXXX,
// as mkdtemp takes it, mode 0700) that SIGINT and SIGTERM remove with all it
// holds (links removed, not followed; a few levels deep) while the guard
// lives: what a program builds before putting it in place whole. The guard
// never removes the folder itself; release() (or its end) stops the signals
// from removing it, once it is in place or gone.
class TemporaryFolder {
public:
    [[nodiscard]] static Expected<TemporaryFolder> make(const std::filesystem::path &pattern);
    TemporaryFolder(TemporaryFolder &&other) noexcept;
    TemporaryFolder &operator=(TemporaryFolder &&other) noexcept;
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;
    ~TemporaryFolder();

    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    void release();

private:
    TemporaryFolder() = default;
    std::filesystem::path path_;
    std::uint64_t record_ = 0;
};

// SIGINT and SIGTERM remove the temporary files of writes in progress, then
// end the program as the signal would have. For command-line programs, from
// main(); the handlers only unlink and re-raise. Also lets the process open as
// many descriptors as the system allows it (at most 65536), for the anonymous
// temporaries of a batch.
void installInterruptCleanup();

// A bitmap as a Windows .bmp file: 24 bits per pixel, rows bottom-up.
[[nodiscard]] Bytes encodeBmp24(const RgbaImage &bitmap);

// The standard 16 colours (0xFFRRGGBB), in palette order.
extern const std::array<std::uint32_t, 16> kStandardPalette16;
// Index of the nearest standard colour (least squared distance, first on a tie).
[[nodiscard]] int nearestStandardColour(std::uint32_t colour);

constexpr int kIcoSize = 32;
// An icon as an .ico file with one 32 by 32, 4-bit image and its AND mask; an
// image of another size is scaled to 32 by 32 first. Pixels whose alpha is below
// half are transparent.
[[nodiscard]] Bytes encodeIco16(const RgbaImage &icon);

// The bitmap the export makes of an icon: a square of side pixels filled with
// the background colour (0xRRGGBB), the icon drawn at (0, 0) at its size
// through its transparency, the rest cut off. Opaque.
[[nodiscard]] RgbaImage renderIconBitmap(const RgbaImage &icon, int side, std::uint32_t background);

} // namespace orv
