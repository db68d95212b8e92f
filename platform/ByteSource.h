// SPDX-License-Identifier: MIT
#pragma once
// Bounded access to the bytes of an untrusted file. Every read of file data in
// the program goes through ByteReader, which checks offset and length in 64 bits
// before touching anything and hands out sub-readers cut to a declared length.

#include "platform/Error.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// Where the bytes come from: a file read with positioned reads, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // What is known of the size without asking the system: size(), or more
    // (UINT64_MAX) while a file's size has not been needed yet.
    [[nodiscard]] virtual std::uint64_t sizeBound() const { return size(); }
    // Copies exactly len bytes at off into dst. Refused: bytes that are not
    // all there (Truncated), or a read the system failed (its errno).
    [[nodiscard]] virtual Expected<void> readAt(std::uint64_t off, void *dst, std::size_t len) const = 0;
    // A hint: the next reads lie in [off, off + len). A file brings the part
    // it does not hold yet in with one read, so a parser that goes field by
    // field through a table it has just located pays for one system call.
    virtual void readAhead(std::uint64_t off, std::uint64_t len) const {
        (void)off;
        (void)len;
    }
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    explicit MemorySource(const std::vector<std::uint8_t> &v) : data_(v.data()), size_(v.size()) {}
    [[nodiscard]] std::uint64_t size() const override { return size_; }
    [[nodiscard]] Expected<void> readAt(std::uint64_t off, void *dst, std::size_t len) const override;

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

class FolderHandle;
struct ListedEntry;
struct FileStamp;

// A regular file opened read-only. Reads go through a small page cache so that
// walking a resource directory field by field costs few system calls and only
// the pages it touches are ever read.
class FileSource final : public ByteSource {
public:
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // The reason instead for anything that is not a regular file that can be
    // opened for reading (folders, FIFOs, devices, missing files). Never blocks
    // on a FIFO.
    [[nodiscard]] static Expected<std::unique_ptr<FileSource>> open(const std::filesystem::path &path);
    // A regular file the caller has open: read through a duplicate of fd, which
    // the caller keeps (and may close at once).
    [[nodiscard]] static Expected<std::unique_ptr<FileSource>> openDescriptor(int fd);
    // The same for an entry of an open folder, opened relative to the folder:
    // a walk does not look the folder's path up again for every file. An entry
    // the listing calls a regular file is opened without following a link and
    // without asking for its size: a short read tells where the file ends, and
    // the size is asked for only when something needs it (a large read, a
    // caller's size()). A probe of a well-formed file never does.
    [[nodiscard]] static Expected<std::unique_ptr<FileSource>> openIn(const FolderHandle &folder,
                                                                      const ListedEntry &entry);

    [[nodiscard]] std::uint64_t size() const override;
    [[nodiscard]] std::uint64_t sizeBound() const override { return sizeKnown_ ? size_ : UINT64_MAX; }
    [[nodiscard]] Expected<void> readAt(std::uint64_t off, void *dst, std::size_t len) const override;
    // Up to kMaxReadAhead bytes of consecutive pages in one vectored read,
    // straight into their slots; pages already held at the start are skipped.
    void readAhead(std::uint64_t off, std::uint64_t len) const override;
    // The file's stamp now (fileStampOf); nullopt when the system cannot say.
    [[nodiscard]] std::optional<FileStamp> stamp() const;
    // The first read of this file the system failed (not one past the end).
    // A parser asks its reader only whether bytes are there; a load it
    // refused asks this whether the file itself could not be read.
    [[nodiscard]] std::optional<Error> systemFailure() const;

    // 2 KiB pages hold the headers of most files in one read, and copy half as
    // much as 4 KiB when only a few directory entries are wanted (measured with
    // bench/bench_probe: the icon-count probe is bound by these copies).
    static constexpr std::size_t kPageBytes = 2048;
    // Enough slots for a read-ahead over the resource tables of a large
    // library (shell32.dll's icon groups end 68 KiB after its resource root).
    static constexpr std::size_t kPageSlots = 64;
    static constexpr std::size_t kMaxReadAhead = kPageSlots * kPageBytes;

