// SPDX-License-Identifier: MIT
// The walk on many threads against the walk on one: the same results in the
// same order, the same counts, a stop within one entry per thread, loops and
// bind mounts walked once. No toolkit, so that the ThreadSanitizer tree
// (ORVANTA_TSAN) builds this and the core alone.
#include "liborvanta/IconFileSearch.h"
#include "platform/FileFinder.h"
#include "platform/ResourceDirectory.h"
#include "support/IconTree.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

const unsigned kJobCounts[] = {2, 3, 4, 8};

struct Outcome {
    std::vector<std::string> found; // in walk order, relative to the root
    std::size_t foldersWalked = 0;
    std::size_t unreadableFolders = 0;
    bool topFolderUnreadable = false;
    bool operator==(const Outcome &o) const {
        return found == o.found && foldersWalked == o.foldersWalked && unreadableFolders == o.unreadableFolders &&
               topFolderUnreadable == o.topFolderUnreadable;
    }
};

std::ostream &operator<<(std::ostream &out, const Outcome &o) {
    out << o.foldersWalked << " folders, " << o.unreadableFolders << " unreadable"
        << (o.topFolderUnreadable ? ", top unreadable" : "") << ":";
    for (const auto &f : o.found)
        out << " " << f;
    return out;
}

Outcome search(const fs::path &root, const ParametriRicerca &p, unsigned jobs) {
    const std::atomic<bool> stop{false};
    IconFileSearch walk(stop);
    walk.setJobs(jobs);
    Outcome o;
    for (const auto &f : walk.CercaCartella(p))
        o.found.push_back(f.lexically_relative(root).generic_string());
    o.foldersWalked = walk.counts().foldersWalked;
    o.unreadableFolders = walk.counts().unreadableFolders;
    o.topFolderUnreadable = walk.counts().topFolderUnreadable;
    return o;
}

// The same walk at every job count as on one thread; the one-thread outcome.
Outcome expectSameAtEveryJobCount(const fs::path &root, const ParametriRicerca &p) {
    const Outcome one = search(root, p, 1);
    for (unsigned jobs : kJobCounts) {
        // Twice: an order that depends on timing shows up sooner or later.
        for (int round = 0; round < 2; ++round)
            EXPECT_EQ(search(root, p, jobs), one) << jobs << " jobs, " << p.Filtro << (p.Sottocartelle ? " -r" : "");
    }
    return one;
}

// folders x perFolder files with icons: d0/f0.exe, d0/f1.exe...
std::vector<std::string> filesWithIcons(int folders, int perFolder) {
    std::vector<std::string> entries;
    for (int d = 0; d < folders; ++d) {
        for (int f = 0; f < perFolder; ++f)
            entries.push_back("d" + std::to_string(d) + "/f" + std::to_string(f) + ".exe+");
    }
    return entries;
}

// A wide and deep tree: same names in many folders, folders with more files
// than one batch, icons and no icons interleaved, folders named like files.
std::vector<std::string> generatedTree() {
    std::vector<std::string> entries;
    for (int top = 0; top < 6; ++top) {
        const std::string t = "t" + std::to_string(top) + "/";
        for (int f = 0; f < 70; ++f)
            entries.push_back(t + "f" + std::to_string(f) + ".exe" + (f % 3 == 0 ? "+" : ""));
        std::string deep = t;
        for (int level = 0; level < 6; ++level) {
            deep += "l" + std::to_string(level) + "/";
            entries.push_back(deep + "setup.exe+");
            entries.push_back(deep + "Setup.EXE" + (level % 2 ? "+" : ""));
            entries.push_back(deep + "lib.dll+");
        }
        entries.push_back(t + "x.exe/");
        entries.push_back(t + ".hidden/h.exe+");
        for (int side = 0; side < 12; ++side)
            entries.push_back(t + "s" + std::to_string(side) + "/a.exe+");
    }
    return entries;
}

} // namespace

TEST(ParallelSearch, SameResultsOrderAndCountsAsOneThread) {
    const std::vector<std::vector<std::string>> trees = {
        {"b.exe+", "noicons.exe", "sub/a.exe+", "sub/deeper/c.exe+", "lib.dll+", "x.exe/", ".cache/hidden.exe+",
         "sub/.git/h.exe+", "SETUP.EXE+", "other/setup.exe+", "readme.txt"},
        {"z/setup.exe+", "setup.exe+", "SETUP.exe+"},
        {"empty/"},
        generatedTree(),
    };
    for (const auto &entries : trees) {
        IconTree tree;
        tree.add(entries);
        for (const char *filter : {"*.exe", "*.dll", "*.icl", "*"}) {
            for (bool sub : {false, true}) {
                const Outcome one = expectSameAtEveryJobCount(tree.root(), {sub, tree.root(), filter});
                // Not a vacuous comparison: the walk saw what the tree holds.
                if (sub && std::string(filter) == "*.exe" && entries.size() > 1) {
                    EXPECT_FALSE(one.found.empty());
                }
            }
        }
    }
    // A folder that is not there, or not a folder.
    IconTree tree;
    tree.add({"a.exe+"});
    const Outcome missing = expectSameAtEveryJobCount(tree.root(), {true, tree.root() / "missing", "*.exe"});
    EXPECT_TRUE(missing.topFolderUnreadable);
    EXPECT_TRUE(expectSameAtEveryJobCount(tree.root(), {true, tree.root() / "a.exe", "*.exe"}).topFolderUnreadable);
}

