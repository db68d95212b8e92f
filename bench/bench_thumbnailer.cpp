// SPDX-License-Identifier: MIT
// orvanta-thumbnailer against the thumbnailers and pipelines Debian already
// has, on the same files in one run. A plain program, not a test: it prints
// times and ratios and fails nothing.
//
//   bench_thumbnailer [--size N] [--reps N] [--wine-files N] [--wine-dir DIR]...
//                     [--big-mb N] [--thumbnailer PATH]
//
// Each command is run as a new process, as a file manager runs a thumbnailer:
//   orvanta     orvanta-thumbnailer -s SIZE IN OUT.png
//   icoextract  exe-thumbnailer -s SIZE IN OUT.png  (Debian: icoextract-thumbnailer)
//   icoutils    sh -c 'wrestool -x -t14 IN > G.ico && icotool -x -o DIR G.ico'
// The icoutils chain goes through a file: Debian's icotool cannot read PNG
// images from a pipe ("libpng error: Not a PNG file"), and most icons today
// hold one. Per file and command the median of --reps runs is kept, after one
// run that warms the page cache; ratios are over the files where both
// commands succeeded.
//
// Inputs: the test fixtures; Wine's PE files that hold icons (package wine64,
// /usr/lib/x86_64-linux-gnu/wine/{x86_64,i386}-windows), the first
// --wine-files of them by name; and a large file: the first Wine input with a
// sparse overlay of --big-mb MiB appended, like a self-extracting installer.
#include "platform/IconLibrary.h"

#include "bench/BenchProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
    int size = 256;
    int reps = 5;
    std::size_t wineFiles = 40;
    std::vector<fs::path> wineDirs = {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
                                      "/usr/lib/x86_64-linux-gnu/wine/i386-windows"};
    std::uint64_t bigMb = 300;
    fs::path thumbnailer = ORVANTA_THUMBNAILER_BIN;
};

std::optional<fs::path> which(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

struct Outcome {
    bool ok = false;
    double ms = 0;    // wall time
    double cpuMs = 0; // user + system time of the process and its children
};

// Runs argv with its output thrown away; the wall time from spawn to exit.
Outcome runOnce(const std::vector<std::string> &argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = bench::spawnQuiet(argv);
    if (pid < 0)
        return {};
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    const auto end = std::chrono::steady_clock::now();
    // The children's usage: the spawned process and, for the icoutils chain,
    // the processes the shell ran. Only this program's children are waited
    // for, so the difference over one run is that run's.
    static double before = 0;
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto ms = [](const timeval &tv) { return tv.tv_sec * 1e3 + tv.tv_usec / 1e3; };
    const double total = ms(usage.ru_utime) + ms(usage.ru_stime);
    const double cpu = total - before;
    before = total;
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0,
            std::chrono::duration<double, std::milli>(end - start).count(), cpu};
}

struct Tool {
    std::string name;
    // The command for one input, writing under work.
    std::vector<std::string> (*command)(const Tool &, const fs::path &in, const fs::path &work, int size);
    fs::path program;
};

std::vector<std::string> thumbnailerCommand(const Tool &t, const fs::path &in, const fs::path &work, int size) {
    return {t.program.string(), "-s", std::to_string(size), in.string(), (work / "out.png").string()};
}

std::vector<std::string> icoutilsCommand(const Tool &, const fs::path &in, const fs::path &work, int) {
    const std::string dir = work.string();
    return {"/bin/sh", "-c",        "wrestool -x -t14 \"$1\" > \"$2/g.ico\" && icotool -x -o \"$2\" \"$2/g.ico\"",
            "sh",      in.string(), dir};
}

void clear(const fs::path &work) {
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(work, ec))
        fs::remove_all(e.path(), ec);
}

// The median of reps runs after one warm-up; not ok when any run failed.
Outcome measure(const Tool &t, const fs::path &in, const fs::path &work, const Options &o) {
    clear(work);
    Outcome warm = runOnce(t.command(t, in, work, o.size));
    if (!warm.ok)
        return warm;
    std::vector<double> times;
    std::vector<double> cpu;
    for (int r = 0; r < o.reps; ++r) {
        clear(work);
        const Outcome once = runOnce(t.command(t, in, work, o.size));
        if (!once.ok)
            return once;
        times.push_back(once.ms);
        cpu.push_back(once.cpuMs);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    return {true, times[times.size() / 2], cpu[cpu.size() / 2]};
}

bool parseArgs(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--size" && (v = next()))
            o.size = std::atoi(v);
        else if (a == "--reps" && (v = next()))
            o.reps = std::max(1, std::atoi(v));
        else if (a == "--wine-files" && (v = next()))
            o.wineFiles = static_cast<std::size_t>(std::max(0, std::atoi(v)));
        else if (a == "--wine-dir" && (v = next())) {
            if (o.wineDirs.size() == 2 && o.wineDirs[0].string().find("/wine/") != std::string::npos)
                o.wineDirs.clear(); // the first --wine-dir replaces the defaults
            o.wineDirs.emplace_back(v);
        } else if (a == "--big-mb" && (v = next()))
            o.bigMb = static_cast<std::uint64_t>(std::max(0, std::atoi(v)));
        else if (a == "--thumbnailer" && (v = next()))
            o.thumbnailer = v;
        else {
            std::cout << "usage: bench_thumbnailer [--size N] [--reps N] [--wine-files N] [--wine-dir DIR]...\n"
                         "                         [--big-mb N (0: no large file)] [--thumbnailer PATH]\n";
            return false;
        }
    }
    return o.size > 0;
}

