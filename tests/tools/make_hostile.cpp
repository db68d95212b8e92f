// SPDX-License-Identifier: MIT
// Writes the hostile files of support/HostileFiles.h into a folder, one file
// each, named after their table entry: seeds for the fuzzer, or inputs to try
// a command on by hand. Then a shape the benchmark's table leaves out, since
// a file under 1 MiB cannot hold enough of it to strain a release build but a
// fuzzer mutates it well: a picture of noise that must be encoded again
// (a broken ancillary chunk keeps it from being copied as stored).
//
//   make_hostile OUTDIR
#include "support/HostileFiles.h"

#include <iostream>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: make_hostile OUTDIR\n";
        return 2;
    }
    using namespace orv::test::hostile;
    const std::filesystem::path out = argv[1];
    std::size_t n = 0;
    for (const auto &table : {samples(), cursorGroupSamples()}) {
        for (const auto &sample : table) {
            orv::test::writeBytes(out / ("hostile_" + sample.name), sample.bytes);
            ++n;
        }
    }
    const std::vector<std::uint8_t> noise = pngFrom(256, 256, noiseRows(256, 256), {{"gAMA", {0, 0, 0, 0}}});
    orv::test::writeBytes(
        out / "hostile_unsound-noise-png-16-times",
        sharedPe({.groupNames = 4, .groupEntries = 16, .iconNames = 16, .image = noise, .groupSide = 256}));
    ++n;
    std::cout << n << " hostile files in " << out.string() << "\n";
    return 0;
}
