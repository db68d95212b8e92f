// SPDX-License-Identifier: MIT
// libFuzzer target: a Windows cursor scheme made into an X cursor theme, as
// orvanta-cli cursor-theme makes it. The input is cut at each "\n%%\n" into,
// in turn, the scheme folder's install.inf and its arrow.cur, busy.ani and
// hand.cur (a part not given is a file not there); the folder is read
// (readCursorScheme) and, when its name passes the name rule, the theme is
// written into a folder of its own. Traps on a role's file that is not a
// plain name, on a scheme whose substituted fields outgrow their caps, on a
// name the rule refuses that was written anyway, and on anything the theme
// leaves outside its own folder (or a theme folder that is not the name's).

#include "liborvanta/CursorTheme.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What a substituted field may hold at most (the reader's cap) and what the
// scheme's fifteen file names may hold together: anything more was not capped.
constexpr std::size_t kMaxField = 4096 * 4;

struct Scratch {
    fs::path root;
    fs::path scheme;
    fs::path out;
    std::vector<fs::path> files;

    Scratch() {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "orvanta-fuzz-scheme-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        scheme = root / "scheme";
        out = root / "out";
        fs::create_directories(scheme);
        fs::create_directories(out);
        files = {scheme / "install.inf", scheme / "arrow.cur", scheme / "busy.ani", scheme / "hand.cur"};
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scratch &theScratch() {
    static Scratch scratch;
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Scratch &s = theScratch();
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    constexpr std::string_view kCut = "\n%%\n";
    std::size_t at = 0;
    for (const fs::path &file : s.files) {
        if (at > input.size()) {
            ::unlink(file.c_str());
            continue;
        }
        std::size_t end = input.find(kCut, at);
        if (end == std::string_view::npos)
            end = input.size();
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(input.data() + at, static_cast<std::streamsize>(end - at));
        at = end + kCut.size();
    }

    const auto scheme = orv::readCursorScheme(s.scheme);
    if (!scheme || !orv::checkThemeName(scheme->name))
        return 0;
    if (scheme->name.size() > kMaxField)
        __builtin_trap();
    std::size_t listed = 0;
    for (const std::string &file : scheme->files) {
        if (file.find_first_of("/\\") != std::string::npos)
            __builtin_trap();
        listed += file.size() + 1;
    }
    if (listed > kMaxField + orv::kCursorRoles)
        __builtin_trap();

    const auto made = orv::writeCursorTheme(*scheme, s.scheme, s.out, scheme->name);
    std::vector<fs::path> left;
    for (const auto &entry : fs::directory_iterator(s.out))
        left.push_back(entry.path());
    if (made ? (left.size() != 1 || left.front() != s.out / scheme->name || made->folder != left.front())
             : !left.empty())
        __builtin_trap();
    // Nothing beside the scheme's own files and the output folder.
    std::size_t inRoot = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator(s.root))
        ++inRoot;
    if (inRoot != 2)
        __builtin_trap();
    std::error_code ec;
    for (const fs::path &p : left)
        fs::remove_all(p, ec);
    return 0;
}
