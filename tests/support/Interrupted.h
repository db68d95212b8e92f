// SPDX-License-Identifier: MIT
#pragma once
// A program interrupted part way, as a user's Ctrl-C or a shutdown interrupts it.

#include "support/Process.h"

#include <string>
#include <vector>

#include <unistd.h>

namespace orv::test {

// Starts argv (argv[0] a path) with its output thrown away, sends it sig
// after delayMs and waits for it: how it ended, as waitpid tells it.
inline int runInterrupted(const std::vector<std::string> &argv, int sig, int delayMs) {
    Child child(argv, {.outFile = "/dev/null", .errFile = "/dev/null"});
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    child.kill(sig);
    child.wait();
    return child.status();
}

} // namespace orv::test
