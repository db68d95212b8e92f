// SPDX-License-Identifier: MIT
#include "liborvanta/CursorTheme.h"

#include "liborvanta/CursorExport.h"
#include "platform/ByteSource.h"
#include "platform/CursorLibrary.h"
#include "platform/FileFinder.h"
#include "platform/PictureWriters.h"
#include "platform/Text.h"
#include "platform/WorkBudget.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv {

namespace fs = std::filesystem;

namespace {

// An .inf is a few KiB; a larger one is not a scheme's.
constexpr std::uint64_t kMaxInfBytes = 1u << 20;
// What a folder's name can hold on Linux's file systems (NAME_MAX).
constexpr std::size_t kMaxThemeNameBytes = 255;

// The names of each role: the X core cursor font's, CSS's (what GTK and
// Qt ask first: every CSS cursor a Windows role stands for, the one-way
// resizes from the two-way arrows as Windows shows them), the others toolkits
// fall back to, and the hashes of the core cursors' bitmaps, by which
// libXcursor finds a theme's cursor for a program that makes its cursor from a
// bitmap (older Qt and Motif programs). The CSS cursors no role stands for
// (context-menu, cell, vertical-text, alias, copy, grab, grabbing, zoom-in,
// zoom-out) come from the theme the index inherits.
const std::array<CursorRole, kCursorRoles> kRoles = {{
    {"Arrow", {"left_ptr", "default", "arrow", "top_left_arrow"}},
    {"Help",
     {"question_arrow", "help", "whats_this", "left_ptr_help", "5c6cd98b3f3ebcb1f9c7f1c204630408",
      "d9ce0ab605698f320427677b458ad60b"}},
    {"AppStarting",
     {"left_ptr_watch", "progress", "half-busy", "3ecb610c1bf2410f44200f48c40d3599",
      "08e8e1c95fe2fc01f976f1e063a24ccd"}},
    {"Wait", {"watch", "wait"}},
    {"Crosshair", {"crosshair", "cross", "tcross"}},
    {"IBeam", {"xterm", "text", "ibeam"}},
    {"NWPen", {"pencil"}},
    {"No", {"crossed_circle", "not-allowed", "no-drop", "forbidden", "03b6e0fcb3499374a867c041f52298f0"}},
    {"SizeNS",
     {"sb_v_double_arrow", "ns-resize", "n-resize", "s-resize", "row-resize", "v_double_arrow", "size_ver", "top_side",
      "bottom_side", "00008160000006810000408080010102", "2870a09082c103050810ffdffffe0204"}},
    {"SizeWE",
     {"sb_h_double_arrow", "ew-resize", "e-resize", "w-resize", "col-resize", "h_double_arrow", "size_hor", "left_side",
      "right_side", "028006030e0e7ebffc7f7070c0600140", "14fef782d02440884392942c11205230"}},
    {"SizeNWSE",
     {"bd_double_arrow", "nwse-resize", "nw-resize", "se-resize", "size_fdiag", "top_left_corner",
      "bottom_right_corner", "c7088f0f3e6c8088236ef8e1e3e70000"}},
    {"SizeNESW",
     {"fd_double_arrow", "nesw-resize", "ne-resize", "sw-resize", "size_bdiag", "top_right_corner",
      "bottom_left_corner", "fcf1c3c7cd4491d801f1e1c78f100000"}},
    {"SizeAll",
     {"fleur", "move", "size_all", "all-scroll", "4498f0e0c1937ffe01fd06f973665830",
      "9081237383d90e509aa00f00170e968f"}},
    {"UpArrow", {"center_ptr", "up-arrow", "up_arrow"}},
    {"Hand",
     {"hand2", "pointer", "hand1", "pointing_hand", "e29285e634086352946a0e7090d73106",
      "9d800788f1b08800ae810202380a0822"}},
}};

// The file names schemes customarily give each role without an .inf, as
// their letters and digits in lower case: the role's registry name, its name
// in the mouse settings, the names of the system's own cursors and the
// short names many schemes use.
const std::array<std::vector<const char *>, kCursorRoles> kCustomaryNames = {{
    {"arrow", "normalselect", "normal", "aeroarrow", "pointer", "leftptr", "default"},
    {"help", "helpselect", "aerohelpsel", "questionarrow"},
    {"appstarting", "workinginbackground", "working", "aeroworking", "progress", "leftptrwatch"},
    {"wait", "busy", "aerobusy", "watch"},
    {"crosshair", "precisionselect", "precision", "cross", "crossr"},
    {"ibeam", "textselect", "text", "beam", "beamr", "xterm"},
    {"nwpen", "handwriting", "pen", "aeropen", "pencil"},
    {"no", "unavailable", "aerounavail", "notallowed"},
    {"sizens", "verticalresize", "vertical", "vert", "aerons", "nsresize"},
    {"sizewe", "horizontalresize", "horizontal", "horz", "aeroew", "ewresize"},
    {"sizenwse", "diagonalresize1", "dgn1", "aeronwse", "nwseresize"},
    {"sizenesw", "diagonalresize2", "dgn2", "aeronesw", "neswresize"},
    {"sizeall", "move", "aeromove", "fleur"},
    {"uparrow", "alternateselect", "alternate", "aeroup", "up"},
    {"hand", "linkselect", "link", "aerolink"},
}};

std::string lower(std::string_view s) {
    return toLowerUtf8(s);
}

std::string_view trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string trim(std::string_view s) {
    return std::string(trimmed(s));
}

// A refusal of an .inf for what it is.
Error notAScheme(ErrorKind kind, const std::string &why) {
    return Error::told(kind, "not a valid cursor scheme: " + why);
}

// Fields of an .inf line split at commas outside quotes, each trimmed and
// unquoted ("" inside quotes is one quote); a ';' outside quotes ends the
// line. At most maxFields are split off (the last one ending at the next
// comma like the others), so that a caller asking for the first two of a
// long line pays for those two.
std::vector<std::string> infFields(std::string_view line, std::size_t maxFields = SIZE_MAX) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if (!quoted && c == ';') {
            break;
        } else if (!quoted && c == ',') {
            if (fields.size() == maxFields)
                break;
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    for (std::string &f : fields)
        f = trim(f);
    return fields;
}

// Windows' own setup reads 4096 characters of a [Strings] value and of a
// field after substitution (up to 3 bytes each in UTF-8); a scheme's line
// (fifteen paths) needs a tenth of that. Only the fields of the scheme's line
// are substituted, each within these caps, so that a small .inf naming a
// large value many times costs what its line is long, not the product.
constexpr std::size_t kMaxStringValueBytes = 4096 * 3;
constexpr std::size_t kMaxSubstitutedBytes = 4096 * 4;
// The registry path a scheme line's first two fields must name: no longer
// than this after substitution, so a longer field is not that line's.
constexpr std::size_t kMaxSchemeKeyBytes = 128;

// [Strings], read once: each key (in lower case) with its value's raw text,
// its first field unquoted the first time the scheme's line uses it.
class InfStrings {
public:
    void add(std::string_view key, std::string_view raw) {
        values_.insert_or_assign(lower(trimmed(key)), Value{raw, std::nullopt, false});
    }

