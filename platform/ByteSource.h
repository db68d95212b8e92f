#pragma once
// Bounded access to the bytes of an untrusted file. Every read of file data in
// the program goes through ByteReader, which checks offset and length in 64 bits
// before touching anything and hands out sub-readers cut to a declared length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

// Where the bytes come from: a file read with positioned reads, or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    [[nodiscard]] virtual std::uint64_t size() const = 0;
    // Copies exactly len bytes at off into dst; false when they are not all there.
    [[nodiscard]] virtual bool readAt(std::uint64_t off, void *dst, std::size_t len) const = 0;
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}
    explicit MemorySource(const std::vector<std::uint8_t> &v) : data_(v.data()), size_(v.size()) {}
    [[nodiscard]] std::uint64_t size() const override { return size_; }
    [[nodiscard]] bool readAt(std::uint64_t off, void *dst, std::size_t len) const override;

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

// A regular file opened read-only. Reads go through a small page cache so that
// walking a resource directory field by field costs few system calls and only
// the pages it touches are ever read.
class FileSource final : public ByteSource {
public:
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;

    // Null for anything that is not a regular file that can be opened for reading
    // (folders, FIFOs, devices, missing files). Never blocks on a FIFO.
    [[nodiscard]] static std::unique_ptr<FileSource> open(const std::filesystem::path &path);

    [[nodiscard]] std::uint64_t size() const override { return size_; }
    [[nodiscard]] bool readAt(std::uint64_t off, void *dst, std::size_t len) const override;

    // 2 KiB pages hold the headers of most files in one read, and copy half as
    // much as 4 KiB when only a few directory entries are wanted (measured with
    // bench/bench_probe: the icon-count probe is bound by these copies).
    static constexpr std::size_t kPageBytes = 2048;
    static constexpr std::size_t kPageSlots = 32;

private:
    FileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    [[nodiscard]] bool rawRead(std::uint64_t off, void *dst, std::size_t len) const;

    struct Page {
        std::uint64_t index = UINT64_MAX;
        std::size_t valid = 0;
        // Not zeroed: only the first `valid` bytes are ever read, and clearing
        // 64 KiB for every opened file cost a probe more than its second read.
        std::array<std::uint8_t, kPageBytes> bytes;
    };
    int fd_;
    std::uint64_t size_;
    mutable std::array<Page, kPageSlots> pages_; // default-initialised, see Page::bytes
};

// A window [base, base + length) of a source. Offsets given to the accessors are
// relative to the window; nothing outside it can be read through this reader.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(const ByteSource &src) : src_(&src), base_(0), len_(src.size()) {}

    [[nodiscard]] std::uint64_t size() const { return len_; }
    [[nodiscard]] bool valid() const { return src_ != nullptr; }
    [[nodiscard]] std::uint64_t absoluteOffset() const { return base_; }

    // True when [off, off + len) lies inside the window. Written so it cannot wrap.
    [[nodiscard]] bool contains(std::uint64_t off, std::uint64_t len) const {
        return len <= len_ && off <= len_ - len;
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
    // The window from off to at most len bytes further, cut at this window's end.
    [[nodiscard]] ByteReader subClamped(std::uint64_t off, std::uint64_t len) const;

private:
    ByteReader(const ByteSource *src, std::uint64_t base, std::uint64_t len)
        : src_(src), base_(base), len_(len) {}
    const ByteSource *src_ = nullptr;
    std::uint64_t base_ = 0;
    std::uint64_t len_ = 0;
};

} // namespace orv
