// The floor of a recursive search: the same walk as `orvanta-cli search
// --recursive` (one listing per folder, entry types from the listing, folders
// whose name starts with a dot skipped, links not followed), opening each
// candidate whose name ends in the suffix (ASCII case ignored) and reading its
// first 4 KiB, and nothing else. bench/bench_vs_icoutils.sh runs it beside the
// search.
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
    DIR *dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> subfolders;
    while (const dirent *d = ::readdir(dir)) {
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0')))
            continue;
        unsigned char type = d->d_type;
        const std::string path = folder + "/" + n;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_DIR) {
            if (n[0] != '.')
                subfolders.push_back(path);
            continue;
        }
        if (!endsWithSuffix(n))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        char buffer[4096];
        if (::read(fd, buffer, sizeof buffer) > 0)
            ++gRead;
        ::close(fd);
    }
    ::closedir(dir);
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
