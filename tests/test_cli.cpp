// SPDX-License-Identifier: MIT
// orvanta-cli's commands, driven through the same entry point as the binary,
// and the binary itself where the process matters (working folder, standard
// output, another user's rights).
#include "cli/CliCommands.h"
#include "cli/ExportFormats.h"
#include "liborvanta/Export.h"
#include "liborvanta/ProbeCache.h"
#include "platform/IconLibrary.h"
#include "platform/ResourceDirectory.h"
#include "platform/Text.h"
#include "support/Fixtures.h"
#include "support/Libraries.h"
#include "support/PeBuilder.h"
#include "support/Process.h"
#include "support/VersionBuilder.h"
#include "tools_common/ToolCommon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

std::string readFile(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void putFile(const fs::path &p, const Bytes &b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::vector<std::string> split(const std::string &s, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    for (const char c : s) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

const std::string kCli = ORVANTA_CLI_BIN;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path().toStdString();
        std::vector<PeResource> r;
        for (std::uint16_t i = 1; i <= 3; ++i) {
            r.push_back({restype::Icon, u"", i, 0x409, buildDib(32, 32, 24, 0x00FF0000u >> (8 * (i - 1)), true)});
            r.push_back({restype::GroupIcon, u"", i, 0x409, buildGroup({{32, 32, 24, i}})});
        }
        r.push_back({restype::Version, u"", 1, 0x409, buildVersion({{0x409, 0x4B0}}, {{"040904B0", u"Three icons"}})});
        dllBytes = buildPe(r);
        dll = (root / "Shell3.DLL").string();
        putFile(dll, dllBytes);
        text = (root / "notes.exe").string();
        putFile(text, Bytes{'h', 'i'});
        missing = (root / "missing.exe").string();
        out = (root / "out").string();
        fs::create_directory(out);
    }
    void TearDown() override {
        // Qt cannot remove names that are not UTF-8.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    QTemporaryDir tmp;
    fs::path root;
    Bytes dllBytes;
    std::string dll, text, missing, out;
};

} // namespace

// ---------------------------------------------------------------------------
// The command lines, as a table

TEST_F(CliTest, CommandLines) {
    const std::string dashed = (root / "-x.dll").string();
    putFile(dashed, dllBytes);
    const std::string dashedDir = (root / "-d").string();
    fs::create_directory(dashedDir);
    fs::copy_file(dll, dashedDir + "/a.dll");
    const std::map<std::string, std::string> vars = {
        {"{dll}", dll},       {"{text}", text},           {"{missing}", missing},   {"{out}", out},
        {"{dashed}", dashed}, {"{dasheddir}", dashedDir}, {"{root}", root.string()}};
    auto expand = [&](std::string s) {
        for (const auto &[k, v] : vars) {
            for (std::size_t at = s.find(k); at != std::string::npos; at = s.find(k, at + v.size()))
                s.replace(at, k.size(), v);
        }
        return s;
    };
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out; // exact, or "~text" for a part of it
        std::string err; // exact, or "~text" for a part of it
    };
    const std::string usageTail = "Try 'orvanta-cli export --help'.\n";
    const std::vector<Case> cases = {
        // Each form of an option.
        {{"export", "{dll}", "--format", "png", "--out", "{out}", "--index", "1"}, 0, "{out}/shell31.png\n", ""},
        {{"export", "{dll}", "--format=png", "--out={out}", "--index=1"}, 0, "{out}/shell31.png\n", ""},
        {{"export", "-f", "png", "-o", "{out}", "-i", "1", "{dll}"}, 0, "{out}/shell31.png\n", ""},
        {{"export", "-fpng", "-o{out}", "-i", "2", "-i", "0", "{dll}"},
         0,
         "{out}/shell32.png\n{out}/shell30.png\n",
         ""},
        {{"export", "{dll}", "-f", "png", "-s", "16", "-o", "{out}", "-i", "0"}, 0, "{out}/shell30-16x16-24.png\n", ""},
        {{"export", "{dll}", "-f", "ico", "-o", "{out}", "--all", "-0"},
         0,
         std::string("{out}/shell30.ico") + '\0' + "{out}/shell31.ico" + '\0' + "{out}/shell32.ico" + '\0',
         ""},
        // "--" ends the options: a file whose name starts with a dash.
        {{"export", "-f", "bmp", "-o", "{out}", "-i", "0", "--", "{dashed}"}, 0, "{out}/-x0.bmp\n", ""},
        {{"info", "--", "{dashed}"}, 0, "{dashed}\t3\tThree icons\n", ""},
        {{"search", "--type", "dll", "--", "{dasheddir}"}, 0, "{dasheddir}/a.dll\n", ""},
        {{"search", "-t", "dll", "-q", "--json", "{dasheddir}"}, 0, "~\"path_bytes\": \"{dasheddir}/a.dll\"", ""},
        // Help of each command, and the version.
        {{"--help"}, 0, "~Run 'orvanta-cli COMMAND --help'", ""},
        {{"export", "--help"}, 0, "~Usage: orvanta-cli export [OPTIONS] [FILE...]", ""},
        {{"export", "-h"}, 0, "~-s,--size all|N", ""},
        {{"search", "--help"}, 0, "~Usage: orvanta-cli search [OPTIONS] FOLDER", ""},
        {{"info", "--help"}, 0, "~Usage: orvanta-cli info [OPTIONS] [FILE...]", ""},
        {{"list", "--help"}, 0, "~Usage: orvanta-cli list [OPTIONS] [FILE...]", ""},
        {{"--version"}, 0, "orvanta-cli 2.0.0\n", ""},
        // Bad usage: one line of reason, the hint, exit 2, nothing on standard output.
        {{}, 2, "", "orvanta-cli: A subcommand is required\nTry 'orvanta-cli --help'.\n"},
        {{"frobnicate"}, 2, "", "orvanta-cli: unknown command 'frobnicate'\nTry 'orvanta-cli --help'.\n"},
        {{"bogus", "{dll}"}, 2, "", "orvanta-cli: unknown command 'bogus'\nTry 'orvanta-cli --help'.\n"},
        {{"-V"}, 2, "", "orvanta-cli: unknown option '-V'\nTry 'orvanta-cli --help'.\n"},
        {{"info"}, 2, "", "orvanta-cli: FILE is required\nTry 'orvanta-cli info --help'.\n"},
        {{"info", "--bogus", "{dll}"}, 2, "", "~--bogus"},
        {{"export", "{dll}", "--format", "gif", "--out", "{out}", "--all"}, 2, "", "~gif"},
        {{"export", "{dll}", "--out", "{out}", "--all"}, 2, "", "orvanta-cli: --format is required\n" + usageTail},
        {{"export", "{dll}", "--format", "bmp", "--all"}, 2, "", "~--out is required"},
        {{"export", "{dll}", "--format", "bmp", "--out", "{out}"},
         2,
         "",
         "orvanta-cli: which icons? give --all, --index N, --id ID, --name NAME or --lang LANG, or a location "
         "FILE,N or FILE,-ID\n" +
             usageTail},
        {{"export", "{dll}", "-f", "bmp", "-o", "{out}", "--all", "--index", "1"}, 2, "", "~excludes"},
        {{"export", "{dll}", "-f", "bmp", "-o", "{out}", "--index", "-1"}, 2, "", "~not an icon index"},
        {{"export", "{dll}", "-f", "bmp", "-o", "{out}", "--index", "1x"}, 2, "", "~not an icon index"},
        {{"export", "{dll}", "-f", "png", "-o", "{out}", "--all", "--size", "0"}, 2, "", "~all, or 1 to 1024"},
        {{"export", "{dll}", "-f", "png", "-o", "{out}", "--all", "--size", "1025"}, 2, "", "~all, or 1 to 1024"},
        {{"export", "{dll}", "-f", "bmp", "-o", "{out}", "--all", "--size", "32"}, 2, "", "~png only"},
        {{"export", "{dll}", "--format"}, 2, "", "~--format"},
        {{"search", "--type", "com,", "{root}"}, 2, "", "~com,"},
        {{"search", "--json", "-0", "{root}"}, 2, "", "~excludes"},
        // -0 with --json only where it says how a list is separated.
        {{"info", "--json", "-0", "{dll}"}, 2, "", "~--null excludes --json"},
        {{"list", "-0", "--json", "{dll}"}, 2, "", "~--null excludes --json"},
        // Files that cannot be read, or are not ours: the system's reason, exit 1;
        // the other files of the call are still done.
        {{"info", "{missing}"}, 1, "", "orvanta-cli: {missing}: No such file or directory\n"},
        {{"info", "{text}"}, 1, "", "orvanta-cli: {text}: not a Windows executable\n"},
        {{"info", "{root}"}, 1, "", "orvanta-cli: {root}: Is a directory\n"},
        {{"info", "{missing}", "{dll}"}, 1, "{dll}\t3\tThree icons\n", "~{missing}: No such file or directory"},
        {{"list", "{missing}"}, 1, "", "orvanta-cli: {missing}: No such file or directory\n"},
        {{"list", "{text}"}, 1, "", "orvanta-cli: {text}: not a Windows executable\n"},
        {{"export", "{text}", "{dll}", "-f", "ico", "-o", "{out}", "-i", "0"},
         1,
         "{out}/shell30.ico\n",
         "orvanta-cli: {text}: not a Windows executable\n"},
        {{"export", "{missing}", "-f", "ico", "-o", "{out}", "--all"},
         1,
         "",
         "orvanta-cli: {missing}: No such file or directory\n"},
        {{"export", "{dll}", "-f", "ico", "-o", "{out}", "-i", "7"},
         1,
         "",
         "orvanta-cli: {dll}: no icon 7 (the file has 3)\n"},
        {{"export", "{dll}", "-f", "ico", "-o", "{root}/nowhere", "--all"},
         1,
         "",
         "orvanta-cli: {root}/nowhere: No such file or directory\n"},
        {{"search", "{root}/nowhere"}, 1, "", "orvanta-cli: {root}/nowhere: No such file or directory\n"},
        {{"search", "{dll}"}, 1, "", "orvanta-cli: {dll}: Not a directory\n"},
        // The reason is the walk's own, told before anything is printed.
        {{"search", "--unsorted", "--json", "{root}/nowhere"},
         1,
         "",
         "orvanta-cli: {root}/nowhere: No such file or directory\n"},
        {{"search", "-r", "--json-lines", "{dll}"}, 1, "", "orvanta-cli: {dll}: Not a directory\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args;
        std::string shown;
        for (const std::string &a : c.args) {
            args.push_back(expand(a));
            shown += a + " ";
        }
        SCOPED_TRACE(shown);
        const CliRun r = runCli(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        const auto check = [&](const std::string &got, const std::string &want) {
            if (!want.empty() && want[0] == '~')
                EXPECT_NE(got.find(expand(want.substr(1))), std::string::npos) << got;
            else
                EXPECT_EQ(got, expand(want));
        };
        check(r.out, c.out);
        check(r.err, c.err);
        if (c.code == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
            EXPECT_EQ(r.err.rfind("orvanta-cli: ", 0), 0u) << r.err;
        }
    }
}

// ---------------------------------------------------------------------------
// The binary: names from its working folder, and standard output that fails

TEST_F(CliTest, BareSourceNameKeepsItsBaseNameFromTheWorkingFolder) {
    const ProcessRun r =
        runProgram({kCli, "export", "Shell3.DLL", "--format", "png", "--index", "1", "--out", "out"}, {.cwd = root});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "out/shell31.png\n");
    EXPECT_TRUE(fs::is_regular_file(root / "out" / "shell31.png"));
    EXPECT_FALSE(fs::exists(root / "out" / "1.png"));
}

TEST_F(CliTest, FailedWriteToStandardOutputExitsThree) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (const std::vector<std::string> &args : {std::vector<std::string>{kCli, "info", dll},
                                                 {kCli, "list", "--json", dll},
                                                 {kCli, "search", "-t", "dll", root.string()},
                                                 {kCli, "--version"}}) {
        SCOPED_TRACE(args[1]);
        const ProcessRun r = runProgram(args, {.cwd = root, .outFile = "/dev/full"});
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, "orvanta-cli: standard output: No space left on device\n");
    }
    // A pipe that nobody reads, with SIGPIPE ignored.
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    ::close(pipeEnds[0]);
    const ProcessRun closed =
        runProgram({kCli, "info", dll}, {.cwd = root, .outFd = pipeEnds[1], .ignoreSigpipe = true});
    ::close(pipeEnds[1]);
    EXPECT_EQ(closed.code, 3);
    EXPECT_EQ(closed.err, "orvanta-cli: standard output: Broken pipe\n");
    const ProcessRun ok = runProgram({kCli, "info", dll}, {.cwd = root});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_EQ(ok.out, dll + "\t3\tThree icons\n");
}

