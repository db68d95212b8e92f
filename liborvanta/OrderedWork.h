// SPDX-License-Identifier: MIT
#pragma once
// Work made on many threads and taken in order on one: the items of a batch
// are made by a small pool, at most a few ahead of the one the calling thread
// is taking, and the calling thread takes each result in the items' order. A
// batch whose results are written, named and reported in that order (the
// export of many icons) gives the same files and messages on any number of
// threads.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orv {

// Threads started with SIGINT and SIGTERM blocked, whatever the caller
// blocks: the process's signals then reach the calling thread, whose handlers
// (the removal of temporary files) count on blocking them around their own
// steps. Restores the caller's mask when it goes.
class WorkerSignalMask {
public:
    WorkerSignalMask();
    ~WorkerSignalMask();
    WorkerSignalMask(const WorkerSignalMask &) = delete;
    WorkerSignalMask &operator=(const WorkerSignalMask &) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

// The threads a search or a batch takes when it is not told: one per core.
[[nodiscard]] unsigned defaultJobs();

// Items made ahead of the one being taken, per thread: enough to keep every
// thread busy while the calling thread takes a result, few enough that the
// results held stay a handful.
constexpr std::size_t kItemsAheadPerJob = 2;

// Calls make(item, worker) for every item of [0, count) on jobs threads
// (worker is the thread's number, 0 to jobs - 1, for state kept per thread),
// and take(item, result) on the calling thread for item 0, 1, 2... in turn.
// The calling thread is worker 0: while the item it is to take is not made,
// it makes the first item nobody has started (that item itself, when nobody
// has) rather than wait, so a batch of small items never waits for a sleeping
// thread to wake; jobs - 1 threads are started for the rest. No more than
// jobs * kItemsAheadPerJob results wait at any time; never more threads than
// items. With one job (or one item) everything runs on the calling thread,
// make then take, item after item.
// make must be safe to run on several threads at once; take runs on the
// calling thread only. An exception from make is thrown again from here when
// its item's turn comes; an exception from take stops the workers (each
// finishes the item it holds) and goes on up.
template <class Result>
void runInOrder(unsigned jobs, std::size_t count, const std::function<Result(std::size_t, unsigned)> &make,
                const std::function<void(std::size_t, Result &&)> &take) {
    if (count < jobs)
        jobs = static_cast<unsigned>(count); // more would only wait
    if (jobs <= 1) {
        for (std::size_t item = 0; item < count; ++item)
            take(item, make(item, 0));
        return;
    }
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };
    auto makeSlot = [&make](std::size_t item, unsigned worker) {
        Slot made;
        try {
            made.result.emplace(make(item, worker));
        } catch (...) {
            made.error = std::current_exception();
        }
        made.done = true;
        return made;
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    const std::size_t window = static_cast<std::size_t>(jobs) * kItemsAheadPerJob;
    std::vector<Slot> slots(window); // item i waits in slot i % window
    std::mutex mutex;
    std::condition_variable slotFree; // workers wait for the window to move
    std::condition_variable itemDone; // the caller waits for its item
    std::size_t next = 0;             // the first item nobody has started
    std::size_t taking = 0;           // the item the caller waits for or takes
    std::size_t awaited = kNone;      // the item the caller sleeps on
    unsigned sleepers = 0;            // workers waiting for the window
    bool stopping = false;

    auto work = [&](unsigned worker) {
        std::unique_lock lock(mutex);
        for (;;) {
            while (!stopping && next < count && next >= taking + window) {
                ++sleepers;
                slotFree.wait(lock);
                --sleepers;
            }
            if (stopping || next >= count)
                return;
            const std::size_t item = next++;
            lock.unlock();
            Slot made = makeSlot(item, worker);
            lock.lock();
            slots[item % window] = std::move(made);
            if (awaited == item)
                itemDone.notify_one();
        }
    };

    std::vector<std::thread> workers;
    workers.reserve(jobs - 1);
    // Joins the workers however this returns: a result's taker may throw.
    struct Joiner {
        std::vector<std::thread> &threads;
        std::mutex &mutex;
        bool &stopping;
        std::condition_variable &slotFree;
        ~Joiner() {
            {
                const std::lock_guard lock(mutex);
                stopping = true;
            }
            slotFree.notify_all();
            for (std::thread &t : threads)
                t.join();
        }
    } joiner{workers, mutex, stopping, slotFree};
    {
        const WorkerSignalMask masked;
        for (unsigned worker = 1; worker < jobs; ++worker)
            workers.emplace_back(work, worker);
    }

    for (std::size_t item = 0; item < count; ++item) {
        Slot slot;
        bool wake = false;
        {
            std::unique_lock lock(mutex);
            Slot &waiting = slots[item % window];
            while (!waiting.done) {
                if (next < count && next < item + window) {
                    // Something nobody has started (this item first, when
                    // it is one of them): made here rather than waited for.
                    const std::size_t mine = next++;
                    lock.unlock();
                    Slot made = makeSlot(mine, 0);
                    lock.lock();
                    slots[mine % window] = std::move(made);
                    continue;
                }
                awaited = item;
                itemDone.wait(lock);
                awaited = kNone;
            }
            slot = std::move(waiting);
            waiting = Slot{};
            taking = item + 1;
            // Sleeping threads are woken once half the window is free, to
            // make several items in a row rather than one per wake-up.
            wake = sleepers > 0 && next + window / 2 <= taking + window;
        }
        if (wake)
            slotFree.notify_all();
        if (slot.error)
            std::rethrow_exception(slot.error);
        take(item, std::move(*slot.result));
    }
}

} // namespace orv
