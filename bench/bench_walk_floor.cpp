// SPDX-License-Identifier: MIT
// The floor of a recursive search: the same walk as `orvanta-cli search
// --recursive` (one listing per folder, entry types from the listing, folders
// whose name starts with a dot skipped, links not followed, files opened
// relative to their open folder), opening each candidate whose name ends in
// the suffix (ASCII case ignored) and reading its first 4 KiB, and nothing
// else: what is left between the two is the cost of the icon probe.
// bench/bench_vs_icoutils.sh runs it beside the search.
//
// Usage: bench_walk_floor FOLDER [SUFFIX]   (SUFFIX ".exe" when not given)
// Prints the number of candidates read.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string gSuffix = ".exe";
long gRead = 0;

bool endsWithSuffix(const char *name) {
    const std::size_t n = std::strlen(name);
    if (n < gSuffix.size())
        return false;
    return strcasecmp(name + n - gSuffix.size(), gSuffix.c_str()) == 0;
}

void walk(const std::string &folder) {
    // The walk's own technique: the folder opened once, its entries read
    // straight from the system into a buffer as large as the C library's, and
    // each candidate opened by name relative to the open folder.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (dirFd < 0)
        return;
    std::vector<std::string> subfolders;
    alignas(8) char entries[32 * 1024];
    ssize_t got = 0;
    while ((got = ::getdents64(dirFd, entries, sizeof entries)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto *d = reinterpret_cast<const struct dirent64 *>(entries + at);
            at += d->d_reclen;
            const char *n = d->d_name;
            if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
                continue;
            unsigned char type = d->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(dirFd, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
            }
            if (type == DT_DIR) {
                if (n[0] != '.')
                    subfolders.push_back(folder + "/" + n);
                continue;
            }
            if (!endsWithSuffix(n))
                continue;
            const int fd = ::openat(dirFd, n, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            if (fd < 0)
                continue;
            char buffer[4096];
            if (::read(fd, buffer, sizeof buffer) > 0)
                ++gRead;
            ::close(fd);
        }
    }
    ::close(dirFd);
    for (const std::string &s : subfolders)
        walk(s);
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_walk_floor FOLDER [SUFFIX]\n");
        return 2;
    }
    if (argc > 2)
        gSuffix = argv[2];
    walk(argv[1]);
    std::printf("%ld\n", gRead);
    return 0;
}
