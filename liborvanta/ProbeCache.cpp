// SPDX-License-Identifier: MIT
#include "liborvanta/ProbeCache.h"

#include "platform/ByteSource.h"
#include "platform/PictureWriters.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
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

std::optional<FileStamp> statStamp(const std::filesystem::path &p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return std::nullopt;
    return fileStampOf(st);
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

// Whether what stat describes may hold or be the cache: the user's own, and
// not writable by everyone (another user could plant answers there, or swap
// the file for one of theirs).
bool usersOwn(const struct stat &st) {
    return st.st_uid == ::geteuid() && (st.st_mode & S_IWOTH) == 0;
}

// The cache's folder: missing (it is made at save), or the user's own folder.
bool folderTrusted(const std::filesystem::path &folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return errno == ENOENT;
    return S_ISDIR(st.st_mode) && usersOwn(st);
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
    entries_.clear();
    loadedStamp_.reset();
    if (file_.empty())
        return;
    trusted_ = folderTrusted(file_.parent_path());
    if (!trusted_)
        return;
    // Opened without following a link, and looked at before a byte is read.
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // None yet: it may be made. A link or anything else in its place is left alone.
        trusted_ = errno == ENOENT;
        return;
    }
    struct stat st {};
    trusted_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && usersOwn(st);
    if (!trusted_) {
        ::close(fd);
        return;
    }
    // Through the one bounded reader, as every file the program reads.
    const auto file = FileSource::openDescriptor(fd);
    ::close(fd);
    if (!file)
        return;
    loadedStamp_ = fileStampOf(st);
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

bool ProbeCache::refresh() {
    if (file_.empty())
        return false;
    const std::optional<FileStamp> now = statStamp(file_);
    const bool same = now && loadedStamp_ && now->device == loadedStamp_->device && now->inode == loadedStamp_->inode &&
                      now->size == loadedStamp_->size && now->modifiedNs == loadedStamp_->modifiedNs &&
                      now->changedNs == loadedStamp_->changedNs;
    if (same || (!now && !loadedStamp_ && trusted_))
        return false;
    load();
    return true;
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

    // Looked at again: a cache or folder that became another user's, or
    // writable by others, is left as it is.
    const std::filesystem::path folder = file_.parent_path();
    if (!trusted_ || !folderTrusted(folder))
        return false;
    struct stat st {};
    if (::lstat(file_.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) || !usersOwn(st) : errno != ENOENT)
        return false;
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    Header header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.version = kVersion;
    header.byteOrder = kByteOrder;
    header.count = merged.size();
    // Replaced whole (a reader sees the old cache or the new), through a
    // temporary that has no name while it is written where the file system
    // allows it, and that SIGINT and SIGTERM remove where it has one. Not
    // flushed: a cache lost in a crash is only made again.
    const std::span<const std::uint8_t> pieces[] = {
        {reinterpret_cast<const std::uint8_t *>(&header), sizeof header},
        {reinterpret_cast<const std::uint8_t *>(merged.data()), merged.size() * sizeof(Entry)}};
    if (!writePiecesAtomically(file_, pieces, false, 0600))
        return false;
    loadedStamp_ = statStamp(file_);
    entries_ = std::move(merged);
    return true;
}

} // namespace orv
