// SPDX-License-Identifier: MIT
// The floor of a recursive search: the same walk as `orvanta-cli search
// --recursive` (one listing per folder, entry types from the listing, folders
// whose name starts with a dot skipped, links not followed, files opened
// relative to their open folder), opening each candidate whose name ends in
// the suffix (ASCII case ignored) and reading its first 4 KiB, and nothing
// else: what is left between the two is the cost of the icon probe.
// bench/bench_vs_icoutils.sh runs it beside the search.
//
// --root-read: the floor of a probe that must also read the resource root
// (to know whether a file holds icons, its first bytes are not enough: most
// libraries keep their resources far from their headers). Each candidate's
// first 2 KiB are read, the resource root's file offset is found from them by
// hand (no checks beyond staying inside the buffer), and 4 KiB are read there.
// --threads N: the top folder's subfolders shared out to N threads, each
// taking the next one as it finishes: no order kept, nothing merged, the
// floor of the search on N cores.
//
// Usage: bench_walk_floor FOLDER [SUFFIX] [--root-read] [--threads N]
//        (SUFFIX ".exe" when not given)
// Prints the number of candidates read.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string gSuffix = ".exe";
bool gRootRead = false;
std::atomic<long> gRead{0};

bool endsWithSuffix(const char *name) {
    const std::size_t n = std::strlen(name);
    if (n < gSuffix.size())
        return false;
    return strcasecmp(name + n - gSuffix.size(), gSuffix.c_str()) == 0;
}

std::uint32_t le(const unsigned char *p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The file offset of the resource root, from the first bytes of a PE file;
// -1 when they do not say.
long resourceRoot(const unsigned char *h, long got) {
    if (got < 0x40 || h[0] != 'M' || h[1] != 'Z')
        return -1;
    const long pe = le(h + 0x3C, 4);
    if (pe < 0 || pe + 24 + 112 + 24 > got || le(h + pe, 4) != 0x4550)
        return -1;
    const long sections = le(h + pe + 6, 2);
    const long optional = pe + 24;
    const long directories = le(h + optional, 2) == 0x20B ? 112 : 96;
    const std::uint32_t rva = le(h + optional + directories + 16, 4);
    const long table = optional + static_cast<long>(le(h + pe + 20, 2));
    for (long i = 0; rva != 0 && i < sections && table + (i + 1) * 40 <= got; ++i) {
        const unsigned char *s = h + table + i * 40;
        const std::uint32_t va = le(s + 12, 4);
        const std::uint32_t span = le(s + 8, 4) != 0 ? le(s + 8, 4) : le(s + 16, 4);
        if (rva >= va && rva - va < span)
            return static_cast<long>(le(s + 20, 4)) + (rva - va);
    }
    return -1;
}

void walk(const std::string &folder, bool top, std::vector<std::string> *tops) {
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
            unsigned char buffer[4096];
            if (gRootRead) {
                const long head = ::pread(fd, buffer, 2048, 0);
                if (head > 0)
                    ++gRead;
                const long root = resourceRoot(buffer, head);
                if (root >= 0)
                    (void)!::pread(fd, buffer, sizeof buffer, root);
            } else if (::read(fd, buffer, sizeof buffer) > 0) {
                ++gRead;
            }
            ::close(fd);
        }
    }
    ::close(dirFd);
    if (top && tops != nullptr) {
        *tops = std::move(subfolders);
        return;
    }
    for (const std::string &s : subfolders)
        walk(s, false, nullptr);
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::string> positional;
    unsigned threads = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--root-read")
            gRootRead = true;
        else if (a == "--threads" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        else
            positional.push_back(a);
    }
    if (positional.empty() || positional.size() > 2) {
        std::fprintf(stderr, "usage: bench_walk_floor FOLDER [SUFFIX] [--root-read] [--threads N]\n");
        return 2;
    }
    if (positional.size() > 1)
        gSuffix = positional[1];
    if (threads == 1) {
        walk(positional[0], false, nullptr);
    } else {
        std::vector<std::string> tops;
        walk(positional[0], true, &tops);
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (std::size_t i; (i = next++) < tops.size();)
                    walk(tops[i], false, nullptr);
            });
        }
        for (std::thread &t : pool)
            t.join();
    }
    std::printf("%ld\n", gRead.load());
    return 0;
}
