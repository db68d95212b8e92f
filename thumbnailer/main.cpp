// SPDX-License-Identifier: MIT
#include "platform/PictureWriters.h"
#include "thumbnailer/Thumbnailer.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    orv::installInterruptCleanup();
    // The program name is dropped, since run expects only the words after it.
    const std::vector<std::string> args(argv + 1, argv + argc);
    // run's result is the process exit status: 0, 1 or 2.
    return orv::thumb::run(args, std::cout, std::cerr);
}