    enum class Lookup { Found, Unknown, TooLong };
    Lookup find(std::string_view key, const std::string **value) {
        const auto it = values_.find(lower(key));
        if (it == values_.end())
            return Lookup::Unknown;
        Value &v = it->second;
        if (!v.parsed) {
            auto fields = infFields(v.raw, 1);
            v.tooLong = fields.front().size() > kMaxStringValueBytes;
            v.parsed = std::move(fields.front());
        }
        if (v.tooLong)
            return Lookup::TooLong;
        *value = &*v.parsed;
        return Lookup::Found;
    }

private:
    struct Value {
        std::string_view raw;
        std::optional<std::string> parsed;
        bool tooLong = false;
    };
    std::unordered_map<std::string, Value> values_;
};

enum class Substitution { Done, ValueTooLong, TooLong };

// %KEY% replaced by [Strings]' value (keys in any case) into out, at most cap
// bytes; %% is a percent sign, and an unknown key (a directory number such
// as %10%) gives nothing.
Substitution substitute(std::string_view text, InfStrings &strings, std::size_t cap, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < text.size() && out.size() <= cap; ++i) {
        const std::size_t end = text[i] == '%' ? text.find('%', i + 1) : std::string_view::npos;
        if (end == std::string_view::npos) {
            out += text[i];
            continue;
        }
        const std::string_view key = text.substr(i + 1, end - i - 1);
        i = end;
        if (key.empty()) {
            out += '%';
            continue;
        }
        const std::string *value = nullptr;
        switch (strings.find(key, &value)) {
        case InfStrings::Lookup::Unknown:
            break;
        case InfStrings::Lookup::TooLong:
            return Substitution::ValueTooLong;
        case InfStrings::Lookup::Found:
            if (value->size() > cap - out.size())
                return Substitution::TooLong;
            out += *value;
            break;
        }
    }
    return out.size() > cap ? Substitution::TooLong : Substitution::Done;
}

