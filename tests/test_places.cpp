// SPDX-License-Identifier: MIT
// The places finder on made-up homes: every kind of place, the launchers'
// files broken or hostile, libraries reached through links, duplicates; and
// Steam's key-value text reader on its own.
#include "places/Places.h"
#include "places/Vdf.h"
#include "support/PlaceHome.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

// Builds made-up homes with PlaceHome, runs findPlaces or searchPlaces on the environment each
// home gives, and compares the result with a written list of expected rows. Row keeps only a
// place's kind, label and path, so whole lists compare at once and in order, and PrintTo makes a
// failed comparison readable; rows and ofKind turn the finder's output into such lists. everyKind
// fills one home with a place of each kind and is shared by the library test and the command-line
// test, which must agree. Some tests run the command-line program through runProgram, and the last
// group calls parseVdf directly to check its errors, offsets, limits and the count of bytes it
// examines.
struct Row {
    PlaceKind kind;
    std::string label;
    fs::path path;
    bool operator==(const Row &o) const { return kind == o.kind && label == o.label && path == o.path; }
};
// gtest finds this overload by argument-dependent lookup and uses it to print each Row in a failed
// EXPECT_EQ, so a mismatch shows kind name, label and path instead of raw bytes.
void PrintTo(const Row &r, std::ostream *os) {
    *os << placeKindName(r.kind) << " | " << r.label << " | " << r.path;
}

// Keeps the finder's order and drops every other field, defaultPrefix among them, so each
// comparison below also checks the order of places.
std::vector<Row> rows(const std::vector<Place> &places) {
    std::vector<Row> out;
    for (const Place &p : places)
        out.push_back({p.kind, p.label, p.path});
    return out;
}

// Filters the rows of one kind in the finder's order, letting a test ignore the home row and the
// other kinds.
std::vector<Row> ofKind(const std::vector<Place> &places, PlaceKind kind) {
    std::vector<Row> out;
    for (const Row &r : rows(places))
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

// One place of every kind, each found the way its program leaves it.
void everyKind(const PlaceHome &h) {
    // The plain default prefix; the test below expects it labelled "default", second in the list
    // and the only place marked defaultPrefix.
    h.prefix(".wine");
    // A prefix outside the home, reached only because the callers point winePrefix (WINEPREFIX on
    // the command line) at it; its label is its folder's name.
    h.prefix(h.root() / "elsewhere/CustomPrefix");
    h.prefix(".local/share/wineprefixes/office");
    h.prefix(".local/share/bottles/bottles/MyBottle");
    // The folder is MyBottle, but the Name in the file gives the label "My Bottle".
    h.file(".local/share/bottles/bottles/MyBottle/bottle.yml",
           "Arch: win64\nName: My Bottle\nPath: MyBottle\nRunner: soda-7.0\n");
    // Under the flatpak data folder and with no bottle file, so its label is the folder's name,
    // "Gaming".
    h.prefix(".var/app/com.usebottles.bottles/data/bottles/bottles/Gaming");
    // Steam: its folder, the link Steam makes to it, a second library outside the home.
    h.steamGame(".local/share/Steam", "220", "Half-Life 2");
    // The link is expected to add no second copy of game 220.
    h.link(".local/share/Steam", ".steam/steam");
    h.steamGame(h.root() / "disk/SteamLibrary", "70", "Half-Life");
    // Library 0 is the Steam folder itself and library 1 the disk outside the home; the expected
    // list holds Half-Life from the disk and Half-Life 2 just once.
    h.file(".local/share/Steam/steamapps/libraryfolders.vdf",
           "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + h.home().string() +
               "/.local/share/"
               "Steam\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"220\"\t\t\"0\"\n\t\t}\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" +
               (h.root() / "disk/SteamLibrary").string() + "\"\n\t}\n}\n");
    // The flatpak Steam folder, found with no library list of its own.
    h.steamGame(".var/app/com.valvesoftware.Steam/.local/share/Steam", "400", "Portal");
    h.prefix("Games/epic-games-store");
    // The label is the file name without its trailing number, "epic-games-store"; the prefix is
    // written as an absolute path.
    h.file(".config/lutris/games/epic-games-store-1597003418.yml",
           "game:\n  exe: " + h.home().string() + "/Games/epic-games-store/drive_c/launcher.exe\n  prefix: " +
               h.home().string() + "/Games/epic-games-store\nsystem: {}\nwine:\n  version: lutris-7.2\n");
    h.prefix("Games/gog");
    // A second config folder, with the prefix written with "~", which the expected row resolves
    // against the home.
    h.file(".local/share/lutris/games/gog-galaxy-1600000000.yml", "game:\n  prefix: ~/Games/gog\n");
    h.prefix("Games/Heroic/Prefixes/default/Celeste");
    // The label comes from the prefix folder's name, Celeste, and not from the key "Salt".
    h.file(
        ".config/heroic/GamesConfig/Salt.json",
        R"({"Salt": {"autoInstallDxvk": true, "winePrefix": ")" + h.home().string() +
            R"(/Games/Heroic/Prefixes/default/Celeste", "wineVersion": {"bin": "/usr/bin/wine"}}, "version": "v0"})");
    h.prefix(".PlayOnLinux/wineprefix/Office2010");
    // A medium under the user's own name, which matches the "tester" user of the environment.
    h.folder(h.media() / "tester/USBSTICK");
}

