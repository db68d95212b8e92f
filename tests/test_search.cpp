// SPDX-License-Identifier: MIT
// The folder walk, the icon probe and the order of the results, on sandbox
// folders made from lists of relative paths.
#include "liborvanta/IconFileSearch.h"
#include "platform/ResourceDirectory.h"
#include "platform/Text.h"
#include "support/AniFiles.h"
#include "support/IconTree.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>

#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

// Files ending in '+' hold icons; others hold none; names ending in '/' are folders.
class Sandbox {
public:
    explicit Sandbox(const std::vector<std::string> &entries) { tree_.add(entries); }
    [[nodiscard]] std::filesystem::path root() const { return tree_.root(); }
    [[nodiscard]] std::vector<std::string> search(const std::string &filter, bool sub) const {
        const std::atomic<bool> stop{false};
        IconFileSearch r(stop);
        auto found = r.CercaCartella({sub, root(), filter});
        OrdinaRisultati(found);
        std::vector<std::string> rel;
        for (const auto &f : found)
            rel.push_back(f.lexically_relative(root()).generic_string());
        return rel;
    }

private:
    IconTree tree_;
};

} // namespace

TEST(Search, PatternsIgnoreAsciiCaseOnly) {
    struct Case {
        const char *name, *pattern;
        bool matches;
    } cases[] = {
        {"setup.exe", "*.exe", true},  {"SETUP.EXE", "*.exe", true},     {".exe", "*.exe", true},
        {"exe", "*.exe", false},       {"a.exe.txt", "*.exe", false},    {"a.exf", "*.exe", false},
        {"a.ex", "*.exe", false},      {"\xC3\x89.EXE", "*.exe", true},  {"a.\xC3\x89XE", "*.\xC3\xA9xe", false},
        {"setup.exe", "s*.e?e", true}, {"setup.exe", "*", true},         {"", "*", true},
        {"setup.exe", "*.dll", false}, {"SETUP.EXE", "setup.exe", true}, {"x.exe", "?.exe", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

// The one ASCII fold every comparison without regard to case goes through:
// letters only, and bytes past ASCII ordered as unsigned, after every ASCII one.
TEST(Search, AsciiFoldComparesLettersOnlyAndHighBytesLast) {
    struct Case {
        const char *a, *b;
        bool equal, less;
    } cases[] = {
        {"Setup.EXE", "setup.exe", true, false},
        {"alpha", "Zeta", false, true},
        {"_x", "Ax", false, true},             // 'A' folds past '_'
        {"z", "\xC3\xA9", false, true},        // a high byte sorts after ASCII
        {"\xC3\x89", "\xC3\xA9", false, true}, // non-ASCII letters are not folded
        {"[", "{", false, true},               // nor the bytes beside the letters
        {"ab", "AB c", false, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
        EXPECT_EQ(lessIgnoringAsciiCase(c.a, c.b), c.less) << c.a << " < " << c.b;
        EXPECT_FALSE(lessIgnoringAsciiCase(c.b, c.a)) << c.b << " < " << c.a;
    }
    EXPECT_EQ(asciiLower('Q'), 'q');
    EXPECT_EQ(asciiLower('@'), '@');
    EXPECT_EQ(asciiLower('\xC9'), '\xC9');
}

// A listing held to a cap says it stopped short; one held by a budget stops
// where the budget says no, and never takes an entry it was refused.
TEST(Search, ListingLimitsCapAndChargeEachKeptEntry) {
    const Sandbox box({"a.exe", "b.exe", "c.dll", "d.exe", "e.txt"});
    const auto exes = [](std::string_view name) { return matchesPattern(name, "*.exe"); };
    struct Case {
        std::size_t cap;
        int allowed; // entries the budget pays for
        std::size_t listed;
        bool capped;
        int asked;
    } cases[] = {
        {SIZE_MAX, 100, 3, false, 3}, {3, 100, 3, false, 3}, {2, 100, 2, true, 2},
        {SIZE_MAX, 1, 1, false, 2},   {0, 100, 0, true, 0},
    };
    for (const Case &c : cases) {
        int asked = 0;
        const auto listing = listFolder(box.root(), exes, ListingLimits{c.cap, [&] { return ++asked <= c.allowed; }});
        ASSERT_TRUE(listing);
        EXPECT_EQ(listing->entries.size(), c.listed) << c.cap << " " << c.allowed;
        EXPECT_EQ(listing->capped, c.capped) << c.cap << " " << c.allowed;
        EXPECT_EQ(asked, c.asked) << c.cap << " " << c.allowed;
        EXPECT_TRUE(listing->id);
    }
    EXPECT_FALSE(listFolder(box.root() / "a.exe", exes, ListingLimits{1, {}}));
}

TEST(Search, FindsFilesWithIconsOfTheTypeSortedByNameAlone) {
    const Sandbox box({"b.exe+", "noicons.exe", "sub/a.exe+", "sub/deeper/c.exe+", "lib.dll+", "x.exe/",
                       ".cache/hidden.exe+", "sub/.git/h.exe+", "SETUP.EXE+", "other/setup.exe+", "readme.txt"});
    EXPECT_EQ(box.search("*.exe", false), (std::vector<std::string>{"b.exe", "SETUP.EXE"}));
    EXPECT_EQ(box.search("*.exe", true),
              (std::vector<std::string>{"sub/a.exe", "b.exe", "sub/deeper/c.exe", "SETUP.EXE", "other/setup.exe"}));
    EXPECT_EQ(box.search("*.dll", true), (std::vector<std::string>{"lib.dll"}));
    EXPECT_TRUE(box.search("*.icl", true).empty());
}

// The search for cursors lists .cur and .ani files that read as cursors, and
// programs and libraries that hold cursors but no icons (those with icons are
// the classic types'), counted by cursors; the classic types find what they
// always found. One thread or several, the same.
TEST(Search, TheCursorTypeFindsCursorFilesAndProgramsWithCursorsAlone) {
    const std::filesystem::path fixtures = ORVANTA_FIXTURES_DIR;
    const IconTree tree;
    tree.add({"icons.exe+", "readme.txt", "sub/"});
    const struct {
        const char *name;
        ne::Bytes bytes;
        int cursors; // what countCursors says
    } files[] = {
        {"arrow.cur", cursors::pointCur(), 1},
        {"sub/busy.ANI", cursors::walkAni(), 1},
        {"cursors.dll", ne::readFile(fixtures / "pe32_junkcursor.dll"), 2},
        {"both.dll", ne::readFile(fixtures / "pe32_cursors.dll"), 0},
        {"sub/app.exe", ne::readFile(fixtures / "pe32plus_cursors.exe"), 0},
        {"bad.ani", cursors::ani({cursors::anih(2, 2, 6, kAniFlagIcon)}), 0},
        {"notes.cur", {'M', 'Z', 0, 0}, 0},
        {"icons.cur", ne::readFile(fixtures / "multi.ico"), 0},
    };
    for (const auto &f : files) {
        writeBytes(tree.root() / f.name, f.bytes);
        EXPECT_EQ(countCursors(tree.root() / f.name), f.cursors) << f.name;
    }
    EXPECT_EQ(countCursors(tree.root() / "icons.exe"), 0);
    EXPECT_EQ(countCursors(tree.root() / "missing.cur"), 0);

    const auto search = [&](FileType type, unsigned jobs) {
        ParametriRicerca p;
        p.Sottocartelle = true;
        p.Cartella = tree.root();
        chooseFileType(p, type);
        const std::atomic<bool> stop{false};
        IconFileSearch walk(stop);
        walk.setJobs(jobs);
        auto found = walk.CercaCartella(p);
        OrdinaRisultati(found);
        std::vector<std::string> names;
        for (const auto &path : found)
            names.push_back(path.lexically_relative(tree.root()).generic_string());
        return names;
    };
    for (const unsigned jobs : {1u, 3u}) {
        EXPECT_EQ(search(FileType::Cursor, jobs),
                  (std::vector<std::string>{"arrow.cur", "sub/busy.ANI", "cursors.dll"}))
            << jobs;
        EXPECT_EQ(search(FileType::Dll, jobs), (std::vector<std::string>{"both.dll"})) << jobs;
        EXPECT_EQ(search(FileType::Exe, jobs), (std::vector<std::string>{"sub/app.exe", "icons.exe"})) << jobs;
    }
}

TEST(Search, EachTypeChoosesItsPatternsAndItsCount) {
    const struct {
        FileType type;
        std::string filter;
        std::vector<std::string> more;
        bool cursors;
    } cases[] = {
        {FileType::Exe, "*.exe", {}, false},
        {FileType::Dll, "*.dll", {}, false},
        {FileType::Icl, "*.icl", {}, false},
        {FileType::Cursor, "*.cur", {"*.ani", "*.exe", "*.dll"}, true},
    };
    for (const auto &c : cases) {
        // What a choice before it left is replaced.
        ParametriRicerca p;
        p.Filtro = "*.old";
        p.moreFilters = {"*.x"};
        p.cursorFiles = !c.cursors;
        chooseFileType(p, c.type);
        EXPECT_EQ(p.Filtro, c.filter);
        EXPECT_EQ(p.moreFilters, c.more) << c.filter;
        EXPECT_EQ(p.cursorFiles, c.cursors) << c.filter;
    }
}

TEST(Search, SameNamesKeepTheOrderOfTheWalkOwnFilesFirst) {
    const Sandbox box({"z/setup.exe+", "setup.exe+", "SETUP.exe+"});
    const auto found = box.search("*.exe", true);
    ASSERT_EQ(found.size(), 3u);
    // The top folder's own files come before its subfolders' files.
    EXPECT_NE(found[0].find('/'), 0u);
    EXPECT_EQ(found[2], "z/setup.exe");
    for (const auto &f : found)
        EXPECT_EQ(listName(f), "setup.exe");
}

TEST(Search, LinksAndLoopsAreNotFollowed) {
    const Sandbox box({"a/app.exe+", "b/"});
    std::filesystem::create_directory_symlink(box.root(), box.root() / "a" / "loop");
    std::filesystem::create_directory_symlink(box.root() / "a", box.root() / "b" / "again");
    std::filesystem::create_symlink(box.root() / "a" / "app.exe", box.root() / "b" / "link.exe");
    EXPECT_EQ(box.search("*.exe", true), (std::vector<std::string>{"a/app.exe", "b/link.exe"}));
}

TEST(Search, UnreadableOrMissingFoldersGiveNothing) {
    const Sandbox box({"a.exe+"});
    const std::atomic<bool> stop{false};
    IconFileSearch r(stop);
    EXPECT_TRUE(r.CercaCartella({true, box.root() / "missing", "*.exe"}).empty());
    EXPECT_TRUE(r.CercaCartella({true, box.root() / "a.exe", "*.exe"}).empty());
}

TEST(Search, StopEndsTheWalkWithinOneEntry) {
    const Sandbox box({"1.exe+", "2.exe+", "3.exe+", "s/4.exe+", "s/5.exe+"});
    std::atomic<bool> stop{false};
    int seen = 0;
    IconFileSearch r(stop, [&](const std::filesystem::path &) {
        if (++seen == 2)
            stop = true;
    });
    const auto found = r.CercaCartella({true, box.root(), "*.exe"});
    EXPECT_EQ(found.size(), 2u);
}

TEST(Search, OrderComparesCodeUnitsPrefixFirst) {
    std::vector<std::filesystem::path> v = {"/x/ab.exe", "/y/a.exe", "/z/B.exe", "/w/_a.exe", "/v/a.exe"};
    OrdinaRisultati(v);
    // "_" (0x5F) sorts before "a" (0x61); "B" compares as "b".
    EXPECT_EQ(v, (std::vector<std::filesystem::path>{"/w/_a.exe", "/y/a.exe", "/v/a.exe", "/x/ab.exe", "/z/B.exe"}));
}

namespace {

// Permission checks do not apply to root: when the tests run as root, the
// body runs in a child process that has given up root first. The body's
// gtest failures are counted by its exit status.
int withoutRoot(const std::function<int()> &body) {
    if (::geteuid() != 0)
        return body();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace

TEST(Search, UnreadableFoldersAreReportedNotHidden) {
    const Sandbox box({"top/a.exe+", "top/closed/b.exe+", "top/open/c.exe+", "top/open/shut/d.exe+"});
    const std::filesystem::path top = box.root() / "top";
    // The sandbox must be reachable by the unprivileged child.
    std::filesystem::permissions(box.root(), std::filesystem::perms::all);
    std::filesystem::permissions(top / "closed", std::filesystem::perms::none);
    std::filesystem::permissions(top / "open" / "shut", std::filesystem::perms::none);
    const int failures = withoutRoot([&] {
        const std::atomic<bool> stop{false};
        IconFileSearch r(stop);
        auto found = r.CercaCartella({true, top, "*.exe"});
        int bad = 0;
        bad += found.size() != 2; // a.exe and open/c.exe
        bad += r.counts().topFolderUnreadable;
        bad += r.counts().unreadableFolders != 2;
        bad += r.counts().foldersWalked != 2; // top and open
        (void)r.CercaCartella({true, top / "closed", "*.exe"});
        bad += !r.counts().topFolderUnreadable;
        bad += r.counts().topFolderError != EACCES;
        bad += r.counts().unreadableFolders != 0;
        return bad;
    });
    std::filesystem::permissions(top / "closed", std::filesystem::perms::owner_all);
    std::filesystem::permissions(top / "open" / "shut", std::filesystem::perms::owner_all);
    EXPECT_EQ(failures, 0);
}

TEST(Search, NoLimitOnTheNumberOfResults) {
    // 40,000 names for one icon file: hard links cost no space.
    const Sandbox box({"many/", "one.exe+"});
    const std::filesystem::path many = box.root() / "many";
    constexpr int kLinks = 40000;
    for (int i = 0; i < kLinks; ++i)
        std::filesystem::create_hard_link(box.root() / "one.exe", many / ("f" + std::to_string(i) + ".exe"));
    const std::atomic<bool> stop{false};
    IconFileSearch r(stop);
    auto found = r.CercaCartella({false, many, "*.exe"});
    ASSERT_EQ(found.size(), static_cast<std::size_t>(kLinks));
    OrdinaRisultati(found);
    EXPECT_EQ(found.front().filename(), "f0.exe");
    EXPECT_EQ(found.back().filename(), "f9999.exe");
}

TEST(Search, EntryTypesFromTheListingMatchWhatTheFileSystemSays) {
    const Sandbox box({"d/", "f.exe+", "e.exe/"});
    std::filesystem::create_directory_symlink(box.root() / "d", box.root() / "ld");
    std::filesystem::create_symlink(box.root() / "f.exe", box.root() / "lf.exe");
    const auto listing = listFolder(box.root());
    ASSERT_TRUE(listing);
    ASSERT_TRUE(listing->id);
    EXPECT_EQ(listing->id, directoryId(box.root()));
    std::map<std::string, bool> dirs;
    for (const ListedEntry &e : listing->entries)
        dirs[e.name] = isRealDirectory(box.root(), e);
    // A link to a folder is not a folder; "." and ".." are not listed.
    EXPECT_EQ(dirs, (std::map<std::string, bool>{
                        {"d", true}, {"e.exe", true}, {"f.exe", false}, {"ld", false}, {"lf.exe", false}}));
    // What the listing could not tell is asked of the file system.
    EXPECT_TRUE(isRealDirectory(box.root(), ListedEntry{"d", EntryType::Unknown}));
    EXPECT_FALSE(isRealDirectory(box.root(), ListedEntry{"ld", EntryType::Unknown}));
    // A folder that cannot be listed says why, as the system did.
    for (const auto &[name, errnum] : {std::pair{"f.exe", ENOTDIR}, std::pair{"missing", ENOENT}}) {
        const auto refused = listFolder(box.root() / name);
        ASSERT_FALSE(refused) << name;
        EXPECT_EQ(refused.error().errnum, errnum) << name;
        EXPECT_EQ(refused.error().kind, ErrorKind::NotFound) << name;
    }
    EXPECT_FALSE(listing->cutShort);
}