// Where a physical line's content ends: at a ';' outside quotes (a comment);
// quoted tells whether a quote is still open there.
std::size_t contentEnd(std::string_view line, bool &quoted) {
    quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (!quoted && line[i] == ';')
            return i;
    }
    return line.size();
}

// The .inf's logical lines: a backslash ending a line's content (outside
// quotes, before any comment) joins the next line to it, whose indent is
// dropped, as Windows' setup reads them. Each line trimmed; blank lines and
// comments left out.
struct InfLines {
    std::string joined; // the lines that were continued, one after another
    std::vector<std::string_view> lines;
};

InfLines logicalLines(std::string_view text) {
    InfLines out;
    // The continued lines are copied once into joined, which must not move
    // while views into it are taken: it is reserved for the whole text.
    out.joined.reserve(text.size());
    std::size_t start = 0;
    std::size_t pendingFrom = std::string::npos; // where in joined the line being continued starts
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (pendingFrom != std::string::npos) {
            while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
                line.remove_prefix(1);
        }
        bool quoted = false;
        const std::string_view content = trimmed(line.substr(0, contentEnd(line, quoted)));
        const bool continued = !quoted && !content.empty() && content.back() == '\\';
        if (continued || pendingFrom != std::string::npos) {
            if (pendingFrom == std::string::npos)
                pendingFrom = out.joined.size();
            if (continued)
                out.joined += content.substr(0, content.size() - 1);
            else
                out.joined += line;
            if (continued && start <= text.size())
                continue;
            const std::string_view whole = trimmed(std::string_view(out.joined).substr(pendingFrom));
            pendingFrom = std::string::npos;
            if (!whole.empty() && whole.front() != ';')
                out.lines.push_back(whole);
            continue;
        }
        const std::string_view whole = trimmed(line);
        if (!whole.empty() && whole.front() != ';')
            out.lines.push_back(whole);
    }
    return out;
}

// The registry keys a scheme is written under: the user's, and the one
// Windows keeps the schemes of every user in.
bool isSchemesKey(std::string_view root, std::string_view key) {
    if (equalsIgnoringAsciiCase(root, "hkcu"))
        return equalsIgnoringAsciiCase(key, "control panel\\cursors\\schemes");
    if (equalsIgnoringAsciiCase(root, "hklm"))
        return equalsIgnoringAsciiCase(key,
                                       "software\\microsoft\\windows\\currentversion\\control panel\\cursors\\schemes");
    return false;
}

// The last component of a Windows or POSIX path.
std::string lastComponent(std::string_view path) {
    const std::size_t cut = path.find_last_of("\\/");
    return trim(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

// A file name's letters and digits in lower case, and its extension.
std::string plainStem(std::string_view name) {
    std::string out;
    for (const char c : lower(name.substr(0, name.rfind('.'))))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += c;
    return out;
}

// The .inf's bytes as UTF-8 text.
std::string infText(const std::vector<std::uint8_t> &bytes) {
    // UTF-16 by its byte-order mark, in either order (Windows' own tools write
    // little-endian; others write big-endian).
    const bool little = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (little || big) {
        std::u16string units;
        units.reserve(bytes.size() / 2);
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            units += little ? static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8))
                            : static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]);
        return utf16ToUtf8(units);
    }
    std::string_view text(reinterpret_cast<const char *>(bytes.data()), bytes.size());
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    if (isValidUtf8(text))
        return std::string(text);
    return decodeCodePage(bytes.data(), bytes.size(), 1252);
}