TEST(Places, EveryKindWithItsLabelAndPath) {
    const PlaceHome h;
    everyKind(h);
    PlaceEnvironment env = h.env();
    // Without this the outside prefix would not be found at all, since nothing else names it.
    env.winePrefix = h.root() / "elsewhere/CustomPrefix";
    const fs::path home = h.home();
    // Each kind appears in a fixed order, with the home first and the media last.
    const std::vector<Row> expected = {
        {PlaceKind::Home, "tester", home},
        {PlaceKind::Wine, "default", home / ".wine/drive_c"},
        {PlaceKind::Wine, "CustomPrefix", h.root() / "elsewhere/CustomPrefix/drive_c"},
        {PlaceKind::Wine, "office", home / ".local/share/wineprefixes/office/drive_c"},
        {PlaceKind::Bottles, "Gaming", home / ".var/app/com.usebottles.bottles/data/bottles/bottles/Gaming/drive_c"},
        {PlaceKind::Bottles, "My Bottle", home / ".local/share/bottles/bottles/MyBottle/drive_c"},
        {PlaceKind::Steam, "Half-Life", h.root() / "disk/SteamLibrary/steamapps/compatdata/70/pfx/drive_c"},
        {PlaceKind::Steam, "Half-Life 2", home / ".local/share/Steam/steamapps/compatdata/220/pfx/drive_c"},
        {PlaceKind::Steam, "Portal",
         home / ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/400/pfx/drive_c"},
        {PlaceKind::Lutris, "epic-games-store", home / "Games/epic-games-store/drive_c"},
        {PlaceKind::Lutris, "gog-galaxy", home / "Games/gog/drive_c"},
        {PlaceKind::Heroic, "Celeste", home / "Games/Heroic/Prefixes/default/Celeste/drive_c"},
        {PlaceKind::PlayOnLinux, "Office2010", home / ".PlayOnLinux/wineprefix/Office2010/drive_c"},
        {PlaceKind::Media, "USBSTICK", h.media() / "tester/USBSTICK"},
    };
    const std::vector<Place> found = findPlaces(env);
    EXPECT_EQ(rows(found), expected);
    ASSERT_GT(found.size(), 1u);
    // found[1] is ~/.wine; exactly one place carries defaultPrefix, even though WINEPREFIX names a
    // different prefix.
    EXPECT_TRUE(found[1].defaultPrefix);
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const Place &p) { return p.defaultPrefix; }), 1);
}

TEST(Places, AnEmptyHomeHasOnlyItself) {
    const PlaceHome h;
    // An empty home still yields one row: the home itself, labelled by the user name.
    EXPECT_EQ(rows(findPlaces(h.env())), (std::vector<Row>{{PlaceKind::Home, "tester", h.home()}}));
    PlaceEnvironment none = h.env();
    // With neither home nor user nothing can be looked for, not even the home row.
    none.home.clear();
    none.user.clear();
    EXPECT_TRUE(findPlaces(none).empty());
}

TEST(Places, RelativeXdgFoldersFallBackToTheHome) {
    const PlaceHome h;
    h.prefix(".local/share/wineprefixes/app");
    h.prefix(h.root() / "xdg/wineprefixes/other");
    PlaceEnvironment env = h.env();
    // A relative data folder is not used; the finder falls back to ~/.local/share, where "app"
    // lives.
    env.dataHome = "relative/share";
    EXPECT_EQ(ofKind(findPlaces(env), PlaceKind::Wine),
              (std::vector<Row>{{PlaceKind::Wine, "app", h.home() / ".local/share/wineprefixes/app/drive_c"}}));
    // An absolute data folder replaces the home's one entirely, so "app" under ~/.local/share is
    // no longer listed.
    env.dataHome = h.root() / "xdg";
    EXPECT_EQ(ofKind(findPlaces(env), PlaceKind::Wine),
              (std::vector<Row>{{PlaceKind::Wine, "other", h.root() / "xdg/wineprefixes/other/drive_c"}}));
}

TEST(Places, APrefixCountsOnlyWithItsDriveC) {
    const PlaceHome h;
    h.folder(".wine/dosdevices");                               // a prefix wine never finished
    h.folder(".local/share/wineprefixes/empty");                // no drive_c at all
    h.file(".local/share/wineprefixes/flat/drive_c", "");       // a file named drive_c
    h.folder(".local/share/Steam/steamapps/compatdata/10/pfx"); // Proton never ran it
    h.prefix(".PlayOnLinux/wineprefix/Ok");
    // Only the PlayOnLinux prefix has a real drive_c folder; compatdata 10 is passed over because
    // its pfx holds no drive_c.
    EXPECT_EQ(rows(findPlaces(h.env())),
              (std::vector<Row>{{PlaceKind::Home, "tester", h.home()},
                                {PlaceKind::PlayOnLinux, "Ok", h.home() / ".PlayOnLinux/wineprefix/Ok/drive_c"}}));
}

TEST(Places, OnePrefixReachedManyWaysIsListedOnce) {
    const PlaceHome h;
    h.prefix(".wine");
    h.prefix("Games/shared");
    // Two Heroic games sharing one prefix; Lutris naming the same; WINEPREFIX naming ~/.wine.
    h.file(".config/heroic/GamesConfig/a.json", R"({"a": {"winePrefix": "~/Games/shared"}})");
    // Differs from a.json only by a trailing slash, so both name the folder the Lutris file names
    // too.
    h.file(".config/heroic/GamesConfig/b.json", R"({"b": {"winePrefix": "~/Games/shared/"}})");
    h.file(".config/lutris/games/shared-1.yml", "game:\n  prefix: ~/Games/shared\n");
    // A prefix folder that is a link to another.
    h.link(".wine", ".local/share/wineprefixes/alias");
    PlaceEnvironment env = h.env();
    env.winePrefix = h.home() / ".wine";
    const std::vector<Place> found = findPlaces(env);
    // One row for each real folder: ~/.wine once as "default" despite WINEPREFIX and the alias,
    // and Games/shared once as a Lutris row with no Heroic row beside it.
    EXPECT_EQ(rows(found), (std::vector<Row>{{PlaceKind::Home, "tester", h.home()},
                                             {PlaceKind::Wine, "default", h.home() / ".wine/drive_c"},
                                             {PlaceKind::Lutris, "shared", h.home() / "Games/shared/drive_c"}}));
}

