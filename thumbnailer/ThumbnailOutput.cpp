// SPDX-License-Identifier: MIT
#include "thumbnailer/ThumbnailOutput.h"

#include "platform/PictureWriters.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::thumb {

namespace {

Error failure(int errorNumber) {
    return systemWriteError(errorNumber);
}

Expected<void> writeInPlace(const std::filesystem::path &output, std::span<const std::uint8_t> bytes) {
    // O_NOFOLLOW: a link swapped in since the check is not written through.
    // Not truncated yet: on a full disk the old thumbnail must stay.
    const int fd = ::open(output.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failure(errno);
    // The room for the new bytes first, the old ones' blocks included: once
    // it is there, overwriting cannot run out of space. A file system that
    // cannot reserve is written as before.
    if (const int reserved = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes.size()));
        reserved != 0 && reserved != EOPNOTSUPP && reserved != ENOSYS && reserved != EINVAL) {
        ::close(fd);
        return failure(reserved);
    }
    Expected<void> written;
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        written = failure(errno);
    if (written)
        written = writeAll(fd, bytes.data(), bytes.size());
    // An empty file tells the reader "no thumbnail"; half a PNG would be
    // taken for a broken picture and remembered as one.
    if (!written && ::ftruncate(fd, 0) != 0) {
        // Nothing more to do: the write's own error is the one reported.
    }
    if (::close(fd) != 0 && written)
        written = failure(errno);
    return written;
}

} // namespace

bool sameFile(const std::filesystem::path &a, const std::filesystem::path &b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

Expected<void> writeThumbnailOutput(const std::filesystem::path &input, const std::filesystem::path &output,
                                    std::span<const std::uint8_t> bytes) {
    if (sameFile(input, output))
        return Error::told(ErrorKind::InvalidArgument, "is the input file; it is never written");
    struct stat st {};
    if (::lstat(output.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode))
            return writeInPlace(output, bytes);
        // A link is neither followed (the file manager names a file of its
        // own; a link there was put by someone else) nor renamed over.
        return Error::told(ErrorKind::NotRegularFile, kNotRegularMessage);
    } else if (errno != ENOENT) {
        return failure(errno);
    }
    // The file manager reads the thumbnail back at once and keeps its own
    // copy: waiting for the disk would only slow every thumbnail down.
    return writeFileAtomically(output, bytes.data(), bytes.size(), false);
}

} // namespace orv::thumb
