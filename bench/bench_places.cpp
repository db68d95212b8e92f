// SPDX-License-Identifier: MIT
// Finding the places of a large home: 1,000 Steam games in two libraries (one
// reached through a link), 100 bottles with their bottle.yml, a few Lutris
// and Heroic games. Prints the median and the slowest of the timed runs, the
// first (cold for the directory cache of this process's files) apart.
//
// With "hostile", the homes a broken or hostile launcher leaves, one by one,
// each in a process of its own so that its peak memory is its own: the
// slowest CPU time of the searches and the process's peak resident size
// (which includes writing the home, a few MB). The search's promise is 1 s of
// CPU and 256 MB for any of them.
//
// Usage: bench_places [GAMES [BOTTLES [RUNS]]]   (1000 100 21 when not given)
//        bench_places hostile [RUNS [SHAPE]]      (3 runs, every shape)
#include "places/Places.h"
#include "places/Vdf.h"
#include "support/PlaceHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

double cpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// "a b [] " over and over: a pair and a condition with no newline in sight.
std::string conditions(std::size_t bytes, std::string head = {}) {
    std::string s = std::move(head);
    while (s.size() + 7 <= bytes)
        s += "a b [] ";
    return s;
}

// "[" + commas + "]": a million empty nodes in a 1 MiB YAML or JSON file.
std::string commas() {
    return "[" + std::string(1048000, ',') + "]";
}

// "[0,0,0...]": half a million numbers in a JSON file under 1 MiB.
std::string zeros() {
    std::string s = "[0";
    for (int k = 0; k < 1048000 / 2; ++k)
        s += ",0";
    return s + "]";
}

struct Shape {
    Shape(const char *shapeName, std::function<void(const PlaceHome &)> makeHome,
          std::function<std::size_t()> timedWork = {})
        : name(shapeName), make(std::move(makeHome)), work(std::move(timedWork)) {}
    const char *name;
    std::function<void(const PlaceHome &)> make;
    // Instead of the search, when set: what is timed.
    std::function<std::size_t()> work;
};

std::vector<Shape> shapes() {
    const std::size_t mib = 1024 * 1024;
    return {
        {"vdf-1MB",
         [](const PlaceHome &h) { h.file(".local/share/Steam/steamapps/libraryfolders.vdf", conditions(1000000)); }},
        {"vdf-1MB-steam-links",
         [](const PlaceHome &h) {
             h.file(".local/share/Steam/steamapps/libraryfolders.vdf", conditions(1000000));
             h.link(".local/share/Steam", ".steam/steam");
             h.link(".local/share/Steam", ".steam/root");
         }},
        {"acf-1MB",
         [](const PlaceHome &h) {
             h.steamGame(".local/share/Steam", "220", "Half-Life 2");
             h.file(".local/share/Steam/steamapps/appmanifest_220.acf", conditions(1000000));
         }},
        {"vdf-4MiB-cap-steam-links",
         [mib](const PlaceHome &h) {
             h.file(".local/share/Steam/steamapps/libraryfolders.vdf", conditions(4 * mib));
             h.link(".local/share/Steam", ".steam/steam");
             h.link(".local/share/Steam", ".steam/root");
         }},
        {"vdf-4MiB-parser-alone", nullptr, [mib] { return parseVdf(conditions(4 * mib)).root.children.size(); }},
        {"vdf-8MiB-parser-limit", nullptr,
         [] { return parseVdf(conditions(VdfLimits::kMaxTextBytes)).root.children.size(); }},
        {"bottle-yml-commas",
         [](const PlaceHome &h) {
             h.prefix(".local/share/bottles/bottles/b0");
             h.file(".local/share/bottles/bottles/b0/bottle.yml", commas());
         }},
        {"bottle-yml-name-commas",
         [](const PlaceHome &h) {
             h.prefix(".local/share/bottles/bottles/b0");
             h.file(".local/share/bottles/bottles/b0/bottle.yml", "Name: " + commas());
         }},
        {"ten-bottles-commas",
         [](const PlaceHome &h) {
             for (int i = 0; i < 10; ++i) {
                 h.prefix(".local/share/bottles/bottles/b" + std::to_string(i));
                 h.file(".local/share/bottles/bottles/b" + std::to_string(i) + "/bottle.yml", commas());
             }
         }},
        {"ten-lutris-yml-commas",
         [](const PlaceHome &h) {
             for (int i = 0; i < 10; ++i)
                 h.file(".config/lutris/games/g" + std::to_string(i) + "-1.yml", commas());
         }},
        {"ten-heroic-json-commas",
         [](const PlaceHome &h) {
             for (int i = 0; i < 10; ++i)
                 h.file(".config/heroic/GamesConfig/g" + std::to_string(i) + ".json", zeros());
         }},
        {"200000-entries-under-a-root",
         [](const PlaceHome &h) {
             const std::filesystem::path root = h.folder(".local/share/wineprefixes");
             for (int i = 0; i < 200000; ++i)
                 std::filesystem::create_directory(root / std::to_string(i));
         }},
        {"256-libraries-8000-prefixes-no-manifests",
         [](const PlaceHome &h) {
             std::string vdf = "\"libraryfolders\" {\n";
             for (int i = 0; i < 256; ++i) {
                 const std::filesystem::path library = h.root() / ("lib" + std::to_string(i));
                 h.folder(library / "steamapps");
                 vdf += "\"" + std::to_string(i) + "\" { \"path\" \"" + library.string() + "\" }\n";
             }
             h.file(".local/share/Steam/steamapps/libraryfolders.vdf", vdf + "}\n");
             for (int i = 0; i < 8000; ++i)
                 h.prefix(".local/share/Steam/steamapps/compatdata/" + std::to_string(100000 + i) + "/pfx");
         }},
        {"every-allowance-at-once",
         [](const PlaceHome &h) {
             // 20,000 Steam prefixes, the first nine with a 1 MB manifest of
             // conditions; 20,000 folders without drive_c among the Wine
             // prefixes and as many among the bottles.
             for (int i = 0; i < 20000; ++i) {
                 const std::string id = std::to_string(100000 + i);
                 h.prefix(".local/share/Steam/steamapps/compatdata/" + id + "/pfx");
                 if (i < 9)
                     h.file(".local/share/Steam/steamapps/appmanifest_" + id + ".acf", conditions(1000000));
             }
             for (const char *folder : {".local/share/wineprefixes/", ".local/share/bottles/bottles/"})
                 for (int i = 0; i < 20000; ++i)
                     h.folder(folder + std::to_string(i));
         }},
    };
}

