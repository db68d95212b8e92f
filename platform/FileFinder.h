#pragma once
// Directory enumeration in the order the file system gives, with Windows-style
// patterns matched without regard to case ("*.exe" finds SETUP.EXE).

#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace orv {

struct FoundEntry {
    std::filesystem::path path; // as the file system spells it
    bool isDirectory = false;   // a real directory, not a link to one
    bool isSymlink = false;
};

// True when name matches a pattern of '*' and '?' wildcards, ASCII letters
// compared without regard to case, other bytes as they are.
[[nodiscard]] bool matchesPattern(const std::string &name, const std::string &pattern);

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

// Unix path bytes as text for display; bytes that are not UTF-8 show as U+FFFD.
[[nodiscard]] QString displayPath(const std::filesystem::path &p);
// The path of a text as the file system spells it.
[[nodiscard]] std::filesystem::path nativePath(const QString &s);

} // namespace orv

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

} // namespace orv
