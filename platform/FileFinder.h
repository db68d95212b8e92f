// SPDX-License-Identifier: MIT
#pragma once
// Directory enumeration in the order the file system gives, with Windows-style
// patterns matched without regard to case ("*.exe" finds SETUP.EXE).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"

#include <sys/stat.h>

namespace orv {

// Identity of a directory on its file system (device and inode), so that a
// walk can tell when a bind mount or a link brings it back to a folder it has
// already visited.
struct DirectoryId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator<(const DirectoryId &o) const { return device != o.device ? device < o.device : inode < o.inode; }
    bool operator==(const DirectoryId &o) const { return device == o.device && inode == o.inode; }
};
[[nodiscard]] std::optional<DirectoryId> directoryId(const std::filesystem::path &dir);

struct FoundEntry {
    std::filesystem::path path; // as the file system spells it
    bool isDirectory = false;   // a real directory, not a link to one
    bool isSymlink = false;
};

// True when name matches a pattern of '*' and '?' wildcards, ASCII letters
// compared without regard to case, other bytes as they are.
[[nodiscard]] bool matchesPattern(std::string_view name, std::string_view pattern);

// Patterns prepared once for a walk's many names: the answers of
// matchesPattern against each of them, the "*.ext" ones compared as endings
// without looking at the pattern again.
class PatternSet {
public:
    PatternSet() = default;
    explicit PatternSet(const std::vector<std::string> &patterns);
    [[nodiscard]] bool matches(std::string_view name) const;

private:
    std::vector<std::string> endings_; // the text after '*', ASCII in lower case
    std::vector<std::string> others_;
};

// FindFirstFile / FindNextFile / FindClose: one directory, one pattern; "." and
// ".." are never returned. An unreadable directory yields nothing and is
// not ok().
class FileFinder {
public:
    FileFinder(const std::filesystem::path &directory, std::string pattern);
    [[nodiscard]] bool ok() const { return ok_; }
    // The next matching entry; nullopt at the end (or on an error mid-way).
    [[nodiscard]] std::optional<FoundEntry> next();

private:
    std::filesystem::directory_iterator it_;
    std::string pattern_;
    bool ok_ = false;
};

// What a folder listing says an entry is, without looking further: the walk
// asks the file system (one stat) only for Unknown.
enum class EntryType { File, Directory, Symlink, Other, Unknown };

// What a listing's d_type says an entry is (Unknown where the file system does not say).
[[nodiscard]] EntryType entryTypeOf(unsigned char direntType);

struct ListedEntry {
    std::string name; // as the file system spells it
    EntryType type = EntryType::Unknown;
    // The inode the listing gives (0 when none): the file's own, except for
    // an entry something is mounted on.
    std::uint64_t inode = 0;
};

// A folder kept open while its files are read: where the system allows, its
// descriptor, so that a file in it is opened by name (FileSource::openIn)
// without its path being looked up again. Closed with the handle.
class FolderHandle {
public:
    FolderHandle() = default;
    FolderHandle(std::filesystem::path path, int fd, std::optional<std::uint64_t> device = std::nullopt)
        : path_(std::move(path)), fd_(fd), device_(device) {}
    ~FolderHandle();
    FolderHandle(FolderHandle &&other) noexcept
        : path_(std::move(other.path_)), fd_(other.fd_), device_(other.device_) {
        other.fd_ = -1;
    }
    FolderHandle &operator=(FolderHandle &&other) noexcept;
    FolderHandle(const FolderHandle &) = delete;
    FolderHandle &operator=(const FolderHandle &) = delete;

    [[nodiscard]] const std::filesystem::path &path() const { return path_; }
    // -1 where there is none: files are then opened by path.
    [[nodiscard]] int fd() const { return fd_; }
    // The device the folder lies on, when the listing asked.
    [[nodiscard]] std::optional<std::uint64_t> device() const { return device_; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::optional<std::uint64_t> device_;
};

// One read of a folder: its entries in the order the file system gives them,
// "." and ".." left out, and the folder's identity taken from the open folder
// itself, which stays open in `folder`; the reason when the folder cannot be
// opened. An error part way through keeps the entries read until then, and
// cutShort says why; a caller that needs the whole folder or nothing checks it.
struct FolderListing {
    std::vector<ListedEntry> entries;
    std::optional<DirectoryId> id;
    FolderHandle folder;
    bool capped = false;           // stopped at ListingLimits::maxEntries with more to read
    std::optional<Error> cutShort; // why reading stopped before the end, when it did
};
[[nodiscard]] Expected<FolderListing> listFolder(const std::filesystem::path &folder);
// What one listing may take, for folders whose size is anyone's choice: at
// most maxEntries entries (then it stops, capped), and each entry kept only
// once admit (a budget's charge) has said yes; a no ends the listing there.
struct ListingLimits {
    std::size_t maxEntries = SIZE_MAX;
    std::function<bool()> admit;
};
// The same, keeping only what may be a folder (a Directory or Unknown entry)
// and the other entries whose name `wanted` accepts: a walk that looks for a
// few kinds of files does not copy the names of all the others.
[[nodiscard]] Expected<FolderListing> listFolder(const std::filesystem::path &folder,
                                                 const std::function<bool(std::string_view)> &wanted,
                                                 const ListingLimits &limits = {});
// directoryId of a folder below an open one, looked up from it (links followed).
[[nodiscard]] std::optional<DirectoryId> directoryIdIn(const FolderHandle &folder,
                                                       const std::filesystem::path &relative);
// What tells one state of a regular file from another without reading it:
// which file (device and inode) and its size, modification and change times.
// The change time moves on every write, rename or change of mode and cannot
// be set back, so a file whose stamp is unchanged holds what it held.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;
};
// The stamp of a regular file of an open folder, looked up by name without
// following a link; nullopt for anything else, or where the folder has no
// descriptor.
[[nodiscard]] std::optional<FileStamp> fileStampIn(const FolderHandle &folder, const std::string &name);
// The stamp of an open regular file.
[[nodiscard]] std::optional<FileStamp> fileStampOf(int fd);
// The stamp stat gave of a regular file.
[[nodiscard]] std::optional<FileStamp> fileStampOf(const struct stat &st);

// True when the entry is a real folder (a link to one is not); a stat without
// following links only when the listing did not say.
[[nodiscard]] bool isRealDirectory(const std::filesystem::path &folder, const ListedEntry &entry);

} // namespace orv
