// SPDX-License-Identifier: MIT
#include "liborvanta/ProbeCache.h"

#include "platform/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace orv {

namespace {

// "ORVPROBE", then the layout's version and the entry count. The version
// changes whenever the probe could count differently, so that no answer of
// an older reader is taken for one of this one; the byte-order mark keeps a
// cache copied from another kind of machine out.
constexpr char kMagic[8] = {'O', 'R', 'V', 'P', 'R', 'O', 'B', 'E'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kByteOrder = 0x01020304;
struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t byteOrder;
    std::uint64_t count;
};
static_assert(sizeof(Header) == 24);
static_assert(sizeof(ProbeCache::Entry) == 48);

bool before(const ProbeCache::Entry &a, const ProbeCache::Entry &b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

// Local file systems whose inode numbers stay with a file and whose change
// time moves with every change. Network, FUSE and FAT-family file systems
// (and overlays) are left out: there an inode number may be made up per
// lookup or per mount, or a change time may not be kept.
bool stampsHold(long type) {
    switch (static_cast<unsigned long>(type) & 0xFFFFFFFFul) {
    case 0xEF53:     // ext2, ext3, ext4
    case 0x58465342: // xfs
    case 0x9123683E: // btrfs
    case 0xF2F52010: // f2fs
    case 0x2FC12FC1: // zfs
    case 0xCA451A4E: // bcachefs
    case 0x01021994: // tmpfs
        return true;
    default:
        return false;
    }
}

std::uint64_t nextSerial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

std::int64_t nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool writeAll(int fd, const void *src, std::size_t len) {
    const auto *in = static_cast<const char *>(src);
    while (len > 0) {
        const ssize_t n = ::write(fd, in, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        in += n;
        len -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::filesystem::path ProbeCache::defaultFile() {
    // As the XDG base directories say: a relative XDG_CACHE_HOME is ignored.
    std::filesystem::path base;
    if (const char *cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/')
        base = cache;
    else if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        base = std::filesystem::path(home) / ".cache";
    else
        return {};
    return base / "orvanta" / "search-probes";
}

bool ProbeCache::keepsFilesUnder(const std::filesystem::path &folder) {
    struct statfs fs {};
    return ::statfs(folder.c_str(), &fs) == 0 && stampsHold(static_cast<long>(fs.f_type));
}

ProbeCache::ProbeCache(std::filesystem::path file, std::chrono::milliseconds settleTime)
    : serial_(nextSerial()), file_(std::move(file)), settleTime_(settleTime) {
    load();
}

void ProbeCache::load() {
    if (file_.empty())
        return;
    // Through the one bounded reader, as every file the program reads.
    const auto file = FileSource::open(file_);
    if (!file)
        return;
    const ByteReader reader(**file);
    Header header{};
    // Only a file of exactly the size its header gives, within the cap.
    const bool fits = reader.read(0, &header, sizeof header) && std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 &&
                      header.version == kVersion && header.byteOrder == kByteOrder && header.count <= kMaxEntries &&
                      reader.size() == sizeof header + header.count * sizeof(Entry);
    if (fits) {
        entries_.resize(static_cast<std::size_t>(header.count));
        if (!reader.read(sizeof header, entries_.data(), entries_.size() * sizeof(Entry)))
            entries_.clear();
    }
    // Written sorted; one that is not (a damaged file) is sorted here, and of
    // two entries for one file neither is trusted.
    if (!std::is_sorted(entries_.begin(), entries_.end(), before))
        std::sort(entries_.begin(), entries_.end(), before);
    const auto same = [](const Entry &a, const Entry &b) { return a.device == b.device && a.inode == b.inode; };
    if (std::adjacent_find(entries_.begin(), entries_.end(), same) != entries_.end())
        entries_.clear();
}

const ProbeCache::Entry *ProbeCache::held(std::uint64_t device, std::uint64_t inode) const {
    if (entries_.empty() || inode == 0)
        return nullptr;
    const Entry key{device, inode, 0, 0, 0, 0, 0};
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key, before);
    return at != entries_.end() && at->device == device && at->inode == inode ? &*at : nullptr;
}

bool ProbeCache::trusted(const FolderHandle &folder, std::uint64_t device) {
    // Nearly every folder of a walk lies on the device of the one before.
    struct Memo {
        std::uint64_t serial = 0;
        std::uint64_t device = 0;
        bool trusted = false;
    };
    thread_local Memo memo;
    if (memo.serial == serial_ && memo.device == device)
        return memo.trusted;
    std::optional<bool> answer;
    {
        std::lock_guard lock(mutex_);
        for (const auto &[d, t] : devices_) {
            if (d == device)
                answer = t;
        }
    }
    if (!answer) {
        struct statfs fs {};
        answer = ::fstatfs(folder.fd(), &fs) == 0 && stampsHold(static_cast<long>(fs.f_type));
        std::lock_guard lock(mutex_);
        devices_.emplace_back(device, *answer);
    }
    memo = Memo{serial_, device, *answer};
    return *answer;
}

void ProbeCache::remember(const FileStamp &stamp, int icons) {
    // A file changed within the settling time could change again within the
    // same tick of its clock, its stamp unchanged: it is not remembered yet.
    const std::int64_t settle = std::chrono::duration_cast<std::chrono::nanoseconds>(settleTime_).count();
    const std::int64_t now = nowNs();
    if (stamp.changedNs > now - settle || stamp.modifiedNs > now)
        return;
    const Entry e{stamp.device, stamp.inode, stamp.size, stamp.modifiedNs, stamp.changedNs, icons, 0};
    std::lock_guard lock(mutex_);
    if (learnt_.size() < kMaxEntries)
        learnt_.push_back(e);
}

std::size_t ProbeCache::learnt() const {
    std::lock_guard lock(mutex_);
    return learnt_.size();
}

bool ProbeCache::save() {
    std::vector<Entry> learnt;
    {
        std::lock_guard lock(mutex_);
        learnt.swap(learnt_);
    }
    if (learnt.empty() || file_.empty())
        return true;
    std::stable_sort(learnt.begin(), learnt.end(), before);
    // The last answer for a file stands (two names of one file give one).
    std::vector<Entry> unique;
    unique.reserve(learnt.size());
    for (const Entry &e : learnt) {
        if (!unique.empty() && unique.back().device == e.device && unique.back().inode == e.inode)
            unique.back() = e;
        else
            unique.push_back(e);
    }
    std::vector<Entry> merged;
    if (entries_.size() + unique.size() <= kMaxEntries) {
        merged.reserve(entries_.size() + unique.size());
        auto old = entries_.begin();
        for (const Entry &e : unique) {
            while (old != entries_.end() && before(*old, e))
                merged.push_back(*old++);
            if (old != entries_.end() && old->device == e.device && old->inode == e.inode)
                ++old; // replaced: the file has changed since
            merged.push_back(e);
        }
        merged.insert(merged.end(), old, entries_.end());
    } else {
        merged = std::move(unique);
    }

    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const std::filesystem::path temporary = file_.string() + "." + std::to_string(::getpid()) + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.byteOrder = kByteOrder;
    header.count = merged.size();
    const bool written =
        writeAll(fd, &header, sizeof header) && writeAll(fd, merged.data(), merged.size() * sizeof(Entry));
    const bool closed = ::close(fd) == 0;
    // Renamed over the old one whole: a reader sees the old cache or the new.
    if (!written || !closed || ::rename(temporary.c_str(), file_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    entries_ = std::move(merged);
    return true;
}

} // namespace orv