TEST(Places, SteamLibrariesThroughLinksAndOldListsAreWalkedOnce) {
    const PlaceHome h;
    h.steamGame(".local/share/Steam", "220", "Half-Life 2");
    h.steamGame(h.root() / "disk/Library", "70", "Half-Life");
    // games-link is a second path to disk/Library; the expected rows use the link, the first form
    // in which the list names the library.
    h.link(h.root() / "disk/Library", h.root() / "games-link");
    h.link(".local/share/Steam", ".steam/steam");
    h.link(".local/share/Steam", ".steam/root");
    // The library is listed by its link, by its real path and in the older form;
    // a game without a manifest keeps its id; a manifest in another library is found.
    h.file(".local/share/Steam/steamapps/libraryfolders.vdf",
           "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1600000000\"\n\t\"1\"\t\"" +
               (h.root() / "games-link").string() + "\"\n\t\"2\"\t\"" + (h.root() / "disk/Library").string() +
               "\"\n\t\"3\" { \"path\" \"" + (h.root() / "games-link/").string() + "\" }\n}\n");
    // The id is above the range of a signed 32-bit int and has no manifest, so its label stays the
    // id text "3000000000".
    h.prefix(h.root() / "disk/Library/steamapps/compatdata/3000000000/pfx"); // a game added by hand
    h.prefix(h.root() / "disk/Library/steamapps/compatdata/500/pfx");
    // The manifest sits in the Steam folder's steamapps while the prefix is in the other library;
    // the label still comes from it.
    h.file(".local/share/Steam/steamapps/appmanifest_500.acf", "\"AppState\" { \"name\" \"Left 4 Dead\" }");
    // A library pointing back at the Steam folder through the link is the same library.
    const std::vector<Row> expected = {
        {PlaceKind::Steam, "3000000000", h.root() / "games-link/steamapps/compatdata/3000000000/pfx/drive_c"},
        {PlaceKind::Steam, "Half-Life", h.root() / "games-link/steamapps/compatdata/70/pfx/drive_c"},
        {PlaceKind::Steam, "Half-Life 2", h.home() / ".local/share/Steam/steamapps/compatdata/220/pfx/drive_c"},
        {PlaceKind::Steam, "Left 4 Dead", h.root() / "games-link/steamapps/compatdata/500/pfx/drive_c"},
    };
    EXPECT_EQ(ofKind(findPlaces(h.env()), PlaceKind::Steam), expected);
}

TEST(Places, ALibraryListThatLoopsOrLiesEndsQuietly) {
    const PlaceHome h;
    h.steamGame(".local/share/Steam", "220", "Half-Life 2");
    // A link loop, a folder that is not there, relative and empty paths, a file as a library.
    h.link("loop-b", "loop-a");
    h.link("loop-a", "loop-b");
    h.file("not-a-folder", "x");
    std::string vdf = "\"libraryfolders\" {\n";
    int n = 0;
    // Six entries that hold no library: a loop, a missing folder, a relative path, an empty path,
    // a plain file, and "~".
    for (const std::string &p :
         {(h.home() / "loop-a").string(), std::string("/nonexistent/library"), std::string("relative/library"),
          std::string(""), (h.home() / "not-a-folder").string(), std::string("~")})
        vdf += "\"" + std::to_string(n++) + "\" { \"path\" \"" + p + "\" }\n";
    h.file(".local/share/Steam/steamapps/libraryfolders.vdf", vdf + "}\n");
    // Only the Steam folder's own game remains; the bad entries add nothing and do not stop the
    // walk.
    EXPECT_EQ(ofKind(findPlaces(h.env()), PlaceKind::Steam),
              (std::vector<Row>{{PlaceKind::Steam, "Half-Life 2",
                                 h.home() / ".local/share/Steam/steamapps/compatdata/220/pfx/drive_c"}}));
}

