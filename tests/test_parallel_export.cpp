// SPDX-License-Identifier: MIT
// orvanta-cli export on many threads against export on one: the same files,
// names, bytes, printed paths, messages and exit status; a budget that runs
// out mid-batch; and the pool under it (order, the bound on what waits, errors,
// signals). No toolkit, so that the ThreadSanitizer tree (ORVANTA_TSAN)
// builds this, the core and the command line alone.
#include "cli/CliCommands.h"
#include "liborvanta/OrderedWork.h"
#include "platform/IconLibrary.h"
#include "platform/PngCodec.h"
#include "platform/ResourceDirectory.h"
#include "support/HostileFiles.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace orv::test::hostile;
namespace fs = std::filesystem;

namespace {

const unsigned kJobCounts[] = {2, 3, 4, 8};

// ---------------------------------------------------------------------------
// The pool

// make() holds its item for a time that varies from item to item, so that
// later items are often done before earlier ones.
void pause(std::size_t item) {
    std::this_thread::sleep_for(std::chrono::microseconds((item * 7919) % 400));
}

TEST(RunInOrder, TakesEveryItemOnceInOrderWhateverTheJobs) {
    constexpr std::size_t kItems = 300;
    for (const unsigned jobs : {1u, 2u, 3u, 4u, 8u}) {
        SCOPED_TRACE(jobs);
        std::mutex threadsMutex;
        std::set<std::thread::id> threads;
        std::atomic<int> waiting{0}; // made and not yet taken
        std::atomic<int> misplaced{0};
        std::atomic<int> madeElsewhere{0};
        int mostWaiting = 0;
        std::vector<std::size_t> taken;
        const std::thread::id caller = std::this_thread::get_id();
        runInOrder<std::size_t>(
            jobs, kItems,
            [&](std::size_t item, unsigned worker) {
                EXPECT_LT(worker, jobs);
                // Worker 0 is the calling thread, the others threads of their own.
                if ((worker == 0) != (std::this_thread::get_id() == caller))
                    ++misplaced;
                if (worker != 0) {
                    ++madeElsewhere;
                } else if (jobs > 1) {
                    // The calling thread makes only what nobody took: the
                    // others do take work (a second is ample for them to start).
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (madeElsewhere == 0 && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                pause(item);
                {
                    const std::lock_guard lock(threadsMutex);
                    threads.insert(std::this_thread::get_id());
                }
                ++waiting;
                return item * item;
            },
            [&](std::size_t item, std::size_t &&result) {
                mostWaiting = std::max(mostWaiting, waiting.load());
                --waiting;
                EXPECT_EQ(result, item * item);
                taken.push_back(item);
            });
        ASSERT_EQ(taken.size(), kItems);
        for (std::size_t i = 0; i < kItems; ++i)
            ASSERT_EQ(taken[i], i);
        EXPECT_EQ(misplaced.load(), 0);
        if (jobs == 1) {
            EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
            EXPECT_EQ(mostWaiting, 1);
        } else {
            EXPECT_GT(madeElsewhere.load(), 0) << "not all on the calling thread";
            EXPECT_LE(threads.size(), jobs);
            // The window, and the item whose make() is counted but not yet handed over.
            EXPECT_LE(mostWaiting, static_cast<int>(jobs * kItemsAheadPerJob + jobs));
        }
    }
}

TEST(RunInOrder, NeverMoreThreadsThanItems) {
    std::mutex threadsMutex;
    std::set<std::thread::id> threads;
    std::vector<std::size_t> taken;
    runInOrder<int>(
        256, 3,
        [&](std::size_t item, unsigned worker) {
            EXPECT_LT(worker, 3u);
            const std::lock_guard lock(threadsMutex);
            threads.insert(std::this_thread::get_id());
            return static_cast<int>(item);
        },
        [&](std::size_t item, int &&) { taken.push_back(item); });
    EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_LE(threads.size(), 3u);
}

TEST(RunInOrder, AnErrorInMakeIsThrownAtItsTurnAfterTheItemsBefore) {
    for (const unsigned jobs : {1u, 4u}) {
        SCOPED_TRACE(jobs);
        std::vector<std::size_t> taken;
        EXPECT_THROW(runInOrder<int>(
                         jobs, 100,
                         [](std::size_t item, unsigned) {
                             pause(item);
                             if (item == 37)
                                 throw std::runtime_error("item 37");
                             return static_cast<int>(item);
                         },
                         [&](std::size_t item, int &&) { taken.push_back(item); }),
                     std::runtime_error);
        ASSERT_EQ(taken.size(), 37u);
        EXPECT_EQ(taken.back(), 36u);
    }
}

TEST(RunInOrder, AnErrorInTakeStopsTheWorkers) {
    std::atomic<std::size_t> made{0};
    EXPECT_THROW(runInOrder<int>(
                     4, 100000,
                     [&](std::size_t item, unsigned) {
                         ++made;
                         return static_cast<int>(item);
                     },
                     [](std::size_t item, int &&) {
                         if (item == 10)
                             throw std::runtime_error("full");
                     }),
                 std::runtime_error);
    // Joined on the way out: nothing is made after the throw, and little before.
    const std::size_t after = made.load();
    EXPECT_LE(after, 11 + 4 * kItemsAheadPerJob + 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(made.load(), after);
}

bool interruptsBlocked() {
    sigset_t now;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
    return sigismember(&now, SIGINT) == 1 && sigismember(&now, SIGTERM) == 1;
}

// SIGINT and SIGTERM must reach the calling thread, whose clean-up blocks them
// around its own steps: a thread started for the work never takes them, and
// the caller's mask is left as it was.
TEST(RunInOrder, WorkersNeverTakeTheInterruptSignals) {
    ASSERT_FALSE(interruptsBlocked());
    std::atomic<int> unblocked{0};
    const std::thread::id caller = std::this_thread::get_id();
    runInOrder<int>(
        4, 64,
        [&](std::size_t item, unsigned) {
            if (std::this_thread::get_id() != caller && !interruptsBlocked())
                ++unblocked;
            return static_cast<int>(item);
        },
        [&](std::size_t, int &&) { EXPECT_FALSE(interruptsBlocked()); });
    EXPECT_EQ(unblocked.load(), 0);
    EXPECT_FALSE(interruptsBlocked());
}

// ---------------------------------------------------------------------------
// The export

// A temporary folder, removed with what it holds.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "orvanta-parallel-export-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        root_ = pattern;
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;
    [[nodiscard]] const fs::path &path() const { return root_; }

private:
    fs::path root_;
};

// A 32-bit DIB of noise: what encodes slowest, so that the threads finish
// their icons out of order.
Bytes noiseDib(int side, std::uint32_t seed) {
    Bytes dib = buildDib(side, side, 32);
    std::uint32_t state = seed;
    for (std::size_t i = 40; i < 40 + static_cast<std::size_t>(side) * side * 4; ++i) {
        state = state * 1664525u + 1013904223u;
        dib[i] = static_cast<std::uint8_t>(state >> 24);
    }
    return dib;
}

// A library of many icons, each different from its neighbours: DIBs of every
// depth, noise to encode, stored PNGs (sound, copied; with a zero gamma,
// encoded afresh; cut short, broken), images of the same size and depth twice
// (numbered -2), images the group names but the file lacks, and a group with
// no images.
Bytes manyIcons(int groups) {
    std::vector<PeResource> r;
    std::uint16_t nextId = 1;
    auto icon = [&](const Bytes &data) {
        const std::uint16_t id = nextId++;
        r.push_back({restype::Icon, u"", id, 0x409, data});
        return id;
    };
    for (int g = 0; g < groups; ++g) {
        std::vector<GroupImage> images;
        const auto fill = 0x00102030u * static_cast<std::uint32_t>(g + 1);
        images.push_back({16, 16, 4, icon(buildDib(16, 16, 4, fill))});
        images.push_back({32, 32, 8, icon(buildDib(32, 32, 8, fill, g % 2 == 0))});
        switch (g % 6) {
        case 0:
            images.push_back({96, 96, 32, icon(noiseDib(96, static_cast<std::uint32_t>(g)))});
            break;
        case 1:
            images.push_back({64, 64, 32, icon(pngFrom(64, 64, noiseRows(64, 64, static_cast<std::uint32_t>(g))))});
            break;
        case 2:
            images.push_back({48, 48, 32, icon(pngZeroGamma(48, 48))});
            images.push_back({16, 16, 4, icon(buildDib(16, 16, 4, ~fill))});
            break;
        case 3:
            images.push_back({32, 32, 32, icon(pngImage(32, 32, 40))});
            break;
        case 4:
            images.push_back({48, 48, 24, 0xFFF0}); // no such image in the file
            images.push_back({48, 48, 24, icon(buildDib(48, 48, 24, fill))});
            break;
        default:
            images.push_back({128, 128, 32, icon(pngImage(128, 128))});
            break;
        }
        if (g == groups / 2)
            images.clear();
        r.push_back({restype::GroupIcon, u"", static_cast<std::uint16_t>(g + 1), 0x409, buildGroup(images)});
    }
    return buildPe(r);
}

struct Outcome {
    int code = -1;
    std::string out, err;
    std::map<std::string, Bytes> files; // the output folder, name -> bytes
};

Bytes readAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run into an emptied output folder, with bytes for standard input.
Outcome exportWith(std::vector<std::string> args, const fs::path &out, const Bytes &standardInput) {
    fs::remove_all(out);
    fs::create_directories(out);
    std::istringstream in(std::string(standardInput.begin(), standardInput.end()));
    std::ostringstream printed, errors;
    Outcome o;
    o.code = cli::run(args, in, printed, errors);
    o.out = printed.str();
    o.err = errors.str();
    for (const auto &entry : fs::directory_iterator(out))
        o.files[entry.path().filename().string()] = readAll(entry.path());
    return o;
}

// Every format over several sources: two libraries whose names differ only in
// case (the second's files collide with the first's), a file that is not
// there, and one read from standard input. What one thread writes and says is
// what two, three, four and eight do, byte for byte.
TEST(ParallelExport, TheSameFilesBytesAndMessagesAsOneThread) {
    Folder dir;
    const fs::path first = dir.path() / "a" / "many.dll";
    const fs::path second = dir.path() / "b" / "MANY.DLL";
    writeBytes(first, manyIcons(60));
    writeBytes(second, manyIcons(24));
    const Bytes fromStandardInput = manyIcons(18);
    const fs::path out = dir.path() / "out";
    const std::vector<std::vector<std::string>> formats = {
        {"--format", "png", "--size", "all"},
        {"--format", "png", "--size", "40"},
        {"--format", "bmp"},
        {"--format", "ico-original"},
    };
    for (const auto &format : formats) {
        SCOPED_TRACE(format[1] + (format.size() > 2 ? " " + format[3] : ""));
        std::vector<std::string> args = {
            "export", first.string(), (dir.path() / "absent.dll").string(), second.string(), "-", "--all",
            "--out",  out.string()};
        args.insert(args.end(), format.begin(), format.end());
        std::vector<std::string> one = args;
        one.insert(one.end(), {"--jobs", "1"});
        const Outcome expected = exportWith(one, out, fromStandardInput);
        // The fixture reaches every kind of outcome.
        EXPECT_EQ(expected.code, 1);
        EXPECT_NE(expected.err.find("absent.dll"), std::string::npos) << expected.err;
        EXPECT_NE(expected.err.find("not overwritten"), std::string::npos) << expected.err;
        EXPECT_GT(expected.files.size(), 50u);
        if (format.size() > 2 && format[3] == "all") {
            EXPECT_NE(expected.err.find("is missing or cannot be read"), std::string::npos) << expected.err;
            EXPECT_NE(expected.err.find("the icon has no images"), std::string::npos) << expected.err;
            EXPECT_EQ(expected.files.count("many2-16x16-4-2.png"), 1u);
            EXPECT_EQ(expected.files.count("stdin17-128x128-32.png"), 1u);
        }
        for (const unsigned jobs : kJobCounts) {
            SCOPED_TRACE(jobs);
            std::vector<std::string> many = args;
            many.insert(many.end(), {"--jobs", std::to_string(jobs)});
            const Outcome got = exportWith(many, out, fromStandardInput);
            EXPECT_EQ(got.code, expected.code);
            EXPECT_EQ(got.out, expected.out);
            EXPECT_EQ(got.err, expected.err);
            EXPECT_EQ(got.files.size(), expected.files.size());
            EXPECT_TRUE(got.files == expected.files) << "the output folders differ";
        }
    }
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// Many icons all naming one large stored PNG, each copy charged as a file:
// the budget runs out after some whole icons. On any number of threads the
// call fails the same way, says where it stopped, and writes only whole files,
// the first of those one thread writes, in its order.
TEST(ParallelExport, ABudgetThatRunsOutMidBatchLeavesOnlyWholeFiles) {
    Folder dir;
    const Bytes picture = pngImage(1024, 1024);
    const fs::path input = dir.path() / "big.dll";
    writeBytes(input,
               sharedPe({.groupNames = 64, .groupEntries = 16, .iconNames = 16, .image = picture, .groupSide = 256}));
    const fs::path out = dir.path() / "out";
    const std::vector<std::string> args = {"export", input.string(), "--all", "--format",  "png",
                                           "--size", "all",          "--out", out.string()};
    std::vector<std::string> one = args;
    one.insert(one.end(), {"--jobs", "1"});
    const Outcome expected = exportWith(one, out, {});
    ASSERT_EQ(expected.code, 1);
    const std::vector<std::string> expectedPaths = lines(expected.out);
    // Past the first icon, short of the last.
    ASSERT_GT(expectedPaths.size(), 16u);
    ASSERT_LT(expectedPaths.size(), 64u * 16u);
    for (const unsigned jobs : kJobCounts) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> many = args;
        many.insert(many.end(), {"--jobs", std::to_string(jobs)});
        const Outcome got = exportWith(many, out, {});
        EXPECT_EQ(got.code, expected.code);
        EXPECT_NE(got.err.find(input.string() + ": stopped at icon "), std::string::npos) << got.err;
        EXPECT_EQ(lines(got.err).size(), 1u) << got.err;
        // The threads charge the budget side by side, so it may run out
        // sooner in the order of the icons (even before the first is done),
        // never later.
        const std::vector<std::string> paths = lines(got.out);
        ASSERT_LE(paths.size(), expectedPaths.size());
        EXPECT_TRUE(std::equal(paths.begin(), paths.end(), expectedPaths.begin())) << "not a prefix of one thread's";
        EXPECT_EQ(got.files.size(), paths.size());
        for (const auto &[name, bytes] : got.files)
            EXPECT_TRUE(bytes == picture) << name << " is not the whole picture";
    }
}

} // namespace
