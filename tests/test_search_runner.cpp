// SPDX-License-Identifier: MIT
// The search runner without a window: a cancelled search never reports, and
// the results of a search replaced by a newer one are dropped.
#include "modules/SearchRunner.h"

#include "liborvanta/ProbeCache.h"
#include "platform/ByteSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>

namespace orv {
namespace {

using Results = SearchRunner::Results;

// Creates the one QCoreApplication on first use; argc and argv are static because Qt keeps
// referring to them for the application's whole life, and every test calls this first so signals
// queued across threads have an event loop to arrive through.
QCoreApplication &app() {
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives until the program ends
    return *QCoreApplication::instance();
}

// Runs the event loop until pred holds or a minute passes.
template <class Pred>
bool spinUntil(Pred pred) {
    // The predicate is asked once more after the loop, so a run that timed out after 60000 ms
    // returns false and the caller's ASSERT fails instead of hanging; each pass blocks for at most
    // 10 ms.
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 60000)
        app().processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// Lets queued calls from finished threads arrive.
void drainEvents() {
    // Twenty passes of up to 5 ms each, about 100 ms at most, so a second or late finished signal
    // would be counted before a test checks how many reports arrived.
    for (int i = 0; i < 20; ++i)
        app().processEvents(QEventLoop::AllEvents, 5);
}

// Each report's results (none for a failure) and the failures, in order.
struct Recorder {
    std::vector<Results> reports;
    std::vector<Error> failures;
    void attach(SearchRunner &r) {
        // Every finished signal adds one entry to reports, an empty Results for a failure, so
        // reports.size() counts signals and failures holds only the errors, in arrival order.
        QObject::connect(&r, &SearchRunner::finished, [this](const SearchRunner::Outcome &outcome) {
            reports.push_back(outcome ? *outcome : Results{});
            if (!outcome)
                failures.push_back(outcome.error());
        });
    }
};

TEST(SearchRunner, ReportsTheJobsResultsOnceAndStopsRunning) {
    app();
    SearchRunner runner;
    Recorder rec;
    rec.attach(runner);
    // The job ignores the stop flag and returns at once; running() is already true when start
    // returns.
    runner.start([](const std::atomic<bool> &) { return Results{"/a/one.exe", "/a/two.exe"}; });
    EXPECT_TRUE(runner.running());
    ASSERT_TRUE(spinUntil([&] { return !rec.reports.empty(); }));
    drainEvents();
    // After the drain, a second emission of finished would show up here as a size of 2.
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0], (Results{"/a/one.exe", "/a/two.exe"}));
    EXPECT_FALSE(runner.running());
}

TEST(SearchRunner, CancelStopsTheWalkAndNothingIsReported) {
    app();
    SearchRunner runner;
    Recorder rec;
    rec.attach(runner);
    std::promise<void> started;
    std::atomic<bool> sawStop{false};
    // The job polls the stop flag every millisecond and still returns a result after stopping, so
    // an empty reports later shows the runner discarded it rather than the job returning nothing.
    runner.start([&](const std::atomic<bool> &stop) {
        started.set_value();
        while (!stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawStop = true;
        return Results{"/partial.exe"};
    });
    started.get_future().wait();
    runner.cancel(); // returns only once the thread has ended
    EXPECT_TRUE(sawStop.load());
    EXPECT_FALSE(runner.running());
    // Any report the ended thread had queued would be delivered by now, so the empty check means
    // none was sent.
    drainEvents();
    EXPECT_TRUE(rec.reports.empty());
}

TEST(SearchRunner, RequestStopEndsTheWalkButItsResultsStillArrive) {
    app();
    SearchRunner runner;
    Recorder rec;
    rec.attach(runner);
    std::promise<void> started;
    runner.start([&](const std::atomic<bool> &stop) {
        started.set_value();
        while (!stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Results{"/partial.exe"};
    });
    started.get_future().wait();
    // Unlike cancel, this does not wait for the thread; the partial result is expected to be
    // reported, which is why the test spins for it.
    runner.requestStop();
    ASSERT_TRUE(spinUntil([&] { return !rec.reports.empty(); }));
    EXPECT_EQ(rec.reports[0], Results{"/partial.exe"});
    EXPECT_FALSE(runner.running());
}

TEST(SearchRunner, AStaleGenerationsResultsAreDropped) {
    app();
    SearchRunner runner;
    Recorder rec;
    rec.attach(runner);
    std::promise<void> firstDone;
    runner.start([&](const std::atomic<bool> &) {
        firstDone.set_value();
        return Results{"/old.exe"};
    });
    // Read after the first start, so it is the number the first job's report carries.
    const unsigned firstGeneration = runner.generation();
    // The first search has finished and queued its results, unseen yet.
    firstDone.get_future().wait();
    // Started before any event is processed, so the first job's report is still queued and, when
    // it arrives, belongs to an older generation than the runner's.
    runner.start([](const std::atomic<bool> &) { return Results{"/new.exe"}; });
    EXPECT_NE(runner.generation(), firstGeneration);
    ASSERT_TRUE(spinUntil([&] { return !rec.reports.empty(); }));
    drainEvents();
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0], Results{"/new.exe"});
}

