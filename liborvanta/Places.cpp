// SPDX-License-Identifier: MIT
#include "liborvanta/Places.h"

#include "liborvanta/Vdf.h"
#include "platform/ByteSource.h"
#include "platform/FileFinder.h"

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <utility>

namespace orv {

namespace fs = std::filesystem;

namespace {

// The whole of a small file through the bounded reader; nothing when it is
// missing, not a regular file, unreadable or larger than cap.
std::optional<std::string> readSmallFile(const std::unique_ptr<FileSource> &source, std::size_t cap) {
    if (!source)
        return std::nullopt;
    // The size is checked first so an oversized file is never read; the reader is capped again in
    // case the file grows.
    const std::uint64_t size = source->size();
    if (size > cap)
        return std::nullopt;
    const ByteReader reader(*source);
    const std::optional<std::vector<std::uint8_t>> bytes = reader.bytes(0, size, cap);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> readSmallFile(const Expected<std::unique_ptr<FileSource>> &opened, std::size_t cap) {
    // A file that fails to open reads as nothing, the same as a missing one.
    return opened ? readSmallFile(*opened, cap) : std::nullopt;
}

std::optional<std::string> readSmallFile(const fs::path &file, std::size_t cap) {
    return readSmallFile(FileSource::open(file), cap);
}

// The names in a folder that keep says to keep, at most kMaxEntriesPerFolder
// of them.
template <class Keep>
std::vector<std::string> keptNames(const fs::path &folder, Keep keep) {
    std::vector<std::string> names;
    // A folder that cannot be listed gives no names.
    std::optional<FolderListing> listing = listFolder(folder);
    if (!listing)
        return names;
    for (ListedEntry &e : listing->entries) {
        // Only kept names count toward the limit; rejected entries do not stop the scan.
        if (names.size() >= PlaceLimits::kMaxEntriesPerFolder)
            break;
        if (keep(e))
            names.push_back(std::move(e.name));
    }
    return names;
}

// The subfolders of a folder (or what may be one), dot-entries left out
// (never a prefix or a bottle of anyone's making).
std::vector<std::string> folderNames(const fs::path &folder) {
    return keptNames(folder, [](const ListedEntry &e) {
        // Unknown entry types are kept because they may still be folders. Only File and Other are
        // excluded, together with every name that starts with '.'.
        return !e.name.empty() && e.name[0] != '.' && e.type != EntryType::File && e.type != EntryType::Other;
    });
}

// The files of a folder whose names end in suffix.
std::vector<std::string> folderFiles(const fs::path &folder, std::string_view suffix) {
    return keptNames(folder, [suffix](const ListedEntry &e) {
        // The name must be longer than the suffix, so a file named just ".yml" is skipped. Unknown
        // types are kept here too.
        return e.type != EntryType::Directory && e.type != EntryType::Other && e.name.size() > suffix.size() &&
               e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

// A label fit to show: control characters become spaces, and a long one is cut
// at a character boundary.
std::string cleanLabel(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), PlaceLimits::kMaxLabelBytes));
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass through unchanged, so UTF-8 survives; bytes below 0x20 and DEL
        // become spaces.
        out.push_back(b < 0x20 || b == 0x7F ? ' ' : c);
    }
    if (out.size() > PlaceLimits::kMaxLabelBytes) {
        std::size_t cut = PlaceLimits::kMaxLabelBytes;
        // Steps back while the byte at cut is a UTF-8 continuation byte (10xxxxxx). Cut then sits
        // on the lead byte, and resize drops the whole partial character.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    // Trims spaces at both ends, including those left by control characters. An all-space label
    // becomes empty, and callers fall back to the folder name.
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

// The last name of a folder's path, whether or not it ends in a separator.
std::string folderName(const fs::path &folder) {
    // "/a/b/" normalizes with an empty filename, so its parent "/a/b" gives "b".
    fs::path p = folder.lexically_normal();
    if (!p.has_filename())
        p = p.parent_path();
    return p.filename().string();
}

bool startsWithDigitsOnly(std::string_view s) {
    // True only when every character is a digit; empty text is false.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class Finder {
public:
    explicit Finder(const PlaceEnvironment &env) : env_(env) {
        // An empty or relative XDG value is ignored in favour of the home-based default.
        dataHome_ = env.dataHome.is_absolute() ? env.dataHome : env.home / ".local" / "share";
        configHome_ = env.configHome.is_absolute() ? env.configHome : env.home / ".config";
    }

    std::vector<Place> run() {
        // Without an absolute home, only media folders are searched.
        if (env_.home.is_absolute()) {
            // Home is added first, so it claims its directory before any other route to the same
            // folder.
            addFolder(PlaceKind::Home, folderName(env_.home), env_.home);
            wine();
            bottles();
            steam();
            lutris();
            heroic();
            playOnLinux();
        }
        media();
        // Sorts by kind, then puts the default prefix first, then orders labels without ASCII
        // case. The stable sort keeps discovery order for ties.
        std::stable_sort(places_.begin(), places_.end(), [](const Place &a, const Place &b) {
            if (a.kind != b.kind)
                return a.kind < b.kind;
            // When exactly one of the two is the default, a comes first only if it is that one.
            if (a.defaultPrefix != b.defaultPrefix)
                return a.defaultPrefix;
            return lessLabel(a.label, b.label);
        });
        return std::move(places_);
    }

private:
    static bool lessLabel(const std::string &a, const std::string &b) {
        // Folds only ASCII A-Z; other bytes compare by unsigned value.
        const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
            return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y));
        });
    }

