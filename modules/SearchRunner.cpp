// SPDX-License-Identifier: MIT
#include "modules/SearchRunner.h"

#include "liborvanta/ProbeCache.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <mutex>
#include <new>

namespace orv {

SearchRunner::SearchRunner(QObject *parent) : QObject(parent) {}

SearchRunner::~SearchRunner() {
    cancel();
}

namespace {

// The window's probe cache, read once and kept between searches: its file is
// read again only when another search (the command line's) saved it, and
// written only when a search learnt something. One search uses it at a time.
struct SharedCache {
    std::mutex mutex;
    std::unique_ptr<ProbeCache> cache;
    std::filesystem::path file;
};
SharedCache &sharedCache() {
    static SharedCache shared;
    return shared;
}

} // namespace

SearchRunner::Job SearchRunner::walkJob(ParametriRicerca p,
                                        std::function<void(const std::filesystem::path &)> onFound) {
    return [p = std::move(p), onFound = std::move(onFound)](const std::atomic<bool> &stop) {
        // One thread per core and one more list and probe; onFound stays on
        // this thread.
        IconFileSearch search(stop, onFound);
        // Every folder chosen is searched again: files met before are not
        // opened again unless they changed.
        SharedCache &shared = sharedCache();
        const std::lock_guard lock(shared.mutex);
        const std::filesystem::path file = ProbeCache::defaultFile();
        if (!shared.cache || shared.file != file) {
            shared.cache = std::make_unique<ProbeCache>(file);
            shared.file = file;
        } else {
            shared.cache->refresh();
        }
        search.setProbeCache(shared.cache.get());
        Results results = search.CercaCartella(p);
        (void)shared.cache->save();
        if (const WalkCounts &counts = search.counts(); counts.topFolderUnreadable) {
            Error why = Error::fromErrno(counts.topFolderError);
            why.detail = p.Cartella.native();
            return Outcome(std::move(why));
        }
        OrdinaRisultati(results);
        return Outcome(std::move(results));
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
        // A search that throws (out of memory, a library's error) fails
        // alone: it reports why, and the window goes on.
        Outcome outcome = Results{};
        try {
            outcome = job(*stop);
        } catch (const std::bad_alloc &) {
            outcome = Error(ErrorKind::OutOfMemory);
        } catch (const std::exception &e) {
            outcome = Error::told(ErrorKind::Internal, e.what());
        } catch (...) {
            outcome = Error::told(ErrorKind::Internal, "unknown error");
        }
        QMetaObject::invokeMethod(
            runner,
            [runner, generation, outcome = std::move(outcome)]() mutable {
                runner->deliver(generation, std::move(outcome));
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

void SearchRunner::deliver(unsigned generation, Outcome outcome) {
    if (generation != generation_)
        return;
    if (thread_.joinable())
        thread_.join();
    stop_.reset();
    ++generation_; // one report per search
    Q_EMIT finished(outcome);
}

} // namespace orv
