// SPDX-License-Identifier: MIT
#include "platform/ByteSource.h"

#include "platform/BinaryLayout.h"
#include "platform/FileFinder.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace orv {

namespace {
// Relaxed: a tally for benchmarks, ordered with nothing else.
std::atomic<std::uint64_t> gReadsMade{0};
void countRead() {
    gReadsMade.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

std::uint64_t FileSource::readsMade() {
    return gReadsMade.load(std::memory_order_relaxed);
}

Expected<void> MemorySource::readAt(std::uint64_t off, void *dst, std::size_t len) const {
    if (len > size_ || off > size_ - len)
        return Error(ErrorKind::Truncated);
    if (len != 0)
        std::memcpy(dst, data_ + off, len);
    return {};
}

// ---------------------------------------------------------------------------
// FileSource: the only place that knows how files are opened and read.

Expected<std::unique_ptr<FileSource>> FileSource::open(const std::filesystem::path &path) {
    // O_NONBLOCK: a FIFO named like an .exe must not stop the walk.
    return fromDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

Expected<std::unique_ptr<FileSource>> FileSource::openIn(const FolderHandle &folder, const ListedEntry &entry) {
    if (folder.fd() < 0)
        return open(folder.path() / entry.name);
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (entry.type != EntryType::File)
        return fromDescriptor(::openat(folder.fd(), entry.name.c_str(), kFlags));
    // Listed as a regular file. Should it be swapped for something else after
    // the listing, a link is refused here, and a FIFO or a folder fails its
    // first read.
    const int fd = ::openat(folder.fd(), entry.name.c_str(), kFlags | O_NOFOLLOW);
    if (fd < 0)
        return Error::fromErrno(errno);
    return std::unique_ptr<FileSource>(new FileSource(fd, 0, false));
}

Expected<std::unique_ptr<FileSource>> FileSource::openDescriptor(int fd) {
    if (fd < 0)
        return Error::fromErrno(EBADF);
    return fromDescriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

Expected<std::unique_ptr<FileSource>> FileSource::fromDescriptor(int fd) {
    if (fd < 0)
        return Error::fromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int statError = errno;
        ::close(fd);
        return Error::fromErrno(statError);
    }
    if (!S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return Error::fromErrno(S_ISDIR(st.st_mode) ? EISDIR : 0, ErrorKind::NotRegularFile);
    }
    return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(st.st_size), true));
}

std::uint64_t FileSource::size() const {
    if (sizeKnown_)
        return size_;
    sizeKnown_ = true;
    size_ = 0; // what is not a regular file (any more) has no bytes for us
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        size_ = static_cast<std::uint64_t>(st.st_size);
    // A page read before holds what the file held then; a file that has
    // shrunk since must not show more than it now has.
    for (Page &page : pages_) {
        if (page.index != UINT64_MAX && page.index * kPageBytes + page.valid > size_)
            page = Page{};
    }
    return size_;
}

std::optional<FileStamp> FileSource::stamp() const {
    return fileStampOf(fd_);
}

namespace {
// The page bytes of the last file closed on this thread, for the next one: a
// walk opens thousands of files one after the other.
thread_local std::unique_ptr<std::uint8_t[]> tSparePageBytes;
} // namespace

FileSource::~FileSource() {
    if (pageBytes_ && !tSparePageBytes)
        tSparePageBytes = std::move(pageBytes_);
    ::close(fd_);
}

bool FileSource::rawRead(std::uint64_t off, void *dst, std::size_t len) const {
    auto *out = static_cast<std::uint8_t *>(dst);
    while (len > 0) {
        ssize_t n = ::pread(fd_, out, len, static_cast<off_t>(off));
        countRead();
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            noteFailure(errno);
        if (n <= 0)
            return false; // error, or the file shrank under us
        out += n;
        off += static_cast<std::uint64_t>(n);
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t FileSource::readUpTo(std::uint64_t off, std::uint8_t *dst, std::size_t len) const {
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = ::pread(fd_, dst + done, len - done, static_cast<off_t>(off + done));
        countRead();
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0) {
            noteFailure(errno);
            return -1;
        }
        if (n == 0)
            break; // the end of the file
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

void FileSource::noteFailure(int err) const {
    lastErrno_ = err;
    if (firstErrno_ == 0)
        firstErrno_ = err;
}

Error FileSource::missing() const {
    return lastErrno_ != 0 ? Error::fromErrno(lastErrno_) : Error(ErrorKind::Truncated);
}

std::optional<Error> FileSource::systemFailure() const {
    if (firstErrno_ == 0)
        return std::nullopt;
    return Error::fromErrno(firstErrno_);
}

void FileSource::learnEnd(std::uint64_t start, std::size_t want, std::int64_t got) const {
    if (!sizeKnown_ && got > 0 && static_cast<std::uint64_t>(got) < want) {
        size_ = start + static_cast<std::uint64_t>(got);
        sizeKnown_ = true;
    }
}

std::uint8_t *FileSource::pageBytes() const {
    if (!pageBytes_) {
        pageBytes_ = tSparePageBytes ? std::move(tSparePageBytes)
                                     : std::make_unique_for_overwrite<std::uint8_t[]>(kPageSlots * kPageBytes);
    }
    return pageBytes_.get();
}

void FileSource::readAhead(std::uint64_t off, std::uint64_t len) const {
    if (len == 0 || (sizeKnown_ && off >= size_))
        return;
    if (sizeKnown_ && len > size_ - off)
        len = size_ - off;
    std::uint64_t first = off / kPageBytes;
    const std::uint64_t end = off + (len < kMaxReadAhead ? len : kMaxReadAhead);
    std::uint64_t last = (end - 1) / kPageBytes;
    if (last - first >= kPageSlots)
        last = first + kPageSlots - 1;
    // Pages already held (the headers' page, say) are not read again.
    while (first <= last && pages_[first % kPageSlots].index == first)
        ++first;
    // One page is what a plain read brings anyway, and only if it is needed.
    if (first >= last)
        return;
    std::uint8_t *bytes = pageBytes();
    std::array<iovec, kPageSlots> parts;
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t slot = static_cast<std::size_t>((first + i) % kPageSlots);
        pages_[slot] = Page{};
        parts[i] = iovec{bytes + slot * kPageBytes, kPageBytes};
    }
    const std::uint64_t start = first * kPageBytes;
    ssize_t got = -1;
    do {
        got = ::preadv(fd_, parts.data(), static_cast<int>(count), static_cast<off_t>(start));
        countRead();
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return; // the pages are read one by one if they are wanted after all
    std::size_t left = static_cast<std::size_t>(got);
    for (std::size_t i = 0; i < count && left > 0; ++i) {
        Page &page = pages_[static_cast<std::size_t>((first + i) % kPageSlots)];
        page.index = first + i;
        page.valid = left < kPageBytes ? left : kPageBytes;
        left -= page.valid;
    }
    // A regular file's read comes up short only at its end.
    learnEnd(start, count * kPageBytes, got);
}

Expected<void> FileSource::readAt(std::uint64_t off, void *dst, std::size_t len) const {
    // An empty read at off succeeds when off is inside the file: only the
    // size can say.
    lastErrno_ = 0;
    if (!sizeKnown_ && len == 0)
        (void)size();
    if (sizeKnown_ && (len > size_ || off > size_ - len))
        return missing();
    if (len == 0)
        return {};
    // Large reads (image data, long tables) bypass the cache; one that comes
    // up short tells where the file ends.
    if (len > kPageBytes) {
        if (sizeKnown_)
            return rawRead(off, dst, len) ? Expected<void>{} : missing();
        const std::int64_t got = readUpTo(off, static_cast<std::uint8_t *>(dst), len);
        if (got == static_cast<std::int64_t>(len))
            return {};
        if (got == 0)
            (void)size();
        learnEnd(off, len, got);
        return missing();
    }
    std::uint8_t *const pageBase = pageBytes();
    auto *out = static_cast<std::uint8_t *>(dst);
    while (len > 0) {
        const std::uint64_t index = off / kPageBytes;
        const std::size_t slot = static_cast<std::size_t>(index % kPageSlots);
        Page &page = pages_[slot];
        std::uint8_t *bytes = pageBase + slot * kPageBytes;
        if (page.index != index) {
            const std::uint64_t start = index * kPageBytes;
            page.index = UINT64_MAX;
            if (sizeKnown_) {
                if (start >= size_)
                    return missing();
                const std::size_t want =
                    static_cast<std::size_t>(size_ - start < kPageBytes ? size_ - start : kPageBytes);
                if (!rawRead(start, bytes, want))
                    return missing();
                page.valid = want;
            } else {
                // A regular file ends where a read comes up short.
                const std::int64_t got = readUpTo(start, bytes, kPageBytes);
                if (got < 0)
                    return missing();
                if (got == 0) {
                    // Nothing here: the file ends at or before start.
                    (void)size();
                    return missing();
                }
                page.valid = static_cast<std::size_t>(got);
                learnEnd(start, kPageBytes, got);
            }
            page.index = index;
        }
        const std::size_t inPage = static_cast<std::size_t>(off - index * kPageBytes);
        if (inPage >= page.valid)
            return missing();
        std::size_t n = page.valid - inPage;
        if (n > len)
            n = len;
        std::memcpy(out, bytes + inPage, n);
        out += n;
        off += n;
        len -= n;
    }
    return {};
}

// ---------------------------------------------------------------------------

std::optional<std::uint8_t> ByteReader::u8(std::uint64_t off) const {
    std::uint8_t b[1];
    if (!read(off, b, 1))
        return std::nullopt;
    return b[0];
}

std::optional<std::uint16_t> ByteReader::u16(std::uint64_t off) const {
    std::uint8_t b[2];
    if (!read(off, b, 2))
        return std::nullopt;
    return loadLe16(b);
}

std::optional<std::uint32_t> ByteReader::u32(std::uint64_t off) const {
    std::uint8_t b[4];
    if (!read(off, b, 4))
        return std::nullopt;
    return loadLe32(b);
}

std::uint64_t ByteReader::size() const {
    if (src_ == nullptr)
        return 0;
    const std::uint64_t end = src_->size();
    if (base_ >= end)
        return 0;
    return len_ < end - base_ ? len_ : end - base_;
}

// Reads check the declared window only: the source refuses what lies past
// its end, so a file's size is not needed to read inside it.
bool ByteReader::read(std::uint64_t off, void *dst, std::size_t len) const {
    if (src_ == nullptr || !declares(off, len))
        return false;
    return static_cast<bool>(src_->readAt(base_ + off, dst, len));
}

std::optional<std::vector<std::uint8_t>> ByteReader::bytes(std::uint64_t off, std::uint64_t len,
                                                           std::uint64_t cap) const {
    // Nothing is allocated for bytes that are not there: beyond a page's worth
    // the exact window is checked first.
    if (src_ == nullptr || len > cap || !declares(off, len) || (len > FileSource::kPageBytes && !contains(off, len)))
        return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
    if (len != 0 && !src_->readAt(base_ + off, out.data(), out.size()))
        return std::nullopt;
    return out;
}

void ByteReader::readAhead(std::uint64_t off, std::uint64_t len) const {
    if (src_ == nullptr || off >= len_)
        return;
    src_->readAhead(base_ + off, len < len_ - off ? len : len_ - off);
}

std::optional<ByteReader> ByteReader::sub(std::uint64_t off, std::uint64_t len) const {
    if (src_ == nullptr || !contains(off, len))
        return std::nullopt;
    return ByteReader(src_, base_ + off, len);
}

ByteReader ByteReader::subClamped(std::uint64_t off, std::uint64_t len) const {
    // Cut at the declared window; size() cuts it at the source's end.
    if (src_ == nullptr || off > len_)
        return ByteReader(src_, base_ + len_, 0);
    const std::uint64_t room = len_ - off;
    return ByteReader(src_, base_ + off, len < room ? len : room);
}

} // namespace orv