// The regular files of a folder (links followed) by their lower-case names
// (Windows names ignore case; the files of an unpacked archive keep theirs).
// The whole folder or an error: a scheme read in part would make a theme
// without some of its cursors.
Expected<std::map<std::string, std::string>> folderFiles(const fs::path &folder) {
    const auto listing = listFolder(folder);
    if (!listing)
        return listing.error();
    if (listing->cutShort)
        return *listing->cutShort;
    std::map<std::string, std::string> files;
    for (const ListedEntry &entry : listing->entries) {
        bool regular = entry.type == EntryType::File;
        if (entry.type == EntryType::Symlink || entry.type == EntryType::Unknown) {
            struct stat st {};
            regular = ::fstatat(listing->folder.fd(), entry.name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            files.emplace(lower(entry.name), entry.name);
    }
    return files;
}

Expected<std::vector<std::uint8_t>> readSmallFile(const fs::path &path) {
    auto file = FileSource::open(path);
    if (!file)
        return file.error();
    const ByteReader reader(**file);
    if (reader.size() > kMaxInfBytes)
        return notAScheme(ErrorKind::Malformed, "larger than a scheme's .inf can be (1 MiB)");
    auto bytes = reader.bytes(0, reader.size(), kMaxInfBytes);
    // Missing bytes: the system failed the read, or the file shrank since
    // its size was asked.
    if (!bytes)
        return (*file)->systemFailure().value_or(Error(ErrorKind::Truncated));
    return std::move(*bytes);
}

std::string folderName(const fs::path &folder) {
    fs::path p = fs::absolute(folder).lexically_normal();
    if (p.filename().empty())
        p = p.parent_path();
    return p.filename().string();
}

Error writeFailed(int errnum, const std::string &what) {
    Error e = Error::fromErrno(errnum, ErrorKind::WriteFailed);
    e.kind = ErrorKind::WriteFailed;
    e.detail = what;
    return e;
}

// A new file in the open folder dir, its bytes on the disk before it returns;
// a failure names it as shown.
Expected<void> writeNewFile(int dir, const std::string &name, const Bytes &bytes, const fs::path &shown) {
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return writeFailed(errno, shown.string());
    Expected<void> written = writeAll(fd, bytes.data(), bytes.size());
    if (written && ::fsync(fd) != 0)
        written = systemWriteError(errno);
    if (::close(fd) != 0 && written)
        written = systemWriteError(errno);
    if (!written)
        return writeFailed(written.error().errnum, shown.string());
    return {};
}

Expected<void> syncFolder(const fs::path &folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return writeFailed(errno, folder.string());
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0)
        return writeFailed(error, folder.string());
    return {};
}

// The folder a theme is built in, removed unless it was put in place, by an
// interruption (SIGINT, SIGTERM) too. After an exchange it holds the earlier
// theme, which goes the same way. Its name carries the building process's id,
// and the process holds a lock on it (flock, which the system lets go of when
// the process ends, however it ends) until it is in place or gone: what a
// later run needs to tell a killed run's folder from a live one's.
constexpr std::string_view kBuildPrefix = ".orvanta-theme.";

struct BuildFolder {
    fs::path path;
    // Released after the removal below: an interruption during it removes the rest.
    std::optional<TemporaryFolder> interrupted;
    int lock = -1;
    ~BuildFolder() {
        if (!path.empty()) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        if (lock >= 0)
            ::close(lock);
    }
};

// Removes the build folders of outDir that killed runs left: ours, named
// with the id of a process that is gone, and locked by nobody. A live run is
// never touched: its process is there (between making its folder and locking
// it, too), or its lock is held (a run whose id means nothing here, from
// another pid namespace); an id reused by another process only keeps the
// folder until that one ends.
void removeAbandonedBuilds(const fs::path &outDir) {
    std::error_code ec;
    fs::directory_iterator entries(outDir, ec);
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        const fs::path path = entries->path();
        const std::string name = path.filename().string();
        if (name.rfind(kBuildPrefix, 0) != 0)
            continue;
        const std::size_t digits = name.find_first_not_of("0123456789", kBuildPrefix.size());
        if (digits == kBuildPrefix.size() || digits == std::string::npos || name[digits] != '.' ||
            digits - kBuildPrefix.size() > 9)
            continue;
        const auto pid = static_cast<pid_t>(std::stol(name.substr(kBuildPrefix.size())));
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        ::close(fd);
    }
}

} // namespace

