// SPDX-License-Identifier: MIT
// The cache of earlier probes: a search that meets unchanged files again
// opens none of them and finds what it found before; a file changed since, in
// place or replaced, is probed again; a cache file that is damaged or foreign
// counts for nothing. No toolkit: the ThreadSanitizer tree builds this too,
// and the walk on many threads shares the cache.
#include "liborvanta/IconFileSearch.h"
#include "liborvanta/ProbeCache.h"
#include "platform/ByteSource.h"
#include "platform/FileFinder.h"
#include "platform/ResourceDirectory.h"
#include "support/IconTree.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds kNoSettling{0};
constexpr std::uint16_t kNotAGroup = 99; // a type of no meaning

// The same size as peWithAnIcon(), and no icon: the group's type renamed.
Bytes peWithoutIcons() {
    std::vector<PeResource> r;
    r.push_back({restype::Icon, u"", 1, 0x409, buildDib(16, 16, 4)});
    r.push_back({kNotAGroup, u"", 1, 0x409, buildGroup({{16, 16, 4, 1}})});
    return buildPe(r);
}

// The tree, and the cache in a hidden folder of it that the walk passes by.
struct Folder {
    IconTree tree;
    [[nodiscard]] fs::path root() const { return tree.root(); }
    [[nodiscard]] fs::path cacheFile() const { return tree.root() / ".cache" / "search-probes"; }
};

bool stampsHoldHere(const fs::path &folder) {
    return ProbeCache::keepsFilesUnder(folder);
}

std::vector<std::string> searchWith(const Folder &f, ProbeCache *cache, unsigned jobs) {
    const std::atomic<bool> stop{false};
    IconFileSearch walk(stop);
    walk.setJobs(jobs);
    walk.setProbeCache(cache);
    std::vector<std::string> found;
    for (const auto &p : walk.CercaCartella(ParametriRicerca{true, f.root(), "*.exe"}))
        found.push_back(p.lexically_relative(f.root()).generic_string());
    return found;
}

const std::vector<std::string> kTree = {
    "a.exe+", "b.exe", "sub/c.exe+", "sub/d.exe+", "sub/deeper/e.exe", "sub/deeper/f.exe+", "g.exe+"};

} // namespace

TEST(ProbeCache, UnchangedFilesAreNotOpenedAgainAndGiveTheSameResults) {
    for (const unsigned jobs : {1u, 2u, 4u}) {
        Folder f;
        f.tree.add(kTree);
        const std::vector<std::string> truth = searchWith(f, nullptr, 1);
        ASSERT_EQ(truth.size(), 5u);
        {
            ProbeCache first(f.cacheFile(), kNoSettling);
            EXPECT_EQ(searchWith(f, &first, jobs), truth);
            EXPECT_EQ(first.hits(), 0u);
            ASSERT_TRUE(first.save());
        }
        ProbeCache second(f.cacheFile(), kNoSettling);
        const std::uint64_t readsBefore = FileSource::readsMade();
        EXPECT_EQ(searchWith(f, &second, jobs), truth) << jobs << " jobs";
        if (stampsHoldHere(f.root())) {
            EXPECT_EQ(second.size(), kTree.size());
            EXPECT_EQ(second.hits(), kTree.size()) << jobs << " jobs";
            EXPECT_EQ(FileSource::readsMade(), readsBefore) << "a file was read again, " << jobs << " jobs";
        } else {
            EXPECT_EQ(second.size(), 0u);
            EXPECT_EQ(second.hits(), 0u);
        }
    }
}

