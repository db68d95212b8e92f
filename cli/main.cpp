#include "CliCommands.h"
#include "PictureWriters.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    // An interrupted export leaves none of its temporary files behind.
    orv::installInterruptCleanup();
    const std::vector<std::string> args(argv + 1, argv + argc);
    return orv::cli::run(args, std::cout, std::cerr);
}