// One shape in a child process: its slowest run's CPU and the child's peak memory.
void runShape(const Shape &shape, int runs) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        double worst = 0;
        std::size_t found = 0;
        bool truncated = false;
        const PlaceHome h;
        if (shape.make)
            shape.make(h);
        for (int r = 0; r < runs; ++r) {
            const double start = cpuNow();
            if (shape.work) {
                found = shape.work();
            } else {
                const PlaceSearch search = searchPlaces(h.env());
                found = search.places.size();
                truncated = search.truncated;
            }
            worst = std::max(worst, cpuNow() - start);
        }
        std::printf("%-42s worst CPU %8.1f ms  %s %zu%s", shape.name, worst, shape.work ? "nodes" : "places", found,
                    truncated ? " (cut short)" : "");
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    std::printf("  peak %6.1f MB%s\n", static_cast<double>(usage.ru_maxrss) / 1024.0,
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  FAILED");
}

int hostile(int runs, const char *only) {
    for (const Shape &shape : shapes())
        if (!only || std::strcmp(only, shape.name) == 0)
            runShape(shape, runs);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "hostile") == 0)
        return hostile(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3, argc > 3 ? argv[3] : nullptr);
    const int games = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int bottles = argc > 2 ? std::atoi(argv[2]) : 100;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 21;

    const PlaceHome h;
    h.link(".local/share/Steam", ".steam/steam");
    std::string vdf = "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + h.home().string() +
                      "/.local/share/Steam\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
                      (h.root() / "disk/SteamLibrary").string() + "\"\n\t\t\"apps\"\n\t\t{\n";
    for (int i = 0; i < games; ++i) {
        const std::string id = std::to_string(10000 + i * 10);
        const std::filesystem::path library = i % 2 ? h.root() / "disk/SteamLibrary" : h.home() / ".local/share/Steam";
        h.steamGame(library, id, "Game number " + std::to_string(i));
        if (i % 2)
            vdf += "\t\t\t\"" + id + "\"\t\t\"123456789\"\n";
    }
    h.file(".local/share/Steam/steamapps/libraryfolders.vdf", vdf + "\t\t}\n\t}\n}\n");
    for (int i = 0; i < bottles; ++i) {
        const std::string name = "Bottle" + std::to_string(i);
        h.prefix(".local/share/bottles/bottles/" + name);
        std::string yml = "Arch: win64\nCustom_Path: false\nDLL_Overrides: {}\nEnvironment: Custom\n"
                          "Environment_Variables: {}\nName: My " +
                          name + "\nPath: " + name + "\nRunner: soda-7.0-9\nParameters:\n";
        for (const char *p : {"dxvk", "vkd3d", "nvapi", "latencyflex", "mangohud", "obsvkc", "gamemode", "gamescope",
                              "sync", "fsr", "discrete_gpu", "virtual_desktop", "pulseaudio_latency", "fixme_logs"})
            yml += std::string("  ") + p + ": false\n";
        h.file(".local/share/bottles/bottles/" + name + "/bottle.yml", yml);
    }
    for (int i = 0; i < 10; ++i) {
        const std::string slug = "lutris-game-" + std::to_string(i);
        h.prefix("Games/" + slug);
        h.file(".config/lutris/games/" + slug + "-1600000000.yml", "game:\n  prefix: ~/Games/" + slug + "\n");
        h.prefix("Games/Heroic/Prefixes/default/Heroic Game " + std::to_string(i));
        h.file(".config/heroic/GamesConfig/game" + std::to_string(i) + ".json",
               "{\"game" + std::to_string(i) + "\": {\"winePrefix\": \"~/Games/Heroic/Prefixes/default/Heroic Game " +
                   std::to_string(i) + "\"}}");
    }

    // Wall time is what the user waits; the process's CPU time (user and
    // system) shows the work apart from a busy machine's waits.
    std::vector<double> ms;
    std::vector<double> cpu;
    std::size_t count = 0;
    for (int r = 0; r <= runs; ++r) {
        const double cpuStart = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        count = findPlaces(h.env()).size();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (r > 0) {
            ms.push_back(took.count());
            cpu.push_back(cpuNow() - cpuStart);
        }
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("places: %zu (%d Steam games, %d bottles); %d runs: median %.2f ms (CPU %.2f ms), fastest %.2f ms, "
                "slowest %.2f ms\n",
                count, games, bottles, runs, ms[ms.size() / 2], cpu[cpu.size() / 2], ms.front(), ms.back());
    return 0;
}