const std::array<CursorRole, kCursorRoles> &cursorRoles() {
    return kRoles;
}

Expected<CursorScheme> parseSchemeInf(std::string_view text) {
    try {
        const InfLines inf = logicalLines(text);
        InfStrings strings;
        std::vector<std::string_view> others;
        bool inStrings = false;
        for (const std::string_view line : inf.lines) {
            if (line.front() == '[') {
                const std::size_t close = line.find(']');
                inStrings = equalsIgnoringAsciiCase(
                    trimmed(line.substr(1, close == std::string_view::npos ? close : close - 1)), "strings");
            } else if (inStrings) {
                if (const std::size_t eq = line.find('='); eq != std::string_view::npos)
                    strings.add(line.substr(0, eq), line.substr(eq + 1));
            } else {
                others.push_back(line);
            }
        }
        // The scheme's line is known by its first two fields; only they are
        // substituted in the other lines, and only as far as a registry key
        // can be long.
        std::string root, key;
        for (const std::string_view line : others) {
            const std::vector<std::string> head = infFields(line, 2);
            if (head.size() < 2 || substitute(head[0], strings, kMaxSchemeKeyBytes, root) != Substitution::Done ||
                substitute(head[1], strings, kMaxSchemeKeyBytes, key) != Substitution::Done ||
                !isSchemesKey(trimmed(root), trimmed(key)))
                continue;
            const std::vector<std::string> fields = infFields(line);
            if (fields.size() < 5)
                continue;
            CursorScheme scheme;
            std::string value;
            for (const auto &[field, into, what] :
                 {std::tuple{&fields[2], &scheme.name, "name"}, std::tuple{&fields[4], &value, "list of files"}}) {
                switch (substitute(*field, strings, kMaxSubstitutedBytes, *into)) {
                case Substitution::Done:
                    break;
                case Substitution::ValueTooLong:
                    return notAScheme(ErrorKind::Malformed, std::string("its ") + what +
                                                                " names a [Strings] value of more than " +
                                                                std::to_string(kMaxStringValueBytes) + " bytes");
                case Substitution::TooLong:
                    return notAScheme(ErrorKind::Malformed, std::string("its ") + what + " is longer than " +
                                                                std::to_string(kMaxSubstitutedBytes) +
                                                                " bytes with its [Strings] put in");
                }
            }
            scheme.name = trim(scheme.name);
            // The value's files, in role order; later Windows adds roles X has no name for.
            std::size_t role = 0, from = 0;
            while (role < kCursorRoles && from <= value.size()) {
                std::size_t comma = value.find(',', from);
                if (comma == std::string::npos)
                    comma = value.size();
                scheme.files[role++] = lastComponent(std::string_view(value).substr(from, comma - from));
                from = comma + 1;
            }
            return scheme;
        }
        return notAScheme(ErrorKind::Malformed,
                          "no line writes a scheme under \"Control Panel\\Cursors\\Schemes\" (of HKCU, or of HKLM's "
                          "SOFTWARE\\Microsoft\\Windows\\CurrentVersion)");
    } catch (const std::bad_alloc &) {
        return notAScheme(ErrorKind::OutOfMemory, "too large to read");
    }
}