// Each launcher file broken in its own way: the finder lists what is sound
// and passes over the rest without a word.
TEST(Places, BrokenAndHostileLauncherFilesArePassedOver) {
    const PlaceHome h;
    // Flow sequences nested 100000 deep, to test nesting depth in the YAML reader.
    const std::string deepYaml = std::string(100000, '[') + std::string(100000, ']');
    const std::string deepJson = std::string(300000, '[') + std::string(300000, ']');
    // 5000 blocks opened and never closed, more than the VDF reader's depth allows, so the whole
    // library list is refused.
    const std::string deepVdf = "\"libraryfolders\"" + [] {
        std::string s;
        for (int i = 0; i < 5000; ++i)
            s += "\"k\" {";
        return s;
    }();
    // Starts with a sound prefix but runs past kMaxConfigBytes, so the whole file is passed over
    // and its valid start counts for nothing.
    const std::string huge = "game:\n  prefix: ~/Games/good\n#" + std::string(PlaceLimits::kMaxConfigBytes, 'x');
    const std::string binary = std::string("\0\xff\xfe\x01game:\n\0", 10);
    // Only good-1.yml is sound: the others are too deep, too large, binary, of the wrong shape,
    // aliased, cut off, relative or empty.
    const std::vector<std::pair<std::string, std::string>> lutris = {
        {"deep-1.yml", deepYaml},
        {"huge-1.yml", huge},
        {"binary-1.yml", binary},
        {"list-1.yml", "- game\n- prefix\n"},
        {"number-1.yml", "game:\n  prefix: 42\n"},
        {"seq-1.yml", "game:\n  prefix: [a, b]\n"},
        {"scalar-game-1.yml", "game: ~/Games/good\n"},
        {"alias-1.yml", "a: &a [*a, *a]\ngame: *a\n"},
        {"tab-1.yml", "game:\n\tprefix: \"unterminated\n"},
        {"relative-1.yml", "game:\n  prefix: Games/good\n"},
        {"empty-1.yml", ""},
        {"good-1.yml", "game:\n  prefix: ~/Games/good\n"},
    };
    h.prefix("Games/good");
    for (const auto &[name, text] : lutris)
        h.file(".config/lutris/games/" + name, text);
    // A folder with a .yml name must be passed over like a bad file.
    h.folder(".config/lutris/games/folder-1.yml");
    // Opening a FIFO for plain reading blocks until a writer appears, so the finder must not read
    // this entry as if it were a file.
    ASSERT_EQ(::mkfifo((h.home() / ".config/lutris/games/fifo-1.yml").c_str(), 0600), 0);

    h.prefix("Games/heroic");
    const std::vector<std::pair<std::string, std::string>> heroic = {
        {"deep.json", deepJson},
        {"cut.json", R"({"x": {"winePrefix": "~/Games/her)"},
        {"number.json", R"({"x": {"winePrefix": 7}})"},
        {"array.json", R"([{"winePrefix": "~/Games/heroic"}])"},
        {"nul.json", std::string("{\"x\": {\"winePrefix\": \"~/Games/heroic\\u0000/x\"}}")},
        {"good.json", R"({"x": {"winePrefix": "~/Games/heroic"}, "version": "v0"})"},
    };
    for (const auto &[name, text] : heroic)
        h.file(".config/heroic/GamesConfig/" + name, text);

    h.prefix(".local/share/bottles/bottles/Broken");
    // The bottle is still listed, with its folder name, when its file cannot be read.
    h.file(".local/share/bottles/bottles/Broken/bottle.yml", deepYaml);
    h.prefix(".local/share/bottles/bottles/Named");
    // A Name that is a list and not a string leaves the folder name as the label.
    h.file(".local/share/bottles/bottles/Named/bottle.yml", "Name: [not, a, name]\n");

    h.steamGame(".local/share/Steam", "220", "Half-Life 2");
    h.steamGame(".local/share/Steam", "221", "ignored");
    // The manifest is cut off inside a string, so game 221 keeps its id as its label.
    h.file(".local/share/Steam/steamapps/appmanifest_221.acf", "\"AppState\" { \"name\" \"cut");
    h.file(".local/share/Steam/steamapps/libraryfolders.vdf", deepVdf);

    // Games/good is named by several Lutris files but appears once; the Heroic label is the prefix
    // folder's name, "heroic".
    const std::vector<Row> expected = {
        {PlaceKind::Home, "tester", h.home()},
        {PlaceKind::Bottles, "Broken", h.home() / ".local/share/bottles/bottles/Broken/drive_c"},
        {PlaceKind::Bottles, "Named", h.home() / ".local/share/bottles/bottles/Named/drive_c"},
        {PlaceKind::Steam, "221", h.home() / ".local/share/Steam/steamapps/compatdata/221/pfx/drive_c"},
        {PlaceKind::Steam, "Half-Life 2", h.home() / ".local/share/Steam/steamapps/compatdata/220/pfx/drive_c"},
        {PlaceKind::Lutris, "good", h.home() / "Games/good/drive_c"},
        {PlaceKind::Heroic, "heroic", h.home() / "Games/heroic/drive_c"},
    };
    EXPECT_EQ(rows(findPlaces(h.env())), expected);
}

TEST(Places, LabelsAreCleanedForShowing) {
    const PlaceHome h;
    h.prefix(".local/share/bottles/bottles/b1");
    // The escaped newline, tab and bell each become one space in the label.
    h.file(".local/share/bottles/bottles/b1/bottle.yml", "Name: \"Two\\nlines\\tand\\u0007bell\"\n");
    h.prefix(".local/share/bottles/bottles/b2");
    // 300 bytes of "a" then one two-byte character: the label keeps only the first 256 bytes.
    h.file(".local/share/bottles/bottles/b2/bottle.yml", "Name: \"" + std::string(300, 'a') + "\xC3\xA9" + "\"\n");
    h.prefix(".local/share/bottles/bottles/b3");
    // A Name of spaces only leaves nothing to show.
    h.file(".local/share/bottles/bottles/b3/bottle.yml", "Name: \"   \"\n");
    h.prefix(".local/share/bottles/bottles/b4");
    // 255 bytes plus the two-byte character would reach 257, so the character is dropped whole and
    // 255 bytes remain.
    h.file(".local/share/bottles/bottles/b4/bottle.yml", "Name: \"" + std::string(255, 'z') + "\xC3\xA9" + "\"\n");
    const std::vector<Row> bottles = ofKind(findPlaces(h.env()), PlaceKind::Bottles);
    ASSERT_EQ(bottles.size(), 4u);
    EXPECT_EQ(bottles[0].label, std::string(256, 'a'));
    EXPECT_EQ(bottles[1].label, "b3"); // nothing left: the folder's name
    EXPECT_EQ(bottles[2].label, "Two lines and bell");
    EXPECT_EQ(bottles[3].label, std::string(255, 'z')); // never half a character
}