TEST(ParallelSearch, UnreadableSubfoldersCountTheSame) {
    IconTree tree;
    tree.add({"top/a.exe+", "top/closed/b.exe+", "top/open/c.exe+", "top/open/shut/d.exe+", "top/open/z.exe+"});
    const fs::path top = tree.root() / "top";
    fs::permissions(tree.root(), fs::perms::all);
    fs::permissions(top / "closed", fs::perms::none);
    fs::permissions(top / "open" / "shut", fs::perms::none);
    // Permissions do not hold for root: the walks run in a child that gave it up.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        const ParametriRicerca p{true, top, "*.exe"};
        const Outcome one = search(top, p, 1);
        int bad = one.unreadableFolders != 2 || one.found.size() != 3 || one.foldersWalked != 2;
        for (unsigned jobs : kJobCounts)
            bad += !(search(top, p, jobs) == one);
        ::_exit(bad);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::permissions(top / "closed", fs::perms::owner_all);
    fs::permissions(top / "open" / "shut", fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ParallelSearch, StopEndsEveryThreadWithinOneEntry) {
    IconTree tree;
    const std::vector<std::string> entries = filesWithIcons(8, 100);
    tree.add(entries);
    const ParametriRicerca p{true, tree.root(), "*.exe"};
    const Outcome all = search(tree.root(), p, 1);
    ASSERT_EQ(all.found.size(), entries.size());
    for (unsigned jobs : {1u, 2u, 4u}) {
        for (std::size_t stopAt : {std::size_t{1}, std::size_t{150}, std::size_t{500}}) {
            std::atomic<bool> stop{false};
            std::atomic<std::size_t> probes{0};
            IconFileSearch walk(stop);
            walk.setJobs(jobs);
            walk.setProbe([&](const FolderHandle &folder, const ListedEntry &entry) {
                if (probes.fetch_add(1) + 1 == stopAt)
                    stop = true;
                return ContaIcone(folder, entry);
            });
            const auto found = walk.CercaCartella(p);
            // The thread that stops finishes its entry; each other one at most one more.
            EXPECT_LE(probes.load(), stopAt + jobs - 1) << jobs << " jobs, stop at " << stopAt;
            // What was found is where the walk of one thread would have been.
            ASSERT_LE(found.size(), all.found.size());
            for (std::size_t i = 0; i < found.size(); ++i)
                EXPECT_EQ(found[i].lexically_relative(tree.root()).generic_string(), all.found[i]);
        }
    }
    // A stop from onFound (the window's STOP between two results) keeps exactly what was reported.
    for (unsigned jobs : kJobCounts) {
        std::atomic<bool> stop{false};
        int seen = 0;
        IconFileSearch walk(stop, [&](const fs::path &) {
            if (++seen == 3)
                stop = true;
        });
        walk.setJobs(jobs);
        const auto found = walk.CercaCartella(p);
        ASSERT_EQ(found.size(), 3u) << jobs << " jobs";
        for (std::size_t i = 0; i < found.size(); ++i)
            EXPECT_EQ(found[i].lexically_relative(tree.root()).generic_string(), all.found[i]);
    }
}

namespace {

bool writeFile(const char *path, const std::string &text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of this process's own, so that its bind mounts vanish
// with it: as root a plain one, otherwise inside a user namespace where this
// user is root. False when the system allows neither.
bool ownMountNamespace() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        writeFile("/proc/self/setgroups", "deny");
        if (!writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
            !writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
            return false;
    }
    // Nothing mounted here reaches the namespace we came from.
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace

TEST(ParallelSearch, LoopsAndBindMountsAreWalkedOnce) {
    IconTree tree;
    tree.add({"a/app.exe+", "a/sub/x.exe+", "b/", "c/y.exe+", "d/z.exe+"});
    const fs::path r = tree.root();
    // A link to a folder above: never followed.
    fs::create_directory_symlink(r, r / "c" / "loop");
    fs::create_directory(r / "a" / "sub" / "up");
    // The bind mounts live in a child's own mount namespace: nothing is left
    // mounted whatever happens to the test. The child reports by exit status.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string report;
        int bad = 0;
        if (!ownMountNamespace()) {
            // Neither root nor user namespaces: what needs no mount is still checked.
            report = "no mount namespace: bind mounts not checked; ";
        } else {
            // a/sub/up is the root again, a loop through a bind mount; b is a
            // as well, with its loop: whichever the listing gives first is walked.
            bad += ::mount(r.c_str(), (r / "a" / "sub" / "up").c_str(), nullptr, MS_BIND, nullptr) != 0;
            bad += ::mount((r / "a").c_str(), (r / "b").c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0;
            // Not vacuous: the mounts are there.
            bad += directoryId(r / "b") != directoryId(r / "a");
            bad += directoryId(r / "a" / "sub" / "up") != directoryId(r);
            bad += directoryId(r / "b" / "sub" / "up") != directoryId(r);
            bad += !fs::exists(r / "b" / "sub" / "up" / "d" / "z.exe");
        }
        const ParametriRicerca p{true, r, "*.exe"};
        const Outcome one = search(r, p, 1);
        // Each file once, whichever of a and b the listing gives first; the
        // folders: the root, a (or b), its sub, c and d.
        std::vector<std::string> names;
        for (const auto &f : one.found)
            names.push_back(fs::path(f).filename().string());
        std::sort(names.begin(), names.end());
        const bool once = names == std::vector<std::string>{"app.exe", "x.exe", "y.exe", "z.exe"};
        if (!once || one.foldersWalked != 5 || one.unreadableFolders != 0) {
            ++bad;
            std::ostringstream text;
            text << "one thread: " << one << "; ";
            report += text.str();
        }
        for (unsigned jobs : kJobCounts) {
            const Outcome many = search(r, p, jobs);
            if (!(many == one)) {
                ++bad;
                std::ostringstream text;
                text << jobs << " jobs: " << many << "; ";
                report += text.str();
            }
        }
        (void)!::write(pipeFds[1], report.data(), report.size());
        ::_exit(bad);
    }
    ::close(pipeFds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << report;
    EXPECT_EQ(WEXITSTATUS(status), 0) << report;
    if (!report.empty())
        std::printf("%s\n", report.c_str());
}

// The first file of the walk takes long (a slow disk, a hung mount): the
// other threads walk ahead, but hold no more than the cap of findings unread,
// then wait; once it answers, the walk ends whole and in order.
TEST(ParallelSearch, ThreadsAheadOfASlowFileHoldAtMostTheCap) {
    const std::size_t folders = 200;
    const std::size_t perFolder = 200;
    static_assert(IconFileSearch::kMaxFoundAhead * 2 < 200 * 201, "the tree must outgrow the cap");
    IconTree tree;
    for (std::size_t d = 0; d < folders; ++d) {
        const fs::path dir = tree.root() / ("d" + std::to_string(1000 + d));
        fs::create_directory(dir);
        for (std::size_t f = 0; f < perFolder; ++f)
            std::ofstream(dir / ("f" + std::to_string(1000 + f) + ".exe"));
    }
    const ParametriRicerca p{true, tree.root(), "*.exe"};
    std::atomic<bool> stop{false};
    // Every file counts as one with icons: the walk's order is the listings'.
    IconFileSearch one(stop);
    one.setJobs(1);
    one.setProbe([](const FolderHandle &, const ListedEntry &) { return 1; });
    const auto expected = one.CercaCartella(p);
    ASSERT_EQ(expected.size(), folders * perFolder);
    const fs::path first = expected.front();

    std::atomic<bool> released{false};
    std::atomic<std::size_t> probes{0};
    IconFileSearch walk(stop);
    walk.setJobs(4);
    walk.setProbe([&](const FolderHandle &folder, const ListedEntry &entry) {
        if (folder.path() / entry.name == first) {
            while (!released)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else {
            probes.fetch_add(1);
        }
        return 1;
    });
    std::size_t aheadWhileBlocked = 0;
    std::thread watch([&] {
        // Until the others stand still for half a second.
        std::size_t last = SIZE_MAX;
        int still = 0;
        while (still < 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const std::size_t now = probes.load();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        aheadWhileBlocked = last;
        released = true;
    });
    const auto found = walk.CercaCartella(p);
    watch.join();
    EXPECT_EQ(found, expected);
    // Each thread ahead stops within a chunk of files past the cap.
    EXPECT_LE(aheadWhileBlocked, IconFileSearch::kMaxFoundAhead + 4 * 64);
    // Not vacuous: the others did walk ahead while the first file waited.
    EXPECT_GE(aheadWhileBlocked, IconFileSearch::kMaxFoundAhead / 2);
}

// An exception from onFound leaves the search as it would on one thread: the
// other threads give up and are joined, and the exception goes on up.
TEST(ParallelSearch, AnExceptionFromOnFoundReachesTheCaller) {
    IconTree tree;
    tree.add(filesWithIcons(6, 40));
    const ParametriRicerca p{true, tree.root(), "*.exe"};
    for (unsigned jobs : {1u, 2u, 4u}) {
        const std::atomic<bool> stop{false};
        int seen = 0;
        IconFileSearch walk(stop, [&](const fs::path &) {
            if (++seen == 5)
                throw std::runtime_error("no room for more");
        });
        walk.setJobs(jobs);
        EXPECT_THROW((void)walk.CercaCartella(p), std::runtime_error) << jobs << " jobs";
        EXPECT_EQ(seen, 5) << jobs << " jobs";
    }
}