Expected<CursorScheme> readCursorScheme(const fs::path &folder) {
    auto files = folderFiles(folder);
    if (!files)
        return files.error();
    std::optional<std::string> inf;
    if (const auto it = files->find("install.inf"); it != files->end()) {
        inf = it->second;
    } else {
        for (const auto &[lowered, real] : *files) {
            if (lowered.size() > 4 && lowered.compare(lowered.size() - 4, 4, ".inf") == 0) {
                if (inf) { // two .inf files and neither is install.inf: no way to choose
                    inf.reset();
                    break;
                }
                inf = real;
            }
        }
    }
    if (inf) {
        const auto bytes = readSmallFile(folder / *inf);
        if (!bytes)
            return bytes.error();
        auto scheme = [&]() -> Expected<CursorScheme> {
            try {
                return parseSchemeInf(infText(*bytes));
            } catch (const std::bad_alloc &) {
                return notAScheme(ErrorKind::OutOfMemory, "too large to read");
            }
        }();
        if (!scheme) {
            // The file's name first, where a person looks for what failed.
            Error e = scheme.error();
            e.text = *inf + ": " + e.message();
            return e;
        }
        scheme->inf = folder / *inf;
        if (scheme->name.empty())
            scheme->name = folderName(folder);
        return scheme;
    }
    CursorScheme scheme;
    scheme.name = folderName(folder);
    std::map<std::string, std::string> byStem;
    for (const auto &[lowered, real] : *files) {
        const std::size_t dot = lowered.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : lowered.substr(dot);
        if (ext == ".cur" || ext == ".ani")
            byStem.emplace(plainStem(real), real);
    }
    for (std::size_t role = 0; role < kCursorRoles; ++role) {
        for (const char *stem : kCustomaryNames[role]) {
            if (const auto it = byStem.find(stem); it != byStem.end()) {
                scheme.files[role] = it->second;
                break;
            }
        }
    }
    return scheme;
}

Expected<void> checkThemeName(std::string_view name) {
    const auto refused = [](const char *why) { return Error::told(ErrorKind::InvalidArgument, why); };
    if (name.empty())
        return refused("is empty");
    if (name == ".")
        return refused("names the folder it would be made in");
    if (name == "..")
        return refused("names the parent of the folder it would be made in");
    if (name.find('/') != std::string_view::npos)
        return refused("holds a '/'");
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return refused("holds a control character");
    if (name.size() > kMaxThemeNameBytes)
        return refused("is longer than a folder's name can be (255 bytes)");
    return {};
}

Expected<void> checkInheritedTheme(std::string_view inherits, std::string_view name) {
    if (auto checked = checkThemeName(inherits); !checked)
        return checked;
    if (inherits == name)
        return Error::told(ErrorKind::InvalidArgument, "is the theme's own name");
    // libXcursor and Wayland's cursor loader split the Inherits line at
    // these, so a name holding one would name other themes.
    if (inherits.find_first_of(" ,;") != std::string_view::npos)
        return Error::told(ErrorKind::InvalidArgument,
                           "holds a space, ',' or ';', where index.theme's readers split a list of themes");
    return {};
}