TEST(Places, RemovableMediaOfThisUserOnly) {
    const PlaceHome h;
    h.folder(h.media() / "tester/USB STICK");
    h.folder(h.media() / "tester/CDROM");
    // Media of another user are never listed.
    h.folder(h.media() / "someone/THEIRS");
    // A plain file under the user's media folder is not a medium.
    h.file(h.media() / "tester/stray-file", "");
    PlaceEnvironment env = h.env();
    // A media root that does not exist is passed over without stopping the search.
    env.mediaRoots = {h.media(), h.root() / "absent"};
    EXPECT_EQ(ofKind(findPlaces(env), PlaceKind::Media),
              (std::vector<Row>{{PlaceKind::Media, "CDROM", h.media() / "tester/CDROM"},
                                {PlaceKind::Media, "USB STICK", h.media() / "tester/USB STICK"}}));
    // An empty user, a parent-folder name and a name that climbs out with ".." each find no media;
    // "tester/../someone" must not reach THEIRS.
    for (const std::string user : {"", "..", "tester/../someone"}) {
        env.user = user;
        EXPECT_TRUE(ofKind(findPlaces(env), PlaceKind::Media).empty()) << user;
    }
}

// A session without USER (a service, env -i) still finds its media, under
// the login name of the effective user, which USER cannot override.
TEST(Places, RemovableMediaFollowTheLoginNameWithoutUser) {
    // A user the account database does not know (a bare container) falls back on USER.
    const struct passwd *account = ::getpwuid(::geteuid());
    const std::string login = account ? account->pw_name : "";
    const char *saved = std::getenv("USER");
    const std::string kept = saved ? saved : "";
    ::unsetenv("USER");
    // Without USER the user is the login name of the effective user.
    EXPECT_EQ(PlaceEnvironment::fromProcess().user, login);
    ::setenv("USER", "someone-else", 1);
    // When the account is known, USER is ignored; only without an account does USER decide.
    EXPECT_EQ(PlaceEnvironment::fromProcess().user, account ? login : "someone-else");
    // The process's USER is restored so later tests see it as it was.
    if (saved)
        ::setenv("USER", kept.c_str(), 1);
    else
        ::unsetenv("USER");
}

// Steam's folder is reached through ~/.steam/steam and ~/.steam/root as well:
// its library list is read once. Three reads of this 3 MiB list would pass
// the search's allowance of bytes and cut it short.
TEST(Places, SteamListReachedThroughLinksIsReadOnce) {
    // Three reads would pass 9 MiB, more than kMaxTextBytes; the build fails if the limit is
    // raised past that and the test stops meaning anything.
    static_assert(3 * 3 * 1024 * 1024 > PlaceLimits::kMaxTextBytes);
    const PlaceHome h;
    h.steamGame(".local/share/Steam", "220", "Half-Life 2");
    h.steamGame(h.root() / "disk/SteamLibrary", "70", "Half-Life");
    h.link(".local/share/Steam", ".steam/steam");
    h.link(".local/share/Steam", ".steam/root");
    // The leading comment makes the list just over 3 MiB; the library entry comes after it, so the
    // whole text must be read.
    h.file(".local/share/Steam/steamapps/libraryfolders.vdf",
           "// " + std::string(3 * 1024 * 1024, 'x') + "\n\"libraryfolders\" { \"1\" { \"path\" \"" +
               (h.root() / "disk/SteamLibrary").string() + "\" } }\n");
    const PlaceSearch search = searchPlaces(h.env());
    // Read once, the list stays inside the allowance and the search is not cut short.
    EXPECT_FALSE(search.truncated);
    EXPECT_EQ(
        ofKind(search.places, PlaceKind::Steam),
        (std::vector<Row>{
            {PlaceKind::Steam, "Half-Life", h.root() / "disk/SteamLibrary/steamapps/compatdata/70/pfx/drive_c"},
            {PlaceKind::Steam, "Half-Life 2", h.home() / ".local/share/Steam/steamapps/compatdata/220/pfx/drive_c"}}));
}