    // Adds folder once: a folder already listed, reached another way, is not listed again.
    bool addFolder(PlaceKind kind, std::string_view label, const fs::path &folder, bool defaultPrefix = false) {
        // When the folder is not there, nothing is added and false is returned, which lets
        // addPrefix try the Proton layout.
        const std::optional<DirectoryId> id = directoryId(folder);
        if (!id)
            return false;
        addKnown(kind, label, folder, *id, defaultPrefix);
        return true;
    }

    void addKnown(PlaceKind kind, std::string_view label, const fs::path &folder, DirectoryId id,
                  bool defaultPrefix = false) {
        // Duplicates are found by directory identity, not path text. A folder reached through a
        // link or another launcher keeps the kind and label of whoever added it first.
        if (seen_.insert(id).second) {
            std::string shown = cleanLabel(label);
            if (shown.empty())
                shown = cleanLabel(folderName(folder));
            // The path is normalized lexically only; links are not resolved.
            places_.push_back(Place{kind, std::move(shown), folder.lexically_normal(), defaultPrefix});
        }
    }

    // A Wine prefix: its drive_c, or that of the Proton layout (prefix/pfx/drive_c).
    void addPrefix(PlaceKind kind, std::string_view label, const fs::path &prefix, bool defaultPrefix = false) {
        // The label is settled once, so both drive_c layouts get the same one.
        std::string shown = cleanLabel(label);
        if (shown.empty())
            shown = folderName(prefix);
        // prefix/pfx/drive_c is tried only when prefix/drive_c was not added.
        if (!addFolder(kind, shown, prefix / "drive_c", defaultPrefix))
            (void)addFolder(kind, shown, prefix / "pfx" / "drive_c", defaultPrefix);
    }

    // A prefix named in a launcher's file: absolute, or under the home with "~/".
    std::optional<fs::path> prefixPath(const std::string &text) const {
        // Empty, very long or NUL-containing text is refused before any path is built.
        if (text.empty() || text.size() > 4096 || text.find('\0') != std::string::npos)
            return std::nullopt;
        if (text == "~")
            return env_.home;
        // "~/games" becomes home/games. "~user" is not absolute and is refused below.
        if (text.rfind("~/", 0) == 0)
            return env_.home / text.substr(2);
        fs::path p(text);
        if (!p.is_absolute())
            return std::nullopt;
        return p;
    }

    void wine() {
        // Marked as the default so it sorts first among Wine places.
        addPrefix(PlaceKind::Wine, "default", env_.home / ".wine", true);
        // A WINEPREFIX that is also ~/.wine is dropped as a duplicate by addKnown.
        if (!env_.winePrefix.empty() && env_.winePrefix.is_absolute())
            addPrefix(PlaceKind::Wine, folderName(env_.winePrefix), env_.winePrefix);
        const fs::path prefixes = dataHome_ / "wineprefixes";
        for (const std::string &name : folderNames(prefixes))
            addPrefix(PlaceKind::Wine, name, prefixes / name);
    }