TEST(SearchRunner, DestroyingTheRunnerEndsItsSearch) {
    app();
    std::atomic<bool> sawStop{false};
    std::promise<void> started;
    {
        // The runner lives only in this block; sawStop being true right after the block ends holds
        // only if destruction set the stop flag and waited for the job.
        SearchRunner runner;
        runner.start([&](const std::atomic<bool> &stop) {
            started.set_value();
            while (!stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            sawStop = true;
            return Results{};
        });
        started.get_future().wait();
    }
    EXPECT_TRUE(sawStop.load());
    drainEvents(); // the queued report finds no runner and is dropped
}

TEST(SearchRunner, AJobThatThrowsFailsAloneAndTheNextSearchRuns) {
    app();
    SearchRunner runner;
    Recorder rec;
    rec.attach(runner);
    // The exception escapes the job; its message becomes an Internal error, and reports gets an
    // empty entry for it.
    runner.start([](const std::atomic<bool> &) -> Results { throw std::runtime_error("disk on fire"); });
    ASSERT_TRUE(spinUntil([&] { return !rec.reports.empty(); }));
    drainEvents();
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.failures, std::vector<Error>{Error::told(ErrorKind::Internal, "disk on fire")});
    EXPECT_FALSE(runner.running());
    // The runner goes on with the next search.
    runner.start([](const std::atomic<bool> &) { return Results{"a.exe"}; });
    ASSERT_TRUE(spinUntil([&] { return rec.reports.size() == 2; }));
    EXPECT_EQ(rec.reports[1], Results{"a.exe"});
    EXPECT_EQ(rec.failures.size(), 1u);
}