Expected<ThemeOutcome> writeCursorTheme(const CursorScheme &scheme, const fs::path &folder, const fs::path &outDir,
                                        const std::string &name, const std::string &inherits) {
    if (const auto checked = checkThemeName(name); !checked)
        return checked.error();
    if (const auto checked = checkInheritedTheme(inherits, name); !checked)
        return checked.error();
    const auto files = folderFiles(folder);
    if (!files)
        return files.error();
    std::error_code ec;
    fs::create_directories(outDir, ec);
    if (ec)
        return writeFailed(ec.value(), outDir.string());

    removeAbandonedBuilds(outDir);
    BuildFolder build;
    auto made = TemporaryFolder::make(outDir / (std::string(kBuildPrefix) + std::to_string(::getpid()) + ".XXXXXX"));
    if (!made)
        return writeFailed(made.error().errnum, outDir.string());
    build.path = made->path();
    build.interrupted = std::move(*made);
    build.lock = ::open(build.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (build.lock < 0 || ::flock(build.lock, LOCK_EX) != 0)
        return writeFailed(errno, build.path.string());
    const fs::path cursorsDir = build.path / "cursors";
    if (::mkdir(cursorsDir.c_str(), 0755) != 0)
        return writeFailed(errno, cursorsDir.string());
    const int cursorsFd = ::open(cursorsDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (cursorsFd < 0)
        return writeFailed(errno, cursorsDir.string());
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{cursorsFd};

    ThemeOutcome outcome;
    outcome.folder = outDir / name;
    for (std::size_t role = 0; role < kCursorRoles; ++role) {
        const CursorRole &r = kRoles[role];
        const std::string &file = scheme.files[role];
        const auto skip = [&](const std::string &why) {
            outcome.skipped.push_back(std::string(r.windowsName) + ": " + (file.empty() ? "" : file + ": ") + why);
            if (!file.empty())
                ++outcome.rolesFailed;
        };
        if (file.empty()) {
            skip(scheme.inf.empty() ? "no file of a customary name" : "the scheme names no file");
            continue;
        }
        // Only a file of the folder itself, whatever path the scheme gave.
        const auto found = files->find(lower(file));
        if (found == files->end()) {
            skip("not found in " + folder.string());
            continue;
        }
        const auto lib = CursorLibrary::load(folder / found->second);
        if (!lib) {
            skip(lib.error().message());
            continue;
        }
        if (lib->kind() == CursorFileKind::Resources) {
            skip("not a .cur or .ani file");
            continue;
        }
        WorkBudget budget = WorkBudget::forInput(lib->fileSize());
        const auto bytes = xcursorFileOf(*lib, 0, &budget);
        if (!bytes) {
            skip(bytes.error().message());
            continue;
        }
        if (auto written =
                writeNewFile(cursorsFd, r.xNames.front(), *bytes, outcome.folder / "cursors" / r.xNames.front());
            !written)
            return written.error();
        for (std::size_t n = 1; n < r.xNames.size(); ++n)
            if (::symlinkat(r.xNames.front(), cursorsFd, r.xNames[n]) != 0)
                return writeFailed(errno, (outcome.folder / "cursors" / r.xNames[n]).string());
        ++outcome.rolesWritten;
    }
    if (outcome.rolesWritten == 0)
        return Error{ErrorKind::NoImage, 0, "no cursor of the scheme could be made"};

    const std::string index = "[Icon Theme]\nName=" + name + "\nComment=Cursors of the Windows scheme " + name +
                              "\nInherits=" + inherits + "\n";
    const int buildFd = ::open(build.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (buildFd < 0)
        return writeFailed(errno, build.path.string());
    auto indexWritten =
        writeNewFile(buildFd, "index.theme", Bytes(index.begin(), index.end()), outcome.folder / "index.theme");
    ::close(buildFd);
    if (!indexWritten)
        return indexWritten.error();
    // mkdtemp made it for us alone; a theme is for every program to read.
    if (::chmod(build.path.c_str(), 0755) != 0)
        return writeFailed(errno, build.path.string());
    for (const fs::path &dir : {cursorsDir, build.path})
        if (auto synced = syncFolder(dir); !synced)
            return synced.error();

    // In place at once: a new name, or an exchange with the earlier theme,
    // which then goes with the build folder.
    struct stat st {};
    if (::lstat(outcome.folder.c_str(), &st) == 0) {
        struct stat index {};
        if (!S_ISDIR(st.st_mode) || ::lstat((outcome.folder / "index.theme").c_str(), &index) != 0 ||
            !S_ISREG(index.st_mode))
            return Error{ErrorKind::WriteFailed, EEXIST,
                         outcome.folder.string() + " exists and is not a theme: it is left as it is"};
        if (::renameat2(AT_FDCWD, build.path.c_str(), AT_FDCWD, outcome.folder.c_str(), RENAME_EXCHANGE) != 0)
            return writeFailed(errno, outcome.folder.string());
    } else if (::renameat2(AT_FDCWD, build.path.c_str(), AT_FDCWD, outcome.folder.c_str(), RENAME_NOREPLACE) != 0) {
        return writeFailed(errno, outcome.folder.string());
    } else {
        build.path.clear();
        build.interrupted->release();
    }
    if (auto synced = syncFolder(outDir); !synced)
        return synced.error();
    return outcome;
}

} // namespace orv
