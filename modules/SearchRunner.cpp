// SPDX-License-Identifier: MIT
#include "modules/SearchRunner.h"

#include "liborvanta/ProbeCache.h"

#include <QMetaObject>
#include <QPointer>

namespace orv {

SearchRunner::SearchRunner(QObject *parent) : QObject(parent) {}

SearchRunner::~SearchRunner() {
    cancel();
}

SearchRunner::Job SearchRunner::walkJob(ParametriRicerca p,
                                        std::function<void(const std::filesystem::path &)> onFound) {
    return [p = std::move(p), onFound = std::move(onFound)](const std::atomic<bool> &stop) {
        // One thread per core and one more list and probe; onFound stays on
        // this thread.
        IconFileSearch search(stop, onFound);
        // Every folder chosen is searched again: files met before are not
        // opened again unless they changed.
        ProbeCache cache(ProbeCache::defaultFile());
        search.setProbeCache(&cache);
        Results results = search.CercaCartella(p);
        (void)cache.save();
        OrdinaRisultati(results);
        return results;
    };
}

void SearchRunner::start(Job job) {
    cancel(); // never two searches at once
    const unsigned generation = generation_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    stop_ = stop;
    // The runner joins this thread before it is destroyed, so the pointer
    // outlives the thread; the queued call is dropped if the runner is gone.
    SearchRunner *runner = this;
    thread_ = std::thread([runner, stop, generation, job = std::move(job)] {
        Results results = job(*stop);
        QMetaObject::invokeMethod(
            runner,
            [runner, generation, results = std::move(results)]() mutable {
                runner->deliver(generation, std::move(results));
            },
            Qt::QueuedConnection);
    });
}

void SearchRunner::requestStop() {
    if (stop_)
        stop_->store(true);
}

void SearchRunner::cancel() {
    requestStop();
    if (thread_.joinable())
        thread_.join();
    stop_.reset();
    // Results still queued from it carry an old generation and are dropped.
    ++generation_;
}

void SearchRunner::deliver(unsigned generation, Results results) {
    if (generation != generation_)
        return;
    if (thread_.joinable())
        thread_.join();
    stop_.reset();
    ++generation_; // one report per search
    Q_EMIT finished(results);
}

} // namespace orv