// A YAML or JSON file is measured before it is parsed: past the limits of
// nodes or depth it is passed over (the bottle keeps its folder's name),
// at them it is read; the million commas that cost 483 MB are refused.
TEST(Places, YamlAndJsonAreMeasuredBeforeTheyAreParsed) {
    // 1048000 commas in one flow sequence: a file small in bytes but large once parsed.
    const std::string commas = "[" + std::string(1048000, ',') + "]";
    // 500001 zeros in one JSON array, far past the node limit.
    std::string zeros = "[0";
    for (int i = 0; i < 500000; ++i)
        zeros += ",0";
    zeros += "]";
    const auto items = [](std::size_t k) {
        std::string s = "game:\n  prefix: ~/Games/g\nlist:\n";
        for (std::size_t i = 0; i < k; ++i)
            s += "- x\n";
        return s;
    };
    const auto nestedYaml = [](std::size_t k) {
        return "game:\n  prefix: ~/Games/g\nx: " + std::string(k, '[') + std::string(k, ']') + "\n";
    };
    const std::string heroicHead = R"({"x": {"winePrefix": "~/Games/g"}, "pad": )";
    const auto nestedJson = [&](std::size_t k) { return heroicHead + std::string(k, '[') + std::string(k, ']') + "}"; };
    const auto numbers = [&](std::size_t k) {
        std::string s = heroicHead + "[0";
        for (std::size_t i = 0; i < k; ++i)
            s += ",0";
        return s + "]}";
    };
    // nodes: 1 + 2 a mark ("game:", "prefix:", "list:", each "- "); JSON 1 + a mark each.
    const std::size_t lastItems = (PlaceLimits::kMaxFileNodes - 7) / 2;
    // Each zero after the first adds one node and the rest of the file costs eight, so
    // kMaxFileNodes − 8 extra zeros land exactly on the limit.
    const std::size_t lastNumbers = PlaceLimits::kMaxFileNodes - 8;
    // depth: the brackets, the one indentation level and "x:"; JSON the outer brace.
    const std::size_t lastYamlBrackets = PlaceLimits::kMaxFileDepth - 2;
    const std::size_t lastJsonBrackets = PlaceLimits::kMaxFileDepth - 1;
    struct Case {
        const char *what;
        std::string file;
        std::string text;
        bool found; // the prefix ~/Games/g found through the file (for a bottle: named by it)
    };
    const std::string bottle = ".local/share/bottles/bottles/b/bottle.yml";
    const std::string lutris = ".config/lutris/games/g-1.yml";
    const std::string heroic = ".config/heroic/GamesConfig/g.json";
    const std::vector<Case> cases = {
        {"bottle of commas", bottle, commas, false},
        {"bottle named by commas", bottle, "Name: " + commas, false},
        {"bottle named", bottle, "Arch: win64\nName: G\n", true},
        {"lutris commas", lutris, commas, false},
        {"lutris items at the limit", lutris, items(lastItems), true},
        {"lutris items past it", lutris, items(lastItems + 1), false},
        {"lutris brackets at the limit", lutris, nestedYaml(lastYamlBrackets), true},
        {"lutris brackets past it", lutris, nestedYaml(lastYamlBrackets + 1), false},
        {"lutris indented past it", lutris,
         [] {
             std::string s = "game:\n  prefix: ~/Games/g\n";
             for (std::size_t i = 0; i < PlaceLimits::kMaxFileDepth; ++i)
                 s += std::string(i, ' ') + "k:\n";
             return s;
         }(),
         false},
        {"heroic zeros", heroic, zeros, false},
        {"heroic numbers at the limit", heroic, numbers(lastNumbers), true},
        {"heroic numbers past it", heroic, numbers(lastNumbers + 1), false},
        {"heroic brackets at the limit", heroic, nestedJson(lastJsonBrackets), true},
        {"heroic brackets past it", heroic, nestedJson(lastJsonBrackets + 1), false},
    };
    // A fresh home for each case, so no case's file is seen by another.
    for (const Case &c : cases) {
        const PlaceHome h;
        h.prefix("Games/g");
        h.prefix(".local/share/bottles/bottles/b");
        h.file(c.file, c.text);
        const PlaceSearch search = searchPlaces(h.env());
        EXPECT_FALSE(search.truncated) << c.what;
        // The bottle is always listed; its label is "G" only when the bottle's own file was read.
        std::vector<Row> expected = {{PlaceKind::Bottles, c.file == bottle && c.found ? "G" : "b",
                                      h.home() / ".local/share/bottles/bottles/b/drive_c"}};
        if (c.file != bottle && c.found)
            expected.push_back(
                {c.file == lutris ? PlaceKind::Lutris : PlaceKind::Heroic, "g", h.home() / "Games/g/drive_c"});
        std::vector<Row> got = rows(search.places);
        // Every case starts with the same home row, which is not part of what is checked.
        got.erase(got.begin()); // the home
        EXPECT_EQ(got, expected) << c.what;
    }
}

