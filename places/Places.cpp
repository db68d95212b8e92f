// SPDX-License-Identifier: MIT
#include "places/Places.h"

#include "places/Vdf.h"
#include "platform/ByteSource.h"
#include "platform/FileFinder.h"
#include "platform/Text.h"

#include <nlohmann/json.hpp>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace orv {

namespace fs = std::filesystem;

namespace {

// What the whole search may still spend (PlaceLimits); each kind is taken
// before the work it pays for, and a refusal marks the search cut short.
class PlaceBudget {
public:
    bool entry() { return take(entries_, 1); }
    bool lookup() { return take(lookups_, 1); }
    bool bytes(std::uint64_t n) { return take(bytes_, n); }
    bool nodes(std::uint64_t n) { return take(nodes_, n); }
    // A limit of its own reached (a folder's entries, the libraries).
    void cut() { truncated_ = true; }
    [[nodiscard]] bool truncated() const { return truncated_; }

private:
    bool take(std::uint64_t &left, std::uint64_t n) {
        if (n > left) {
            left = 0;
            truncated_ = true;
            return false;
        }
        left -= n;
        return true;
    }

    std::uint64_t entries_ = PlaceLimits::kMaxEntries;
    std::uint64_t lookups_ = PlaceLimits::kMaxLookups;
    std::uint64_t bytes_ = PlaceLimits::kMaxTextBytes;
    std::uint64_t nodes_ = PlaceLimits::kMaxNodes;
    bool truncated_ = false;
};

// The whole of a small file through the bounded reader; nothing when it is
// missing, not a regular file, unreadable, larger than cap, or beyond the
// budget. A file already read (by device and inode: a launcher's folder
// reached through several links) is not read again.
std::optional<std::string> readSmallFile(const Expected<std::unique_ptr<FileSource>> &opened, std::size_t cap,
                                         PlaceBudget &budget, std::set<DirectoryId> *once = nullptr) {
    if (!opened || !*opened)
        return std::nullopt;
    const FileSource &source = **opened;
    if (once) {
        const std::optional<FileStamp> stamp = source.stamp();
        if (!stamp || !once->insert(DirectoryId{stamp->device, stamp->inode}).second)
            return std::nullopt;
    }
    const std::uint64_t size = source.size();
    if (size > cap || !budget.bytes(size))
        return std::nullopt;
    const ByteReader reader(source);
    const std::optional<std::vector<std::uint8_t>> bytes = reader.bytes(0, size, cap);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> readSmallFile(const fs::path &file, std::size_t cap, PlaceBudget &budget,
                                         std::set<DirectoryId> *once = nullptr) {
    if (!budget.lookup())
        return std::nullopt;
    return readSmallFile(FileSource::open(file), cap, budget, once);
}

// One read of a folder that stops at kMaxEntriesPerFolder entries or when
// the budget's entries run out, whatever the folder holds; the folder stays
// open for lookups below it. "." and ".." are left out.
Expected<FolderListing> listBounded(const fs::path &folder, PlaceBudget &budget) {
    if (!budget.lookup())
        return Error::told(ErrorKind::BudgetExhausted, "the search of places ran out of lookups");
    Expected<FolderListing> listing =
        listFolder(folder, {}, ListingLimits{PlaceLimits::kMaxEntriesPerFolder, [&budget] { return budget.entry(); }});
    if (listing && listing->capped)
        budget.cut();
    return listing;
}

// The names in a folder that keep says to keep.
template <class Keep>
std::vector<std::string> keptNames(const fs::path &folder, PlaceBudget &budget, Keep keep) {
    std::vector<std::string> names;
    Expected<FolderListing> listing = listBounded(folder, budget);
    if (!listing)
        return names;
    for (ListedEntry &e : listing->entries)
        if (keep(e))
            names.push_back(std::move(e.name));
    return names;
}

// The subfolders of a folder (or what may be one), dot-entries left out
// (never a prefix or a bottle of anyone's making).
std::vector<std::string> folderNames(const fs::path &folder, PlaceBudget &budget) {
    return keptNames(folder, budget, [](const ListedEntry &e) {
        return !e.name.empty() && e.name[0] != '.' && e.type != EntryType::File && e.type != EntryType::Other;
    });
}

// The files of a folder whose names end in suffix.
std::vector<std::string> folderFiles(const fs::path &folder, std::string_view suffix, PlaceBudget &budget) {
    return keptNames(folder, budget, [suffix](const ListedEntry &e) {
        return e.type != EntryType::Directory && e.type != EntryType::Other && e.name.size() > suffix.size() &&
               e.name.compare(e.name.size() - suffix.size(), suffix.size(), suffix) == 0;
    });
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// How many nodes a JSON text may parse into, and how deep, read once
// without allocating: a value starts at the text's start or after '[', '{',
// ',' or ':' (a key counted as one). Strings are skipped with their escapes.
// Nothing when the text passes maxNodes or maxDepth.
std::optional<std::size_t> jsonNodesWithin(std::string_view text, std::size_t maxNodes, std::size_t maxDepth) {
    std::size_t nodes = 1;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '"':
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\')
                    ++i;
            break;
        case '[':
        case '{':
            if (++depth > maxDepth)
                return std::nullopt;
            ++nodes;
            break;
        case ']':
        case '}':
            if (depth > 0)
                --depth;
            break;
        case ',':
        case ':':
            ++nodes;
            break;
        default:
            break;
        }
        if (nodes > maxNodes)
            return std::nullopt;
    }
    return nodes;
}

// The same bound for YAML, where quoting and plain text are too loose to
// follow, so every mark that may start a node counts wherever it stands,
// each for two nodes at most (a key and its value, an item and what it
// holds): ',', '[' and '{'; '-', '?' and ':' before white space or the end
// (the only places they mark anything in a block), and ':' anywhere once a
// bracket is open (a flow's "key":value). The depth counts the open brackets,
// the indentation levels open at a line and the block marks on it
// ("- - a", "- a: b").
std::optional<std::size_t> yamlNodesWithin(std::string_view text, std::size_t maxNodes, std::size_t maxDepth) {
    std::size_t nodes = 1;
    std::size_t brackets = 0;
    std::vector<std::size_t> indents; // the indentation levels open, each deeper than the last
    std::size_t lineMarks = 0;
    bool lineStart = true;
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (lineStart) {
            if (c == ' ') {
                ++column;
                continue;
            }
            if (c != '\n' && c != '\r' && c != '#') {
                while (!indents.empty() && indents.back() > column)
                    indents.pop_back();
                if (indents.empty() || indents.back() < column)
                    indents.push_back(column);
            }
            lineStart = false;
        }
        const bool beforeSpace = i + 1 == text.size() || isSpace(text[i + 1]);
        switch (c) {
        case '\n':
            lineStart = true;
            column = 0;
            lineMarks = 0;
            continue;
        case '[':
        case '{':
            ++brackets;
            nodes += 2;
            break;
        case ']':
        case '}':
            if (brackets > 0)
                --brackets;
            break;
        case ',':
            nodes += 2;
            break;
        case ':':
            if (beforeSpace || brackets > 0) {
                nodes += 2;
                lineMarks += brackets == 0;
            }
            break;
        case '-':
        case '?':
            if (beforeSpace) {
                nodes += 2;
                lineMarks += brackets == 0;
            }
            break;
        default:
            break;
        }
        if (nodes > maxNodes || brackets + indents.size() + lineMarks > maxDepth)
            return std::nullopt;
    }
    return nodes;
}