TEST(ProbeCache, AFileChangedSinceItWasKeptIsProbedAgain) {
    struct Change {
        const char *what;
        void (*apply)(const fs::path &file);
    };
    const Change changes[] = {
        // An installer's way: a new file renamed over the old one.
        {"replaced by rename",
         [](const fs::path &file) {
             writeBytes(file.string() + ".new", peWithoutIcons());
             fs::rename(file.string() + ".new", file);
         }},
        // Rewritten in place, same size, its modification time set back: only
        // the change time tells.
        {"rewritten in place, time set back",
         [](const fs::path &file) {
             struct stat before {};
             ASSERT_EQ(::stat(file.c_str(), &before), 0);
             for (int attempt = 0; attempt < 200; ++attempt) {
                 writeBytes(file, peWithoutIcons());
                 const timespec times[2] = {before.st_atim, before.st_mtim};
                 ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
                 struct stat after {};
                 ASSERT_EQ(::stat(file.c_str(), &after), 0);
                 ASSERT_EQ(after.st_size, before.st_size);
                 // The file system's clock ticks coarsely: write again until
                 // the change time has moved.
                 if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
                     return;
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
             FAIL() << "the change time never moved";
         }},
    };
    for (const Change &change : changes) {
        Folder f;
        f.tree.add(kTree);
        {
            ProbeCache cache(f.cacheFile(), kNoSettling);
            const std::vector<std::string> found = searchWith(f, &cache, 1);
            ASSERT_EQ(std::count(found.begin(), found.end(), "a.exe"), 1);
            ASSERT_TRUE(cache.save());
        }
        ASSERT_EQ(peWithAnIcon().size(), peWithoutIcons().size());
        change.apply(f.root() / "a.exe");
        ProbeCache cache(f.cacheFile(), kNoSettling);
        const std::vector<std::string> found = searchWith(f, &cache, 2);
        EXPECT_EQ(found, searchWith(f, nullptr, 1)) << change.what;
        EXPECT_EQ(std::count(found.begin(), found.end(), "a.exe"), 0) << change.what;
        if (stampsHoldHere(f.root())) {
            EXPECT_EQ(cache.hits(), kTree.size() - 1) << change.what;
        }
    }
}

TEST(ProbeCache, FilesChangedWithinTheSettlingTimeAreNotKept) {
    Folder f;
    f.tree.add(kTree);
    // Just written: a write within the same tick could still go unseen.
    ProbeCache cache(f.cacheFile());
    EXPECT_EQ(searchWith(f, &cache, 2), searchWith(f, nullptr, 1));
    EXPECT_EQ(cache.learnt(), 0u);
    EXPECT_TRUE(cache.save());
    EXPECT_FALSE(fs::exists(f.cacheFile()));
}

TEST(ProbeCache, ADamagedOrForeignCacheCountsForNothing) {
    Folder f;
    f.tree.add(kTree);
    {
        ProbeCache cache(f.cacheFile(), kNoSettling);
        (void)searchWith(f, &cache, 1);
        ASSERT_TRUE(cache.save());
    }
    std::ifstream in(f.cacheFile(), std::ios::binary);
    const std::string good((std::istreambuf_iterator<char>(in)), {});
    constexpr std::size_t kHeader = 24;
    constexpr std::size_t kEntry = 48;
    if (stampsHoldHere(f.root())) {
        ASSERT_EQ(good.size(), kHeader + kTree.size() * kEntry);
    }
    auto withCount = [&](std::uint64_t count) {
        std::string s = good;
        std::memcpy(s.data() + 16, &count, sizeof count);
        return s;
    };
    auto duplicated = [&] {
        std::string s = withCount((good.size() - kHeader) / kEntry + 1);
        return s + good.substr(kHeader, kEntry);
    };
    struct Case {
        const char *what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"header cut short", good.substr(0, 20)},
        {"an entry cut short", good.substr(0, good.size() - 1)},
        {"another magic", "X" + good.substr(1)},
        {"another version", good.substr(0, 8) + std::string(1, '\x7F') + good.substr(9)},
        {"more entries claimed than held", withCount(1000)},
        {"more entries than the cap", withCount(std::uint64_t{1} << 40)},
        {"one file twice", duplicated()},
    };
    for (const Case &c : cases) {
        {
            std::ofstream out(f.cacheFile(), std::ios::binary | std::ios::trunc);
            out << c.bytes;
        }
        ProbeCache cache(f.cacheFile(), kNoSettling);
        EXPECT_EQ(cache.size(), 0u) << c.what;
        EXPECT_EQ(searchWith(f, &cache, 2), searchWith(f, nullptr, 1)) << c.what;
        EXPECT_EQ(cache.hits(), 0u) << c.what;
        // The next save writes a whole cache again.
        EXPECT_TRUE(cache.save()) << c.what;
        EXPECT_EQ(ProbeCache(f.cacheFile(), kNoSettling).size(), stampsHoldHere(f.root()) ? kTree.size() : 0u)
            << c.what;
    }
    // Not a file at all: nothing read, and a save that cannot replace it fails.
    fs::remove(f.cacheFile());
    fs::create_directories(f.cacheFile() / "inside");
    ProbeCache cache(f.cacheFile(), kNoSettling);
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(searchWith(f, &cache, 1), searchWith(f, nullptr, 1));
    if (stampsHoldHere(f.root())) {
        EXPECT_FALSE(cache.save());
    }
}

