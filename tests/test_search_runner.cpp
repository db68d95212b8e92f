// SPDX-License-Identifier: MIT
// The search runner without a window: a cancelled search never reports, and
// the results of a search replaced by a newer one are dropped.
#include "modules/SearchRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace orv {
namespace {

using Results = SearchRunner::Results;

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
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < 60000)
        app().processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// Lets queued calls from finished threads arrive.
void drainEvents() {
    for (int i = 0; i < 20; ++i)
        app().processEvents(QEventLoop::AllEvents, 5);
}

struct Recorder {
    std::vector<Results> reports;
    void attach(SearchRunner &r) {
        QObject::connect(&r, &SearchRunner::finished, [this](const Results &res) { reports.push_back(res); });
    }
};

TEST(SearchRunner, ReportsTheJobsResultsOnceAndStopsRunning) {
    app();
    SearchRunner runner;
    Recorder rec;
    rec.attach(runner);
    runner.start([](const std::atomic<bool> &) { return Results{"/a/one.exe", "/a/two.exe"}; });
    EXPECT_TRUE(runner.running());
    ASSERT_TRUE(spinUntil([&] { return !rec.reports.empty(); }));
    drainEvents();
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
    const unsigned firstGeneration = runner.generation();
    // The first search has finished and queued its results, unseen yet.
    firstDone.get_future().wait();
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

} // namespace
} // namespace orv
