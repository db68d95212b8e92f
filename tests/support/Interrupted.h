// SPDX-License-Identifier: MIT
#pragma once
// A program interrupted part way, as a user's Ctrl-C or a shutdown interrupts it.

#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orv::test {

// Starts argv (argv[0] a path) with its output thrown away, sends it sig
// after delayMs and waits for it: how it ended, as waitpid tells it.
inline int runInterrupted(std::vector<std::string> argv, int sig, int delayMs) {
    // Made before the fork: the child only calls what is safe there.
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, 1);
        ::dup2(quiet, 2);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::usleep(static_cast<useconds_t>(delayMs) * 1000);
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

} // namespace orv::test
