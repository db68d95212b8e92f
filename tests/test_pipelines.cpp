// SPDX-License-Identifier: MIT
// orvanta-cli fed by other programs: file lists on standard input, JSON Lines
// records, icon locations, an executable's bytes on a pipe; and the location
// and extension-list readers of the core, as tables.
#include "cli/CliCommands.h"
#include "liborvanta/IconFileSearch.h"
#include "liborvanta/IconLocation.h"
#include "platform/IconLibrary.h"
#include "support/Fixtures.h"
#include "support/Libraries.h"
#include "support/Process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <streambuf>
#include <thread>

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// The program under test, started as a child process by every test of the fixture; its path comes
// from the ORVANTA_CLI_BIN macro, which this file does not define.
const std::string kCli = ORVANTA_CLI_BIN;

// Reads the whole file as bytes. A file that does not exist yet gives an empty string rather than
// an error, which the polling loops below rely on while a child has not written anything.
std::string readFile(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Splits at each newline and drops the final one, so "a\nb\n" gives two lines and "" gives none;
// an empty line in the middle is kept as an empty string.
std::vector<std::string> lines(const std::string &s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Gives each test its own folder under the system temporary directory, named by process ID and
// test name, so tests of one run and concurrent runs never share files.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("orvanta-pipelines-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run with the same process ID and test name left behind, so
        // each test starts from an empty folder.
        fs::remove_all(root);
        // "scratch" holds redirected standard output and error; "out" receives exported icons.
        fs::create_directories(root / "scratch");
        fs::create_directories(root / "out");
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

// An endless run of bytes, for a standard input larger than the cap.
class EndlessBuffer : public std::streambuf {
public:
    // Fills a 64 KiB chunk (1 << 16) with 'M' and points the get area at all of it, so the first
    // read needs no underflow.
    EndlessBuffer() : chunk_(1 << 16, 'M') { setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size()); }

protected:
    // Each time the reader reaches the end of the chunk, the get area is rewound to its start, so
    // end-of-file is never reported and a reader that ignores the cap would never return.
    int_type underflow() override {
        setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    // The only storage; every pass over the stream reads these same bytes.
    std::vector<char> chunk_;
};

} // namespace

// ---------------------------------------------------------------------------
// The core's readers

TEST(IconLocations, ParsedAtTheLastCommaWhenANumberFollows) {
    using By = IconLocation::By;
    struct Case {
        std::string text;
        std::optional<IconLocation> want;
    };
    // A location is the text after the last comma: digits mean an index, a minus and digits mean
    // an ID. IDs stop at 65535 and indexes at 2147483647, and "-0" is ID 0, not index 0. A sign
    // other than a single minus, any space, an empty file part, nothing after the comma, or any
    // other text after it gives no location. "a,b.dll,2" splits at its second comma, and
    // "x.dll,3,y" fails because "y" follows the last comma.
    const std::vector<Case> cases = {
        {"shell32.dll,3", IconLocation{"shell32.dll", By::Index, 3}},
        {"shell32.dll,-4", IconLocation{"shell32.dll", By::Id, 4}},
        {"shell32.dll,0", IconLocation{"shell32.dll", By::Index, 0}},
        {"shell32.dll,-0", IconLocation{"shell32.dll", By::Id, 0}},
        {"a,b.dll,2", IconLocation{"a,b.dll", By::Index, 2}},
        {"C:\\Windows\\x.exe,-65535", IconLocation{"C:\\Windows\\x.exe", By::Id, 65535}},
        {"x.dll,2147483647", IconLocation{"x.dll", By::Index, 2147483647}},
        {",3", std::nullopt},
        {"x.dll,", std::nullopt},
        {"x.dll,-", std::nullopt},
        {"x.dll,+3", std::nullopt},
        {"x.dll, 3", std::nullopt},
        {"x.dll,3 ", std::nullopt},
        {"x.dll,3a", std::nullopt},
        {"x.dll,--3", std::nullopt},
        {"x.dll,-65536", std::nullopt},
        {"x.dll,2147483648", std::nullopt},
        {"x.dll,99999999999999999999", std::nullopt},
        {"x.dll,3,y", std::nullopt},
        {"x.dll", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // SCOPED_TRACE puts the text of the failing case into the message, since the loop itself
        // gives no other clue.
        EXPECT_EQ(parseIconLocation(c.text), c.want);
    }
}

TEST(IconLocations, AWholeNameThatExistsIsAFile) {
    const std::set<std::string> existing = {"icons,3", "odd,-4"};
    // readIconName learns whether a name exists only through this predicate, so which names exist
    // is set by the test and not by the disk.
    const auto exists = [&](const fs::path &p) { return existing.count(p.native()) != 0; };
    struct Case {
        std::string text, file;
        bool location;
    };
    // A whole name that exists is a file with no location, even if it ends in ",3". Otherwise the
    // name is split at its last comma: "icons,3,1" becomes file "icons,3" at index 1.
    // "name,with,commas" has no number after its last comma, so it stays whole and has no
    // location.
    const std::vector<Case> cases = {
        {"icons,3", "icons,3", false},     {"odd,-4", "odd,-4", false},
        {"icons,3,1", "icons,3", true},    {"icons,4", "icons", true},
        {"plain.dll", "plain.dll", false}, {"name,with,commas", "name,with,commas", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const NamedIcon named = readIconName(c.text, exists);
        EXPECT_EQ(named.file, c.file);
        EXPECT_EQ(named.location.has_value(), c.location);
    }
}

TEST(IconLocations, GroupsChosenByIndexIdNameAndLanguage) {
    // pe32_icons.dll: MAIN, ZAPP, #3, #7, #100, all US English (windres).
    const IconLibrary lib = test::shownLibrary(fixture("pe32_icons.dll"));
    // The cases below use positions 0 to 4 in the order listed in the fixture comment: 0 MAIN, 1
    // ZAPP, 2 #3, 3 #7, 4 #100.
    ASSERT_EQ(lib.count(), 5);
    struct Case {
        const char *what;
        GroupChoice choice;
        std::vector<int> want;
    };
    const auto byIndex = [](int i) {
        GroupChoice c;
        c.index = i;
        return c;
    };
    const auto byId = [](std::uint16_t id) {
        GroupChoice c;
        c.id = id;
        return c;
    };
    const auto byName = [](const char *n) {
        GroupChoice c;
        c.name = n;
        return c;
    };
    const auto byLanguage = [](std::uint16_t l) {
        GroupChoice c;
        c.language = l;
        return c;
    };
    // Fields that are set must all match: ID 7 with the groups' language (0x409) gives group 3,
    // and ID 7 with any other language gives nothing.
    GroupChoice idAndLanguage = byId(7);
    idAndLanguage.language = 0x409;
    GroupChoice idOtherLanguage = byId(7);
    idOtherLanguage.language = 0x410;
    // A choice with no field set gives every group. An index past the end gives an empty result,
    // not an error. A name matches regardless of case, and the name "3" does not match the group
    // whose ID is 3. choiceFor turns ",-3" into ID 3 (position 2) and ",1" into index 1 (position
    // 1).
    const std::vector<Case> cases = {
        {"nothing: all", GroupChoice{}, {0, 1, 2, 3, 4}},
        {"index 2", byIndex(2), {2}},
        {"index past the end", byIndex(5), {}},
        {"id 7", byId(7), {3}},
        {"id 100", byId(100), {4}},
        {"id of no group", byId(8), {}},
        {"name in another case", byName("zapp"), {1}},
        {"name of no group", byName("ZAP"), {}},
        {"a name is not an id", byName("3"), {}},
        {"language", byLanguage(0x409), {0, 1, 2, 3, 4}},
        {"id and language", idAndLanguage, {3}},
        {"id, other language", idOtherLanguage, {}},
        {"location ,-3", choiceFor(IconLocation{"x", IconLocation::By::Id, 3}), {2}},
        {"location ,1", choiceFor(IconLocation{"x", IconLocation::By::Index, 1}), {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chooseGroups(lib, c.choice), c.want);
    }
    // An .ico file has one group, with neither ID nor language.
    const IconLibrary ico = test::shownLibrary(fixture("multi.ico"));
    EXPECT_EQ(chooseGroups(ico, byIndex(0)), std::vector<int>{0});
    EXPECT_TRUE(chooseGroups(ico, byId(1)).empty());
}

TEST(SearchTypes, ExtensionListsBecomePatterns) {
    using V = std::vector<std::string>;
    struct Case {
        std::string list;
        std::optional<V> want;
    };
    // Each item becomes "*." plus the item, with one leading dot dropped. Repeats are merged
    // regardless of case and the first spelling is kept ("dll,DLL,dll" gives one pattern), while
    // different extensions keep their own case. An empty item, a wildcard, a slash, a lone dot or
    // a NUL rejects the whole list.
    const std::vector<Case> cases = {
        {"exe", V{"*.exe"}},
        {"exe,dll,ocx,cpl,scr,mun,sys,icl", V{"*.exe", "*.dll", "*.ocx", "*.cpl", "*.scr", "*.mun", "*.sys", "*.icl"}},
        {".ocx,CPL", V{"*.ocx", "*.CPL"}},
        {"dll,DLL,dll", V{"*.dll"}},
        {"tar.gz", V{"*.tar.gz"}},
        {"", std::nullopt},
        {"exe,", std::nullopt},
        {",exe", std::nullopt},
        {"exe,,dll", std::nullopt},
        {"e*e", std::nullopt},
        {"a?", std::nullopt},
        {"a/b", std::nullopt},
        {".", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(filtersForExtensions(c.list), c.want);
    }
}

// ---------------------------------------------------------------------------
// Lists of names

TEST_F(PipelineTest, NulListOnStandardInputGivesOneRecordPerFileAgreeingWithJson) {
    // Seven names, including a missing file at position 4 and a folder at position 5, so error
    // records are placed between good ones.
    const std::vector<std::string> files = {
        fixture("pe32_icons.dll"),       fixture("ne_icons.icl"), fixture("pe32_noicons.dll"), fixture("multi.ico"),
        (root / "missing.dll").string(), fixture("src").string(), fixture("ne_version.exe")};
    std::string list;
    for (const auto &f : files)
        list += f + '\0';
    // "-0" makes the list on standard input NUL-separated. The exit status of 1 says at least one
    // file failed while the rest were still reported.
    const ProcessRun lines_ = runProgram({kCli, "info", "--files-from", "-", "-0", "--json-lines"}, {.input = list});
    EXPECT_EQ(lines_.code, 1) << lines_.err;
    std::vector<std::string> args = {kCli, "info", "--json"};
    args.insert(args.end(), files.begin(), files.end());
    // The same files given as arguments with --json, for comparison. Only the good files appear in
    // this array, in order.
    const ProcessRun whole = runProgram(args, {.input = ""});
    const Json array = Json::parse(whole.out);

    const std::vector<std::string> records = lines(lines_.out);
    ASSERT_EQ(records.size(), files.size());
    std::size_t good = 0;
    // Each record matches its input by position. An error record carries a kind and a message but
    // no icons, and each good record must equal the next entry of the --json array, so the two
    // formats agree field for field.
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(records[i]);
        const Json o = Json::parse(records[i]);
        EXPECT_EQ(o["path"], files[i]);
        EXPECT_EQ(o["path_bytes"], files[i]);
        if (o.contains("error")) {
            EXPECT_FALSE(o.contains("icons"));
            EXPECT_TRUE(o["error"]["kind"].is_string());
            EXPECT_TRUE(o["error"]["message"].is_string());
            continue;
        }
        // Checked before indexing, so extra good records fail the test here instead of reading
        // past the array.
        ASSERT_LT(good, array.size());
        EXPECT_EQ(o, array[good++]);
    }
    EXPECT_EQ(good, array.size());
    // The reasons are the ones standard error gives.
    EXPECT_EQ(Json::parse(records[4])["error"]["kind"], "not-found");
    EXPECT_EQ(Json::parse(records[5])["error"]["kind"], "not-regular-file");
    EXPECT_EQ(Json::parse(records[5])["error"]["message"], "Is a directory");
    EXPECT_NE(lines_.err.find("missing.dll: No such file or directory"), std::string::npos);
}

TEST_F(PipelineTest, IdentityIsTheFilesAsStatGivesItOrNullWhenItJustChanged) {
    // A committed fixture has not changed for longer than the margin; a copy
    // made now has: its identity could not tell a change in the same tick.
    const std::string old = fixture("pe32_icons.dll");
    // The copy's timestamps are from now, which is inside the margin, so its identity is expected
    // to be null.
    const fs::path fresh = root / "fresh.dll";
    fs::copy_file(old, fresh);
    // Old fixture, fresh copy, missing file: one name for each of the three identity cases.
    const std::string list = old + '\0' + fresh.string() + '\0' + (root / "missing.dll").string() + '\0';
    for (const char *format : {"--json-lines", "--json"}) {
        SCOPED_TRACE(format);
        const ProcessRun r =
            runProgram({kCli, "info", "--identity", format, "--files-from", "-", "-0"}, {.input = list});
        EXPECT_EQ(r.code, 1) << r.err;
        Json records = Json::array();
        // --json prints one array for the whole run; --json-lines prints one object per line,
        // which this loop gathers into the same shape.
        if (std::string(format) == "--json") {
            records = Json::parse(r.out);
        } else {
            for (const std::string &line : lines(r.out))
                records.push_back(Json::parse(line));
        }
        // --json leaves out the file that gave no record.
        ASSERT_GE(records.size(), 2u) << r.out;
        struct stat st {};
        ASSERT_EQ(::stat(old.c_str(), &st), 0);
        // Built from stat of the same file: nanosecond times are seconds × 1000000000 plus
        // nanoseconds, so 2 s and 5 ns give 2000000005.
        const Json wanted = {
            {"dev", static_cast<std::uint64_t>(st.st_dev)},
            {"ino", static_cast<std::uint64_t>(st.st_ino)},
            {"size", static_cast<std::int64_t>(st.st_size)},
            {"mtime_ns", static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec},
            {"ctime_ns", static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec}};
        EXPECT_EQ(records[0]["identity"], wanted);
        EXPECT_TRUE(records[1]["identity"].is_null()) << records[1];
        // A null identity does not hide the file's content: its icons equal those of the original
        // it was copied from.
        EXPECT_EQ(records[1]["icons"], records[0]["icons"]);
        if (records.size() > 2) {
            // The error record of the missing file has no identity key at all, as opposed to a
            // null one.
            EXPECT_FALSE(records[2].contains("identity")) << records[2];
        }
    }
    // Without it, the records are as they were; it needs JSON.
    const ProcessRun plain = runProgram({kCli, "info", "--json-lines", old}, {.input = ""});
    EXPECT_EQ(plain.out.find("identity"), std::string::npos) << plain.out;
    // --identity with plain-text output is a usage error, exit 2.
    const ProcessRun text = runProgram({kCli, "info", "--identity", old}, {.input = ""});
    EXPECT_EQ(text.code, 2);
    EXPECT_NE(text.err.find("--identity needs --json or --json-lines"), std::string::npos) << text.err;
}

TEST_F(PipelineTest, ListsFromAFileByLineAndSeveralFilesForList) {
    const fs::path list = root / "names.txt";
    // The blank line between the two names is skipped, so two names give two output lines.
    std::ofstream(list) << fixture("pe32_icons.dll").string() << "\n\n" << fixture("ne_icons.icl").string() << "\n";
    const ProcessRun info = runProgram({kCli, "info", "--files-from", list.string()}, {.input = ""});
    EXPECT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(lines(info.out).size(), 2u);

    // list A B: each line names its file; the same lines as one file at a time.
    const std::string a = fixture("pe32_icons.dll"), b = fixture("ne_icons.icl");
    // With several files, each output line starts with its file's name and a tab. The expected
    // text is built from one-file runs, so the only difference allowed is that prefix.
    const ProcessRun both = runProgram({kCli, "list", a, b}, {.input = ""});
    EXPECT_EQ(both.code, 0) << both.err;
    std::string expected;
    for (const std::string &f : {a, b}) {
        const ProcessRun one = runProgram({kCli, "list", f}, {.input = ""});
        for (const std::string &line : lines(one.out))
            expected += f + "\t" + line + "\n";
    }
    EXPECT_EQ(both.out, expected);
    // Names given as arguments come before names from the list, so "a" then "b" from standard
    // input prints the same as "a b".
    const ProcessRun fromList = runProgram({kCli, "list", a, "--files-from", "-"}, {.input = b + "\n"});
    EXPECT_EQ(fromList.out, expected);

    // --json-lines gives one record per file with its icons in an array, not one record per icon.
    const ProcessRun json = runProgram({kCli, "list", "--json-lines", a, b}, {.input = ""});
    const std::vector<std::string> records = lines(json.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Json::parse(records[0])["icons"].size(), 5u);
    EXPECT_EQ(Json::parse(records[0])["icons"][1]["name"], "ZAPP");
    EXPECT_EQ(Json::parse(records[1])["path"], b);

    // export takes a list too.
    const ProcessRun exported =
        runProgram({kCli, "export", "-f", "ico", "-o", (root / "out").string(), "--all", "--files-from", "-", "-0"},
                   {.input = a + '\0' + b + '\0'});
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_TRUE(fs::exists(root / "out" / "pe32_icons4.ico"));
    EXPECT_TRUE(fs::exists(root / "out" / "ne_icons0.ico"));

    // A list that cannot be opened is reported; nothing else is done, and the
    // status says the run did not do its work (not that a file was junk).
    const ProcessRun noList = runProgram({kCli, "info", "--files-from", (root / "none").string()}, {.input = ""});
    EXPECT_EQ(noList.code, 3);
    EXPECT_NE(noList.err.find("none: No such file or directory"), std::string::npos);
}

TEST_F(PipelineTest, ManyLongNamesOnStandardInputKeepMemoryFlat) {
    // Not timed: what is measured is the program's peak resident size once it
    // has done every name of the list and waits for more, for a short list
    // and one a hundred times longer of the same names. Each name is made
    // about a kilobyte long ("./" steps), so that a list held whole (10 MiB)
    // stands far above what differs from one process to the next (the
    // sanitizer's shadow memory moves with the address layout by a MiB or so).
    const fs::path dll = fixture("pe32_icons.dll");
    // Each "./" step leaves the path pointing at the same fixture, so the name grows to at least
    // 1000 characters while it still opens a real file.
    std::string name = dll.parent_path().string() + "/";
    while (name.size() < 1000)
        name += "./";
    name += dll.filename().string() + "\n";
    // Under AddressSanitizer freed blocks wait in a quarantine of up to
    // 256 MiB before reuse, which would read as growth: the child runs
    // without it (the option means nothing to a build without the sanitizer).
    const char *inherited = std::getenv("ASAN_OPTIONS");
    const std::string saved = inherited ? inherited : "";
    ::setenv("ASAN_OPTIONS", (saved + (saved.empty() ? "" : ":") + "quarantine_size_mb=0").c_str(), 1);
    const auto restore = [&] {
        if (inherited)
            ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
        else
            ::unsetenv("ASAN_OPTIONS");
    };
    // Feeds count names in blocks of 100, so count must be a multiple of 100 (both 100 and 10000
    // are). The peak is read after every record has appeared and before standard input closes, so
    // it reflects a child that has read the whole list.
    const auto peakFor = [&](std::size_t count) {
        const std::string run = std::to_string(count);
        const fs::path outFile = root / ("records" + run), errFile = root / ("errors" + run);
        Child child({kCli, "info", "--files-from", "-", "--json-lines"},
                    {.input = "", .outFile = outFile, .errFile = errFile});
        std::string block;
        for (int i = 0; i < 100; ++i)
            block += name;
        for (std::size_t done = 0; done < count; done += 100)
            EXPECT_TRUE(child.write(block));
        // The records are counted as they come, not read again whole each time.
        std::ifstream records;
        std::size_t recordsOut = 0;
        // The deadline ends a hung child's wait. The count then falls short and the EXPECT below
        // prints the child's standard error.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (recordsOut < count && std::chrono::steady_clock::now() < deadline) {
            if (!records.is_open())
                records.open(outFile, std::ios::binary);
            records.clear();
            recordsOut += static_cast<std::size_t>(
                std::count(std::istreambuf_iterator<char>(records), std::istreambuf_iterator<char>(), '\n'));
            if (recordsOut < count)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(recordsOut, count) << readFile(errFile);
        const long peak = child.peakKib();
        child.closeInput();
        // A clean exit after input closes shows the child was waiting for more names and had not
        // failed.
        EXPECT_EQ(child.wait(), 0) << readFile(errFile);
        return peak;
    };
    const std::size_t shortCount = 100, longCount = 10000;
    const long shortPeak = peakFor(shortCount);
    const long longPeak = peakFor(longCount);
    restore();
    ASSERT_GT(shortPeak, 0);
    // The extra names of the long run, in KiB: 9900 names of at least 1001 bytes each give at
    // least 9677 KiB. The assertion that this is above 9 MiB keeps the margin meaningful.
    const auto listKib = static_cast<long>((longCount - shortCount) * name.size() / 1024);
    ASSERT_GT(listKib, 9 * 1024);
    // A streamed run grows by allocator noise only; a list held whole, or a
    // copy of each name kept, would add all of it.
    EXPECT_LT(longPeak, shortPeak + listKib / 3) << "short " << shortPeak << " KiB, long " << longPeak << " KiB";
}

TEST_F(PipelineTest, AKilledJsonLinesRunLeavesWholeLines) {
    const fs::path outFile = root / "records", errFile = root / "errors";
    Child child({kCli, "list", "--files-from", "-", "--json-lines"},
                {.input = "", .outFile = outFile, .errFile = errFile});
    // Two icon files and one missing name, written twice, make six records, and the third one is
    // an error.
    const std::string names = fixture("pe32_icons.dll").string() + "\n" + fixture("multi.ico").string() + "\n" +
                              (root / "missing").string() + "\n";
    ASSERT_TRUE(child.write(names + names));
    // Each record is out while the run still waits for more names.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const auto recordsOut = [&] {
        const std::string now = readFile(outFile);
        return std::count(now.begin(), now.end(), '\n');
    };
    // Waits until all six records are out while the child still waits for more input. Because of
    // this, the kill below tests what is already written, not a race with unwritten output.
    while (recordsOut() < 6 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // SIGKILL cannot be caught, so the child cannot finish a line after this; whatever is in the
    // file must already be made of whole lines.
    child.kill(SIGKILL);
    // Death by signal is expected as 128 plus the signal number, the form a shell reports.
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    const std::string out = readFile(outFile);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back(), '\n');
    const std::vector<std::string> records = lines(out);
    ASSERT_EQ(records.size(), 6u);
    for (const std::string &r : records) {
        SCOPED_TRACE(r);
        const Json o = Json::parse(r); // throws on a cut line
        EXPECT_TRUE(o.contains("icons") || o.contains("error"));
    }
    EXPECT_EQ(Json::parse(records[2])["error"]["kind"], "not-found");
}

// ---------------------------------------------------------------------------
// Exit statuses: a pipeline tells a junk file (1) from a lost record (3, or a
// death by signal), whatever the output's form.

TEST_F(PipelineTest, ExitStatusesTellAJunkFileFromALostRecord) {
    const std::string dll = fixture("pe32_icons.dll").string();
    fs::copy_file(fixture("pe32_icons.dll"), root / "cut.dll");
    // Half of a valid library: opening it succeeds, but reading it fails, which makes it a junk
    // file.
    fs::resize_file(root / "cut.dll", fs::file_size(root / "cut.dll") / 2);
    const std::string junk = (root / "cut.dll").string();
    const std::string list = dll + '\0' + junk + '\0';
    // 0 means all good, 1 a junk file, 2 a usage error, 3 lost output or a list that could not be
    // read. When output is lost, 3 wins over 1 in every command and format.
    const struct {
        const char *what;
        std::vector<std::string> args;
        std::string input;
        bool fullDisk;
        int code;
    } cases[] = {
        {"all good", {"info", "--files-from", "-", "-0", "--json-lines"}, dll + '\0', false, 0},
        {"a junk file", {"info", "--files-from", "-", "-0", "--json-lines"}, list, false, 1},
        {"a junk file, plain", {"list", "--files-from", "-", "-0"}, list, false, 1},
        {"usage", {"info", "--json-lines", "--no-such-option", dll}, "", false, 2},
        {"full disk", {"info", "--files-from", "-", "-0", "--json-lines"}, dll + '\0', true, 3},
        {"full disk and a junk file", {"info", "--files-from", "-", "-0", "--json-lines"}, list, true, 3},
        {"full disk, list", {"list", "--json-lines", dll}, "", true, 3},
        {"full disk, search", {"search", "-t", "dll", "--json-lines", fixture("").string()}, "", true, 3},
        {"a list that is a folder", {"info", "--files-from", root.string(), "--json-lines"}, "", false, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{kCli};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Every write to /dev/full fails with "No space left on device", so every record is lost
        // without filling any real disk.
        const fs::path outFile = c.fullDisk ? fs::path("/dev/full") : root / "scratch" / "stdout";
        const int code =
            runProgram(argv, {.input = c.input, .outFile = outFile, .errFile = root / "scratch" / "stderr"}).code;
        EXPECT_EQ(code, c.code) << readFile(root / "scratch" / "stderr");
        if (c.fullDisk) {
            EXPECT_NE(readFile(root / "scratch" / "stderr").find("standard output: No space left on device"),
                      std::string::npos);
        }
    }
    // A filter stopped while it waits for names dies by the signal, which no
    // exit status can be mistaken for.
    for (const int signal : {SIGTERM, SIGINT}) {
        Child child({kCli, "info", "--files-from", "-", "-0", "--json-lines"},
                    {.input = "", .outFile = root / "scratch" / "stdout", .errFile = root / "scratch" / "stderr"});
        ASSERT_TRUE(child.write(dll + '\0'));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Waits for the first record so the signal arrives while the child is idle waiting for
        // names, not while it is starting up.
        while (readFile(root / "scratch" / "stdout").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        child.kill(signal);
        EXPECT_EQ(child.wait(), 128 + signal);
    }
}

// Copies cut short are truncated error records whatever their first bytes
// let be read, in every command that reports on files.
TEST_F(PipelineTest, CopiesCutShortAreTruncatedRecords) {
    const std::string whole = readFile(fixture("pe32_icons.dll"));
    std::string list;
    // Sizes from a couple of bytes up to half the file, so the cut falls in different parts of its
    // structure.
    for (const std::size_t size :
         {std::size_t{2}, std::size_t{63}, std::size_t{64}, std::size_t{100}, std::size_t{4096}, whole.size() / 2}) {
        const fs::path cut = root / ("cut" + std::to_string(size) + ".dll");
        std::ofstream(cut, std::ios::binary) << whole.substr(0, size);
        list += cut.string() + '\0';
    }
    for (const char *command : {"info", "list"}) {
        SCOPED_TRACE(command);
        const ProcessRun r = runProgram({kCli, command, "--files-from", "-", "-0", "--json-lines"},
                                        {.input = list + fixture("pe32_icons.dll").string() + '\0'});
        EXPECT_EQ(r.code, 1);
        const std::vector<std::string> records = lines(r.out);
        ASSERT_EQ(records.size(), 7u);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_EQ(Json::parse(records[i])["error"]["kind"], "truncated") << records[i];
        EXPECT_FALSE(Json::parse(records[6]).contains("error"));
    }
    // export reports the same reason on standard error with status 1, since it prints paths rather
    // than records.
    const ProcessRun exported = runProgram(
        {kCli, "export", "-f", "png", "--all", "-o", (root / "out").string(), (root / "cut4096.dll").string()},
        {.input = ""});
    EXPECT_EQ(exported.code, 1);
    EXPECT_NE(exported.err.find("truncated"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Icon locations

TEST_F(PipelineTest, LocationsExportWhatIdAndIndexExport) {
    const fs::path dll = root / "icons.dll";
    fs::copy_file(fixture("pe32_icons.dll"), dll);
    struct Case {
        std::string location;
        std::vector<std::string> choice;
    };
    // Each location must pick the same group as an explicit choice: ",-7" is --id 7, ",3" is
    // --index 3, ",1" is the ZAPP group by name, and ",-100" is ID 100 in language 1033 (0x409).
    const std::vector<Case> cases = {
        {dll.string() + ",-7", {"--id", "7"}},     {dll.string() + ",-3", {"--id", "3"}},
        {dll.string() + ",3", {"--index", "3"}},   {dll.string() + ",0", {"--index", "0"}},
        {dll.string() + ",1", {"--name", "zapp"}}, {dll.string() + ",-100", {"--id", "100", "--lang", "1033"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.location);
        const fs::path byLocation = root / "by-location", byChoice = root / "by-choice";
        // Both folders are emptied for every case, so each run's one output file is the only file
        // there and the two can be compared by name.
        fs::remove_all(byLocation);
        fs::remove_all(byChoice);
        fs::create_directories(byLocation);
        fs::create_directories(byChoice);
        const ProcessRun a =
            runProgram({kCli, "export", "-f", "ico-original", "-o", byLocation.string(), c.location}, {.input = ""});
        std::vector<std::string> args = {kCli, "export", "-f", "ico-original", "-o", byChoice.string(), dll.string()};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        const ProcessRun b = runProgram(args, {.input = ""});
        ASSERT_EQ(a.code, 0) << a.err;
        ASSERT_EQ(b.code, 0) << b.err;
        const std::vector<std::string> written = lines(a.out);
        ASSERT_EQ(written.size(), 1u);
        // The location run chooses the file name. The choice run must print the same name in its
        // own folder, and both files must hold the same bytes.
        const fs::path name = fs::path(written[0]).filename();
        EXPECT_EQ(lines(b.out), std::vector<std::string>{(byChoice / name).string()});
        EXPECT_EQ(readFile(byLocation / name), readFile(byChoice / name));
    }
    // A location of no icon: a reason, exit 1.
    const ProcessRun none =
        runProgram({kCli, "export", "-f", "png", "-o", (root / "out").string(), dll.string() + ",-8"}, {.input = ""});
    EXPECT_EQ(none.code, 1);
    // The message names the location as given and the number of groups the file holds.
    EXPECT_NE(none.err.find("icons.dll,-8: no such icon (the file has 5)"), std::string::npos) << none.err;
}

TEST_F(PipelineTest, FilesWithCommasInTheirNamesAreFiles) {
    // "odd,1" is a file of one icon, "odd" another of five: a whole name that
    // exists is the file, and only a name that does not is read as a location.
    fs::copy_file(fixture("multi.ico"), root / "odd,1");
    fs::copy_file(fixture("pe32_icons.dll"), root / "odd");
    // This name exists, so the whole name is one file despite its two commas and its ",-7".
    fs::copy_file(fixture("pe32_icons.dll"), root / "a,b,-7");
    const auto infoOf = [&](const std::string &name) {
        const ProcessRun r = runProgram({kCli, "list", "--json-lines", (root / name).string()}, {.input = ""});
        return Json::parse(r.out);
    };
    EXPECT_EQ(infoOf("odd,1")["icons"].size(), 1u);
    EXPECT_EQ(infoOf("odd,1")["icons"][0]["images"].size(), 4u);
    // "odd,4" does not exist, so it is file "odd" at index 4, the group with ID 100.
    EXPECT_EQ(infoOf("odd,4")["icons"].size(), 1u);
    EXPECT_EQ(infoOf("odd,4")["icons"][0]["id"], 100);
    EXPECT_EQ(infoOf("a,b,-7")["icons"].size(), 5u);
    // Split at the last comma: file "a,b,-7" with ID 7, which is at position 3.
    EXPECT_EQ(infoOf("a,b,-7,-7")["icons"][0]["index"], 3);
    // A list names files, never locations: a name of the list that is missing
    // is a missing file, even when its part before the comma exists (a file
    // "x.dll,0" that vanished between the listing and the run), and "-" is
    // the file of that name, not standard input.
    const ProcessRun fromList = runProgram({kCli, "info", "--files-from", "-", "-0", "--json-lines"},
                                           {.input = (root / "odd,1").string() + '\0' + (root / "odd,-100").string() +
                                                     '\0' + (root / "odd,0").string() + '\0' + "-" + '\0'});
    const std::vector<std::string> records = lines(fromList.out);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(Json::parse(records[0])["icons"], 1);
    EXPECT_EQ(Json::parse(records[1])["error"]["kind"], "not-found");
    EXPECT_EQ(Json::parse(records[1])["path"], (root / "odd,-100").string());
    EXPECT_EQ(Json::parse(records[2])["error"]["kind"], "not-found");
    EXPECT_EQ(Json::parse(records[3])["error"]["kind"], "not-found");
    EXPECT_EQ(Json::parse(records[3])["path"], "-");
    EXPECT_EQ(fromList.code, 1);
    // The same names as arguments are locations.
    const ProcessRun asArguments = runProgram(
        {kCli, "info", "--json-lines", (root / "odd,-100").string(), (root / "odd,0").string()}, {.input = ""});
    EXPECT_EQ(asArguments.code, 0) << asArguments.err;
    EXPECT_EQ(lines(asArguments.out).size(), 2u);
}

// ---------------------------------------------------------------------------
// Types and standard input

TEST_F(PipelineTest, SearchTakesAListOfExtensions) {
    const fs::path folder = root / "types";
    fs::create_directories(folder);
    for (const char *name : {"a.ocx", "b.CPL", "c.dll", "d.exe", "e.scr"})
        fs::copy_file(fixture("pe32_icons.dll"), folder / name);
    // A .cpl without icons: search lists only the files with icons, so f.cpl must not appear next
    // to b.CPL.
    fs::copy_file(fixture("pe32_noicons.dll"), folder / "f.cpl");
    // "ocx,cpl" matches regardless of case, so b.CPL is found; the expected order is a.ocx, then
    // b.CPL.
    const ProcessRun r = runProgram({kCli, "search", "-t", "ocx,cpl", folder.string()}, {.input = ""});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, (folder / "a.ocx").string() + "\n" + (folder / "b.CPL").string() + "\n");
    const ProcessRun lines_ =
        runProgram({kCli, "search", "-t", "scr,exe", "--json-lines", folder.string()}, {.input = ""});
    const std::vector<std::string> records = lines(lines_.out);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Json::parse(records[0])["path"], (folder / "d.exe").string());
    EXPECT_EQ(Json::parse(records[1])["path"], (folder / "e.scr").string());
    // An empty item between the commas makes the whole option a usage error.
    const ProcessRun bad = runProgram({kCli, "search", "-t", "exe,,dll", folder.string()}, {.input = ""});
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("not a comma-separated list of extensions"), std::string::npos);
}

TEST_F(PipelineTest, AnExecutableOnAPipe) {
    const std::string bytes = readFile(fixture("pe32_icons.dll"));
    const ProcessRun info = runProgram({kCli, "info", "-"}, {.input = bytes});
    EXPECT_EQ(info.code, 0) << info.err;
    // For info on standard input the name column is "-", followed by the group count and the text
    // the file carries.
    EXPECT_EQ(info.out, "-\t5\tLibreria di icone è prova\n");
    const ProcessRun byName = runProgram({kCli, "list", fixture("pe32_icons.dll")}, {.input = ""});
    const ProcessRun list = runProgram({kCli, "list", "-"}, {.input = bytes});
    EXPECT_EQ(list.out, byName.out);
    // "--" ends the options, so "-,-7" is a location: standard input at ID 7, the fourth line of
    // the full list.
    const ProcessRun located = runProgram({kCli, "list", "--", "-,-7"}, {.input = bytes});
    EXPECT_EQ(located.out, lines(byName.out)[3] + "\n");
    const ProcessRun exported = runProgram(
        {kCli, "export", "-f", "ico-original", "-o", (root / "out").string(), "-", "--id", "7"}, {.input = bytes});
    EXPECT_EQ(exported.code, 0) << exported.err;
    // Output from standard input is named "stdin" plus the group's position, here 3 for ID 7.
    EXPECT_EQ(exported.out, (root / "out" / "stdin3.ico").string() + "\n");

    // Not ours, the list and the data both on standard input, standard input twice.
    const ProcessRun text = runProgram({kCli, "info", "-"}, {.input = "hello"});
    EXPECT_EQ(text.code, 1);
    EXPECT_EQ(text.err, "orvanta-cli: -: not a Windows executable\n");
    // Every command that reads named inputs refuses "-" as data when standard input is its list.
    const std::string out = (root / "out").string();
    // Every command that reads a list must also refuse "-" as data while standard input holds the
    // list.
    const std::vector<std::vector<std::string>> listReaders = {
        {kCli, "info"},
        {kCli, "list"},
        {kCli, "list", "--cursors"},
        {kCli, "export", "-f", "ico-original", "--all", "-o", out},
        {kCli, "export", "--cursors", "-f", "original", "--all", "-o", out},
    };
    for (std::vector<std::string> command : listReaders) {
        SCOPED_TRACE(command[1] + (command.size() > 2 ? " " + command[2] : std::string()));
        // "--files-from -" makes standard input the list, and the trailing "-" then asks for
        // standard input as data too.
        command.insert(command.end(), {"--files-from", "-", "-"});
        const ProcessRun both = runProgram(command, {.input = "x\n"});
        EXPECT_EQ(both.code, 1) << both.err;
        EXPECT_NE(both.err.find("orvanta-cli: -: standard input holds the list of names"), std::string::npos)
            << both.err;
    }
    // The first "-" reads the bytes and gives one record; the second finds standard input used up
    // and is refused, so the exit status is 1.
    const ProcessRun twice = runProgram({kCli, "info", "-", "-"}, {.input = bytes});
    EXPECT_EQ(twice.code, 1);
    EXPECT_EQ(lines(twice.out).size(), 1u);
    EXPECT_NE(twice.err.find("standard input was already read"), std::string::npos);

    // The thumbnailer still refuses a pipe.
    const ProcessRun thumb =
        runProgram({ORVANTA_THUMBNAILER_BIN, "/dev/stdin", (root / "out" / "t.png").string()}, {.input = bytes});
    EXPECT_NE(thumb.code, 0);
    EXPECT_FALSE(fs::exists(root / "out" / "t.png"));
}

TEST(PipelineInput, StandardInputPastTheCapIsRefused) {
    EndlessBuffer endless;
    std::istream in(&endless);
    std::ostringstream out, err;
    // Runs the command in this process on an input with no end. The test ends only if reading
    // stops at 256 MiB, and the refusal still produces a JSON error record on standard output.
    const int code = cli::run({"info", "--json-lines", "-"}, in, out, err);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.str(), "orvanta-cli: -: standard input holds more than 256 MiB; give the file by name\n");
    EXPECT_EQ(Json::parse(out.str())["error"]["kind"], "invalid-argument");
}