    // System calls that read file bytes, made by every FileSource of the
    // process so far: what the benchmarks divide by the files probed.
    [[nodiscard]] static std::uint64_t readsMade();

private:
    FileSource(int fd, std::uint64_t size, bool sizeKnown) : fd_(fd), size_(size), sizeKnown_(sizeKnown) {}
    // The reason (and fd closed) unless fd is a regular file; a negative fd
    // gives errno's reason.
    [[nodiscard]] static Expected<std::unique_ptr<FileSource>> fromDescriptor(int fd);
    [[nodiscard]] bool rawRead(std::uint64_t off, void *dst, std::size_t len) const;
    // Up to len bytes at off, fewer only at the end of the file; -1 on an
    // error. Both note the system's errno (noteFailure).
    [[nodiscard]] std::int64_t readUpTo(std::uint64_t off, std::uint8_t *dst, std::size_t len) const;
    // A short read at start tells where a file of unknown size ends.
    void learnEnd(std::uint64_t start, std::size_t want, std::int64_t got) const;
    void noteFailure(int err) const;
    // Why the read under way found its bytes missing.
    [[nodiscard]] Error missing() const;
    [[nodiscard]] std::uint8_t *pageBytes() const;

    struct Page {
        std::uint64_t index = UINT64_MAX;
        std::size_t valid = 0;
    };
    int fd_;
    mutable std::uint64_t size_;
    mutable bool sizeKnown_;
    // The errno of the read under way (0: none failed), and of the first
    // that failed.
    mutable int lastErrno_ = 0;
    mutable int firstErrno_ = 0;
    mutable std::array<Page, kPageSlots> pages_;
    // The pages' bytes, kPageSlots * kPageBytes, allocated at the first cached
    // read and not zeroed: only the first `valid` bytes of a page are ever
    // read, and a probe that touches two pages should not pay for clearing
    // (or faulting in) 128 KiB.
    mutable std::unique_ptr<std::uint8_t[]> pageBytes_;
};

// A window [base, base + length) of a source, cut at the source's end.
// Offsets given to the accessors are relative to the window; nothing outside
// it can be read through this reader. While the source's size is not known the
// window keeps its declared length and reads past the end simply fail; size()
// and contains() give the exact figures (asking the source for its size).
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(const ByteSource &src) : src_(&src), base_(0), len_(src.sizeBound()) {}

    [[nodiscard]] std::uint64_t size() const;
    [[nodiscard]] bool valid() const { return src_ != nullptr; }
    [[nodiscard]] std::uint64_t absoluteOffset() const { return base_; }

    // True when [off, off + len) lies inside the window. Written so it cannot wrap.
    [[nodiscard]] bool contains(std::uint64_t off, std::uint64_t len) const {
        const std::uint64_t n = size();
        return len <= n && off <= n - len;
    }

    [[nodiscard]] std::optional<std::uint8_t> u8(std::uint64_t off) const;
    [[nodiscard]] std::optional<std::uint16_t> u16(std::uint64_t off) const;
    [[nodiscard]] std::optional<std::uint32_t> u32(std::uint64_t off) const;
    [[nodiscard]] bool read(std::uint64_t off, void *dst, std::size_t len) const;

    // Copies [off, off + len) when it is inside the window and len <= cap; the
    // cap keeps an allocation from ever being sized by a field of the file.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> bytes(std::uint64_t off, std::uint64_t len,
                                                                 std::uint64_t cap) const;

    // The window [off, off + len); nullopt when it does not fit.
    [[nodiscard]] std::optional<ByteReader> sub(std::uint64_t off, std::uint64_t len) const;
    // Tells the source that [off, off + len) of this window is read next.
    void readAhead(std::uint64_t off, std::uint64_t len) const;
    // The window from off to at most len bytes further, cut at this window's end.
    [[nodiscard]] ByteReader subClamped(std::uint64_t off, std::uint64_t len) const;

private:
    ByteReader(const ByteSource *src, std::uint64_t base, std::uint64_t len) : src_(src), base_(base), len_(len) {}
    // Inside the declared window; whether the bytes are in the source is then
    // the source's to say.
    [[nodiscard]] bool declares(std::uint64_t off, std::uint64_t len) const { return len <= len_ && off <= len_ - len; }
    const ByteSource *src_ = nullptr;
    std::uint64_t base_ = 0;
    std::uint64_t len_ = 0;
};

} // namespace orv
