// SPDX-License-Identifier: MIT
// Two or more commands timed in turn, A B A B..., so that a machine whose load
// comes and goes (other builds, other benchmarks) weighs on each the same way:
// per command the median wall time and the median CPU time (user + system of
// the child), and per command the median of its ratio to the last command
// taken run by run. Standard output of the commands is thrown away.
//
// Usage: bench_interleave [-r RUNS] [-w WARMUP] [-p PREPARE] -- A... -- B... [-- C...]
//   each command is a program and its arguments, run without a shell;
//   PREPARE, a shell command run before each run of each command and not
//   timed (emptying the folders an export writes into).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Sample {
    double wall = 0; // seconds
    double cpu = 0;
};

double seconds(const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

bool runOnce(const std::vector<char *> &argv, Sample &out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    timespec start{}, end{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        std::fprintf(stderr, "bench_interleave: %s: %s\n", argv[0], std::strerror(err));
        return false;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    out.wall = static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
    out.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    int runs = 100;
    int warmup = 3;
    const char *prepare = nullptr;
    std::vector<std::vector<char *>> commands;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc)
            warmup = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc)
            prepare = argv[++i];
    }
    for (; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            commands.emplace_back();
        else if (!commands.empty())
            commands.back().push_back(argv[i]);
    }
    commands.erase(std::remove_if(commands.begin(), commands.end(), [](const auto &c) { return c.empty(); }),
                   commands.end());
    if (commands.size() < 2 || runs < 1) {
        std::fprintf(stderr, "usage: bench_interleave [-r RUNS] [-w WARMUP] [-p PREPARE] -- A... -- B... [-- C...]\n");
        return 2;
    }
    for (auto &c : commands)
        c.push_back(nullptr);

    std::vector<std::vector<Sample>> samples(commands.size());
    for (int round = 0; round < warmup + runs; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            if (prepare != nullptr && std::system(prepare) != 0) {
                std::fprintf(stderr, "bench_interleave: failed: %s\n", prepare);
                return 1;
            }
            Sample s;
            if (!runOnce(commands[c], s))
                return 1;
            if (round >= warmup)
                samples[c].push_back(s);
        }
    }
    const std::size_t last = commands.size() - 1;
    std::printf("%d interleaved runs each; ratios to the last command, run by run\n", runs);
    for (std::size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> wall, cpu, wallRatio, cpuRatio;
        for (std::size_t k = 0; k < samples[c].size(); ++k) {
            wall.push_back(samples[c][k].wall);
            cpu.push_back(samples[c][k].cpu);
            wallRatio.push_back(samples[c][k].wall / samples[last][k].wall);
            if (samples[last][k].cpu > 0)
                cpuRatio.push_back(samples[c][k].cpu / samples[last][k].cpu);
        }
        std::string name;
        for (char *const *a = commands[c].data(); *a != nullptr; ++a)
            name += std::string(name.empty() ? "" : " ") + *a;
        std::printf("  wall %9.3f ms  cpu %9.3f ms  ratio wall %.3f cpu %.3f  %s\n", median(wall) * 1e3,
                    median(cpu) * 1e3, median(wallRatio), median(cpuRatio), name.c_str());
    }
    return 0;
}