    void bottles() {
        // The native and the Flatpak bottle stores are both searched.
        for (const fs::path &folder :
             {dataHome_ / "bottles" / "bottles", env_.home / ".var/app/com.usebottles.bottles/data/bottles/bottles"}) {
            for (const std::string &name : folderNames(folder)) {
                const fs::path bottle = folder / name;
                std::string label = name;
                // The bottle's own name; its folder's name is a file-system-safe form of it.
                if (std::optional<std::string> text =
                        readSmallFile(bottle / "bottle.yml", PlaceLimits::kMaxConfigBytes)) {
                    if (std::optional<std::string> name = bottleName(*text))
                        label = std::move(*name);
                }
                addPrefix(PlaceKind::Bottles, label, bottle);
            }
        }
    }

    // The top-level Name of a bottle.yml. Bottles writes a hundred lines of
    // block YAML with its top-level keys at the start of a line: the line of
    // Name alone is given to the YAML parser, which costs a hundredth of the
    // whole file; a file written otherwise is parsed whole.
    static std::optional<std::string> bottleName(const std::string &text) {
        try {
            for (std::size_t at = 0; at < text.size();) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos)
                    end = text.size();
                // Only a "Name:" at the very start of a line counts, so nested keys inside
                // indented blocks are skipped.
                if (text.compare(at, 5, "Name:") == 0) {
                    // Just that line is parsed. A non-scalar Name gives nullopt without falling
                    // back to the whole file.
                    const YAML::Node line = YAML::Load(text.substr(at, end - at));
                    if (line.IsMap() && line["Name"] && line["Name"].IsScalar())
                        return line["Name"].as<std::string>();
                    return std::nullopt;
                }
                at = end + 1;
            }
            // Reached only when no line starts with "Name:".
            const YAML::Node doc = YAML::Load(text);
            if (doc.IsMap() && doc["Name"] && doc["Name"].IsScalar())
                return doc["Name"].as<std::string>();
        } catch (const std::exception &) {
            // A broken bottle.yml: the folder's name stands.
        }
        return std::nullopt;
    }

    void steam() {
        const fs::path flatpak = env_.home / ".var/app/com.valvesoftware.Steam";
        // Several of these roots are usually links to one another; libraries are deduplicated
        // below by the identity of their steamapps folder.
        const std::vector<fs::path> roots = {
            dataHome_ / "Steam",       env_.home / ".local/share/Steam", env_.home / ".steam/steam",
            env_.home / ".steam/root", flatpak / ".local/share/Steam",   flatpak / "data/Steam"};
        // Every library once, however many roots list it and through whatever links.
        std::vector<fs::path> libraries;
        std::set<DirectoryId> known;
        const auto addLibrary = [&](const fs::path &library) {
            if (libraries.size() >= PlaceLimits::kMaxSteamLibraries)
                return;
            // A library counts only if its steamapps folder is there, and each folder counts once.
            const std::optional<DirectoryId> id = directoryId(library / "steamapps");
            if (id && known.insert(*id).second)
                libraries.push_back(library);
        };
        for (const fs::path &root : roots) {
            // Each root is a library in its own right before its list is read.
            addLibrary(root);
            const std::optional<std::string> text =
                readSmallFile(root / "steamapps" / "libraryfolders.vdf", PlaceLimits::kMaxLibraryListBytes);
            if (!text)
                continue;
            const VdfResult vdf = parseVdf(*text);
            // A file that fails to parse, or that has no libraryfolders block, adds nothing more.
            const VdfNode *list = vdf.ok() ? vdf.root.child("libraryfolders") : nullptr;
            if (!list || !list->block)
                continue;
            for (const VdfNode &entry : list->children) {
                // Today's form: "0" { "path" "..." }; the older one: "1" "/path".
                const std::string path = entry.block                       ? std::string(entry.text("path"))
                                         : startsWithDigitsOnly(entry.key) ? entry.value
                                                                           : std::string();
                // An entry that fits neither form gives an empty path, which prefixPath refuses,
                // as it does relative paths.
                if (std::optional<fs::path> library = prefixPath(path))
                    addLibrary(*library);
            }
        }
        // Each library's steamapps folder stays open while its prefixes and
        // manifests are looked up from it: a thousand games cost a thousand
        // short lookups, not a thousand walks down a long path.
        std::vector<std::optional<FolderListing>> apps;
        // apps[i] belongs to libraries[i], and holds nullopt where steamapps cannot be listed.
        for (const fs::path &library : libraries)
            apps.push_back(listFolder(library / "steamapps"));
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            std::optional<FolderListing> compat = listFolder(libraries[i] / "steamapps" / "compatdata");
            if (!compat)
                continue;
            std::size_t seenEntries = 0;
            for (const ListedEntry &entry : compat->entries) {
                // Every entry counts toward the limit, skipped ones included.
                if (++seenEntries > PlaceLimits::kMaxEntriesPerFolder)
                    break;
                if (entry.name.empty() || entry.name[0] == '.' || entry.type == EntryType::File)
                    continue;
                // The manifest is read only for a prefix that is there and new.
                std::string drive = entry.name + "/pfx/drive_c";
                // The Proton layout is tried first, then a plain prefix.
                std::optional<DirectoryId> id = directoryIdIn(compat->folder, drive);
                if (!id) {
                    drive = entry.name + "/drive_c";
                    id = directoryIdIn(compat->folder, drive);
                }
                // Already-seen prefixes are dropped before gameName, so their manifests are never
                // read.
                if (id && !seen_.count(*id))
                    addKnown(PlaceKind::Steam, gameName(apps, i, entry.name), compat->folder.path() / drive, *id);
            }
        }
    }

    // The game's name from its manifest, in the prefix's library or another; its id when none says.
    static std::string gameName(const std::vector<std::optional<FolderListing>> &apps, std::size_t library,
                                const std::string &appId) {
        // A compatdata folder whose name is not all digits is labelled by that name.
        if (!startsWithDigitsOnly(appId))
            return appId;
        const ListedEntry manifest{"appmanifest_" + appId + ".acf", EntryType::Unknown};
        const auto nameIn = [&](const FolderListing &steamapps) -> std::string {
            const std::optional<std::string> text =
                readSmallFile(FileSource::openIn(steamapps.folder, manifest), PlaceLimits::kMaxConfigBytes);
            if (!text)
                return {};
            const VdfResult vdf = parseVdf(*text);
            const VdfNode *state = vdf.ok() ? vdf.root.child("AppState") : nullptr;
            return state ? std::string(state->text("name")) : std::string();
        };
        // The prefix's own library is searched first, then the others in order; the first
        // non-empty name wins.
        std::string name = apps[library] ? nameIn(*apps[library]) : std::string();
        for (std::size_t i = 0; name.empty() && i < apps.size(); ++i)
            if (i != library && apps[i])
                name = nameIn(*apps[i]);
        // With no manifest naming the game, the app id is the label.
        return name.empty() ? appId : name;
    }

    void lutris() {
        const fs::path flatpak = env_.home / ".var/app/net.lutris.Lutris";
        // Config and data locations, native and Flatpak, are all searched.
        for (const fs::path &folder : {configHome_ / "lutris/games", dataHome_ / "lutris/games",
                                       flatpak / "config/lutris/games", flatpak / "data/lutris/games"}) {
            for (const std::string &file : folderFiles(folder, ".yml")) {
                const std::optional<std::string> text = readSmallFile(folder / file, PlaceLimits::kMaxConfigBytes);
                if (!text)
                    continue;
                std::string prefix;
                std::string name;
                try {
                    const YAML::Node doc = YAML::Load(*text);
                    // A continue inside the try skips just this file.
                    if (!doc.IsMap())
                        continue;
                    const YAML::Node game = doc["game"];
                    // Only files with a scalar game.prefix name a prefix.
                    if (!game || !game.IsMap() || !game["prefix"] || !game["prefix"].IsScalar())
                        continue;
                    prefix = game["prefix"].as<std::string>();
                    if (doc["name"] && doc["name"].IsScalar())
                        name = doc["name"].as<std::string>();
                } catch (const std::exception &) {
                    continue;
                }
                if (name.empty())
                    name = lutrisSlug(file);
                if (std::optional<fs::path> p = prefixPath(prefix))
                    addPrefix(PlaceKind::Lutris, name, *p);
            }
        }
    }

    // "half-life-2-1612345678.yml" names the game "half-life-2": the slug
    // Lutris gives it, before the time the file was made.
    static std::string lutrisSlug(const std::string &file) {
        // folderFiles only returns names longer than ".yml", so dropping four characters is in
        // range.
        std::string stem = file.substr(0, file.size() - 4);
        const std::size_t dash = stem.rfind('-');
        // "game-" leaves an empty tail and "-123" has its dash at 0; both stay whole.
        // "half-life-2-1612345678" drops its numeric tail.
        if (dash != std::string::npos && dash > 0 && startsWithDigitsOnly(std::string_view(stem).substr(dash + 1)))
            stem.resize(dash);
        return stem;
    }

    void heroic() {
        for (const fs::path &folder : {configHome_ / "heroic/GamesConfig",
                                       env_.home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
            for (const std::string &file : folderFiles(folder, ".json")) {
                const std::optional<std::string> text = readSmallFile(folder / file, PlaceLimits::kMaxConfigBytes);
                if (!text)
                    continue;
                // Invalid JSON yields a discarded value rather than throwing; it is not an object,
                // so the file is skipped.
                const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
                if (!doc.is_object())
                    continue;
                // { "<game id>": { "winePrefix": "...", ... }, "version": ... }
                for (const auto &[key, settings] : doc.items()) {
                    // Top-level entries that are not objects, such as "version", are skipped.
                    if (!settings.is_object())
                        continue;
                    const auto found = settings.find("winePrefix");
                    if (found == settings.end() || !found->is_string())
                        continue;
                    // Heroic names each game's prefix folder after the game.
                    if (std::optional<fs::path> p = prefixPath(found->get<std::string>()))
                        addPrefix(PlaceKind::Heroic, folderName(*p), *p);
                }
            }
        }
    }

    void playOnLinux() {
        const fs::path prefixes = env_.home / ".PlayOnLinux" / "wineprefix";
        for (const std::string &name : folderNames(prefixes))
            addPrefix(PlaceKind::PlayOnLinux, name, prefixes / name);
    }

    void media() {
        // The user name must be a single path component, so it cannot climb out of a media root.
        if (env_.user.empty() || env_.user.find('/') != std::string::npos || env_.user == "." || env_.user == "..")
            return;
        for (const fs::path &root : env_.mediaRoots) {
            const fs::path mine = root / env_.user;
            // Each folder under root/<user> (a mounted drive, for instance) becomes a Media place
            // named after it.
            for (const std::string &name : folderNames(mine))
                addFolder(PlaceKind::Media, name, mine / name);
        }
    }

    const PlaceEnvironment &env_;
    fs::path dataHome_;
    fs::path configHome_;
    std::vector<Place> places_;
    std::set<DirectoryId> seen_;
};

