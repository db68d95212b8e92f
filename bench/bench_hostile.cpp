// Every command on every hostile file of tests/support/HostileFiles.h, each
// run as its own process, with its wall time and peak memory (the child's
// maximum resident set). Prints one line per file and command, then the worst
// time and the peak memory over the table against the budget: any input under
// 1 MiB done within 1 s and 256 MiB. Exit status 1 when a run is over budget,
// fails to start or is killed at --timeout. The time judged is the CPU time
// (user and system) of the least of --reps runs: on a machine shared with other
// work the wall time says more about the others; both are printed.
//
//   bench_hostile [--timeout S] [--reps N] [--only NAME] [--keep DIR] [--cli PATH] [--thumbnailer PATH]
//
// Commands: orvanta-cli info, list, list --json, export --all in each format
// (bmp, ico, png, ico-original, png --size all, png --size 48),
// orvanta-thumbnailer, and a grid page as the window paints it (this program
// run again with --grid-page FILE FIRST).
#include "modules/IconGrid.h"
#include "platform/IconLibrary.h"
#include "support/HostileFiles.h"

#include "bench/BenchProcess.h"

#include <QGuiApplication>
#include <QImage>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kBudgetSeconds = 1.0;
constexpr long kBudgetKiB = 256 * 1024;
constexpr std::size_t kMaxInputBytes = 1u << 20;

struct Outcome {
    bool started = false;
    bool killed = false;
    int status = -1;       // exit status, or -signal
    double seconds = 0;    // wall time
    double cpuSeconds = 0; // user and system time of the process
    long maxRssKiB = 0;
};

// Runs argv with its output thrown away; killed after timeout seconds.
Outcome spawnAndWait(const std::vector<std::string> &argv, double timeout) {
    Outcome o;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = bench::spawnQuiet(argv);
    if (pid < 0)
        return o;
    o.started = true;
    int status = 0;
    rusage usage{};
    while (true) {
        const pid_t done = wait4(pid, &status, WNOHANG, &usage);
        if (done == pid)
            break;
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeout && !o.killed) {
            kill(pid, SIGKILL);
            o.killed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.maxRssKiB = usage.ru_maxrss;
    o.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return o;
}

// A child's peak resident set starts at what its parent held when it was
// started (Linux keeps the larger of the two across exec), so the commands are
// started by a launcher forked before this program has built anything.
class Launcher {
public:
    Launcher() {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0)
            std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            close(toChild[1]);
            close(fromChild[0]);
            serve(toChild[0], fromChild[1]);
            _exit(0);
        }
        close(toChild[0]);
        close(fromChild[1]);
        out_ = toChild[1];
        in_ = fromChild[0];
    }
    ~Launcher() {
        close(out_);
        close(in_);
        waitpid(pid_, nullptr, 0);
    }
    Outcome run(const std::vector<std::string> &argv, double timeout) {
        std::string request(reinterpret_cast<const char *>(&timeout), sizeof timeout);
        for (const std::string &a : argv)
            request += a + '\0';
        const auto length = static_cast<std::uint32_t>(request.size());
        writeAll(out_, &length, sizeof length);
        writeAll(out_, request.data(), request.size());
        Outcome o;
        readAll(in_, &o, sizeof o);
        return o;
    }