// A folder holding more entries than a launcher's folder ever does, or more
// Steam libraries than are read: what was found is given, and the search
// says it was cut short, in the library and on the command line.
TEST(Places, LimitsReachedCutTheSearchShortAndSaySo) {
    const PlaceHome full;
    const fs::path prefixes = full.folder(".local/share/wineprefixes");
    full.prefix(prefixes / "office");
    // kMaxEntriesPerFolder − 1 plain files plus the office folder make exactly the limit of
    // entries.
    for (std::size_t i = 1; i < PlaceLimits::kMaxEntriesPerFolder; ++i) {
        const int fd = ::open((prefixes / std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    PlaceSearch search = searchPlaces(full.env());
    // At the limit nothing is cut short and office is found among the files.
    EXPECT_FALSE(search.truncated);
    EXPECT_EQ(ofKind(search.places, PlaceKind::Wine),
              (std::vector<Row>{{PlaceKind::Wine, "office", prefixes / "office/drive_c"}}));
    // One entry past the limit: the search is now cut short.
    full.file(prefixes / "one-more", "");
    search = searchPlaces(full.env());
    EXPECT_TRUE(search.truncated);
    // What was found is still given: no more than the home and office.
    EXPECT_LE(search.places.size(), 2u);

    const PlaceHome h;
    h.steamGame(".local/share/Steam", "220", "Half-Life 2");
    std::string vdf = "\"libraryfolders\" {\n";
    // Libraries 1 to kMaxSteamLibraries − 1, together with the Steam folder, make exactly the
    // limit.
    for (std::size_t i = 1; i < PlaceLimits::kMaxSteamLibraries; ++i) {
        // folder creates lib<i>/steamapps; parent_path gives the library folder the list must
        // name.
        const fs::path library = h.folder(h.root() / ("lib" + std::to_string(i)) / "steamapps").parent_path();
        vdf += "\"" + std::to_string(i) + "\" { \"path\" \"" + library.string() + "\" }\n";
    }
    h.file(".local/share/Steam/steamapps/libraryfolders.vdf", vdf + "}\n");
    EXPECT_FALSE(searchPlaces(h.env()).truncated);
    const fs::path extra = h.folder(h.root() / "extra/steamapps").parent_path();
    h.file(".local/share/Steam/steamapps/libraryfolders.vdf",
           vdf + "\"999\" { \"path\" \"" + extra.string() + "\" }\n}\n");
    search = searchPlaces(h.env());
    EXPECT_TRUE(search.truncated);
    // The libraries hold no games, so the one Steam row is Half-Life 2 from the Steam folder.
    EXPECT_EQ(ofKind(search.places, PlaceKind::Steam).size(), 1u);

    const ProcessRun run =
        runProgram({"env", "-i", "HOME=" + h.home().string(), ORVANTA_CLI_BIN, "places"}, {.errToOut = true});
    const std::string &out = run.out;
    // A search cut short still ends with code 0; the program reports the cut only in a message.
    EXPECT_EQ(run.code, 0) << out;
    EXPECT_NE(out.find("steam\tHalf-Life 2\t"), std::string::npos) << out;
    EXPECT_NE(out.find("orvanta-cli: places: the search stopped at its limits"), std::string::npos) << out;
}

// orvanta-cli as a script runs it, with the environment pointing at the made-up home.
TEST(Places, CommandLineListsEveryKindFromTheEnvironment) {
    const PlaceHome h;
    everyKind(h);
    const ProcessRun run =
        runProgram({"env", "-i", "HOME=" + h.home().string(), "XDG_DATA_HOME=" + h.home().string() + "/.local/share",
                    "XDG_CONFIG_HOME=" + h.home().string() + "/.config",
                    "WINEPREFIX=" + (h.root() / "elsewhere/CustomPrefix").string(), "USER=tester", ORVANTA_CLI_BIN,
                    "places", "--json"});
    const std::string &out = run.out;
    ASSERT_EQ(run.code, 0) << out << run.err;
    const nlohmann::json list = nlohmann::json::parse(out);
    PlaceEnvironment env = h.env();
    env.winePrefix = h.root() / "elsewhere/CustomPrefix";
    // The expected list carries no media, matching the kinds the program's output is checked for
    // below.
    env.mediaRoots.clear();
    const std::vector<Place> expected = findPlaces(env);
    ASSERT_EQ(list.size(), expected.size()) << out;
    std::set<std::string> kinds;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i]["kind"], std::string(placeKindName(expected[i].kind)));
        EXPECT_EQ(list[i]["label"], expected[i].label);
        EXPECT_EQ(list[i]["path"], expected[i].path.string());
        // For these plain paths the byte form equals the text form.
        EXPECT_EQ(list[i]["path_bytes"], expected[i].path.string());
        kinds.insert(list[i]["kind"]);
    }
    // Every kind but media appears in the program's output.
    EXPECT_EQ(kinds, (std::set<std::string>{"home", "wine", "bottles", "steam", "lutris", "heroic", "playonlinux"}));
}

// A recursive search of the home enters the hidden prefixes only when asked to.
TEST(Places, SearchEntersHiddenFoldersOnlyWithHidden) {
    const PlaceHome h;
    // prefix returns the prefix folder; the program is placed inside the hidden ~/.wine.
    const fs::path program = h.prefix(".wine") / "Program Files/app.exe";
    const fs::path game = h.prefix("Games/lutris-game") / "game.exe";
    fs::copy_file(fs::path(ORVANTA_FIXTURES_DIR) / "pe32plus_icons.exe", program);
    fs::copy_file(fs::path(ORVANTA_FIXTURES_DIR) / "pe32plus_icons.exe", game);
    const auto search = [&](const std::string &options) {
        std::vector<std::string> argv{ORVANTA_CLI_BIN, "search", "-r"};
        if (!options.empty())
            argv.push_back(options);
        argv.push_back(h.home().string());
        const ProcessRun run = runProgram(argv);
        EXPECT_EQ(run.code, 0) << options;
        return run.out;
    };
    // Without --hidden the recursive search skips ~/.wine and finds only the game.
    EXPECT_EQ(search(""), game.string() + "\n");
    // With --hidden the program inside ~/.wine comes first, then the game.
    EXPECT_EQ(search("--hidden"), program.string() + "\n" + game.string() + "\n");
}

// --- Steam's key-value text -------------------------------------------------

TEST(Vdf, ReadsBlocksPairsEscapesCommentsAndConditions) {
    const VdfResult r = parseVdf("\xEF\xBB\xBF// written by Steam\n"
                                 "\"AppState\"\n{\n"
                                 "\t\"appid\"\t\t\"220\"\n"
                                 "\t\"name\"\t\t\"Half-Life \\\"2\\\"\"   // the game\n"
                                 "\t\"installdir\"\t\"C:\\\\Games\\x\"\n"
                                 "\tbare_key bare_value\n"
                                 "\t\"cond\" \"1\" [$WIN32]\n"
                                 "\t\"UserConfig\" { \"language\" \"italian\" \"empty\" \"\" }\n"
                                 "\t\"lines\" \"a\\nb\\tc\"\n"
                                 "}\n"
                                 "\"second\" \"top\"");
    ASSERT_TRUE(r.ok()) << vdfErrorText(r.error) << " at " << r.offset;
    // Keys match without regard to case: "appstate" finds "AppState" and "APPID" finds "appid".
    const VdfNode *app = r.root.child("appstate");
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->block);
    EXPECT_EQ(app->text("APPID"), "220");
    // An escaped quote inside a string becomes a plain quote, and the trailing comment is dropped.
    EXPECT_EQ(app->text("name"), "Half-Life \"2\"");
    // "\\" becomes one backslash, while the unknown escape "\x" is kept as it stands.
    EXPECT_EQ(app->text("installdir"), "C:\\Games\\x");
    // Unquoted words work as key and value.
    EXPECT_EQ(app->text("bare_key"), "bare_value");
    // The condition after the value is skipped and the pair kept.
    EXPECT_EQ(app->text("cond"), "1");
    EXPECT_EQ(app->text("lines"), "a\nb\tc");
    EXPECT_EQ(app->text("UserConfig"), ""); // a block has no text
    ASSERT_NE(app->child("UserConfig"), nullptr);
    EXPECT_EQ(app->child("UserConfig")->text("language"), "italian");
    // The empty string still makes a child, so the block holds two.
    EXPECT_EQ(app->child("UserConfig")->children.size(), 2u);
    // A second pair at the top level sits beside the first block.
    EXPECT_EQ(r.root.text("second"), "top");
    EXPECT_EQ(app->child("missing"), nullptr);
    // Empty text and text with only a comment both read as empty documents.
    EXPECT_TRUE(parseVdf("").ok());
    EXPECT_TRUE(parseVdf("  // only a comment").ok());
}