std::string variable(const char *name) {
    // An unset variable reads as empty, the same as one set to "".
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

PlaceEnvironment PlaceEnvironment::fromProcess() {
    PlaceEnvironment env;
    // An empty HOME is not absolute, so the finder then searches media alone.
    env.home = variable("HOME");
    env.dataHome = variable("XDG_DATA_HOME");
    env.configHome = variable("XDG_CONFIG_HOME");
    env.winePrefix = variable("WINEPREFIX");
    env.user = variable("USER");
    return env;
}

std::vector<Place> findPlaces(const PlaceEnvironment &env) {
    // Each call uses a new Finder, so no seen folders carry over between calls.
    return Finder(env).run();
}

std::string_view placeKindName(PlaceKind kind) {
    switch (kind) {
    case PlaceKind::Home:
        return "home";
    case PlaceKind::Wine:
        return "wine";
    case PlaceKind::Bottles:
        return "bottles";
    case PlaceKind::Steam:
        return "steam";
    case PlaceKind::Lutris:
        return "lutris";
    case PlaceKind::Heroic:
        return "heroic";
    case PlaceKind::PlayOnLinux:
        return "playonlinux";
    case PlaceKind::Media:
        return "media";
    }
    // Reached only for a value outside the listed kinds.
    return "unknown";
}

} // namespace orv
