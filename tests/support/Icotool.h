// SPDX-License-Identifier: MIT
#pragma once
// icotool (icoutils) as the independent reader of the .ico and .cur files we
// write: what `icotool -l` says of a file, one entry a listed image.

#include "support/Process.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace orv::test {

struct IcotoolEntry {
    std::string line; // as icotool printed it, e.g. "--icon --index=1 --width=32 --height=32 ..."
    bool cursor = false;
    int index = 0, width = 0, height = 0, bitDepth = 0, paletteSize = 0, hotspotX = 0, hotspotY = 0;
};

struct IcotoolListing {
    int code = -1;   // icotool's exit code; -1 when it could not run
    std::string err; // its remarks
    std::vector<IcotoolEntry> entries;
};

// `icotool -l FILE`. A missing icotool is a run that failed (code -1 or 127),
// never a listing with no entries that a test could take for a pass.
inline IcotoolListing icotoolList(const std::filesystem::path &file) {
    const ProcessRun run = runProgram({"icotool", "-l", file.string()}, {.input = "", .timeoutMs = 60000});
    IcotoolListing listing{run.code, run.err, {}};
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("--icon", 0) != 0 && line.rfind("--cursor", 0) != 0)
            continue;
        IcotoolEntry e{line, line.rfind("--cursor", 0) == 0};
        std::istringstream words(line);
        for (std::string word; words >> word;) {
            const std::size_t eq = word.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = word.substr(0, eq);
            const int value = std::atoi(word.c_str() + eq + 1);
            for (const auto &[name, field] :
                 {std::pair{"--index", &e.index}, std::pair{"--width", &e.width}, std::pair{"--height", &e.height},
                  std::pair{"--bit-depth", &e.bitDepth}, std::pair{"--palette-size", &e.paletteSize},
                  std::pair{"--hotspot-x", &e.hotspotX}, std::pair{"--hotspot-y", &e.hotspotY}})
                if (key == name)
                    *field = value;
        }
        listing.entries.push_back(std::move(e));
    }
    return listing;
}

} // namespace orv::test
