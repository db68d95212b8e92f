// SPDX-License-Identifier: MIT
#include "liborvanta/OrderedWork.h"

#include <csignal>

#include <pthread.h>

namespace orv {

struct WorkerSignalMask::Saved {
    sigset_t mask;
};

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