struct Input {
    fs::path path;
    std::string label;
};

} // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parseArgs(argc, argv, o))
        return 2;

    std::vector<Tool> tools = {{"orvanta", thumbnailerCommand, o.thumbnailer}};
    if (auto p = which("icoextract-thumbnailer"))
        tools.push_back({"icoextract", thumbnailerCommand, *p});
    else if (auto q = which("exe-thumbnailer"))
        tools.push_back({"icoextract", thumbnailerCommand, *q});
    else
        std::cout << "icoextract's thumbnailer not found (apt-get install icoextract-thumbnailer)\n";
    if (which("wrestool") && which("icotool"))
        tools.push_back({"icoutils", icoutilsCommand, "/bin/sh"});
    else
        std::cout << "wrestool/icotool not found (apt-get install icoutils)\n";

    const fs::path scratch = fs::temp_directory_path() / ("orvanta-bench-thumb-" + std::to_string(getpid()));
    fs::create_directories(scratch / "work");

    std::vector<Input> inputs;
    for (const char *f : {"pe32_icons.dll", "pe32plus_icons.exe", "pe32_noversion.exe", "ne_icons.icl",
                          "ne_version.exe", "multi.ico"}) {
        const fs::path p = fs::path(ORVANTA_FIXTURES_DIR) / f;
        if (fs::exists(p))
            inputs.push_back({p, std::string("fixture ") + f});
    }
    std::vector<fs::path> wine;
    for (const fs::path &dir : o.wineDirs) {
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(dir, ec)) {
            const std::string ext = e.path().extension().string();
            if (e.is_regular_file() && (ext == ".exe" || ext == ".dll"))
                wine.push_back(e.path());
        }
    }
    std::sort(wine.begin(), wine.end(), [](const fs::path &a, const fs::path &b) {
        return a.filename() != b.filename() ? a.filename() < b.filename() : a < b;
    });
    std::size_t wineTaken = 0;
    std::optional<fs::path> firstWine;
    for (const fs::path &p : wine) {
        if (wineTaken >= o.wineFiles)
            break;
        if (orv::IconLibrary::load(p, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{}).count() == 0)
            continue;
        inputs.push_back({p, "wine " + p.parent_path().filename().string() + "/" + p.filename().string()});
        if (!firstWine)
            firstWine = p;
        ++wineTaken;
    }
    if (wine.empty())
        std::cout << "no Wine PE files found (apt-get install wine64): fixtures only\n";
    if (o.bigMb > 0 && firstWine) {
        const fs::path big = scratch / ("big-" + firstWine->filename().string());
        fs::copy_file(*firstWine, big);
        const std::uint64_t size = fs::file_size(big) + (o.bigMb << 20);
        fs::resize_file(big, size); // sparse: no disk used for the overlay
        inputs.push_back({big, firstWine->filename().string() + " + " + std::to_string(o.bigMb) + " MiB overlay"});
    }

    std::cout << "thumbnail size " << o.size << ", median of " << o.reps
              << " runs per file, wall ms (CPU ms: user + system)\n\n";
    std::printf("%-44s", "file");
    for (const Tool &t : tools)
        std::printf("%20s", t.name.c_str());
    std::printf("\n");

    std::vector<std::vector<Outcome>> results(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::printf("%-44.44s", inputs[i].label.c_str());
        for (const Tool &t : tools) {
            const Outcome r = measure(t, inputs[i].path, scratch / "work", o);
            results[i].push_back(r);
            if (r.ok)
                std::printf("%11.2f (%6.2f)", r.ms, r.cpuMs);
            else
                std::printf("%20s", "failed");
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    std::printf("\n");
    for (std::size_t t = 1; t < tools.size(); ++t) {
        for (const bool cpu : {false, true}) {
            double ours = 0, theirs = 0, logSum = 0;
            int n = 0;
            double worst = 1e300, best = 0;
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                if (!results[i][0].ok || !results[i][t].ok)
                    continue;
                const double a = cpu ? results[i][0].cpuMs : results[i][0].ms;
                const double b = cpu ? results[i][t].cpuMs : results[i][t].ms;
                ours += a;
                theirs += b;
                const double ratio = b / std::max(a, 1e-3);
                logSum += std::log(ratio);
                worst = std::min(worst, ratio);
                best = std::max(best, ratio);
                ++n;
            }
            if (n == 0) {
                std::printf("%s: no file where both succeeded\n", tools[t].name.c_str());
                break;
            }
            std::printf("%-10s / orvanta, %-4s on %2d files: total %8.1f / %7.1f ms = %5.1fx; per file: geometric "
                        "mean %5.1fx, lowest %5.1fx, highest %5.1fx\n",
                        tools[t].name.c_str(), cpu ? "CPU" : "wall", n, theirs, ours, theirs / ours,
                        std::exp(logSum / n), worst, best);
        }
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return 0;
}
