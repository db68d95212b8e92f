// SPDX-License-Identifier: MIT
#include "platform/FileFinder.h"

#include "platform/Text.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace orv {

EntryType entryTypeOf(unsigned char direntType) {
    switch (direntType) {
    case DT_REG:
        return EntryType::File;
    case DT_DIR:
        return EntryType::Directory;
    case DT_LNK:
        return EntryType::Symlink;
    case DT_UNKNOWN:
        return EntryType::Unknown;
    default:
        return EntryType::Other;
    }
}

bool matchesPattern(std::string_view name, std::string_view pattern) {
    // "*.exe" and the like, the search's own patterns: a comparison of the
    // name's end, made for every entry of every folder walked.
    bool suffixOnly = pattern.size() > 1 && pattern[0] == '*';
    for (std::size_t i = 1; suffixOnly && i < pattern.size(); ++i)
        suffixOnly = pattern[i] != '*' && pattern[i] != '?';
    if (suffixOnly) {
        const std::size_t tail = pattern.size() - 1;
        if (name.size() < tail)
            return false;
        const char *end = name.data() + name.size() - tail;
        for (std::size_t i = 0; i < tail; ++i) {
            if (asciiLower(end[i]) != asciiLower(pattern[i + 1]))
                return false;
        }
        return true;
    }
    // Iterative wildcard match with one backtrack point: linear in practice and
    // never recursive, whatever the name.
    std::size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || asciiLower(pattern[p]) == asciiLower(name[n]))) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

PatternSet::PatternSet(const std::vector<std::string> &patterns) {
    for (const std::string &pattern : patterns) {
        const bool ending =
            pattern.size() > 1 && pattern[0] == '*' && pattern.find_first_of("*?", 1) == std::string::npos;
        if (!ending) {
            others_.push_back(pattern);
            continue;
        }
        std::string folded = pattern.substr(1);
        for (char &c : folded)
            c = asciiLower(c);
        endings_.push_back(std::move(folded));
    }
}

bool PatternSet::matches(std::string_view name) const {
    for (const std::string &ending : endings_) {
        if (name.size() < ending.size())
            continue;
        const char *tail = name.data() + (name.size() - ending.size());
        std::size_t i = 0;
        while (i < ending.size() && asciiLower(tail[i]) == ending[i])
            ++i;
        if (i == ending.size())
            return true;
    }
    return std::any_of(others_.begin(), others_.end(),
                       [name](const std::string &pattern) { return matchesPattern(name, pattern); });
}

FileFinder::FileFinder(const std::filesystem::path &directory, std::string pattern) : pattern_(std::move(pattern)) {
    std::error_code ec;
    // A folder we may not read is an error (not an empty folder), so the walk can count it.
    it_ = std::filesystem::directory_iterator(directory, ec);
    ok_ = !ec;
}

std::optional<FoundEntry> FileFinder::next() {
    std::error_code ec;
    while (ok_ && it_ != std::filesystem::directory_iterator()) {
        const std::filesystem::directory_entry entry = *it_;
        it_.increment(ec);
        if (ec)
            ok_ = false;
        const std::string name = entry.path().filename().native();
        if (!matchesPattern(name, pattern_))
            continue;
        FoundEntry found;
        found.path = entry.path();
        // The listing's own type where the file system gives one, so a folder
        // of a thousand files costs no thousand lstat calls; lstat otherwise.
        std::error_code sec;
        found.isSymlink = entry.is_symlink(sec);
        found.isDirectory = !sec && !found.isSymlink && entry.is_directory(sec) && !sec;
        return found;
    }
    return std::nullopt;
}

FolderHandle::~FolderHandle() {
    if (fd_ >= 0)
        ::close(fd_);
}

FolderHandle &FolderHandle::operator=(FolderHandle &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = other.fd_;
        device_ = other.device_;
        other.fd_ = -1;
    }
    return *this;
}

Expected<FolderListing> listFolder(const std::filesystem::path &folder) {
    return listFolder(folder, {});
}

Expected<FolderListing> listFolder(const std::filesystem::path &folder,
                                   const std::function<bool(std::string_view)> &wanted, const ListingLimits &limits) {
    // O_DIRECTORY: a file or a FIFO named like a folder is refused, never waited on.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Error::fromErrno(errno);
    FolderListing listing;
    struct stat st {};
    if (::fstat(fd, &st) == 0)
        listing.id = DirectoryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    listing.folder = FolderHandle(folder, fd, listing.id ? std::optional(listing.id->device) : std::nullopt);
    // The entries straight from the system into a buffer as large as the C
    // library's own, on the stack: the descriptor stays ours for the files.
    alignas(8) char buffer[32 * 1024];
    bool stopped = false;
    while (!stopped) {
        const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
        if (got < 0)
            listing.cutShort = Error::fromErrno(errno); // an error part way: keep what was read
        if (got <= 0)
            break;
        // Entries of short names take 24 to 32 bytes each.
        if (!wanted)
            listing.entries.reserve(listing.entries.size() + static_cast<std::size_t>(got) / 24);
        for (ssize_t at = 0; at < got && !stopped;) {
            const auto *d = reinterpret_cast<const struct dirent64 *>(buffer + at);
            at += d->d_reclen;
            const char *n = d->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            const EntryType type = entryTypeOf(d->d_type);
            if (wanted && type != EntryType::Directory && type != EntryType::Unknown && !wanted(n))
                continue;
            if (listing.entries.size() >= limits.maxEntries) {
                listing.capped = stopped = true;
                break;
            }
            if (limits.admit && !limits.admit()) {
                stopped = true;
                break;
            }
            listing.entries.push_back(ListedEntry{n, type, static_cast<std::uint64_t>(d->d_ino)});
        }
    }
    return listing;
}

bool isRealDirectory(const std::filesystem::path &folder, const ListedEntry &entry) {
    if (entry.type != EntryType::Unknown)
        return entry.type == EntryType::Directory;
    struct stat st {};
    return ::lstat((folder / entry.name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace orv

#include <sys/stat.h>

namespace orv {

std::optional<DirectoryId> directoryId(const std::filesystem::path &dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace orv

namespace orv {

std::optional<DirectoryId> directoryIdIn(const FolderHandle &folder, const std::filesystem::path &relative) {
    if (folder.fd() < 0)
        return directoryId(folder.path() / relative);
    struct stat st {};
    if (::fstatat(folder.fd(), relative.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

} // namespace orv

namespace orv {

std::optional<FileStamp> fileStampOf(const struct stat &st) {
    if (!S_ISREG(st.st_mode) || st.st_size < 0)
        return std::nullopt;
    // Nanoseconds fit a time between 1677 and 2262; one outside (touch -d
    // 2300-01-01) is held at the nearest end rather than overflow. Two such
    // times read alike, but a change of the file still moves its change time.
    auto ns = [](const timespec &t) {
        std::int64_t n = 0;
        if (__builtin_mul_overflow(static_cast<std::int64_t>(t.tv_sec), std::int64_t{1000000000}, &n) ||
            __builtin_add_overflow(n, static_cast<std::int64_t>(t.tv_nsec), &n))
            return t.tv_sec < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        return n;
    };
    return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                     static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

std::optional<FileStamp> fileStampIn(const FolderHandle &folder, const std::string &name) {
    struct stat st {};
    if (folder.fd() < 0 || ::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0)
        return std::nullopt;
    return fileStampOf(st);
}

std::optional<FileStamp> fileStampOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return fileStampOf(st);
}

} // namespace orv
