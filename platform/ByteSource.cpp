#include "platform/ByteSource.h"

#include "platform/BinaryLayout.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orv {

bool MemorySource::readAt(std::uint64_t off, void *dst, std::size_t len) const {
    if (len > size_ || off > size_ - len)
        return false;
    if (len != 0)
        std::memcpy(dst, data_ + off, len);
    return true;
}

// ---------------------------------------------------------------------------
// FileSource: the only place that knows how files are opened and read.

std::unique_ptr<FileSource> FileSource::open(const std::filesystem::path &path) {
#ifdef _WIN32
    int fd = ::_wopen(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0)
        return nullptr;
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(fd);
        return nullptr;
    }
#else
    // O_NONBLOCK: a FIFO named like an .exe must not stop the walk.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
#endif
    return std::unique_ptr<FileSource>(new FileSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

FileSource::~FileSource() {
#ifdef _WIN32
    ::_close(fd_);
#else
    ::close(fd_);
#endif
}

bool FileSource::rawRead(std::uint64_t off, void *dst, std::size_t len) const {
    auto *out = static_cast<std::uint8_t *>(dst);
    while (len > 0) {
#ifdef _WIN32
        if (::_lseeki64(fd_, static_cast<__int64>(off), SEEK_SET) < 0)
            return false;
        int chunk = len > 0x40000000u ? 0x40000000 : static_cast<int>(len);
        int n = ::_read(fd_, out, static_cast<unsigned>(chunk));
#else
        ssize_t n = ::pread(fd_, out, len, static_cast<off_t>(off));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
#endif
        if (n <= 0)
            return false; // error, or the file shrank under us
        out += n;
        off += static_cast<std::uint64_t>(n);
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileSource::readAt(std::uint64_t off, void *dst, std::size_t len) const {
    if (len > size_ || off > size_ - len)
        return false;
    if (len == 0)
        return true;
    // Large reads (image data) bypass the cache.
    if (len > kPageBytes)
        return rawRead(off, dst, len);
    auto *out = static_cast<std::uint8_t *>(dst);
    while (len > 0) {
        const std::uint64_t index = off / kPageBytes;
        Page &page = pages_[index % kPageSlots];
        if (page.index != index) {
            const std::uint64_t start = index * kPageBytes;
            const std::size_t want =
                static_cast<std::size_t>(size_ - start < kPageBytes ? size_ - start : kPageBytes);
            page.index = UINT64_MAX;
            if (!rawRead(start, page.bytes.data(), want))
                return false;
            page.index = index;
            page.valid = want;
        }
        const std::size_t inPage = static_cast<std::size_t>(off - index * kPageBytes);
        if (inPage >= page.valid)
            return false;
        std::size_t n = page.valid - inPage;
        if (n > len)
            n = len;
        std::memcpy(out, page.bytes.data() + inPage, n);
        out += n;
        off += n;
        len -= n;
    }
    return true;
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

bool ByteReader::read(std::uint64_t off, void *dst, std::size_t len) const {
    if (src_ == nullptr || !contains(off, len))
        return false;
    return src_->readAt(base_ + off, dst, len);
}

std::optional<std::vector<std::uint8_t>> ByteReader::bytes(std::uint64_t off, std::uint64_t len,
                                                           std::uint64_t cap) const {
    if (src_ == nullptr || len > cap || !contains(off, len))
        return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
    if (len != 0 && !src_->readAt(base_ + off, out.data(), out.size()))
        return std::nullopt;
    return out;
}

std::optional<ByteReader> ByteReader::sub(std::uint64_t off, std::uint64_t len) const {
    if (src_ == nullptr || !contains(off, len))
        return std::nullopt;
    return ByteReader(src_, base_ + off, len);
}

ByteReader ByteReader::subClamped(std::uint64_t off, std::uint64_t len) const {
    if (src_ == nullptr || off > len_)
        return ByteReader(src_, base_ + len_, 0);
    const std::uint64_t room = len_ - off;
    return ByteReader(src_, base_ + off, len < room ? len : room);
}

} // namespace orv