TEST(ProbeCache, TimesPastTheRangeOfNanosecondsAreHeldAtItsEnds) {
    Folder f;
    f.tree.add({"a.exe+"});
    const fs::path file = f.root() / "a.exe";
    struct Case {
        std::int64_t seconds;
        std::int64_t want;
    };
    const Case cases[] = {
        {10413792000, std::numeric_limits<std::int64_t>::max()},  // 2300-01-01
        {-11676096000, std::numeric_limits<std::int64_t>::min()}, // 1600-01-01
        {1700000000, 1700000000LL * 1000000000 + 5},
    };
    int checked = 0;
    for (const Case &c : cases) {
        const timespec times[2] = {{c.seconds, 5}, {c.seconds, 5}};
        if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
            continue; // a file system that cannot hold the time at all
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const auto stamp = fileStampOf(fd);
        ::close(fd);
        ASSERT_TRUE(stamp);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        if (st.st_mtim.tv_sec != c.seconds)
            continue; // clamped by the file system (ext4 without large inodes)
        EXPECT_EQ(stamp->modifiedNs, c.want) << c.seconds;
        ++checked;
        // A cached walk meets it, and is as right as an uncached one.
        ProbeCache cache(f.cacheFile(), kNoSettling);
        EXPECT_EQ(searchWith(f, &cache, 1), std::vector<std::string>{"a.exe"});
        EXPECT_TRUE(cache.save());
    }
    // 1600 lies before what ext4 keeps (1901); 2300 is within it, and within tmpfs, xfs and btrfs.
    EXPECT_GE(checked, 2) << "the file system here does not keep 2300";
}

// A cache or folder that others may write, or that is another user's, could
// hold answers planted to hide a file: it is neither read nor replaced.
TEST(ProbeCache, ACacheOthersCanWriteIsNeitherReadNorReplaced) {
    Folder f;
    f.tree.add(kTree);
    const std::vector<std::string> truth = searchWith(f, nullptr, 1);
    if (!stampsHoldHere(f.root()))
        GTEST_SKIP() << "no cache is kept on this file system";
    {
        ProbeCache cache(f.cacheFile(), kNoSettling);
        (void)searchWith(f, &cache, 1);
        ASSERT_TRUE(cache.save());
    }
    // Every answer planted as "no icons": a cache that is believed hides them all.
    std::string planted;
    {
        std::ifstream in(f.cacheFile(), std::ios::binary);
        planted.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (std::size_t at = 24 + 40; at + 4 <= planted.size(); at += 48)
        std::memset(planted.data() + at, 0, 4);
    const fs::path folder = f.cacheFile().parent_path();
    auto plant = [&] {
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove(f.cacheFile());
        std::ofstream(f.cacheFile(), std::ios::binary) << planted;
        fs::permissions(f.cacheFile(), fs::perms::owner_read | fs::perms::owner_write);
    };
    plant();
    {
        ProbeCache believed(f.cacheFile(), kNoSettling);
        EXPECT_TRUE(believed.trusted());
        EXPECT_TRUE(searchWith(f, &believed, 1).empty())
            << "the planted answers were not taken: the test shows nothing";
    }
    struct Case {
        const char *what;
        std::function<bool()> arrange; // false: cannot be arranged here
    };
    const Case cases[] = {
        {"folder writable by others",
         [&] {
             fs::permissions(folder, fs::perms::all);
             return true;
         }},
        {"file writable by others",
         [&] {
             fs::permissions(f.cacheFile(), fs::perms::others_write, fs::perm_options::add);
             return true;
         }},
        {"file of another user", [&] { return ::geteuid() == 0 && ::chown(f.cacheFile().c_str(), 65534, 65534) == 0; }},
        {"folder of another user", [&] { return ::geteuid() == 0 && ::chown(folder.c_str(), 65534, 65534) == 0; }},
        {"a link to the cache",
         [&] {
             fs::rename(f.cacheFile(), folder / "elsewhere");
             fs::create_symlink("elsewhere", f.cacheFile());
             return true;
         }},
    };
    int arranged = 0;
    for (const Case &c : cases) {
        plant();
        fs::remove(folder / "elsewhere");
        if (!c.arrange())
            continue;
        ++arranged;
        struct stat before {};
        ASSERT_EQ(::lstat(f.cacheFile().c_str(), &before), 0);
        ProbeCache cache(f.cacheFile(), kNoSettling);
        EXPECT_FALSE(cache.trusted()) << c.what;
        EXPECT_EQ(cache.size(), 0u) << c.what;
        EXPECT_EQ(searchWith(f, &cache, 1), truth) << c.what;
        EXPECT_FALSE(cache.save()) << c.what;
        struct stat after {};
        ASSERT_EQ(::lstat(f.cacheFile().c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": replaced";
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << c.what << ": written";
        // Back to ours for the next case (only root could have given them away).
        if (::geteuid() == 0 && (::chown(folder.c_str(), 0, 0) != 0 || ::lchown(f.cacheFile().c_str(), 0, 0) != 0))
            ADD_FAILURE() << "cannot take the cache back";
    }
    EXPECT_GE(arranged, 3);
}
