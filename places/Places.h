// SPDX-License-Identifier: MIT
#pragma once
// Where Windows programs live on a Linux desktop: the home folder, Wine
// prefixes, bottles, game launchers' prefixes and removable media. A prefix
// counts when it has a drive_c folder, and the place is that folder.
//
// The launchers' files are read as untrusted input: each one through the
// bounded reader, with a size cap; a file that is missing, unreadable, too
// large or broken is passed over, never an error. Folders reached two ways (a
// link, a library listed twice) are listed once, and a launcher's file reached
// two ways is read once. The whole search draws on one allowance of folder
// entries, lookups, bytes read and parsed nodes (PlaceLimits), each charged
// before the work is done; when one runs out the search gives what it found
// and says it was cut short.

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
    std::string user;                 // the login name, for the removable media's folders
    // Where desktops mount removable media, each with a folder per user below it.
    std::vector<std::filesystem::path> mediaRoots{"/run/media", "/media"};

    // From this process's environment. No account lookup when HOME is unset:
    // the home is the user's choice. The user is the login name of the
    // effective user, which is what the desktop names the media's folder
    // after, even in a session without USER (a service, env -i); USER only
    // when the account cannot be looked up.
    [[nodiscard]] static PlaceEnvironment fromProcess();
};

struct PlaceLimits {
    // Launcher files are a few KiB; a larger one is not theirs.
    static constexpr std::size_t kMaxConfigBytes = 1024 * 1024;
    // libraryfolders.vdf grows with every installed game's entry.
    static constexpr std::size_t kMaxLibraryListBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxEntriesPerFolder = 10000;
    static constexpr std::size_t kMaxSteamLibraries = 256;
    static constexpr std::size_t kMaxLabelBytes = 256;
    // A YAML or JSON file is refused, before its parser allocates anything,
    // when it may hold more nodes or nest deeper than these; a launcher's
    // file holds a few hundred nodes, three or four deep.
    static constexpr std::size_t kMaxFileNodes = 20000;
    static constexpr std::size_t kMaxFileDepth = 64;

    // What one search may spend in all, whatever the home holds: folder
    // entries listed, lookups (a stat or an open), bytes of launcher files
    // read and nodes those files may parse into.
    static constexpr std::size_t kMaxEntries = 200000;
    static constexpr std::size_t kMaxLookups = 60000;
    static constexpr std::size_t kMaxTextBytes = 8 * 1024 * 1024;
    static constexpr std::size_t kMaxNodes = 400000;
};

struct PlaceSearch {
    std::vector<Place> places;
    // A limit of PlaceLimits was reached: some places may be missing, or
    // named by their folders.
    bool truncated = false;
};

// Every place, and whether the search was cut short by its limits.
[[nodiscard]] PlaceSearch searchPlaces(const PlaceEnvironment &env);

// Every place of this environment, grouped by kind in PlaceKind's order and by
// label within a kind (Wine's own prefix first among Wine's).
[[nodiscard]] std::vector<Place> findPlaces(const PlaceEnvironment &env);

// "home", "wine", "bottles", "steam", "lutris", "heroic", "playonlinux", "media":
// the kind as the command line prints it.
[[nodiscard]] std::string_view placeKindName(PlaceKind kind);

} // namespace orv
