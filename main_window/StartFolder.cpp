// SPDX-License-Identifier: MIT
#include "main_window/StartFolder.h"

#include <system_error>

namespace orv {

namespace {

// The same folder however it is spelt (links, "..", a trailing separator).
std::filesystem::path normalised(const std::filesystem::path &p) {
    std::error_code ec;
    // weakly_canonical resolves links and "..", and still works on a path whose tail does not
    // exist; when it fails, a purely lexical normalisation still lets spellings compare.
    std::filesystem::path n = std::filesystem::weakly_canonical(p, ec);
    if (ec)
        n = p.lexically_normal();
    // "/usr/bin/" has an empty file name; taking the parent gives "/usr/bin", while the root "/"
    // is kept as it is.
    if (!n.has_filename() && n.has_parent_path() && n != n.root_path())
        n = n.parent_path();
    return n;
}

// An element-wise prefix test: "/usr/local/bin" and "/usr" itself are under "/usr", "/usrx" is
// not.
bool isUnder(const std::filesystem::path &p, const std::filesystem::path &top) {
    auto a = p.begin();
    for (auto b = top.begin(); b != top.end(); ++b, ++a) {
        if (b->empty())
            continue; // a trailing separator
        if (a == p.end() || *a != *b)
            return false;
    }
    return true;
}

bool isFolder(const std::filesystem::path &p) {
    std::error_code ec;
    // With an error code, a missing or unreadable path is simply no folder, and nothing throws.
    return std::filesystem::is_directory(p, ec);
}

} // namespace

bool isInstalledProgramFolder(const std::filesystem::path &folder, const std::filesystem::path &installBinDir) {
    if (folder.empty())
        return false;
    const std::filesystem::path f = normalised(folder);
    if (!installBinDir.empty() && f == normalised(installBinDir))
        return true;
    return isUnder(f, "/usr");
}

std::filesystem::path chooseStartFolder(const StartFolderInputs &in) {
    if (!in.argument.empty())
        return in.argument;
    if (!isInstalledProgramFolder(in.programFolder, in.installBinDir))
        return in.programFolder;
    if (in.lastShown && !in.lastShown->empty() && isFolder(*in.lastShown))
        return *in.lastShown;
    return in.home;
}

} // namespace orv
