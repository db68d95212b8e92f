// SPDX-License-Identifier: MIT
#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/Cursors.h"

#include "liborvanta/GroupExport.h"

#include <memory>
#include <vector>

namespace orv::cli {

namespace {

// Runs the list command: for each input, one line or JSON record per icon group with each stored
// image's size, bit count and state. With --cursors it lists the cursor groups through
// listCursorsOne instead. addListCommand stores the options in a shared ListArgs and returns a
// callback that checks usage, then calls runList. runList opens the names, decides whether output
// is keyed by path, and passes each name to listOne or listCursorsOne through recordEachInput.
// listOne opens the input, narrows it to a location's group, and describes the groups under a work
// budget before writing them.
const char kListFooter[] = "One line per icon of FILE, in the window's order:\n"
                           "INDEX<TAB>NAME<TAB>IMAGE<TAB>IMAGE..., NAME being the resource name of the\n"
                           "icon's group, or #N for a numbered one, and each IMAGE WIDTHxHEIGHT-BITS\n"
                           "FORMAT as the image's own header gives them, FORMAT being DIB or PNG; an\n"
                           "image that is missing or unreadable shows the group's figures and \"missing\"\n"
                           "or \"unreadable\". --json prints one array of {\"index\", \"name\" (text) or\n"
                           "\"id\" (number), \"images\": [{\"width\", \"height\", \"bits\", \"format\"}]}.\n"
                           "With several files (or --files-from) each plain line starts with PATH<TAB>,\n"
                           "and --json prints one array of {\"path\", \"path_bytes\", \"icons\": [...]}.\n"
                           "--json-lines prints that object for each file on a line of its own as the\n"
                           "file is done, or {\"path\", \"path_bytes\", \"error\": {\"kind\", \"message\"}}.\n"
                           "A FILE may be - (the executable's bytes on standard input) or an icon\n"
                           "location FILE,N or FILE,-ID, which lists that icon alone.\n"
                           "--files-from reads more names from a list (a file, a pipe or -),\n"
                           "NUL-separated with -0 (with --json, all that -0 does).\n"
                           "--cursors lists the cursor groups of FILE, which may also be a .cur or .ani\n"
                           "file: INDEX<TAB>NAME<TAB>IMAGE..., each IMAGE WIDTHxHEIGHT-BITS FORMAT\n"
                           "@HOTSPOT_X,HOTSPOT_Y BYTES; an .ani gives a line per frame (0<TAB>frame N<TAB>\n"
                           "IMAGE...) and one of its steps (0<TAB>steps<TAB>FRAME DELAYms...). --json\n"
                           "prints {\"index\", \"id\" or \"name\", \"images\": [{\"width\", \"height\", \"bits\",\n"
                           "\"hotspot_x\", \"hotspot_y\", \"format\", \"bytes\"}]}, for an .ani {\"index\",\n"
                           "\"frames\": [{\"index\", \"images\"}], \"steps\": [{\"frame\", \"delay_ms\"}]}.\n"
                           "A delay is the nearest millisecond. A group that is not a cursor group is\n"
                           "told on standard error (in --json as {\"index\", \"error\": {\"kind\",\n"
                           "\"message\"}}) and the file counts as not listed whole.";

struct ListArgs {
    std::vector<std::string> files;
    std::string filesFrom;
    OutputStyle style;
    bool cursors = false;
};

// A group is keyed by "id" when its resource name is numeric and by "name" otherwise, never both.
Json groupJson(const GroupInfo &g) {
    Json o;
    o["index"] = g.index;
    if (g.name.isId)
        o["id"] = g.name.id;
    else
        o["name"] = g.name.text;
    Json images = Json::array();
    for (const StoredImageInfo &i : g.images) {
        // The figures are those StoredImageInfo holds; format is the image state's name (DIB, PNG,
        // missing or unreadable, per the footer).
        images.push_back({{"width", i.width},
                          {"height", i.height},
                          {"bits", i.bitCount},
                          {"format", storedImageStateName(i.state)}});
    }
    o["images"] = std::move(images);
    return o;
}

// Lists one file; false when it gave no full record.
bool listOne(const NamedInput &input, bool standardInputIsList, bool manyFiles, RecordSink &records,
             std::ostream &err) {
    // The name exactly as given, with any ",N" location kept, as used in reports and records.
    const fs::path shown(input.given);
    OpenedInput opened = openNamedInput(input, standardInputIsList);
    std::vector<int> chosen;
    if (opened.lib && input.location) {
        chosen = chooseGroups(*opened.lib, choiceFor(*input.location));
        // As in info, a location that matches no group turns an opened file into a NoSuchGroup
        // failure.
        if (chosen.empty())
            opened.lib =
                Error::told(ErrorKind::NoSuchGroup, "no icon " + input.given.substr(input.file.native().size() + 1));
    }
    if (!opened.lib) {
        // A location is reported by the full given name; a plain file by its path.
        report(err, input.location ? shown : input.file, opened.lib.error().message());
        records.failure(shown, opened.lib.error());
        return false;
    }
    const IconLibrary &lib = *opened.lib;
    // The budget is sized from the file's length, and describeGroups draws on it, so a file
    // claiming more groups than its bytes can hold stops early.
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    std::vector<GroupInfo> groups = describeGroups(lib, &budget);
    reportCapped(err, shown, lib);
    if (input.location) {
        // Every group is described first, then all but the chosen one are dropped. chosen.front()
        // exists because an empty choice already failed above.
        std::erase_if(groups, [&](const GroupInfo &g) { return g.index != chosen.front(); });
    }
    std::optional<Error> stopped;
    // The count in the message is taken after any narrowing, so it is the number of groups
    // actually output.
    if (budget.exhausted()) {
        stopped = Error::told(ErrorKind::BudgetExhausted, "stopped after " + std::to_string(groups.size()) +
                                                              " icons: the file claims far more than its size holds");
    }
    if (records.json()) {
        Json icons = Json::array();
        for (const GroupInfo &g : groups)
            icons.push_back(groupJson(g));
        // The groups found so far are written even when the listing stopped; stopped is handed to
        // addItems with them.
        records.addItems(shown, "icons", std::move(icons), manyFiles, stopped);
    } else {
        for (const GroupInfo &g : groups) {
            std::ostream &out = records.text();
            // The PATH prefix appears only with several files or a list, so one FILE gives bare
            // INDEX lines.
            if (manyFiles)
                out << shownPath(shown, records.style()) << '\t';
            // Numbered groups show as #N; text names are escaped so that tabs inside them cannot
            // add fields.
            out << g.index << '\t' << (g.name.isId ? "#" + std::to_string(g.name.id) : tools::escapeText(g.name.text));
            for (const StoredImageInfo &i : g.images)
                out << '\t' << i.width << 'x' << i.height << '-' << i.bitCount << ' ' << storedImageStateName(i.state);
            records.end();
        }
    }
    // A cut-short listing keeps its records but reports the stop and returns false, so the file
    // counts as not listed whole.
    if (stopped) {
        report(err, shown, stopped->message());
        return false;
    }
    return true;
}

int runList(const ListArgs &a, std::ostream &out, std::ostream &err) {
    InputNames names(a.files, a.filesFrom, a.style.null);
    RecordSink records(out, a.style);
    if (!names.open(err)) {
        // The sink is finished before this early return as well.
        records.finish();
        return kExitIncomplete;
    }
    // Any --files-from list counts as many files, even if it names only one.
    const bool manyFiles = a.files.size() > 1 || names.hasList();
    const int status = recordEachInput(names, records, err, a.filesFrom, [&](const std::string &given) {
        return a.cursors ? listCursorsOne(names.named(given), names.listIsStandardInput(), manyFiles, records, err)
                         : listOne(names.named(given), names.listIsStandardInput(), manyFiles, records, err);
    });
    // A document on every exit, as info --json gives: a script never parses nothing.
    records.finish();
    return status;
}

} // namespace

CommandRun addListCommand(CLI::App *cmd) {
    auto args = std::make_shared<ListArgs>();
    cmd->footer(kListFooter);
    addOutputOptions(cmd, args->style, true, true, true);
    addFilesFromOption(cmd, args->filesFrom);
    cmd->add_flag("--cursors", args->cursors, "List the cursors (and .cur and .ani files) instead of the icons");
    cmd->add_option("FILE", args->files, "Files to list")->type_name("");
    return [args](std::ostream &out, std::ostream &err, bool) {
        // Usage is checked before anything is opened: a FILE or list is required, then the -0
        // rules.
        if (args->files.empty() && args->filesFrom.empty())
            return tools::usageError(err, kProgram, "FILE is required", std::string(kProgram) + " list");
        if (const auto code = usageOfNull(args->style, args->filesFrom, err, "list"))
            return *code;
        return runList(*args, out, err);
    };
}

} // namespace orv::cli
