#include "FileFinder.h"

#include <QFile>

namespace orv {

namespace {
char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

bool matchesPattern(const std::string &name, const std::string &pattern) {
    // Iterative wildcard match with one backtrack point: linear in practice and
    // never recursive, whatever the name.
    std::size_t n = 0, p = 0, starP = std::string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || foldAscii(pattern[p]) == foldAscii(name[n]))) {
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
        std::error_code sec;
        const auto st = entry.symlink_status(sec);
        found.isSymlink = !sec && std::filesystem::is_symlink(st);
        found.isDirectory = !sec && std::filesystem::is_directory(st);
        return found;
    }
    return std::nullopt;
}

QString displayPath(const std::filesystem::path &p) {
#ifdef _WIN32
    return QString::fromStdWString(p.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
#endif
}

std::filesystem::path nativePath(const QString &s) {
#ifdef _WIN32
    return std::filesystem::path(s.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(s).toStdString());
#endif
}

} // namespace orv

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace orv {

std::optional<DirectoryId> directoryId(const std::filesystem::path &dir) {
#ifdef _WIN32
    // No inode numbers to compare; links are never followed by the walk anyway.
    (void)dir;
    return std::nullopt;
#else
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return DirectoryId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
#endif
}

} // namespace orv