// The walk of a folder it cannot list fails with the system's reason and
// names the folder; one it can list and that holds nothing is no failure.
TEST(SearchRunner, TheWalkOfAFolderItCannotListFailsWithTheSystemsReason) {
    app();
    namespace fs = std::filesystem;
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then names the new folder; data()
    // gives writable storage.
    std::string pattern = (fs::temp_directory_path() / "orvanta-runner-fail-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path top = pattern;
    std::ofstream(top / "plain.txt") << "x";
    fs::create_directory(top / "empty");
    // A missing folder and a plain file both fail as NotFound with the system's errno and the
    // folder's path; an empty folder is a successful search that finds nothing.
    const struct {
        fs::path folder;
        std::optional<Error> failure;
    } cases[] = {
        {top / "gone", Error(ErrorKind::NotFound, ENOENT, (top / "gone").native())},
        {top / "plain.txt", Error(ErrorKind::NotFound, ENOTDIR, (top / "plain.txt").native())},
        {top / "empty", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.native());
        SearchRunner runner;
        Recorder rec;
        rec.attach(runner);
        runner.start(SearchRunner::walkJob(ParametriRicerca{true, c.folder, "*.exe"}));
        ASSERT_TRUE(spinUntil([&] { return !rec.reports.empty(); }));
        // Every case, failing or not, reports empty results.
        EXPECT_TRUE(rec.reports[0].empty());
        EXPECT_EQ(rec.failures, c.failure ? std::vector<Error>{*c.failure} : std::vector<Error>{});
    }
    fs::remove_all(top);
}

TEST(SearchRunner, TheWindowsWalkLeavesWhatItLearntForTheNextSearch) {
    app();
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "orvanta-runner-cache-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path cacheHome = pattern;
    // The value is copied into kept because a later setenv may invalidate the pointer getenv
    // returned; both are used to restore the environment at the end.
    const char *previous = std::getenv("XDG_CACHE_HOME");
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    // The fixtures were checked out before the build: old enough to be kept.
    const fs::path fixtures = ORVANTA_FIXTURES_DIR;
    // Searches the fixtures and their subfolders for .dll, .exe and .icl files.
    const ParametriRicerca p{true, fixtures, "*.dll", false, {"*.exe", "*.icl"}};
    auto search = [&] {
        SearchRunner runner;
        Recorder rec;
        rec.attach(runner);
        runner.start(SearchRunner::walkJob(p, {}));
        EXPECT_TRUE(spinUntil([&] { return !rec.reports.empty(); }));
        drainEvents();
        return rec.reports.empty() ? Results{} : rec.reports[0];
    };
    const Results first = search();
    EXPECT_FALSE(first.empty());
    const fs::path file = cacheHome / "orvanta" / "search-probes";
    struct stat saved {};
    // Inode and modification time are taken before the second search so any rewrite of the cache
    // file can be detected.
    const bool cacheSaved = ::stat(file.c_str(), &saved) == 0;
    // FileSource counts reads globally; only the difference across one search is compared.
    std::uint64_t readsBefore = FileSource::readsMade();
    EXPECT_EQ(search(), first);
    // When files under the fixtures folder are not kept in the cache, the first search must not
    // have saved a cache file at all.
    if (ProbeCache::keepsFilesUnder(fixtures)) {
        ASSERT_TRUE(cacheSaved);
        // Neither a file nor the cache itself read again, and the cache not
        // written again: nothing changed.
        EXPECT_EQ(FileSource::readsMade() - readsBefore, 0u) << "the second search read files or the cache again";
        struct stat now {};
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        // The same inode and nanosecond modification time mean the file was neither replaced by a
        // rename nor written in place.
        EXPECT_EQ(now.st_ino, saved.st_ino) << "rewritten";
        EXPECT_EQ(now.st_mtim.tv_nsec, saved.st_mtim.tv_nsec) << "rewritten";
        // Saved meanwhile by another search (the command line's): read again.
        {
            // Loading the saved file confirms it holds entries; the copy renamed over it gives the
            // same content a new inode, as a save by another process would, and the next search
            // has to notice that and read it.
            ProbeCache other(ProbeCache::defaultFile());
            ASSERT_GT(other.size(), 0u);
            const std::string copy = file.string() + ".copy";
            fs::copy_file(file, copy);
            fs::rename(copy, file);
        }
        readsBefore = FileSource::readsMade();
        EXPECT_EQ(search(), first);
        EXPECT_GT(FileSource::readsMade() - readsBefore, 0u) << "the cache saved by another was not read";
    } else {
        EXPECT_FALSE(cacheSaved);
    }
    // Restores XDG_CACHE_HOME to what it was, or removes it, so later tests see the environment
    // unchanged.
    if (previous != nullptr)
        ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
    // The error_code overload keeps a failed cleanup from throwing out of the test.
    std::error_code ec;
    fs::remove_all(cacheHome, ec);
}

} // namespace
} // namespace orv
