// SPDX-License-Identifier: MIT
// Finding the places of a large home: 1,000 Steam games in two libraries (one
// reached through a link), 100 bottles with their bottle.yml, a few Lutris
// and Heroic games. Prints the median and the slowest of the timed runs, the
// first (cold for the directory cache of this process's files) apart.
//
// Usage: bench_places [GAMES [BOTTLES [RUNS]]]   (1000 100 21 when not given)
#include "liborvanta/Places.h"
#include "support/PlaceHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <time.h>

using namespace orv;
using namespace orv::test;

int main(int argc, char **argv) {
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
    const auto cpuNow = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    };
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
