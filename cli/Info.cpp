// SPDX-License-Identifier: MIT
#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/Cursors.h"

#include "platform/VersionInfo.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <sys/stat.h>

namespace orv::cli {

namespace {

// Runs the info command: for each input it prints its icon count, cursor count and version
// FileDescription, as tab-separated lines or as JSON records. addInfoCommand binds the options
// into a shared InfoArgs and returns a callback that checks usage, then calls runInfo. runInfo
// opens the input names and passes each to recordEachInput with a lambda. The lambda opens the
// file, counts icons and cursors, and writes either one record or one failure to the RecordSink.
// With --identity, a stat taken before the read goes with each JSON record, or null when the file
// changed too recently.
const char kInfoFooter[] = "For each file, its icon count, its cursor count (a .cur or .ani file counts\n"
                           "one) and its description (the FileDescription of its version resource).\n"
                           "Plain output: PATH<TAB>COUNT<TAB>DESCRIPTION, COUNT being the icons (with\n"
                           "-0 the path is raw, so split at the last two tabs); the cursor count is in\n"
                           "the JSON output only, so scripts reading the plain lines keep working.\n"
                           "--identity adds to each JSON record of a file read \"identity\": the file's\n"
                           "{\"dev\", \"ino\", \"size\", \"mtime_ns\", \"ctime_ns\"} taken before it was read,\n"
                           "or null when it changed in the two seconds before (or has a time ahead of\n"
                           "this clock): a record whose identity still matches the file's describes it.\n"
                           "--json prints one array of\n"
                           "{\"path\", \"path_bytes\", \"icons\", \"cursors\", \"description\"} objects; --json-lines\n"
                           "one such object per line, written as each file is done, and for a file that\n"
                           "gives none {\"path\", \"path_bytes\", \"error\": {\"kind\", \"message\"}}.\n"
                           "A FILE may be - (the executable's bytes on standard input) or an icon\n"
                           "location FILE,N or FILE,-ID, whose icon must exist; --files-from reads more\n"
                           "names from a list (a file, a pipe or -), each a file, and -0 makes it\n"
                           "NUL-separated (with --json, all that -0 does). A name longer than 4095 bytes,\n"
                           "or holding a NUL in a list of lines, is refused. A file that cannot be opened,\n"
                           "is not a Windows executable or is cut short is reported on standard error; the\n"
                           "others are still shown, and the exit status is 1.";

// Filled by the CLI11 options in addInfoCommand and read by runInfo. It is held by a shared_ptr so
// that the returned callback keeps it alive.
struct InfoArgs {
    std::vector<std::string> files;
    std::string filesFrom;
    OutputStyle style;
    bool identity = false;
};

// A file changed this close before it was looked at may change again within
// the same tick of the file system's clock, unseen: its identity says
// nothing, so none is given and a reader of the record reads the file again.
constexpr std::int64_t kIdentityMarginNs = 2'000'000'000;

std::int64_t nanoseconds(const timespec &t) {
    // Signed 64-bit nanoseconds cover about 292 years on either side of the epoch.
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The identity of the file at path as it is now, before it is read, or null
// when the file changed too recently to tell. Taken before the read, so the
// record can only be older than the identity: a change after it shows as
// another identity later.
Json identityOf(const fs::path &path) {
    struct stat st {};
    timespec now{};
    // The identity is null unless both the stat and the clock read succeed.
    if (::stat(path.c_str(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return nullptr;
    const std::int64_t mtime = nanoseconds(st.st_mtim);
    const std::int64_t ctime = nanoseconds(st.st_ctim);
    // Compares the newer of mtime and ctime with now. Example: with now at 100 s, an mtime of 99.5
    // s gives 99.5 > 98, so null; 97 s gives an identity; a time ahead, such as 101 s, is also
    // null.
    if (std::max(mtime, ctime) > nanoseconds(now) - kIdentityMarginNs)
        return nullptr;
    Json o;
    // Device and inode are stored as unsigned 64-bit numbers, size and times as signed ones,
    // whatever widths the platform's stat fields have.
    o["dev"] = static_cast<std::uint64_t>(st.st_dev);
    o["ino"] = static_cast<std::uint64_t>(st.st_ino);
    o["size"] = static_cast<std::int64_t>(st.st_size);
    o["mtime_ns"] = mtime;
    o["ctime_ns"] = ctime;
    return o;
}

int runInfo(const InfoArgs &a, std::ostream &out, std::ostream &err) {
    const OutputStyle &style = a.style;
    InputNames names(a.files, a.filesFrom, style.null);
    if (!names.open(err))
        return kExitIncomplete;
    RecordSink records(out, style);
    const int status = recordEachInput(names, records, err, a.filesFrom, [&](const std::string &given) {
        const NamedInput input = names.named(given);
        const fs::path &file = input.file;
        std::optional<Json> identity;
        // Taken before openNamedInput, so the identity is never newer than the bytes read.
        // Standard input has no path to stat, and its record gets null.
        if (a.identity && !input.isStandardInput())
            identity = identityOf(file);
        OpenedInput opened = openNamedInput(input, names.listIsStandardInput());
        // An existing file whose location names no group becomes a NoSuchGroup failure. The substr
        // drops the file name and the comma, so "app.exe,3" reports "no icon 3".
        if (opened.lib && input.location && chooseGroups(*opened.lib, choiceFor(*input.location)).empty())
            opened.lib = Error::told(ErrorKind::NoSuchGroup, "no icon " + given.substr(file.native().size() + 1));
        const auto failed = [&](const Error &failure) {
            // A location is reported as given in full; a plain file by its path.
            report(err, input.location ? fs::path(given) : file, failure.message());
            records.failure(given, failure);
            return false;
        };
        // A .cur or .ani file is no executable, but has its cursors to tell;
        // an icon location names an executable's icon, never a cursor.
        std::optional<CursorLibrary> cursorLib;
        // Without a location, a failure of cursorsOf ends the input. If cursors succeed while the
        // icon library failed (a .cur or .ani file), icons is 0 and the description empty.
        if (!input.location) {
            Expected<CursorLibrary> cursors = cursorsOf(input, opened);
            if (!cursors)
                return failed(cursors.error());
            cursorLib = std::move(*cursors);
        } else if (!opened.lib) {
            return failed(opened.lib.error());
        }
        // A missing library or cursor set counts zero rather than failing the record.
        const int icons = opened.lib ? opened.lib->count() : 0;
        const int cursors = cursorLib ? cursorLib->count() : 0;
        const std::string description = opened.lib ? FileDescription(opened.lib->resources()) : std::string();
        if (opened.lib)
            reportCapped(err, given, *opened.lib);
        if (records.json()) {
            Json o = pathJson(given);
            o["icons"] = icons;
            o["cursors"] = cursors;
            o["description"] = description;
            // With --identity the key is always present. It is null when identityOf gave null or
            // when no identity was taken (standard input).
            if (a.identity)
                o["identity"] = identity ? std::move(*identity) : Json(nullptr);
            records.add(std::move(o));
        } else {
            // The description is escaped so that a tab or newline in it cannot split the line into
            // false fields.
            records.text() << shownPath(given, style) << '\t' << icons << '\t' << tools::escapeText(description);
            records.end();
        }
        return true;
    });
    // Called after every input, so the JSON array is closed even when some inputs failed.
    records.finish();
    return status;
}

} // namespace

CommandRun addInfoCommand(CLI::App *cmd) {
    auto args = std::make_shared<InfoArgs>();
    cmd->footer(kInfoFooter);
    addOutputOptions(cmd, args->style, true, true, true);
    addFilesFromOption(cmd, args->filesFrom);
    cmd->add_flag("--identity", args->identity,
                  "JSON: each file's device, inode, size and times, taken before it is read");
    cmd->add_option("FILE", args->files, "Files to describe")->type_name("");
    return [args](std::ostream &out, std::ostream &err, bool) {
        // Usage checks run in order before any file is opened: a FILE or a list is required, then
        // the -0 rules, then --identity needs a JSON style.
        if (args->files.empty() && args->filesFrom.empty())
            return tools::usageError(err, kProgram, "FILE is required", std::string(kProgram) + " info");
        if (const auto code = usageOfNull(args->style, args->filesFrom, err, "info"))
            return *code;
        if (args->identity && !args->style.json && !args->style.jsonLines)
            return tools::usageError(err, kProgram, "--identity needs --json or --json-lines",
                                     std::string(kProgram) + " info");
        return runInfo(*args, out, err);
    };
}

} // namespace orv::cli
