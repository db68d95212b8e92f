// SPDX-License-Identifier: MIT
#pragma once
// Runs one icon file search at a time on its own thread and hands its results
// back on the thread that owns the runner. A search that is cancelled or
// replaced never reports: each start has a generation, and results of an
// older one are dropped when they arrive. A search that fails (the folder
// cannot be listed, or its work throws) reports why instead of results.

#include "liborvanta/IconFileSearch.h"
#include "platform/Error.h"

#include <QObject>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace orv {

class SearchRunner : public QObject {
    Q_OBJECT
public:
    using Results = std::vector<std::filesystem::path>;
    // What a search ends with: its results, or why the walk failed.
    using Outcome = Expected<Results>;
    // The work of one search; it returns early once stop is set.
    using Job = std::function<Outcome(const std::atomic<bool> &stop)>;

    explicit SearchRunner(QObject *parent = nullptr);
    ~SearchRunner() override; // cancels a running search and waits for it

    // The walk of p, its results in list order; onFound is told of each file
    // on the search's thread. A folder searched that cannot be listed (gone,
    // not readable) fails with the system's reason, the folder as its detail;
    // subfolders that cannot be listed are passed over, as the walk does.
    [[nodiscard]] static Job walkJob(ParametriRicerca p,
                                     std::function<void(const std::filesystem::path &)> onFound = {});

    // Cancels a running search, then runs job on a new thread.
    void start(Job job);
    // Asks the running search to stop; it still reports what it found.
    void requestStop();
    // Stops the running search and waits for it; it does not report.
    void cancel();
    [[nodiscard]] bool running() const { return thread_.joinable(); }
    [[nodiscard]] unsigned generation() const { return generation_; }

Q_SIGNALS:
    // Emitted on the runner's thread once per search that was not cancelled:
    // its results, or why it failed (work that threw fails as Internal, in
    // the exception's words, or OutOfMemory).
    void finished(const orv::SearchRunner::Outcome &outcome);

private:
    void deliver(unsigned generation, Outcome outcome);

    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> stop_;
    unsigned generation_ = 0;
};

} // namespace orv
