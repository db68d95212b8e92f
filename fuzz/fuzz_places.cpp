// SPDX-License-Identifier: MIT
// libFuzzer target: the places search over a made-up home whose launchers'
// files are the input. The input is cut at each "\n%%\n" into, in turn,
// Steam's libraryfolders.vdf (reached through ~/.steam/steam and ~/.steam/root
// as well), a game's appmanifest_220.acf, a bottle.yml, a Lutris game's .yml
// and a Heroic game's .json; a part not given is a file not there. The home
// holds the prefixes these files name in their seeds (Steam's 220, the bottle
// b0, ~/Games/g, ~/Games/heroic). Traps on a label unfit to show or longer
// than its limit, on a place that is not a folder, and on more places than
// the home has folders for (a place listed twice).

#include "places/Places.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Home {
    fs::path root;
    fs::path home;
    std::vector<fs::path> files;

    Home() {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "orvanta-fuzz-places-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        home = root / "home";
        const fs::path steam = home / ".local/share/Steam";
        for (const fs::path &p : {steam / "steamapps/compatdata/220/pfx/drive_c", home / ".steam",
                                  home / ".local/share/bottles/bottles/b0/drive_c", home / ".config/lutris/games",
                                  home / ".config/heroic/GamesConfig", home / "Games/g/drive_c",
                                  home / "Games/heroic/drive_c", root / "media/fuzz"})
            fs::create_directories(p);
        fs::create_directory_symlink(steam, home / ".steam/steam");
        fs::create_directory_symlink(steam, home / ".steam/root");
        files = {steam / "steamapps/libraryfolders.vdf", steam / "steamapps/appmanifest_220.acf",
                 home / ".local/share/bottles/bottles/b0/bottle.yml", home / ".config/lutris/games/g-1.yml",
                 home / ".config/heroic/GamesConfig/g.json"};
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    [[nodiscard]] orv::PlaceEnvironment env() const {
        orv::PlaceEnvironment e;
        e.home = home;
        e.user = "fuzz";
        e.mediaRoots = {root / "media"};
        return e;
    }
};

Home &theHome() {
    static Home home;
    return home;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Home &h = theHome();
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    constexpr std::string_view kCut = "\n%%\n";
    std::size_t at = 0;
    for (std::size_t i = 0; i < h.files.size(); ++i) {
        if (at > input.size()) {
            ::unlink(h.files[i].c_str());
            continue;
        }
        std::size_t end = input.find(kCut, at);
        if (end == std::string_view::npos)
            end = input.size();
        std::ofstream(h.files[i], std::ios::binary | std::ios::trunc)
            .write(input.data() + at, static_cast<std::streamsize>(end - at));
        at = end + kCut.size();
    }

    const orv::PlaceSearch search = orv::searchPlaces(h.env());
    // The home, Steam's prefix, the bottle and the two prefixes a launcher
    // may name: a library list or a launcher may name folders outside the
    // home, but none of them holds a prefix.
    if (search.places.size() > 5)
        __builtin_trap();
    for (const orv::Place &p : search.places) {
        if (p.label.size() > orv::PlaceLimits::kMaxLabelBytes)
            __builtin_trap();
        for (const char c : p.label)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                __builtin_trap();
        struct stat st {};
        if (::stat(p.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            __builtin_trap();
    }
    return 0;
}