// ---------------------------------------------------------------------------
// Paths that are not UTF-8

TEST_F(CliTest, NonUtf8NamesRoundTripThroughJsonAndNul) {
    const std::string rawName = std::string("ic\xff\xfe") + "\x01.dll";
    const fs::path folder = root / "scan";
    fs::create_directory(folder);
    const fs::path raw = folder / rawName;
    putFile(raw, dllBytes);

    // search --json: "path" is valid UTF-8, "path_bytes" gives back the bytes.
    CliRun r = runCli({"search", "--type", "dll", "--json", folder.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const Json j = Json::parse(r.out);
    ASSERT_EQ(j.size(), 1u);
    EXPECT_TRUE(isValidUtf8(j[0]["path"].get<std::string>()));
    EXPECT_EQ(j[0]["path"].get<std::string>(), folder.string() + "/ic\xEF\xBF\xBD\xEF\xBF\xBD\x01.dll");
    const auto bytes = tools::unescapeBytes(j[0]["path_bytes"].get<std::string>());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, raw.string());
    EXPECT_EQ(readFile(*bytes).size(), dllBytes.size());

    // -0: the raw bytes, NUL after each; plain: escaped, one line.
    r = runCli({"search", "-t", "dll", "-0", folder.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, raw.string() + '\0');
    EXPECT_EQ(readFile(r.out.substr(0, r.out.size() - 1)).size(), dllBytes.size());
    r = runCli({"search", "-t", "dll", folder.string()});
    EXPECT_EQ(r.out, folder.string() + "/ic\\377\\376\\001.dll\n");

    // info and export take the bytes back; the export lands in a folder whose
    // name is not UTF-8 either, never in a look-alike.
    r = runCli({"info", "--json", *bytes});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Json::parse(r.out)[0]["icons"], 3);
    const fs::path rawOut = root / "out\xff";
    const fs::path lookAlike = root / "out\xEF\xBF\xBD";
    fs::create_directory(rawOut);
    fs::create_directory(lookAlike);
    r = runCli({"export", *bytes, "-f", "png", "-o", rawOut.string(), "-i", "2", "-0"});
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path written = rawOut / (std::string("ic\xff\xfe") + "\x01" + "2.png");
    EXPECT_EQ(r.out, written.string() + '\0');
    EXPECT_TRUE(fs::is_regular_file(written));
    EXPECT_TRUE(fs::is_empty(lookAlike));
}

// ---------------------------------------------------------------------------
// Text out of a file

TEST(CliText, EscapesAsLsDoes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain text", "plain text"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\a\b\v\f", "\\a\\b\\v\\f"},
        {"\x1b[31mred", "\\033[31mred"},
        {std::string("nul\0x", 5), "nul\\000x"},
        {"del\x7F", "del\\177"},
        {"back\\slash", "back\\\\slash"},
        {"c1\xC2\x9B", "c1\\302\\233"},      // U+009B, the 8-bit CSI
        {"bad\xFF\xC3", "bad\\377\\303"},    // not UTF-8, cut short
        {"\xED\xA0\x80", "\\355\\240\\200"}, // an encoded surrogate
        {"\xC0\xAF", "\\300\\257"},          // overlong
    };
    for (const auto &[in, want] : cases)
        EXPECT_EQ(tools::escapeText(in), want) << in;
    EXPECT_EQ(validUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xD83D, 0xDE00, 0xDC00};
    EXPECT_EQ(orv::utf16ToUtf8(std::u16string_view(lone, 6)), "x\xEF\xBF\xBDy\xF0\x9F\x98\x80\xEF\xBF\xBD");
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string escaped = tools::escapeBytes(all);
    EXPECT_TRUE(isValidUtf8(escaped));
    EXPECT_EQ(tools::unescapeBytes(escaped), all);
    EXPECT_FALSE(tools::unescapeBytes("\\x4"));
    EXPECT_FALSE(tools::unescapeBytes("\\n"));
}