TEST(Vdf, RefusesBrokenTextWithItsReasonAndPlace) {
    struct Case {
        std::string text;
        VdfError error;
        std::size_t offset;
    };
    // The offset shows where the fault lies: the opening quote of the unclosed value at 4; the end
    // of text for an unclosed block or a lone key, 13 and 3; the byte after a stray brace, 1 and
    // 5; the '[' of a condition that meets a newline, 4.
    const std::vector<Case> cases = {
        {"\"a\" \"unterminated", VdfError::Unterminated, 4},
        {"\"a\" { \"b\" \"c\"", VdfError::Unterminated, 13},
        {"\"a\"", VdfError::Unterminated, 3},
        {"}", VdfError::Malformed, 1},
        {"{ \"a\" \"b\" }", VdfError::Malformed, 1},
        {"\"a\" }", VdfError::Malformed, 5},
        {"\"a\" [$X \n \"b\"", VdfError::Malformed, 4},
    };
    for (const Case &c : cases) {
        const VdfResult r = parseVdf(c.text);
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.offset, c.offset) << c.text;
        // A refused text leaves no partial tree behind.
        EXPECT_TRUE(r.root.children.empty()) << c.text;
    }
}

// Shapes that made the reader go back over the text: each byte is looked at
// at most twice, whatever the text holds, and the result is still right.
TEST(Vdf, HostileShapesAreReadInOnePass) {
    const auto repeat = [](std::string_view piece, std::size_t bytes) {
        std::string s;
        // Only whole pieces that fit: a mebibyte of the seven-byte "a b [] " gives 1048576 / 7 =
        // 149796 pieces, one pair each.
        while (s.size() + piece.size() <= bytes)
            s += piece;
        return s;
    };
    struct Case {
        const char *what;
        std::string text;
        VdfError error;
        std::size_t pairs;
    };
    const std::size_t mib = 1024 * 1024;
    const std::vector<Case> cases = {
        {"conditions without a newline", repeat("a b [] ", mib), VdfError::None, mib / 7},
        {"conditions past the node limit", repeat("a b [] ", 4 * mib), VdfError::TooLarge, 0},
        {"conditions on lines", repeat("a b [$X]\n", mib), VdfError::None, mib / 9},
        {"a condition never closed", "a b [" + std::string(mib, 'x'), VdfError::Malformed, 0},
        {"comments", repeat("// c\n", mib) + "a b", VdfError::None, 1},
        {"a long word", "k " + std::string(mib, 'w'), VdfError::None, 1},
        {"an unterminated string", "k \"" + std::string(mib, 'v'), VdfError::Unterminated, 0},
        {"open braces", std::string(mib, '{'), VdfError::Malformed, 0},
    };
    for (const Case &c : cases) {
        const VdfResult r = parseVdf(c.text);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.root.children.size(), c.pairs) << c.what;
        // examined counts the bytes the reader looked at; it must stay within twice the text's
        // length for every shape.
        EXPECT_LE(r.examined, 2 * c.text.size()) << c.what;
        // The last pair is checked for cases that carry many, to show the final piece was read
        // right.
        if (c.pairs > 1) {
            EXPECT_EQ(r.root.children.back().key, "a") << c.what;
            EXPECT_EQ(r.root.children.back().value, "b") << c.what;
        }
    }
}

TEST(Vdf, LimitsDepthAndSizeAtTheirEdges) {
    const auto nested = [](std::size_t depth) {
        std::string s;
        for (std::size_t i = 0; i < depth; ++i)
            s += "\"k\" { ";
        for (std::size_t i = 0; i < depth; ++i)
            s += "} ";
        return s;
    };
    // One level below kMaxDepth is read; kMaxDepth itself is refused as too deep.
    EXPECT_TRUE(parseVdf(nested(VdfLimits::kMaxDepth - 1)).ok());
    EXPECT_EQ(parseVdf(nested(VdfLimits::kMaxDepth)).error, VdfError::TooDeep);
    // Very deep text ends with the same error.
    EXPECT_EQ(parseVdf(nested(100000)).error, VdfError::TooDeep);

    std::string many;
    for (std::size_t i = 0; i < VdfLimits::kMaxNodes; ++i)
        many += "a b\n";
    // Exactly kMaxNodes pairs are accepted, and one more pair is refused as too large.
    EXPECT_TRUE(parseVdf(many).ok());
    EXPECT_EQ(parseVdf(many + "a b\n").error, VdfError::TooLarge);
    // A text one byte over kMaxTextBytes is refused, even though it holds only spaces.
    EXPECT_EQ(parseVdf(std::string(VdfLimits::kMaxTextBytes + 1, ' ')).error, VdfError::TooLarge);
    EXPECT_TRUE(parseVdf(std::string(VdfLimits::kMaxTextBytes, ' ')).ok());
}

} // namespace
