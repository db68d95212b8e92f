#include "Thumbnailer.h"

#include <QCoreApplication>
#include <QStringList>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    // PNG and BMP are built into Qt: with no plugin folder Qt does not load
    // every image-format plugin (and their libraries) on the first decode,
    // which took longer than all the thumbnail's own work.
    QCoreApplication::setLibraryPaths(QStringList());
    const std::vector<std::string> args(argv + 1, argv + argc);
    return orv::thumb::run(args, std::cout, std::cerr);
}
