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
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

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
