// SPDX-License-Identifier: MIT
// A Windows cursor scheme read: install.inf's scheme line and its [Strings]
// as Windows' setup reads them, hostile .inf files refused with their reason
// (the substitution bounded), and the one rule for a theme's name, however the
// name was given, as orvanta-cli cursor-theme says it.
#include "liborvanta/CursorTheme.h"
#include "support/HostileFiles.h"
#include "support/Process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

using namespace orv;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

class ScratchFolder {
public:
    ScratchFolder() {
        // ScratchFolder makes a fresh, uniquely named folder under the system temp directory and
        // removes it with everything in it when destroyed, so each test writes only inside its own
        // folder.
        std::string pattern = (fs::temp_directory_path() / "orvanta-scheme-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer;
        // std::string::data() is writable here, and the filled-in name is what path_ keeps.
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of a destructor, which
        // would end the program during unwinding.
        fs::remove_all(path_, ec);
    }
    // Copies are deleted because two owners would both remove the same folder, the second after
    // the first had already emptied it.
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
    [[nodiscard]] const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

void writeFile(const fs::path &path, const std::string &bytes) {
    // Binary mode keeps \r\n and the NUL bytes of UTF-16 text exactly as given, and trunc replaces
    // an earlier install.inf. The temporary stream closes at the end of the statement, so the file
    // is complete when writeFile returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::set<std::string> entriesOf(const fs::path &folder) {
    // A set orders the names, so tests can compare a folder's contents with a set literal whatever
    // order the directory lists them in.
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Little-endian, low byte first, keeping only the low 16 bits: 0x1234 becomes 0x34, 0x12.
void put16(std::string &b, std::uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string &b, std::uint32_t v) {
    // Low half first, so 64 becomes 40 00 00 00 and the whole value is little-endian.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A .cur of one 2 by 2 opaque image of 32 bits, hotspot (1, 1), laid out as
// the format's description gives it.
std::string tinyCur() {
    // Layout: a 6-byte header, one 16-byte directory entry, then the image at byte 22.
    std::string b;
    for (const std::uint32_t v : {0u, 2u, 1u}) // reserved, type 2 (cursor), one entry
        put16(b, v);
    b += std::string("\x02\x02\x00\x00", 4);    // width, height, colours, reserved
    put16(b, 1);                                // hotspot x
    put16(b, 1);                                // hotspot y
    // 64 bytes: a 40-byte header, 16 bytes of pixels (2 by 2 at 4 bytes each), and an 8-byte mask.
    put32(b, 40 + 16 + 8);                      // image bytes
    // The image starts just after the 6-byte header and the single 16-byte entry.
    put32(b, 6 + 16);                           // image offset
    // The height is 4 because it counts the colour rows and the mask rows together, 2 of each.
    for (const std::uint32_t v : {40u, 2u, 4u}) // BITMAPINFOHEADER: size, width, doubled height
        put32(b, v);
    // One plane at 32 bits per pixel.
    put16(b, 1);
    put16(b, 32);
    // The six 4-byte fields that close the 40-byte header, all zero: 4 + 4 + 4 + 2 + 2 + 6 × 4 =
    // 40.
    for (int i = 0; i < 6; ++i)
        put32(b, 0);
    for (int i = 0; i < 4; ++i)
        b += std::string("\x40\x80\xC0\xFF", 4);
    b += std::string(8, '\0'); // AND mask: two rows of four bytes
    return b;
}

// The first two fields of a scheme line, root and key; the tests append the name, an empty field
// and the list of files.
const char kSchemeKey[] = "HKCU,\"Control Panel\\Cursors\\Schemes\"";

using orv::test::hostile::repeated;

// A scheme refused as malformed, in the scheme's own words, for the reason given.
template <typename Parsed>
void expectRefused(const Parsed &scheme, const std::string &reason) {
    // ASSERT_FALSE returns before error() is reached on a scheme that was read. rfind from
    // position 0 equals 0 only when the message begins with the prefix, while the reason may
    // appear anywhere after it.
    ASSERT_FALSE(scheme);
    EXPECT_EQ(scheme.error().kind, ErrorKind::Malformed);
    EXPECT_EQ(scheme.error().message().rfind("not a valid cursor scheme: ", 0), 0u) << scheme.error().message();
    EXPECT_NE(scheme.error().message().find(reason), std::string::npos) << scheme.error().message();
}

// ---------------------------------------------------------------------------
// The scheme line and its [Strings]

TEST(CursorScheme, TheSchemeLineIsReadAsWindowsSetupReadsIt) {
    // Case: an empty refusal means the scheme must be read, giving name and files. files lists
    // only the leading roles, and every later role is expected empty.
    struct Case {
        const char *what;
        std::string inf;
        std::string name;               // expected, when read
        std::vector<std::string> files; // the first roles' files, the rest empty
        std::string refusal;            // expected in the message, when refused
    };
    const std::string key = kSchemeKey;
    // The cases show the reading rules. %Scheme_Name% finds SCHEME_NAME whatever its case. %%
    // gives one %. The unknown %10% gives nothing, so "%10%\%DIR%\%Arrow%" becomes
    // "\Cursors\Mine\arrow.cur", which is cut to "arrow.cur". "Short" followed by a comma makes
    // four fields, one short of a scheme line. Only the first matching line counts, and the HKLM
    // key is accepted only in its SOFTWARE\...\Control Panel\Cursors\Schemes form.
    const std::vector<Case> cases = {
        {"plain fields", "[Scheme.Reg]\n" + key + ",\"Plain\",,\"a.cur,b.ani\"\n", "Plain", {"a.cur", "b.ani"}, ""},
        {"[Strings] in any case, %% a percent, an unknown key (a directory number) nothing",
         "[Scheme.Reg]\n" + key +
             ",\"%Scheme_Name% 100%%\",,\"%10%\\%DIR%\\%Arrow%,%10%\\%dir%\\%help%\"\n"
             "[strings]\nSCHEME_NAME = \"Mine\"\ndir=\"Cursors\\Mine\"\narrow = \"arrow.cur\" ; a "
             "comment\nHelp=help.cur\n",
         "Mine 100%",
         {"arrow.cur", "help.cur"},
         ""},
        {"quotes around commas, doubled quotes, left-out roles, paths cut to their last part",
         "[x]\n" + key + ",\"a, \"\"b\"\"\",,\"C:\\W\\a.cur,,/x/../c.cur\"\n",
         "a, \"b\"",
         {"a.cur", "", "c.cur"},
         ""},
        {"the registry key through [Strings], the first scheme line only",
         "[r]\n%root%,%key%,\"First\",,\"1.cur\"\n" + key +
             ",\"Second\",,\"2.cur\"\n"
             "[Strings]\nroot=hkcu\nkey=\"Control Panel\\Cursors\\Schemes\"\n",
         "First",
         {"1.cur"},
         ""},
        {"the machine's schemes, under HKLM",
         "[r]\nhklm,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes\","
         "\"Machine\",,\"m.cur\"\n",
         "Machine",
         {"m.cur"},
         ""},
        {"HKLM's key is not HKCU's",
         "[r]\nHKLM,\"Control Panel\\Cursors\\Schemes\",\"x\",,\"m.cur\"\n",
         "",
         {},
         "no line writes a scheme"},
        {"lines continued by a backslash, a comment after it, the next line's indent dropped",
         "[r]\n" + key + ", \\\r\n  \"Long Name\",,\\ ; the files follow\r\n\t\"a.cur,b.cur\"\r\n",
         "Long Name",
         {"a.cur", "b.cur"},
         ""},
        {"a backslash inside quotes continues nothing",
         "[r]\n" + key + ",\"Q\",,\"a.cur,b\\\nc.cur\"\n",
         "Q",
         {"a.cur", ""},
         ""},
        {"a continued line at the end of the text", "[r]\n" + key + ",\"End\",,\"e.cur\" \\", "End", {"e.cur"}, ""},
        {"[Strings] continued too",
         "[r]\n" + key + ",\"%n%\",,\"%f%\"\n[Strings]\nn = \\\n \"Joined\"\nf=f\\\n.cur\n",
         "Joined",
         {"f.cur"},
         ""},
        {"a line of four fields is not the scheme's",
         "[r]\n" + key + ",\"Short\",\n",
         "",
         {},
         "no line writes a scheme"},
        {"no scheme line", "[Version]\nsignature=\"$CHICAGO$\"\n", "", {}, "no line writes a scheme"},
        {"another key",
         "[r]\nHKCU,\"Control Panel\\Cursors\",\"Arrow\",,\"a.cur\"\n",
         "",
         {},
         "no line writes a scheme"},
    };
    for (const Case &c : cases) {
        // SCOPED_TRACE labels every failure below with the case's description.
        SCOPED_TRACE(c.what);
        const auto scheme = parseSchemeInf(c.inf);
        if (!c.refusal.empty()) {
            expectRefused(scheme, c.refusal);
            continue;
        }
        // The streamed message is evaluated only when the assertion fails, so error() is reached
        // only on a refused scheme.
        ASSERT_TRUE(scheme) << scheme.error().message();
        EXPECT_EQ(scheme->name, c.name);
        // Every one of the kCursorRoles roles is checked, so a file landing in the wrong slot
        // fails the test even when the expected list is shorter.
        for (std::size_t role = 0; role < kCursorRoles; ++role)
            EXPECT_EQ(scheme->files[role], role < c.files.size() ? c.files[role] : "") << "role " << role;
    }
}

// Only the scheme's line is substituted, within caps on each value and on the
// whole: a small .inf naming a large value many times is refused with its
// reason instead of growing to gigabytes, and lines that are not the scheme's
// cost no substitution at all. (What each shape costs is bench_hostile's.)
TEST(CursorScheme, SubstitutionIsBoundedAndARefusalSaysWhy) {
    const std::string key = kSchemeKey;
    // Builds an .inf with the given line under [Scheme.Reg] and the given text under [Strings].
    const auto withStrings = [&](const std::string &line, const std::string &strings) {
        return "[Scheme.Reg]\n" + line + "\n[Strings]\n" + strings;
    };
    // A 4000-byte value: four uses give 16000 bytes, and 50,000 uses give 200,000,000.
    const std::string value4k = "v=\"" + std::string(4000, 'x') + "\"\n";
    struct Case {
        const char *what;
        std::string inf;
        std::string refusal; // empty: read, with the name and first file below
        std::string name, file;
    };
    // The caps traced: 4 × 4000 + 384 = 16384 bytes is read and 385 is refused, so a field's cap
    // is 16384. A single value of 12288 bytes is read and 12289 is refused. The last case puts
    // 20,000 other lines and 40,000 strings before the scheme line, which is still found, with
    // %a39999% giving "v" and %a7%.cur giving "v.cur".
    const std::vector<Case> cases = {
        {"a value named 50,000 times (200 MB once put in)",
         withStrings(key + ",\"s\",,\"" + repeated("%v%", 50000) + "\"", value4k), "longer than 16384 bytes", "", ""},
        {"nested names are not substituted again",
         withStrings(key + ",\"%a%\",,\"f.cur\"", "a=\"%b%%b%\"\nb=\"%a%%a%\"\n"), "", "%b%%b%", "f.cur"},
        {"the name at the cap of a field",
         withStrings(key + ",\"" + repeated("%v%", 4) + std::string(384, 'n') + "\",,f.cur", value4k), "",
         std::string(16000, 'x') + std::string(384, 'n'), "f.cur"},
        {"the name one byte over",
         withStrings(key + ",\"" + repeated("%v%", 4) + std::string(385, 'n') + "\",,f.cur", value4k),
         "its name is longer than 16384 bytes", "", ""},
        {"a value at the cap of a value",
         withStrings(key + ",\"s\",,\"%big%\"", "big=\"" + std::string(12288, 'b') + "\"\n"), "", "s",
         std::string(12288, 'b')},
        {"a value one byte over", withStrings(key + ",\"s\",,\"%big%\"", "big=\"" + std::string(12289, 'b') + "\"\n"),
         "names a [Strings] value of more than 12288 bytes", "", ""},
        {"an unquoted value of 900 KB", withStrings(key + ",\"s\",,%big%", "big=" + std::string(900000, 'b') + "\n"),
         "names a [Strings] value of more than 12288 bytes", "", ""},
        {"large values and explosive lines that are not the scheme's",
         "[Other]\n" +
             repeated("HKCU,Software\\Other,\"" + repeated("%big%", 40) + "\",,\"" + repeated("%big%", 40) + "\"\n",
                      200) +
             "[Scheme.Reg]\n" + key + ",\"s\",,\"f.cur\"\n[Strings]\nbig=\"" + std::string(100000, 'b') + "\"\n",
         "", "s", "f.cur"},
        {"900 KB of lines, 40,000 [Strings] and the scheme's line last",
         "[Other]\n" + repeated("HKCR,x,y,,\"%a1%,%a2%\"\n", 20000) + "[Strings]\n" +
             [] {
                 // Builds 40,000 entries a0 to a39999, each with the value "v".
                 std::string s;
                 for (int i = 0; i < 40000; ++i)
                     s += "a" + std::to_string(i) + "=\"v\"\n";
                 return s;
             }() +
             "[Scheme.Reg]\n" + key + ",\"%a39999%\",,\"%a7%.cur\"\n",
         "", "v", "v.cur"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto scheme = parseSchemeInf(c.inf);
        // A refused case is judged on its reason only, and the reading checks are skipped.
        if (!c.refusal.empty()) {
            expectRefused(scheme, c.refusal);
            continue;
        }
        ASSERT_TRUE(scheme) << scheme.error().message();
        EXPECT_EQ(scheme->name, c.name);
        // Only the first role's file is checked, since each case fills only that one.
        EXPECT_EQ(scheme->files[0], c.file);
    }
}

// ---------------------------------------------------------------------------
// The theme's name

TEST(CursorScheme, ThemeNamesFollowOneRule) {
    struct Case {
        std::string name;
        std::string refusal; // empty: taken
    };
    // The limits: 255 bytes is taken and 256 refused. Only "." and ".." are refused, while "..."
    // and ".hidden" are taken. A backslash is allowed but any '/' is not. DEL (0x7F) and NUL count
    // as control characters, and the length 3 keeps the NUL inside the string.
    const std::vector<Case> cases = {
        {"Wine Test", ""},
        {"...", ""},
        {".hidden", ""},
        {"back\\slash", ""},
        {"Curseurs \xC3\xA9t\xC3\xA9", ""},
        {std::string(255, 'a'), ""},
        {std::string(256, 'a'), "is longer than a folder's name can be (255 bytes)"},
        {"", "is empty"},
        {".", "names the folder it would be made in"},
        {"..", "names the parent of the folder it would be made in"},
        {"../../escape", "holds a '/'"},
        {"a/b", "holds a '/'"},
        {"/", "holds a '/'"},
        {std::string("a\nb"), "holds a control character"},
        {std::string("a\x7F"), "holds a control character"},
        {std::string("a\0b", 3), "holds a control character"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = checkThemeName(c.name);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked) << checked.error().message();
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().kind, ErrorKind::InvalidArgument);
        // The whole message is compared, so these strings are the exact text that later messages
        // quote after "it".
        EXPECT_EQ(checked.error().message(), c.refusal);
    }
}

// A scheme's name from its .inf is held to the rule --name is held to, and
// the message says where the name came from; nothing is made from it.
TEST(CursorScheme, ANameFromTheInfIsCheckedAsNameIsAndTheMessageSaysWhereItCameFrom) {
    // One scratch folder holds both the scheme folder and the output folder, so anything made
    // outside out shows up as an extra entry.
    const ScratchFolder scratch;
    const fs::path scheme = scratch.path() / "scheme";
    const fs::path out = scratch.path() / "out";
    fs::create_directories(scheme);
    fs::create_directories(out);
    // A valid cursor file, so that the scheme's name alone decides whether a theme is made.
    writeFile(scheme / "arrow.cur", tinyCur());
    // Each run rewrites install.inf with the given name, then runs the CLI with --out, any extra
    // arguments, and the scheme folder last, with empty input and a 60-second limit.
    const auto run = [&](const std::string &name, const std::vector<std::string> &extra) {
        writeFile(scheme / "install.inf",
                  "[Scheme.Reg]\n" + std::string(kSchemeKey) + ",\"" + name + "\",,\"arrow.cur\"\n");
        std::vector<std::string> argv = {ORVANTA_CLI_BIN, "cursor-theme", "--out", out.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(scheme.string());
        return test::runProgram(argv, {.input = "", .timeoutMs = 60000});
    };
    struct Case {
        std::string name;
        std::vector<std::string> extra;
        int code;
        std::string message; // the whole of standard error's line after the program's and the folder's names
    };
    // An unusable name from the .inf exits with code 1 and points to --name. An unusable --name
    // exits with code 2.
    const std::vector<Case> cases = {
        {"../../escape",
         {},
         1,
         "install.inf: the scheme's name \"../../escape\" cannot name a theme: it holds a '/' (choose one with "
         "--name)"},
        {"..",
         {},
         1,
         "install.inf: the scheme's name \"..\" cannot name a theme: it names the parent of the folder it would be "
         "made in (choose one with --name)"},
        {".",
         {},
         1,
         "install.inf: the scheme's name \".\" cannot name a theme: it names the folder it would be made in (choose "
         "one with --name)"},
        {"tab\there",
         {},
         1,
         "install.inf: the scheme's name \"tab\\there\" cannot name a theme: it holds a control character (choose one "
         "with --name)"},
        {"fine", {"--name", "../escape"}, 2, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const test::ProcessRun r = run(c.name, c.extra);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, "");
        // Neither out nor the scratch folder may gain an entry, which shows that "../../escape"
        // made nothing, neither in out nor two levels up.
        EXPECT_EQ(entriesOf(out), std::set<std::string>{});
        EXPECT_EQ(entriesOf(scratch.path()), (std::set<std::string>{"out", "scheme"}));
        // For code 1 the whole of standard error is compared. For code 2 only the --name part is
        // looked for, and install.inf must not be named, since the bad name came from the command
        // line.
        if (c.code == 1) {
            EXPECT_EQ(r.err, "orvanta-cli: " + scheme.string() + ": " + c.message + "\n");
        } else {
            EXPECT_NE(r.err.find("--name: \"../escape\" cannot name a theme: it holds a '/'"), std::string::npos)
                << r.err;
            EXPECT_EQ(r.err.find("install.inf"), std::string::npos) << r.err;
        }
    }
    // A hostile .inf is refused by its name, with the reason.
    writeFile(scheme / "install.inf", "[Scheme.Reg]\n" + std::string(kSchemeKey) + ",\"s\",,\"" +
                                          repeated("%v%", 100000) + "\"\n[Strings]\nv=\"" + std::string(4000, 'x') +
                                          "\"\n");
    const test::ProcessRun hostile = test::runProgram(
        {ORVANTA_CLI_BIN, "cursor-theme", "--out", out.string(), scheme.string()}, {.input = "", .timeoutMs = 60000});
    EXPECT_EQ(hostile.code, 1);
    EXPECT_EQ(hostile.err, "orvanta-cli: " + scheme.string() +
                               ": install.inf: not a valid cursor scheme: its list of files is longer than 16384 bytes "
                               "with its [Strings] put in\n");
    EXPECT_EQ(entriesOf(out), std::set<std::string>{});

    // The same scheme named by --name is made.
    const test::ProcessRun named = run("../../escape", {"--name", "Escape"});
    EXPECT_EQ(named.code, 0) << named.err;
    EXPECT_EQ(named.out, (out / "Escape").string() + "\n");
    EXPECT_EQ(entriesOf(out), std::set<std::string>{"Escape"});
}

// The machine's scheme as an installer for every user writes it: under HKLM,
// its line continued, in UTF-16 big-endian; made into a theme that inherits
// Adwaita, or the theme --inherits names (held to the name rule, not the
// theme itself, not a list).
TEST(CursorScheme, AnHklmSchemeInUtf16BigEndianWithAContinuedLineMakesATheme) {
    const ScratchFolder scratch;
    const fs::path scheme = scratch.path() / "scheme";
    const fs::path out = scratch.path() / "out";
    fs::create_directories(scheme);
    // The file on disk is Arrow.cur while the .inf names arrow.cur; left_ptr is still expected to
    // be made from it below.
    writeFile(scheme / "Arrow.cur", tinyCur());
    writeFile(scheme / "busy.cur", tinyCur());
    // The text has a comment line, an HKLM scheme line continued twice with a comment after one
    // backslash, and roles arrow, two empty ones, then busy, which land in files[0] and files[3].
    const std::string text =
        "; every user's\r\n[DefaultInstall]\r\nAddReg = Scheme.Reg\r\n[Scheme.Reg]\r\n"
        "HKLM,\"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes\", \\\r\n"
        "    \"%NAME%\",,\\ ; the roles\r\n"
        "    \"%10%\\Cursors\\arrow.cur,,,%10%\\Cursors\\busy.cur\"\r\n"
        "[Strings]\r\nNAME = \"Machine \xC3\xA9\"\r\n";
    // FE FF is the big-endian byte order mark, and each UTF-16 unit follows it high byte first.
    std::string be = "\xFE\xFF";
    for (const char16_t unit : [&] {
             std::u16string units;
             for (std::size_t i = 0; i < text.size(); ++i) {
                 const auto c = static_cast<unsigned char>(text[i]);
                 // A two-byte UTF-8 letter decodes as ((lead & 0x1F) << 6) | (next & 0x3F). For
                 // lead 0xC3 that is 0xC0 | (next & 0x3F), so C3 A9 gives U+00E9. The shortcut is
                 // right only for this lead byte.
                 if (c == 0xC3) // the one non-ASCII letter, U+00E9, in UTF-8
                     units += static_cast<char16_t>(0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F));
                 else
                     units += static_cast<char16_t>(c);
             }
             return units;
         }()) {
        be += static_cast<char>(unit >> 8);
        be += static_cast<char>(unit & 0xFF);
    }
    writeFile(scheme / "install.inf", be);

    const auto read = readCursorScheme(scheme);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->name, "Machine \xC3\xA9");
    EXPECT_EQ(read->files[0], "arrow.cur");
    EXPECT_EQ(read->files[3], "busy.cur");

    const auto run = [&](const std::vector<std::string> &extra) {
        std::vector<std::string> argv = {ORVANTA_CLI_BIN, "cursor-theme", "--out", out.string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back(scheme.string());
        return test::runProgram(argv, {.input = "", .timeoutMs = 60000});
    };
    const fs::path theme = out / "Machine \xC3\xA9";
    // Reads index.theme whole each call, so the checks below see what the latest run left.
    const auto indexOf = [&] {
        std::ifstream in(theme / "index.theme");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // With no --inherits, the theme inherits Adwaita.
    const test::ProcessRun made = run({});
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(made.out, theme.string() + "\n");
    EXPECT_EQ(indexOf(), "[Icon Theme]\nName=Machine \xC3\xA9\nComment=Cursors of the Windows scheme Machine "
                         "\xC3\xA9\nInherits=Adwaita\n");
    // symlink_status keeps links from being followed: left_ptr and watch must be real files, wait
    // must be a link to watch, and xterm, whose role had no file, must not exist at all.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(theme / "cursors" / "left_ptr")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(theme / "cursors" / "watch")));
    EXPECT_EQ(fs::read_symlink(theme / "cursors" / "wait"), "watch");
    EXPECT_FALSE(fs::exists(fs::symlink_status(theme / "cursors" / "xterm")));

    // A second run into the same out folder rewrites index.theme with the named parent.
    const test::ProcessRun other = run({"--inherits", "breeze_cursors"});
    EXPECT_EQ(other.code, 0) << other.err;
    const std::string inheritsBreeze = "[Icon Theme]\nName=Machine \xC3\xA9\nComment=Cursors of the Windows scheme "
                                       "Machine \xC3\xA9\nInherits=breeze_cursors\n";
    EXPECT_EQ(indexOf(), inheritsBreeze);

    struct Refused {
        std::string inherits;
        std::string why;
    };
    // Each refusal below must exit with code 2, print nothing and leave index.theme as the
    // breeze_cursors run wrote it.
    const std::vector<Refused> refused = {
        {"", "it is empty"},
        {"../up", "it holds a '/'"},
        {"a,b", "it holds a space, ',' or ';', where index.theme's readers split a list of themes"},
        {"two words", "it holds a space, ',' or ';', where index.theme's readers split a list of themes"},
        {"a;b", "it holds a space, ',' or ';', where index.theme's readers split a list of themes"},
        {"Machine \xC3\xA9", "it is the theme's own name"},
        {"line\nInherits=x", "it holds a control character"},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(r.inherits);
        const test::ProcessRun no = run({"--inherits", r.inherits});
        EXPECT_EQ(no.code, 2);
        EXPECT_EQ(no.out, "");
        // In the message, the newline of "line\nInherits=x" appears as a space.
        EXPECT_NE(no.err.find("--inherits: \"" + (r.inherits == "line\nInherits=x" ? "line Inherits=x" : r.inherits) +
                              "\" cannot name the theme Machine \xC3\xA9 inherits: " + r.why),
                  std::string::npos)
            << no.err;
        // A refused --inherits changes nothing: index.theme still holds the last successful run's
        // text.
        EXPECT_EQ(indexOf(), inheritsBreeze) << "left as it was";
    }
}

} // namespace
