// SPDX-License-Identifier: MIT
#include "liborvanta/OrderedWork.h"

#include <csignal>
#include <thread>

#include <pthread.h>

namespace orv {

unsigned defaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when it cannot tell, so at least one job is always given.
    return cores == 0 ? 1 : cores;
}

struct WorkerSignalMask::Saved {
    sigset_t mask;
};

// The old mask is stored in saved_ so the destructor can put it back after the workers have
// started.
WorkerSignalMask::WorkerSignalMask() : saved_(std::make_unique<Saved>()) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &saved_->mask);
}

WorkerSignalMask::~WorkerSignalMask() {
    ::pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
}

} // namespace orv
