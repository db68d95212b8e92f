// SPDX-License-Identifier: MIT
// The window's start against the floor of any Qt Widgets window: `orvanta
// FILE` and minimal_window (a label in a window, built against the same Qt)
// started in turn, A B A B..., each until its first paint (for the program,
// the first paint of the grid with icons, ORVANTA_EXIT_AFTER_FIRST_ICON=1),
// which each says on standard output before it quits. Per program: the
// median wall time from the start of the process to that line and to its
// exit, and the median peak memory (maximum resident set of the process);
// then the program's ratio to the floor, run by run.
//
// Usage: bench_window_start [-r RUNS] [-w WARMUP] [--xvfb] [--also PROGRAM]... [FILE]
//   RUNS     interleaved rounds (7), after WARMUP rounds (1) not counted
//   --xvfb   on an Xvfb server of its own (xcb) instead of the offscreen platform
//   --also   another build's orvanta, run in the same interleaving (an older commit)
//   FILE    the file the program opens: shell32.dll of Debian's libwine when
//           it is there, else a fixture of the tree
// Settings and the cache of earlier probes go to a folder of their own
// (XDG_CONFIG_HOME, XDG_CACHE_HOME), kept from run to run as a user's are;
// HOME stays, so the places found are this machine's.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
    double painted = 0; // seconds from the start to the line on standard output
    double exited = 0;  // seconds from the start to the end of the process
    double peakMiB = 0; // maximum resident set
};

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool runOnce(const std::vector<std::string> &command, Sample &out) {
    std::vector<char *> argv;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const double start = now();
    pid_t pid = 0;
    const int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        std::fprintf(stderr, "bench_window_start: %s: %s\n", argv[0], std::strerror(err));
        return false;
    }
    // The first byte is the line; the end of the pipe without it, a failure.
    char c = 0;
    ssize_t got = 0;
    while ((got = read(fds[0], &c, 1)) < 0 && errno == EINTR) {
    }
    out.painted = now() - start;
    char rest[256];
    while (read(fds[0], rest, sizeof rest) > 0) {
    }
    close(fds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    out.exited = now() - start;
    out.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    if (got != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_window_start: %s did not paint and quit (status %d)\n", argv[0], status);
        return false;
    }
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// An Xvfb of its own: its display number, written on a pipe by -displayfd.
pid_t startXvfb(std::string &display) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return -1;
    }
    char buf[32] = {};
    std::size_t n = 0;
    ssize_t got = 0;
    while (n < sizeof buf - 1 && (got = read(fds[0], buf + n, sizeof buf - 1 - n)) > 0) {
        n += static_cast<std::size_t>(got);
        if (std::memchr(buf, '\n', n) != nullptr)
            break;
    }
    close(fds[0]);
    if (n == 0 || buf[0] < '0' || buf[0] > '9') {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    display = ":" + std::string(buf, std::strcspn(buf, "\n"));
    return pid;
}

} // namespace

int main(int argc, char **argv) {
    int runs = 7;
    int warmup = 1;
    bool xvfb = false;
    std::vector<std::string> programs{ORVANTA_WINDOW_BIN};
    std::string file;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-w") == 0 && i + 1 < argc)
            warmup = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--xvfb") == 0)
            xvfb = true;
        else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc)
            programs.emplace_back(argv[++i]);
        else if (argv[i][0] != '-' && file.empty())
            file = argv[i];
        else {
            std::fprintf(stderr,
                         "usage: bench_window_start [-r RUNS] [-w WARMUP] [--xvfb] [--also PROGRAM]... [FILE]\n");
            return 2;
        }
    }
    if (runs < 1 || warmup < 0) {
        std::fprintf(stderr, "bench_window_start: RUNS must be at least 1\n");
        return 2;
    }
    if (file.empty()) {
        const char *wine = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll";
        file = std::filesystem::exists(wine) ? wine : ORVANTA_FIXTURES_DIR "/pe32_icons.dll";
    }

    char work[] = "/tmp/orvanta-window-start-XXXXXX";
    if (mkdtemp(work) == nullptr) {
        std::perror("bench_window_start: mkdtemp");
        return 1;
    }
    const std::string config = std::string(work) + "/config";
    const std::string cache = std::string(work) + "/cache";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    setenv("ORVANTA_EXIT_AFTER_FIRST_ICON", "1", 1);
    pid_t server = -1;
    if (xvfb) {
        std::string display;
        server = startXvfb(display);
        if (server < 0) {
            std::fprintf(stderr, "bench_window_start: Xvfb did not start\n");
            std::filesystem::remove_all(work);
            return 1;
        }
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    std::vector<std::vector<std::string>> commands;
    for (const std::string &program : programs)
        commands.push_back({program, file});
    commands.push_back({ORVANTA_MINIMAL_WINDOW_BIN});
    std::vector<std::vector<Sample>> samples(commands.size());
    bool ok = true;
    for (int round = 0; ok && round < warmup + runs; ++round) {
        for (std::size_t c = 0; ok && c < commands.size(); ++c) {
            Sample s;
            ok = runOnce(commands[c], s);
            if (ok && round >= warmup)
                samples[c].push_back(s);
        }
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    std::filesystem::remove_all(work);
    if (!ok)
        return 1;

    std::printf("%d interleaved runs each on %s (after %d not counted); ratios to the floor, run by run\n", runs,
                xvfb ? "Xvfb" : "offscreen", warmup);
    const std::size_t floor = commands.size() - 1;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> painted, exited, peak, paintedRatio, exitedRatio, peakRatio;
        for (std::size_t k = 0; k < samples[c].size(); ++k) {
            const Sample &s = samples[c][k];
            const Sample &f = samples[floor][k];
            painted.push_back(s.painted);
            exited.push_back(s.exited);
            peak.push_back(s.peakMiB);
            paintedRatio.push_back(s.painted / f.painted);
            exitedRatio.push_back(s.exited / f.exited);
            peakRatio.push_back(s.peakMiB / f.peakMiB);
        }
        std::string name;
        for (const std::string &a : commands[c])
            name += (name.empty() ? "" : " ") + a;
        std::printf("  first paint %8.1f ms  exit %8.1f ms  peak %6.1f MiB  ratio paint %.2f exit %.2f memory %.2f  "
                    "%s\n",
                    median(painted) * 1e3, median(exited) * 1e3, median(peak), median(paintedRatio),
                    median(exitedRatio), median(peakRatio), name.c_str());
    }
    return 0;
}
