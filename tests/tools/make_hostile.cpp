// SPDX-License-Identifier: MIT
// Writes the hostile files of support/HostileFiles.h into a folder, one file
// each, named after their table entry: seeds for the fuzzer, or inputs to try
// a command on by hand.
//
//   make_hostile OUTDIR
#include "support/HostileFiles.h"

#include <iostream>

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: make_hostile OUTDIR\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::size_t n = 0;
    for (const auto &sample : orv::test::hostile::samples()) {
        orv::test::writeBytes(out / ("hostile_" + sample.name), sample.bytes);
        ++n;
    }
    std::cout << n << " hostile files in " << out.string() << "\n";
    return 0;
}
