// SPDX-License-Identifier: MIT
#pragma once
// Where Windows programs live on a Linux desktop: the home folder, Wine
// prefixes, bottles, game launchers' prefixes and removable media. A prefix
// counts when it has a drive_c folder, and the place is that folder.
//
// The launchers' files are read as untrusted input: each one through the
// bounded reader, with a size cap; a file that is missing, unreadable, too
// large or broken is passed over, never an error. Folders reached two ways (a
// link, a library listed twice) are listed once.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class PlaceKind { Home, Wine, Bottles, Steam, Lutris, Heroic, PlayOnLinux, Media };

struct Place {
    PlaceKind kind = PlaceKind::Home;
    std::string label;          // UTF-8 as the program names it: the bottle, the game, the folder
    std::filesystem::path path; // the folder to open: a prefix's drive_c, a medium's mount point
    bool defaultPrefix = false; // Wine's own prefix (~/.wine), which has no name of its own
};

// What the finder looks at, given explicitly so tests can point it at a made-up home.
struct PlaceEnvironment {
    std::filesystem::path home;
    std::filesystem::path dataHome;   // XDG_DATA_HOME; home/.local/share when empty or relative
    std::filesystem::path configHome; // XDG_CONFIG_HOME; home/.config when empty or relative
    std::filesystem::path winePrefix; // WINEPREFIX; none when empty
    std::string user;                 // USER, for the removable media's folders
    // Where desktops mount removable media, each with a folder per user below it.
    std::vector<std::filesystem::path> mediaRoots{"/run/media", "/media"};

    // From this process's environment. No account lookup when HOME is unset:
    // the command-line programs link statically and use no name service.
    [[nodiscard]] static PlaceEnvironment fromProcess();
};

struct PlaceLimits {
    // Launcher files are a few KiB; a larger one is not theirs.
    static constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
    // libraryfolders.vdf grows with every installed game's entry.
    static constexpr std::size_t kMaxLibraryListBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxEntriesPerFolder = 100000;
    static constexpr std::size_t kMaxSteamLibraries = 256;
    static constexpr std::size_t kMaxLabelBytes = 256;
};

// Every place of this environment, grouped by kind in PlaceKind's order and by
// label within a kind (Wine's own prefix first among Wine's).
[[nodiscard]] std::vector<Place> findPlaces(const PlaceEnvironment &env);

// "home", "wine", "bottles", "steam", "lutris", "heroic", "playonlinux", "media":
// the kind as the command line prints it.
[[nodiscard]] std::string_view placeKindName(PlaceKind kind);

} // namespace orv