TEST_F(CliTest, ControlCharactersFromAFileNeverReachTheOutputRaw) {
    // A description and a group name full of terminal controls, and a lone surrogate.
    const std::u16string description = u"Evil\x1b]0;title\a\r\n\tname\x9b"
                                       u"1m\x202E\x0085" +
                                       std::u16string(1, char16_t(0xD800));
    std::vector<PeResource> r;
    r.push_back({restype::Icon, u"", 1, 0x409, buildDib(32, 32, 24, 0x00FF0000u, false)});
    r.push_back({restype::GroupIcon, u"A\nB\x1b" + std::u16string(1, char16_t(0xDC00)), 0, 0x409,
                 buildGroup({{32, 32, 24, 1}})});
    r.push_back({restype::Version, u"", 1, 0x409, buildVersion({{0x409, 0x4B0}}, {{"040904B0", description}})});
    const fs::path evil = root / "evil.dll";
    putFile(evil, buildPe(r));

    CliRun info = runCli({"info", evil.string()});
    ASSERT_EQ(info.code, 0) << info.err;
    EXPECT_EQ(info.out,
              evil.string() +
                  "\t1\tEvil\\033]0;title\\a\\r\\n\\tname\\302\\2331m\\342\\200\\256\\302\\205\xEF\xBF\xBD\n");
    CliRun list = runCli({"list", evil.string()});
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(list.out, "0\tA\\nB\\033\xEF\xBF\xBD\t32x32-24 DIB\n");

    info = runCli({"info", "--json", evil.string()});
    ASSERT_TRUE(isValidUtf8(info.out));
    EXPECT_EQ(Json::parse(info.out)[0]["description"], "Evil\x1b]0;title\a\r\n\tname\xC2\x9B"
                                                       "1m\xE2\x80\xAE\xC2\x85\xEF\xBF\xBD");
    // JSON escapes C0, C1 and bidirectional controls alike.
    EXPECT_EQ(info.out.find('\x1b'), std::string::npos);
    EXPECT_NE(info.out.find("name\\u009b1m\\u202e\\u0085"), std::string::npos) << info.out;
    // A name that turns the text around is escaped in plain output too, and
    // in every JSON record.
    const fs::path turned = root / "evil\xE2\x80\xAE"
                                   "fdp.dll";
    fs::copy_file(evil, turned);
    info = runCli({"info", turned.string()});
    EXPECT_EQ(info.out, root.string() + "/evil\\342\\200\\256fdp.dll\t1\tEvil\\033]0;"
                                        "title\\a\\r\\n\\tname\\302\\2331m\\342\\200\\256\\302\\205\xEF\xBF\xBD\n");
    for (const char *format : {"--json", "--json-lines"}) {
        info = runCli({"info", format, turned.string()});
        EXPECT_EQ(info.out.find("\xE2\x80\xAE"), std::string::npos) << info.out;
        EXPECT_EQ(info.out.find("\xC2\x85"), std::string::npos) << info.out;
        const Json j = Json::parse(format == std::string("--json") ? info.out : split(info.out, '\n').at(0));
        EXPECT_EQ((format == std::string("--json") ? j[0] : j)["path"], turned.string());
    }
    list = runCli({"list", "--json", evil.string()});
    ASSERT_TRUE(isValidUtf8(list.out));
    EXPECT_EQ(Json::parse(list.out)[0]["name"], "A\nB\x1b\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------
// Export: what it writes, what it will not write

// --to PATH takes the format from each extension the table gives it: the file
// written is what --format NAME --to - writes, for icons and cursors alike.
TEST_F(CliTest, ToTakesEachFormatOfTheTableFromItsExtension) {
    const std::string cursors = fixture("pe32_cursors.dll").string();
    for (const cli::ExportFormatRow &row : cli::kExportFormats) {
        const bool cursor = row.group == GroupKind::Cursor;
        std::vector<std::string> args = {"export", cursor ? cursors : dll, "--index", "1"};
        if (cursor)
            args.push_back("--cursors");
        if (row.sized && !row.toOwnSize)
            args.insert(args.end(), {"--size", "32"});
        std::vector<std::string> named = args;
        named.insert(named.end(), {"--format", std::string(row.name), "--to", "-"});
        const CliRun want = runCli(named);
        ASSERT_EQ(want.code, 0) << row.name << ": " << want.err;
        ASSERT_FALSE(want.out.empty()) << row.name;
        for (const std::string_view suffix : row.suffixes) {
            if (suffix.empty())
                continue;
            const std::string to = out + "/guessed" + std::string(suffix);
            std::vector<std::string> guessed = args;
            guessed.insert(guessed.end(), {"--to", to});
            const CliRun r = runCli(guessed);
            ASSERT_EQ(r.code, 0) << suffix << ": " << r.err;
            EXPECT_EQ(readFile(to), want.out) << row.name << " from " << suffix;
        }
    }
}

TEST_F(CliTest, ExportWritesByTheBatchRuleWhatTheWindowWrites) {
    // Every format of the classic picture, as the command line's table names it.
    for (const cli::ExportFormatRow &row : cli::kExportFormats) {
        if (row.group != GroupKind::Icon || row.shape != ExportShape::Classic)
            continue;
        const std::string format(row.name);
        const CliRun r = runCli({"export", dll, "--format", format, "--out", out, "--all"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::string expected;
        for (int i = 0; i < 3; ++i) {
            const std::string path = out + "/shell3" + std::to_string(i) + "." + format;
            expected += path + "\n";
            QFile f(QString::fromStdString(path));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path;
            const auto bytes = exportBytes(test::shownLibrary(dll), i, row.format);
            ASSERT_TRUE(bytes);
            EXPECT_EQ(f.readAll(), toQByteArray(*bytes)) << path;
        }
        EXPECT_EQ(r.out, expected);
    }
    // The png keeps the icon's alpha; the bmp shows white where the icon is transparent.
    const QImage png(QString::fromStdString(out + "/shell31.png"));
    EXPECT_EQ(qAlpha(png.pixel(2, 2)), 0);
    EXPECT_EQ(png.pixel(20, 2), qRgb(0, 255, 0));
    const QImage bmp(QString::fromStdString(out + "/shell31.bmp"));
    EXPECT_EQ(bmp.pixel(2, 2), qRgb(255, 255, 255));
}

TEST_F(CliTest, TwoSourcesWithOneNameAreReportedNotOverwritten) {
    // Same base name in two folders, and in one folder differing only in case.
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    putFile(root / "a" / "x.dll", dllBytes);
    putFile(root / "b" / "X.Dll", buildPeWithIcons(
                                      1, [](int) { return 0x000000FFu; }, false));
    const CliRun r = runCli({"export", (root / "a" / "x.dll").string(), (root / "b" / "X.Dll").string(), "-f", "ico",
                             "-o", out, "--index", "0"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, out + "/x0.ico\n");
    EXPECT_EQ(r.err, "orvanta-cli: " + out + "/x0.ico: also the name of an icon of " + (root / "a" / "x.dll").string() +
                         "; not overwritten\n");
    EXPECT_EQ(QByteArray::fromStdString(readFile(out + "/x0.ico")),
              toQByteArray(*exportBytes(test::shownLibrary(root / "a" / "x.dll"), 0, ExportFormat::Ico)));
}

TEST_F(CliTest, AnOutputThatIsAnInputIsRefused) {
    // x0.ico is the input under another name (hard link), y0.png a link to it,
    // z.dll's own icon would be written over the input z0-16x16-24.png (hard link).
    const fs::path x = root / "x.dll";
    putFile(x, dllBytes);
    fs::create_hard_link(x, fs::path(out) / "x0.ico");
    const fs::path y = root / "y.dll";
    putFile(y, dllBytes);
    fs::create_symlink(y, fs::path(out) / "y0.png");
    const fs::path z = root / "z.dll";
    putFile(z, dllBytes);
    fs::create_hard_link(z, fs::path(out) / "z0-16x16-24.png");
    const struct {
        std::vector<std::string> args;
        std::string target;
    } cases[] = {
        {{"export", x.string(), "-f", "ico", "-o", out, "--all"}, out + "/x0.ico"},
        {{"export", dll, y.string(), "-f", "png", "-o", out, "-i", "0"}, out + "/y0.png"},
        {{"export", z.string(), "-f", "png", "-s", "16", "-o", out, "-i", "0"}, out + "/z0-16x16-24.png"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("orvanta-cli: " + c.target + ": is one of the input files"), std::string::npos) << r.err;
    }
    for (const fs::path &input : {x, y, z})
        EXPECT_EQ(readFile(input), std::string(dllBytes.begin(), dllBytes.end())) << input;
    EXPECT_TRUE(fs::is_symlink(fs::path(out) / "y0.png"));
    // Nothing else was written by the calls whose names were known up front.
    EXPECT_FALSE(fs::exists(fs::path(out) / "x1.ico"));
    EXPECT_FALSE(fs::exists(fs::path(out) / "shell30.png"));
}

// ---------------------------------------------------------------------------
// search

TEST_F(CliTest, UnsortedSearchGivesTheSameFilesAsTheSortedOne) {
    for (const char *name : {"b/Zeta.dll", "a/alpha.dll", "a/deep/Mid.dll", "c.dll"}) {
        fs::create_directories((root / "tree" / name).parent_path());
        putFile(root / "tree" / name, dllBytes);
    }
    const CliRun sorted = runCli({"search", "-r", "-t", "dll", (root / "tree").string()});
    ASSERT_EQ(sorted.code, 0) << sorted.err;
    const auto lines = split(sorted.out, '\n');
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(fs::path(lines[0]).filename(), "alpha.dll");
    EXPECT_EQ(fs::path(lines[3]).filename(), "Zeta.dll");
    const CliRun unsorted = runCli({"search", "-r", "-t", "dll", "--unsorted", (root / "tree").string()});
    auto got = split(unsorted.out, '\n');
    std::sort(got.begin(), got.end());
    auto want = lines;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    const CliRun json = runCli({"search", "-r", "-t", "dll", "--unsorted", "--json", (root / "tree").string()});
    EXPECT_EQ(Json::parse(json.out).size(), 4u);
    const CliRun none = runCli({"search", "--unsorted", "--json", (root / "out").string()});
    EXPECT_EQ(Json::parse(none.out), Json::array());
}

TEST_F(CliTest, SearchKeepsWhatItLearntInTheUsersCacheUnlessToldNot) {
    // The fixtures were checked out before the build: changed long enough ago
    // to be kept.
    const fs::path fixtures = ORVANTA_FIXTURES_DIR;
    const fs::path cacheHome = root / "cache";
    auto search = [&](const std::vector<std::string> &options) {
        std::vector<std::string> argv{
            "/usr/bin/env", "XDG_CACHE_HOME=" + cacheHome.string(), kCli, "search", "-r", "-t", "exe,dll,icl"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(fixtures.string());
        return runProgram(argv, {.cwd = root});
    };
    const ProcessRun uncached = search({"--no-cache"});
    ASSERT_EQ(uncached.code, 0) << uncached.err;
    ASSERT_FALSE(uncached.out.empty());
    EXPECT_FALSE(fs::exists(cacheHome));
    const ProcessRun first = search({});
    const ProcessRun second = search({"--jobs", "2"});
    EXPECT_EQ(first.out, uncached.out);
    EXPECT_EQ(second.out, uncached.out);
    const fs::path file = cacheHome / "orvanta" / "search-probes";
    if (ProbeCache::keepsFilesUnder(fixtures)) {
        // Every candidate, with icons or without: the header and 48 bytes each.
        std::size_t candidates = 0;
        for (const auto &e : fs::recursive_directory_iterator(fixtures)) {
            const std::string ext = e.path().extension().string();
            candidates += e.is_regular_file() && (ext == ".exe" || ext == ".dll" || ext == ".icl");
        }
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(fs::file_size(file), 24 + 48 * candidates);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    } else {
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST_F(CliTest, SearchReportsFoldersItCannotRead) {
    // Rights do not stop root: run the program as nobody when we are root.
    std::vector<std::string> prefix;
    if (::geteuid() == 0) {
        if (!fs::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "running as root without setpriv";
        prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    const fs::path tree = root / "tree";
    for (const char *name : {"open/a.dll", "shut/b.dll", "open/inner/c.dll", "open/locked/d.dll"}) {
        fs::create_directories((tree / name).parent_path());
        putFile(tree / name, dllBytes);
    }
    fs::permissions(root, fs::perms::all);
    for (const fs::path &p : fs::recursive_directory_iterator(root))
        fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(tree / "shut", fs::perms::none);
    fs::permissions(tree / "open" / "locked", fs::perms::none);

    auto run = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = prefix;
        argv.push_back(kCli);
        argv.insert(argv.end(), args.begin(), args.end());
        return runProgram(argv, {.cwd = "/"});
    };
    ProcessRun r = run({"search", "-r", "-t", "dll", tree.string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, (tree / "open/a.dll").string() + "\n" + (tree / "open/inner/c.dll").string() + "\n");
    EXPECT_EQ(r.err, "orvanta-cli: " + tree.string() + ": 2 subfolders could not be read\n");
    r = run({"search", "-r", "-q", "-t", "dll", tree.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    r = run({"search", "-t", "dll", (tree / "shut").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "orvanta-cli: " + (tree / "shut").string() + ": Permission denied\n");
    // A file in a folder we may not enter: the reason comes from the one open.
    r = run({"info", (tree / "open" / "locked" / "d.dll").string()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "orvanta-cli: " + (tree / "open" / "locked" / "d.dll").string() + ": Permission denied\n");
    fs::permissions(tree / "shut", fs::perms::owner_all);
    fs::permissions(tree / "open" / "locked", fs::perms::owner_all);
}

// ---------------------------------------------------------------------------
// Lists of names: where they come from, and names no file can have

namespace {

CliRun runCliWithInput(const std::vector<std::string> &args, const std::string &input) {
    std::istringstream in(input);
    std::ostringstream out, err;
    const int code = cli::run(args, in, out, err);
    return {code, out.str(), err.str()};
}

} // namespace

TEST_F(CliTest, ListsComeFromPipesAndFifosAndMinusZeroOnlySaysHowTheyAreSeparated) {
    // A process substitution, as tar and rsync are fed: NUL-separated, with
    // --json (one document) and --json-lines.
    for (const char *format : {"--json", "--json-lines"}) {
        const ProcessRun r = runProgram(
            {"/bin/bash", "-c",
             std::string("exec \"$0\" info ") + format + " -0 --files-from <(printf '%s\\0' \"$1\" \"$1\")", kCli, dll},
            {.cwd = root});
        ASSERT_EQ(r.code, 0) << r.err;
        const Json j = std::string(format) == "--json" ? Json::parse(r.out) : Json::parse(split(r.out, '\n').at(1));
        const Json &last = std::string(format) == "--json" ? j.at(1) : j;
        EXPECT_EQ(last["path"], dll);
        EXPECT_EQ(last["icons"], 3);
    }
    // A named FIFO, one name a line.
    const ProcessRun fifo = runProgram({"/bin/bash", "-c",
                                        "mkfifo names && { printf '%s\\n' \"$1\" > names & } && "
                                        "exec \"$0\" list --files-from names",
                                        kCli, dll},
                                       {.cwd = root});
    ASSERT_EQ(fifo.code, 0) << fifo.err;
    EXPECT_EQ(split(fifo.out, '\n').size(), 3u) << fifo.out;
    // Still refused: a folder, and anything that is not a file or a pipe.
    EXPECT_EQ(runCli({"info", "--files-from", root.string()}).err,
              "orvanta-cli: " + root.string() + ": Is a directory\n");
    // A list that cannot be read is status 3 (see the exit statuses).
    EXPECT_EQ(runCli({"info", "--files-from", "/dev/null"}).code, 3);
}

TEST_F(CliTest, ListNamesThatNoFileCanHaveAreRefusedOneByOne) {
    // A NUL inside a line: the bytes before it name another file, which must
    // not be opened in its place.
    const std::string withNul = dll + std::string(1, '\0') + "garbage";
    const std::string nulList = withNul + "\n" + dll + "\n";
    CliRun r = runCliWithInput({"info", "--files-from", "-"}, nulList);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, dll + "\t3\tThree icons\n");
    EXPECT_EQ(r.err, "orvanta-cli: " + dll +
                         "\\000garbage: a name holding a NUL byte, which no path can; not read (a NUL-separated list "
                         "needs -0)\n");
    r = runCliWithInput({"info", "--json-lines", "--files-from", "-"}, nulList);
    EXPECT_EQ(r.code, 1);
    const std::vector<std::string> records = split(r.out, '\n');
    ASSERT_EQ(records.size(), 2u) << r.out;
    const Json refused = Json::parse(records[0]);
    EXPECT_EQ(refused["path_bytes"], tools::escapeBytes(withNul));
    EXPECT_EQ(refused["error"]["kind"], "invalid-argument");
    EXPECT_EQ(Json::parse(records[1])["icons"], 3);
    r = runCliWithInput({"list", "--files-from", "-"}, nulList);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(split(r.out, '\n').size(), 3u) << r.out;
    r = runCliWithInput({"export", "-f", "png", "-i", "0", "-o", out, "--files-from", "-"}, nulList);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, out + "/shell30.png\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);

    // Longer than any path: refused before it is held, shown by its start only.
    const std::string longName = std::string(200000, 'x') + "/a.dll";
    for (const char separator : {'\n', '\0'}) {
        const std::vector<std::string> args = separator == '\0'
                                                  ? std::vector<std::string>{"info", "-0", "--files-from", "-"}
                                                  : std::vector<std::string>{"info", "--files-from", "-"};
        r = runCliWithInput(args, longName + separator + dll + separator);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, dll + "\t3\tThree icons" + separator);
        EXPECT_EQ(r.err, "orvanta-cli: " + std::string(64, 'x') +
                             ": a name longer than 4095 bytes, which no path can be; not read (shown: its first 64 "
                             "bytes)\n");
    }
    // The longest a path may be is still taken as a name (and not found).
    const std::string longest = "/" + std::string(4094, 'y');
    r = runCliWithInput({"info", "--files-from", "-"}, longest + "\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err.substr(0, 200);
    // An argument as long.
    r = runCli({"info", longName, dll});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, dll + "\t3\tThree icons\n");
    EXPECT_LT(r.err.size(), 200u);
}

// ---------------------------------------------------------------------------
// The binary's signals, and the probe cache it saves

namespace {

// The signals a process has handlers for (SigCgt of /proc/PID/status).
std::uint64_t caughtSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("SigCgt:", 0) == 0)
            return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
}

bool namespacesWork() {
    const ProcessRun r = runProgram(
        {"/usr/bin/unshare", "--pid", "--fork", "--map-root-user", "/bin/sh", "-c", "echo $$"}, {.cwd = "/"});
    return r.code == 0 && r.out == "1\n";
}

} // namespace

// The first process of a PID namespace (a container's, unshare --pid) is not
// ended by a signal it has no handler for: SIGINT and SIGTERM still end it.
TEST_F(CliTest, SigtermEndsTheFirstProcessOfAPidNamespace) {
    const bool inNamespace = fs::exists("/usr/bin/unshare") && namespacesWork();
    const fs::path fifo = root / "names";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<std::string> argv;
    if (inNamespace)
        argv = {"/usr/bin/unshare", "--pid", "--fork", "--map-root-user"};
    argv.insert(argv.end(), {kCli, "info", "--files-from", fifo.string()});
    Child child(argv, {.outFile = root / "out.txt", .errFile = root / "err.txt"});
    const pid_t started = child.pid();
    // Open once the program has opened its end: its handlers are in place.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    pid_t cli = started;
    if (inNamespace) {
        std::ifstream children("/proc/" + std::to_string(started) + "/task/" + std::to_string(started) + "/children");
        children >> cli;
        ASSERT_NE(cli, started);
    }
    const std::uint64_t caught = caughtSignals(cli);
    EXPECT_NE(caught & (std::uint64_t{1} << (SIGINT - 1)), 0u);
    EXPECT_NE(caught & (std::uint64_t{1} << (SIGTERM - 1)), 0u);
    ASSERT_EQ(::kill(cli, SIGTERM), 0);
    // A program that ran on would now read this name and succeed.
    // The program may already be gone: the write must not end the test with SIGPIPE.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    const std::string name = dll + "\n";
    (void)!::write(writer, name.data(), name.size());
    ::close(writer);
    ::sigaction(SIGPIPE, &previous, nullptr);
    EXPECT_EQ(child.wait(), 128 + SIGTERM) << (inNamespace ? "in a PID namespace" : "no namespace here");
    EXPECT_EQ(readFile(root / "out.txt"), "");
}

// A search stopped while it saves its cache leaves no temporary behind, and
// a temporary left by a process of the same pid (a container's first
// process, always 1) does not stop a later save.
TEST_F(CliTest, SavingTheProbeCacheLeavesNoTemporaryAndIsNotBlockedByOne) {
    const fs::path fixtures = ORVANTA_FIXTURES_DIR;
    if (!ProbeCache::keepsFilesUnder(fixtures) || !ProbeCache::keepsFilesUnder(root))
        GTEST_SKIP() << "no cache is kept on this file system";
    const fs::path cacheHome = root / "cache";
    const fs::path folder = cacheHome / "orvanta";
    const fs::path file = folder / "search-probes";
    auto strays = [&] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(folder)) {
            if (e.path() != file)
                names.push_back(e.path().filename().string());
        }
        return names;
    };
    // A stale temporary of this very pid: the shell's pid is the program's after exec.
    const ProcessRun r = runProgram({"/bin/bash", "-c",
                                     "mkdir -p \"$1\" && : > \"$1/search-probes.$$.new\" && "
                                     "exec /usr/bin/env XDG_CACHE_HOME=\"$2\" \"$0\" search -r -t exe,dll,icl \"$3\"",
                                     kCli, folder.string(), cacheHome.string(), fixtures.string()},
                                    {.cwd = root});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(file)) << "the stale temporary stopped the save";
    for (const std::string &name : strays())
        fs::remove(folder / name);

    // A large cache (24 MiB), so that its save lasts: stopped with SIGTERM as
    // soon as anything but the cache itself appears in its folder.
    {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_GE(bytes.size(), 24u);
        const std::uint64_t count = ProbeCache::kMaxEntries - 100;
        std::memcpy(bytes.data() + 16, &count, sizeof count);
        bytes.resize(24);
        // Files of a device no search meets, sorted after any real one.
        std::string entries(count * 48, '\0');
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t device = ~std::uint64_t{0}, inode = i + 1;
            std::memcpy(entries.data() + i * 48, &device, 8);
            std::memcpy(entries.data() + i * 48 + 8, &inode, 8);
        }
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes << entries;
    }
    // None of the fixtures is known now: the search learns them and saves.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
    Child saving({"/usr/bin/env", "XDG_CACHE_HOME=" + cacheHome.string(), kCli, "search", "-r", "-t", "exe,dll,icl",
                  fixtures.string()},
                 {.outFile = root / "out.txt", .errFile = root / "err.txt"});
    bool killed = false;
    alignas(inotify_event) char events[4096];
    for (bool done = false; !done;) {
        pollfd p{watch, POLLIN, 0};
        if (::poll(&p, 1, 60000) <= 0)
            break;
        const ssize_t n = ::read(watch, events, sizeof events);
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(events + at);
            if (e->len > 0 && std::string(e->name) != "search-probes" && (e->mask & IN_CREATE) != 0) {
                saving.kill(SIGTERM);
                killed = true;
            }
            if (e->len > 0 && std::string(e->name) == "search-probes")
                done = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
        if (killed)
            break;
    }
    ::close(watch);
    const int code = saving.wait();
    EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << code;
    EXPECT_EQ(strays(), std::vector<std::string>{}) << (killed ? "stopped while saving" : "not stopped");
}

// ---------------------------------------------------------------------------
// Reasons that reach the user

// A file counted and then removed before its pictures are made: its export
// says why, once, and writes nothing of it; the others of the call are written.
TEST_F(CliTest, AnExportSourceGoneBeforeItsIconsAreMadeSaysWhy) {
    const fs::path list = root / "names";
    ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0);
    const fs::path gone = root / "gone.dll";
    putFile(gone, dllBytes);
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, gone.c_str(), IN_CLOSE_NOWRITE), 0);
    Child exporting({kCli, "export", "--all", "-f", "png", "-j", "2", "-o", out, dll, "--files-from", list.string()},
                    {.outFile = root / "out.txt", .errFile = root / "err.txt"});
    const int names = ::open(list.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(names, 0);
    const std::string line = gone.string() + "\n";
    ASSERT_EQ(::write(names, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    // Its icons counted (the file closed again), it goes before the list ends.
    pollfd p{watch, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 60000), 1);
    ::close(watch);
    fs::remove(gone);
    ::close(names);
    EXPECT_EQ(exporting.wait(), 1);
    EXPECT_EQ(readFile(root / "err.txt"), "orvanta-cli: " + gone.string() + ": No such file or directory\n");
    EXPECT_EQ(readFile(root / "out.txt"), out + "/shell30.png\n" + out + "/shell31.png\n" + out + "/shell32.png\n");
    std::vector<std::string> written;
    for (const auto &e : fs::directory_iterator(out))
        written.push_back(e.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"shell30.png", "shell31.png", "shell32.png"}));
}