// A YAML document parsed only when the bound above allows it and the budget
// pays for it; nothing otherwise, or when it is broken.
std::optional<YAML::Node> loadYaml(const std::string &text, PlaceBudget &budget) {
    const std::optional<std::size_t> nodes =
        yamlNodesWithin(text, PlaceLimits::kMaxFileNodes, PlaceLimits::kMaxFileDepth);
    if (!nodes || !budget.nodes(*nodes))
        return std::nullopt;
    try {
        return YAML::Load(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// A label fit to show: control characters become spaces, and a long one is cut
// at a character boundary.
std::string cleanLabel(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), PlaceLimits::kMaxLabelBytes));
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out.push_back(b < 0x20 || b == 0x7F ? ' ' : c);
    }
    if (out.size() > PlaceLimits::kMaxLabelBytes) {
        std::size_t cut = PlaceLimits::kMaxLabelBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

// The last name of a folder's path, whether or not it ends in a separator.
std::string folderName(const fs::path &folder) {
    fs::path p = folder.lexically_normal();
    if (!p.has_filename())
        p = p.parent_path();
    return p.filename().string();
}

bool startsWithDigitsOnly(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class Finder {
public:
    explicit Finder(const PlaceEnvironment &env) : env_(env) {
        dataHome_ = env.dataHome.is_absolute() ? env.dataHome : env.home / ".local" / "share";
        configHome_ = env.configHome.is_absolute() ? env.configHome : env.home / ".config";
    }

    PlaceSearch run() {
        if (env_.home.is_absolute()) {
            addFolder(PlaceKind::Home, folderName(env_.home), env_.home);
            wine();
            bottles();
            steam();
            lutris();
            heroic();
            playOnLinux();
        }
        media();
        std::stable_sort(places_.begin(), places_.end(), [](const Place &a, const Place &b) {
            if (a.kind != b.kind)
                return a.kind < b.kind;
            if (a.defaultPrefix != b.defaultPrefix)
                return a.defaultPrefix;
            return lessIgnoringAsciiCase(a.label, b.label);
        });
        return PlaceSearch{std::move(places_), budget_.truncated()};
    }

private:
    // Adds folder once: a folder already listed, reached another way, is not listed again.
    bool addFolder(PlaceKind kind, std::string_view label, const fs::path &folder, bool defaultPrefix = false) {
        if (!budget_.lookup())
            return false;
        const std::optional<DirectoryId> id = directoryId(folder);
        if (!id)
            return false;
        addKnown(kind, label, folder, *id, defaultPrefix);
        return true;
    }

    void addKnown(PlaceKind kind, std::string_view label, const fs::path &folder, DirectoryId id,
                  bool defaultPrefix = false) {
        if (seen_.insert(id).second) {
            std::string shown = cleanLabel(label);
            if (shown.empty())
                shown = cleanLabel(folderName(folder));
            places_.push_back(Place{kind, std::move(shown), folder.lexically_normal(), defaultPrefix});
        }
    }

    // A Wine prefix: its drive_c, or that of the Proton layout (prefix/pfx/drive_c).
    void addPrefix(PlaceKind kind, std::string_view label, const fs::path &prefix, bool defaultPrefix = false) {
        std::string shown = cleanLabel(label);
        if (shown.empty())
            shown = folderName(prefix);
        if (!addFolder(kind, shown, prefix / "drive_c", defaultPrefix))
            (void)addFolder(kind, shown, prefix / "pfx" / "drive_c", defaultPrefix);
    }

    // A prefix named in a launcher's file: absolute, or under the home with "~/".
    std::optional<fs::path> prefixPath(const std::string &text) const {
        if (text.empty() || text.size() > 4096 || text.find('\0') != std::string::npos)
            return std::nullopt;
        if (text == "~")
            return env_.home;
        if (text.rfind("~/", 0) == 0)
            return env_.home / text.substr(2);
        fs::path p(text);
        if (!p.is_absolute())
            return std::nullopt;
        return p;
    }

    void wine() {
        addPrefix(PlaceKind::Wine, "default", env_.home / ".wine", true);
        if (!env_.winePrefix.empty() && env_.winePrefix.is_absolute())
            addPrefix(PlaceKind::Wine, folderName(env_.winePrefix), env_.winePrefix);
        const fs::path prefixes = dataHome_ / "wineprefixes";
        for (const std::string &name : folderNames(prefixes, budget_))
            addPrefix(PlaceKind::Wine, name, prefixes / name);
    }

    void bottles() {
        for (const fs::path &folder :
             {dataHome_ / "bottles" / "bottles", env_.home / ".var/app/com.usebottles.bottles/data/bottles/bottles"}) {
            for (const std::string &name : folderNames(folder, budget_)) {
                const fs::path bottle = folder / name;
                std::string label = name;
                // The bottle's own name; its folder's name is a file-system-safe form of it.
                if (std::optional<std::string> text =
                        readSmallFile(bottle / "bottle.yml", PlaceLimits::kMaxConfigBytes, budget_)) {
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
    // whole file; a file written otherwise is parsed whole. Either is bounded
    // first (loadYaml).
    std::optional<std::string> bottleName(const std::string &text) {
        try {
            for (std::size_t at = 0; at < text.size();) {
                std::size_t end = text.find('\n', at);
                if (end == std::string::npos)
                    end = text.size();
                if (text.compare(at, 5, "Name:") == 0) {
                    const std::optional<YAML::Node> line = loadYaml(text.substr(at, end - at), budget_);
                    if (line && line->IsMap() && (*line)["Name"] && (*line)["Name"].IsScalar())
                        return (*line)["Name"].as<std::string>();
                    return std::nullopt;
                }
                at = end + 1;
            }
            const std::optional<YAML::Node> doc = loadYaml(text, budget_);
            if (doc && doc->IsMap() && (*doc)["Name"] && (*doc)["Name"].IsScalar())
                return (*doc)["Name"].as<std::string>();
        } catch (const std::exception &) {
            // A broken bottle.yml: the folder's name stands.
        }
        return std::nullopt;
    }

    void steam() {
        const fs::path flatpak = env_.home / ".var/app/com.valvesoftware.Steam";
        const std::vector<fs::path> roots = {
            dataHome_ / "Steam",       env_.home / ".local/share/Steam", env_.home / ".steam/steam",
            env_.home / ".steam/root", flatpak / ".local/share/Steam",   flatpak / "data/Steam"};
        // Every library once, however many roots list it and through whatever links.
        std::vector<fs::path> libraries;
        std::set<DirectoryId> known;
        const auto addLibrary = [&](const fs::path &library) {
            if (!budget_.lookup())
                return;
            const std::optional<DirectoryId> id = directoryId(library / "steamapps");
            if (!id || known.count(*id))
                return;
            if (libraries.size() >= PlaceLimits::kMaxSteamLibraries) {
                budget_.cut();
                return;
            }
            known.insert(*id);
            libraries.push_back(library);
        };
        // Steam's folder is usually reached three ways (its own path and the
        // links ~/.steam/steam and ~/.steam/root): its list is read once.
        std::set<DirectoryId> listsRead;
        for (const fs::path &root : roots) {
            addLibrary(root);
            const std::optional<std::string> text = readSmallFile(
                root / "steamapps" / "libraryfolders.vdf", PlaceLimits::kMaxLibraryListBytes, budget_, &listsRead);
            if (!text)
                continue;
            const VdfResult vdf = parseVdf(*text);
            const VdfNode *list = vdf.ok() ? vdf.root.child("libraryfolders") : nullptr;
            if (!list || !list->block)
                continue;
            for (const VdfNode &entry : list->children) {
                // Today's form: "0" { "path" "..." }; the older one: "1" "/path".
                const std::string path = entry.block                       ? std::string(entry.text("path"))
                                         : startsWithDigitsOnly(entry.key) ? entry.value
                                                                           : std::string();
                if (std::optional<fs::path> library = prefixPath(path))
                    addLibrary(*library);
            }
        }
        // Each library's steamapps folder stays open while its prefixes and
        // manifests are looked up from it: a thousand games cost a thousand
        // short lookups, not a thousand walks down a long path. Its listing
        // says which manifests it holds, so a prefix without one costs no
        // failed open in every library.
        std::vector<Expected<FolderListing>> apps;
        std::map<std::string, std::vector<std::size_t>, std::less<>> manifests; // app id -> the libraries holding it
        for (const fs::path &library : libraries) {
            apps.push_back(listBounded(library / "steamapps", budget_));
            if (!apps.back())
                continue;
            for (const ListedEntry &e : apps.back()->entries) {
                constexpr std::string_view kStart = "appmanifest_";
                constexpr std::string_view kEnd = ".acf";
                const std::string_view name = e.name;
                if (e.type == EntryType::Directory || e.type == EntryType::Other ||
                    name.size() <= kStart.size() + kEnd.size() || name.substr(0, kStart.size()) != kStart ||
                    name.substr(name.size() - kEnd.size()) != kEnd)
                    continue;
                const std::string_view id = name.substr(kStart.size(), name.size() - kStart.size() - kEnd.size());
                if (startsWithDigitsOnly(id))
                    manifests[std::string(id)].push_back(apps.size() - 1);
            }
        }
        for (std::size_t i = 0; i < libraries.size(); ++i) {
            Expected<FolderListing> compat = listBounded(libraries[i] / "steamapps" / "compatdata", budget_);
            if (!compat)
                continue;
            for (const ListedEntry &entry : compat->entries) {
                if (entry.name.empty() || entry.name[0] == '.' || entry.type == EntryType::File ||
                    entry.type == EntryType::Other)
                    continue;
                // The manifest is read only for a prefix that is there and new.
                if (!budget_.lookup())
                    return;
                std::string drive = entry.name + "/pfx/drive_c";
                std::optional<DirectoryId> id = directoryIdIn(compat->folder, drive);
                if (!id) {
                    if (!budget_.lookup())
                        return;
                    drive = entry.name + "/drive_c";
                    id = directoryIdIn(compat->folder, drive);
                }
                if (id && !seen_.count(*id))
                    addKnown(PlaceKind::Steam, gameName(apps, manifests, i, entry.name), compat->folder.path() / drive,
                             *id);
            }
        }
    }

    // The game's name from its manifest, in the prefix's library or another; its id when none says.
    std::string gameName(const std::vector<Expected<FolderListing>> &apps,
                         const std::map<std::string, std::vector<std::size_t>, std::less<>> &manifests,
                         std::size_t library, const std::string &appId) {
        const auto found = manifests.find(appId);
        if (found == manifests.end())
            return appId;
        const ListedEntry manifest{"appmanifest_" + appId + ".acf", EntryType::Unknown};
        const auto nameIn = [&](const FolderListing &steamapps) -> std::string {
            if (!budget_.lookup())
                return {};
            const std::optional<std::string> text =
                readSmallFile(FileSource::openIn(steamapps.folder, manifest), PlaceLimits::kMaxConfigBytes, budget_);
            if (!text)
                return {};
            const VdfResult vdf = parseVdf(*text);
            const VdfNode *state = vdf.ok() ? vdf.root.child("AppState") : nullptr;
            return state ? std::string(state->text("name")) : std::string();
        };
        // Its own library first, then the others in the order they were found.
        std::vector<std::size_t> order = found->second;
        std::stable_partition(order.begin(), order.end(), [library](std::size_t i) { return i == library; });
        std::string name;
        for (std::size_t i = 0; name.empty() && i < order.size(); ++i)
            name = nameIn(*apps[order[i]]);
        return name.empty() ? appId : name;
    }

    void lutris() {
        const fs::path flatpak = env_.home / ".var/app/net.lutris.Lutris";
        for (const fs::path &folder : {configHome_ / "lutris/games", dataHome_ / "lutris/games",
                                       flatpak / "config/lutris/games", flatpak / "data/lutris/games"}) {
            for (const std::string &file : folderFiles(folder, ".yml", budget_)) {
                const std::optional<std::string> text =
                    readSmallFile(folder / file, PlaceLimits::kMaxConfigBytes, budget_);
                if (!text)
                    continue;
                std::string prefix;
                std::string name;
                try {
                    const std::optional<YAML::Node> loaded = loadYaml(*text, budget_);
                    if (!loaded || !loaded->IsMap())
                        continue;
                    const YAML::Node &doc = *loaded;
                    const YAML::Node game = doc["game"];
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
        std::string stem = file.substr(0, file.size() - 4);
        const std::size_t dash = stem.rfind('-');
        if (dash != std::string::npos && dash > 0 && startsWithDigitsOnly(std::string_view(stem).substr(dash + 1)))
            stem.resize(dash);
        return stem;
    }

    void heroic() {
        for (const fs::path &folder : {configHome_ / "heroic/GamesConfig",
                                       env_.home / ".var/app/com.heroicgameslauncher.hgl/config/heroic/GamesConfig"}) {
            for (const std::string &file : folderFiles(folder, ".json", budget_)) {
                const std::optional<std::string> text =
                    readSmallFile(folder / file, PlaceLimits::kMaxConfigBytes, budget_);
                if (!text)
                    continue;
                const std::optional<std::size_t> nodes =
                    jsonNodesWithin(*text, PlaceLimits::kMaxFileNodes, PlaceLimits::kMaxFileDepth);
                if (!nodes || !budget_.nodes(*nodes))
                    continue;
                const nlohmann::json doc = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
                if (!doc.is_object())
                    continue;
                // { "<game id>": { "winePrefix": "...", ... }, "version": ... }
                for (const auto &[key, settings] : doc.items()) {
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
        for (const std::string &name : folderNames(prefixes, budget_))
            addPrefix(PlaceKind::PlayOnLinux, name, prefixes / name);
    }

    void media() {
        if (env_.user.empty() || env_.user.find('/') != std::string::npos || env_.user == "." || env_.user == "..")
            return;
        for (const fs::path &root : env_.mediaRoots) {
            const fs::path mine = root / env_.user;
            for (const std::string &name : folderNames(mine, budget_))
                addFolder(PlaceKind::Media, name, mine / name);
        }
    }

    const PlaceEnvironment &env_;
    fs::path dataHome_;
    fs::path configHome_;
    std::vector<Place> places_;
    std::set<DirectoryId> seen_;
    PlaceBudget budget_;
};

std::string variable(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// The effective user's login name from the account database; USER when the
// account cannot be looked up.
std::string loginName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 && size < 65536 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
        found->pw_name[0] != '\0')
        return found->pw_name;
    return variable("USER");
}

} // namespace

PlaceEnvironment PlaceEnvironment::fromProcess() {
    PlaceEnvironment env;
    env.home = variable("HOME");
    env.dataHome = variable("XDG_DATA_HOME");
    env.configHome = variable("XDG_CONFIG_HOME");
    env.winePrefix = variable("WINEPREFIX");
    env.user = loginName();
    return env;
}

PlaceSearch searchPlaces(const PlaceEnvironment &env) {
    return Finder(env).run();
}

std::vector<Place> findPlaces(const PlaceEnvironment &env) {
    return searchPlaces(env).places;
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
    return "unknown";
}

} // namespace orv
