// SPDX-License-Identifier: MIT
#pragma once
// What earlier searches learnt of the files they probed, kept in one file of
// the user's cache: a file whose stamp (device, inode, size, modification and
// change times) is the one recorded holds what it held, so a search that meets
// it again takes its icon count from here instead of opening it. The window
// searches again at every folder chosen, and a file manager's Wine prefix or a
// game library is searched over and over; their files seldom change.
//
// Only conclusive answers are kept (a file read to the end of its probe), and
// only for files on local file systems whose inodes and change times can be
// trusted, and only once their change time is a little in the past, so that a
// write within the same tick of the file system's clock cannot hide behind an
// unchanged stamp. The file is read whole at load, bounded, and replaced
// whole at save (a new file renamed over it): a cache that is missing or
// damaged is simply empty. One that is not the user's, or that others may
// write (or whose folder is so), is neither believed nor replaced.

#include "platform/FileFinder.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orv {

class ProbeCache {
public:
    // At most this many files are remembered (about 24 MiB on disk); a save
    // that would keep more keeps this run's answers only.
    static constexpr std::size_t kMaxEntries = std::size_t{1} << 19;
    // A file changed more recently than this is probed but not remembered.
    static constexpr std::chrono::milliseconds kSettleTime{2000};

    // The cache the command line and the window share:
    // $XDG_CACHE_HOME/orvanta/search-probes, or ~/.cache/orvanta/...; empty
    // when neither is known.
    [[nodiscard]] static std::filesystem::path defaultFile();

    // Whether files under folder are kept: its file system is one whose
    // inode numbers and change times can be relied on.
    [[nodiscard]] static bool keepsFilesUnder(const std::filesystem::path &folder);

    // Loads file (when there is one that reads as a cache of this program).
    explicit ProbeCache(std::filesystem::path file, std::chrono::milliseconds settleTime = kSettleTime);
    ProbeCache(const ProbeCache &) = delete;
    ProbeCache &operator=(const ProbeCache &) = delete;

    // The icon count of a listed file: from the cache when its stamp is the
    // one recorded, else from probe(stampOut), remembered when it may be.
    // probe gives the count and whether it is conclusive (the file could be
    // read), and when stampOut is not null, sets it to the stamp of the file
    // it opened. Called from every thread of a walk.
    template <typename Probe>
    int count(const FolderHandle &folder, const ListedEntry &entry, Probe &&probe);

    // Writes the cache back when this run learnt something; false when it
    // could not be written (the searches are as right, only slower next time).
    bool save();
    // Loads the file again if it changed since this cache last read or wrote
    // it (another search saved it); true when it did. A cache kept between
    // searches (the window's) reads its file once, not at every search.
    bool refresh();
    // Whether the file and its folder are the user's own and not writable by
    // others: else the cache is neither read nor written.
    [[nodiscard]] bool trusted() const { return trusted_; }

    // Files answered from the cache, and answers learnt, so far.
    [[nodiscard]] std::size_t hits() const { return hits_; }
    [[nodiscard]] std::size_t learnt() const;
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

    // One file remembered, as the cache file stores it.
    struct Entry {
        std::uint64_t device;
        std::uint64_t inode;
        std::uint64_t size;
        std::int64_t modifiedNs;
        std::int64_t changedNs;
        std::int32_t icons;
        std::uint32_t reserved;
    };

private:
    // The entry of a file, whatever its stamp; null when there is none.
    [[nodiscard]] const Entry *held(std::uint64_t device, std::uint64_t inode) const;
    [[nodiscard]] const Entry *find(const FileStamp &stamp) const { return held(stamp.device, stamp.inode); }
    // Whether the entry was made for the file in the state the stamp describes.
    [[nodiscard]] static bool matches(const Entry &e, const FileStamp &stamp) {
        return e.size == stamp.size && e.modifiedNs == stamp.modifiedNs && e.changedNs == stamp.changedNs;
    }
    // Whether the file system of folder, on device, keeps stamps a cache may
    // rely on (asked once per device).
    [[nodiscard]] bool trusted(const FolderHandle &folder, std::uint64_t device);
    void remember(const FileStamp &stamp, int icons);
    void load();

    const std::uint64_t serial_; // tells this cache from one made later at the same address
    std::filesystem::path file_;
    std::chrono::milliseconds settleTime_;
    std::vector<Entry> entries_; // sorted by device and inode; read only during a walk
    bool trusted_ = true;
    std::optional<FileStamp> loadedStamp_; // of the file as last read or written
    std::atomic<std::size_t> hits_{0};
    mutable std::mutex mutex_;  // guards what follows
    std::vector<Entry> learnt_; // this run's answers
    std::vector<std::pair<std::uint64_t, bool>> devices_;
};

// A probe's answer for the cache: the count, and whether the file was read
// well enough for the count to stand until the file changes.
struct ProbeAnswer {
    int icons = 0;
    bool conclusive = false;
};

template <typename Probe>
int ProbeCache::count(const FolderHandle &folder, const ListedEntry &entry, Probe &&probe) {
    // Regular files of a folder on a file system whose stamps hold, or none.
    const std::optional<std::uint64_t> device = folder.device();
    if (entry.type != EntryType::File || !device || folder.fd() < 0 || !trusted(folder, *device))
        return probe(nullptr).icons;
    // The listing's inode tells whether the cache may know the file: only then
    // is its stamp looked up by name; else it is taken from the file the probe
    // opens.
    std::optional<FileStamp> before;
    if (const Entry *listed = held(*device, entry.inode);
        listed != nullptr || (entry.inode == 0 && !entries_.empty())) {
        before = fileStampIn(folder, entry.name);
        if (before) {
            // The entry of the listing's inode, unless the name now holds another file.
            const Entry *known = listed != nullptr && listed->inode == before->inode && listed->device == before->device
                                     ? listed
                                     : find(*before);
            if (known != nullptr && matches(*known, *before)) {
                hits_.fetch_add(1, std::memory_order_relaxed);
                return known->icons;
            }
        }
    }
    std::optional<FileStamp> opened;
    const ProbeAnswer answer = probe(before ? nullptr : &opened);
    // Any stamp taken before the bytes were read will do: a file changed since
    // has a later change time, which no lookup will match. A file mounted on
    // the entry (another device) is not kept.
    const std::optional<FileStamp> &stamp = before ? before : opened;
    if (answer.conclusive && stamp && stamp->device == *device)
        remember(*stamp, answer.icons);
    return answer.icons;
}

} // namespace orv
