// SPDX-License-Identifier: MIT
#pragma once
// The folder the window opens on. The classic program opened on its own
// folder, which held the program and the files it was shipped with; an
// installed program's folder (/usr/bin, /usr/local/bin) holds no Windows file,
// so there the window goes back to the folder it showed last instead.

#include <filesystem>
#include <optional>

namespace orv {

struct StartFolderInputs {
    std::filesystem::path argument;                 // a folder named on the command line; empty when none
    std::filesystem::path programFolder;            // the folder the running program sits in
    std::filesystem::path installBinDir;            // the bin folder the build installs into
    std::optional<std::filesystem::path> lastShown; // the folder the window showed last, if any
    std::filesystem::path home;
};

// True for the folder the program is installed into, or any folder under
// /usr, where a distribution installs programs.
[[nodiscard]] bool isInstalledProgramFolder(const std::filesystem::path &folder,
                                            const std::filesystem::path &installBinDir);

// The argument when given; else the program's folder, unless that is an
// installed program folder: then the last folder shown while it still is a
// folder, the home folder otherwise.
[[nodiscard]] std::filesystem::path chooseStartFolder(const StartFolderInputs &in);

} // namespace orv