private:
    static void writeAll(int fd, const void *data, std::size_t n) {
        const char *p = static_cast<const char *>(data);
        while (n > 0) {
            const ssize_t w = write(fd, p, n);
            if (w <= 0)
                std::abort();
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }
    static bool readAll(int fd, void *data, std::size_t n) {
        char *p = static_cast<char *>(data);
        while (n > 0) {
            const ssize_t r = read(fd, p, n);
            if (r <= 0)
                return false;
            p += r;
            n -= static_cast<std::size_t>(r);
        }
        return true;
    }
    static void serve(int in, int out) {
        std::uint32_t length = 0;
        while (readAll(in, &length, sizeof length)) {
            std::string request(length, '\0');
            if (!readAll(in, request.data(), length))
                return;
            double timeout = 0;
            std::memcpy(&timeout, request.data(), sizeof timeout);
            std::vector<std::string> argv;
            std::size_t at = sizeof timeout;
            while (at < request.size()) {
                const std::size_t end = request.find('\0', at);
                argv.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            const Outcome o = spawnAndWait(argv, timeout);
            writeAll(out, &o, sizeof o);
        }
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

// The window's page: the library opened, counted and 20 icons painted from first.
int gridPage(const char *file, int first) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "bench_hostile";
    char *argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const orv::IconLibrary lib = orv::IconLibrary::open(file);
    const auto page = orv::IconGrid::page(lib.count(), first);
    QImage image(300, 320, QImage::Format_ARGB32);
    orv::drawPage(image, lib, page.first, page.length, {}, orv::PageStyle{});
    return image.isNull() ? 1 : 0;
}

struct Command {
    std::string label;
    std::vector<std::string> args; // FILE and OUT are replaced
};

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::strcmp(argv[1], "--grid-page") == 0)
        return gridPage(argv[2], std::atoi(argv[3]));
    Launcher launcher;

    double timeout = 30;
    int reps = 1;
    std::string only;
    std::optional<fs::path> keep;
    fs::path cli = ORVANTA_CLI_BIN;
    fs::path thumbnailer = ORVANTA_THUMBNAILER_BIN;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--timeout" && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else if (a == "--reps" && i + 1 < argc)
            reps = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (a == "--keep" && i + 1 < argc)
            keep = fs::path(argv[++i]);
        else if (a == "--cli" && i + 1 < argc)
            cli = fs::path(argv[++i]);
        else if (a == "--thumbnailer" && i + 1 < argc)
            thumbnailer = fs::path(argv[++i]);
        else {
            std::cerr << "usage: bench_hostile [--timeout S] [--reps N] [--only NAME] [--keep DIR] [--cli PATH] "
                         "[--thumbnailer PATH]\n";
            return 2;
        }
    }

    const fs::path self = fs::read_symlink("/proc/self/exe");
    const fs::path work = keep ? *keep : fs::temp_directory_path() / ("bench_hostile." + std::to_string(getpid()));
    fs::create_directories(work);

    const std::vector<Command> commands = {
        {"info", {cli, "info", "FILE"}},
        {"list", {cli, "list", "FILE"}},
        {"list --json", {cli, "list", "--json", "FILE"}},
        {"export bmp", {cli, "export", "FILE", "--all", "--format", "bmp", "--out", "OUT"}},
        {"export ico", {cli, "export", "FILE", "--all", "--format", "ico", "--out", "OUT"}},
        {"export png", {cli, "export", "FILE", "--all", "--format", "png", "--out", "OUT"}},
        {"export ico-original", {cli, "export", "FILE", "--all", "--format", "ico-original", "--out", "OUT"}},
        {"export png --size all", {cli, "export", "FILE", "--all", "--format", "png", "--size", "all", "--out", "OUT"}},
        {"export png --size 48", {cli, "export", "FILE", "--all", "--format", "png", "--size", "48", "--out", "OUT"}},
        {"thumbnailer", {thumbnailer, "-s", "256", "FILE", "OUT/thumb.png"}},
        {"grid page 0", {self, "--grid-page", "FILE", "0"}},
        {"grid page 200", {self, "--grid-page", "FILE", "200"}},
    };

    // What a process that does nothing shows: the floor under every figure.
    const Outcome idle = launcher.run({"/bin/true"}, timeout);
    std::printf("floor: /bin/true peaks at %.1f MiB\n\n", static_cast<double>(idle.maxRssKiB) / 1024.0);

    struct Worst {
        double value = 0;
        std::string what;
        void take(double v, const std::string &w) {
            if (v > value) {
                value = v;
                what = w;
            }
        }
    } wall, cpu, peak;
    bool over = false;
    std::printf("%-24s %-22s %8s %8s %9s %6s\n", "file", "command", "wall s", "cpu s", "peak MiB", "exit");
    for (const auto &sample : orv::test::hostile::samples()) {
        if (!only.empty() && sample.name != only)
            continue;
        const fs::path file = work / (sample.name + ".dll");
        orv::test::writeBytes(file, sample.bytes);
        std::printf("# %s (%zu bytes): %s\n", sample.name.c_str(), sample.bytes.size(), sample.shape.c_str());
        if (sample.bytes.size() >= kMaxInputBytes) {
            std::printf("  not under 1 MiB: left out\n");
            over = true;
            continue;
        }
        for (const Command &c : commands) {
            const fs::path out = work / "out";
            std::vector<std::string> args;
            for (std::string a : c.args) {
                if (a == "FILE")
                    a = file;
                else if (a == "OUT")
                    a = out;
                else if (a.rfind("OUT/", 0) == 0)
                    a = (out / a.substr(4)).string();
                args.push_back(a);
            }
            // The machine may be shared: the least of --reps runs for the
            // times, the most for the memory.
            Outcome o;
            for (int r = 0; r < reps; ++r) {
                fs::remove_all(out);
                fs::create_directories(out);
                const Outcome one = launcher.run(args, timeout);
                if (r == 0) {
                    o = one;
                } else {
                    o.seconds = std::min(o.seconds, one.seconds);
                    o.cpuSeconds = std::min(o.cpuSeconds, one.cpuSeconds);
                    o.maxRssKiB = std::max(o.maxRssKiB, one.maxRssKiB);
                    o.killed = o.killed || one.killed;
                    o.started = o.started && one.started;
                }
                if (!one.started || one.killed)
                    break;
            }
            const double mib = static_cast<double>(o.maxRssKiB) / 1024.0;
            std::printf("%-24s %-22s %8.3f %8.3f %9.1f %6s\n", sample.name.c_str(), c.label.c_str(), o.seconds,
                        o.cpuSeconds, mib,
                        !o.started ? "spawn"
                        : o.killed ? "killed"
                                   : std::to_string(o.status).c_str());
            std::fflush(stdout);
            const std::string what = sample.name + " / " + c.label;
            wall.take(o.seconds, what);
            cpu.take(o.cpuSeconds, what);
            peak.take(mib, what);
            if (!o.started || o.killed || o.status < 0 || o.cpuSeconds > kBudgetSeconds || o.maxRssKiB > kBudgetKiB)
                over = true;
            fs::remove_all(out);
        }
    }
    if (!keep)
        fs::remove_all(work);
    std::printf("\nworst wall time: %.3f s (%s)\nworst CPU time:  %.3f s (%s)\npeak memory:     %.1f MiB (%s)\n"
                "budget: %.0f s and %ld MiB per run: %s\n",
                wall.value, wall.what.c_str(), cpu.value, cpu.what.c_str(), peak.value, peak.what.c_str(),
                kBudgetSeconds, kBudgetKiB / 1024, over ? "OVER" : "met");
    return over ? 1 : 0;
}
