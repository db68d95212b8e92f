// SPDX-License-Identifier: MIT
#include "cli/CliInputs.h"
#include "cli/CliOptions.h"
#include "cli/CliTargets.h"
#include "cli/ExportCommand.h"

#include "liborvanta/Export.h"
#include "liborvanta/ExportEngine.h"
#include "liborvanta/GroupExport.h"
#include "liborvanta/OrderedWork.h"
#include "platform/PictureWriters.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <variant>
#include <vector>

namespace orv::cli {

namespace {

const char kExportFooter[] = "Writes one file per icon of each FILE into FOLDER, which must exist, named\n"
                             "by the batch rule: the file's lower-case name up to its first dot, the icon\n"
                             "index, then .bmp, .ico or .png (shell32.dll, icon 3 -> shell323.bmp).\n"
                             "Existing files are replaced.\n"
                             "--size (png only): all writes every image of the icon at its own size; N\n"
                             "(1 to 1024) writes the picture at N by N: the stored image of exactly N as\n"
                             "it is, else the smallest larger one reduced (area average), else the largest\n"
                             "enlarged, by its longer side with its shape kept, centred on transparency;\n"
                             "the same picture as the thumbnailer's and the library's. These\n"
                             "names add -WIDTHxHEIGHT-BITS to the batch rule,\n"
                             "BITS being the colour depth of the stored image (shell323-48x48-32.png); a\n"
                             "second image of the icon with the same size and depth adds -2, a third -3.\n"
                             "Prints each path written (-0: NUL after each). Two files of one call that\n"
                             "would write the same name are reported, and the second is not written; an\n"
                             "output that is one of the input files (or a link to one) is refused with\n"
                             "exit status 2.\n"
                             "Which icons: --all, --index N, or the group with resource ID (--id) or name\n"
                             "(--name, any case), of language --lang when given (--lang alone: every\n"
                             "group of that language). A FILE may be an icon location: FILE,N is icon N,\n"
                             "FILE,-ID the group with resource ID ID, and then no choice is needed. A\n"
                             "FILE of - reads the executable from standard input (up to 256 MiB), named\n"
                             "stdin by the batch rule. --files-from reads more names from a list.\n"
                             "The pictures are made on one thread per core (--jobs N: N threads, 1 for\n"
                             "one); the files, their names and bytes, and the messages are those of one\n"
                             "thread, except that a file which asks for far more work than its size holds\n"
                             "may be stopped at an earlier icon on more threads (its files are then a\n"
                             "first part of one thread's, each whole).\n"
                             "--to PATH writes one icon of one FILE to exactly PATH instead (no --out), put\n"
                             "in place whole, and nothing else: the icon of the location FILE,N or\n"
                             "FILE,-ID, of --index, --id or --name, else icon 0 (the one Windows shows).\n"
                             "The format is --format, else PATH's extension (as below). png: the largest\n"
                             "image at its own size, or with --size N the picture at N by N as above. A PNG\n"
                             "written holds only the picture's chunks (a stored PNG's others are in its\n"
                             ".ico as stored). --to - writes to standard output (--format then needed).\n"
                             "--cursors: the cursor groups instead (a FILE may also be a .cur or .ani\n"
                             "file), with the same choices, names and --to; with --to png, --size N.\n";

// The footer and its formats, as the table says them.
std::string exportFooter() {
    std::string footer = kExportFooter;
    // The format tables are appended in the same order the help names them, icons first, so the
    // footer reads as prose followed by two tables.
    footer += "\nFormats of icons:\n" + exportFormatHelp(GroupKind::Icon);
    footer += "\nFormats of cursors (--cursors):\n" + exportFormatHelp(GroupKind::Cursor);
    footer.pop_back(); // CLI11 ends the footer's last line
    return footer;
}

// Whether a format takes --size.
bool takesSize(const ExportFormatRow &row) {
    // Passed as the filter to exportFormatList, so the --size usage message names only the rows
    // that accept a size.
    return row.sized;
}

// The one check of export's options, for icon and cursor groups alike: the
// format (--format, else --to PATH's extension), the choice, --size, then
// --to or the folder. The request, or the exit code of a usage error or of a
// folder that cannot be written to.
std::variant<ExportRequest, int> checkExport(const ExportArgs &a, std::ostream &err) {
    const std::string help = std::string(kProgram) + " export";
    // Every usage failure below returns through this lambda, so the variant then holds the int
    // from tools::usageError rather than a request.
    const auto usage = [&](const std::string &reason) { return tools::usageError(err, kProgram, reason, help); };
    // Either FILE arguments or a --files-from list is enough here; whether the list holds any
    // names is only known once it is read.
    if (a.files.empty() && a.filesFrom.empty())
        return usage("FILE is required");
    ExportRequest r;
    r.group = a.cursors ? GroupKind::Cursor : GroupKind::Icon;
    r.to = !a.to.empty();
    const std::string noun = r.noun();
    // An explicit --format wins over --to PATH's extension. The option's own check admits only
    // names from exportFormatNames, so a name with no icon row is reported as one that needs
    // --cursors.
    if (!a.format.empty()) {
        r.format = exportFormatNamed(a.format, r.group);
        if (!r.format && r.group == GroupKind::Icon)
            return usage("--format " + a.format + " goes with --cursors");
        if (!r.format)
            return usage("--cursors writes --format " + exportFormatList(r.group));
    } else if (r.to) {
        // Standard output has no extension to infer a format from.
        if (a.to == "-")
            return usage("--to - needs --format");
        r.format = exportFormatOfPath(a.to, r.group);
        if (!r.format)
            return usage("cannot tell the format from the name " + a.to + ": give --format");
    } else {
        return usage("--format is required");
    }
    r.chosenBy.id = a.id;
    r.chosenBy.name = a.name;
    r.chosenBy.language = a.language;
    // Counts the kinds of choice, not their values. For example, --all with --index 2 gives 2 and
    // is refused, while --id 5 --lang 1033 counts once because both feed chosenBy.
    const int selections = (a.all ? 1 : 0) + (a.indices.empty() ? 0 : 1) + (r.chosenBy.any() ? 1 : 0);
    if (selections > 1)
        return usage("give only one of --all, --index N and --id/--name/--lang");

    // Every branch above either set r.format or returned, so it is not null here.
    const ExportFormatRow &format = *r.format;
    ExportRecipe &recipe = r.recipe;
    recipe.group = r.group;
    recipe.shape = format.shape;
    recipe.format = format.format;
    if (!a.size.empty()) {
        if (!format.sized)
            return usage("--size goes with --format " + exportFormatList(r.group, takesSize) + " only");
        if (a.size == "all") {
            if (r.to)
                return usage("--to writes one picture: --size N, not all");
            recipe.shape = ExportShape::EverySize;
        } else {
            recipe.shape = ExportShape::AtSize;
            // The dereference relies on the option's check, which admits only "all" or 1 to
            // kMaxIconDimension. Any other text never reaches this line.
            recipe.size = static_cast<int>(*tools::parseInteger(a.size, 1, kMaxIconDimension));
        }
    }
    if (r.to) {
        if (!a.out.empty())
            return usage("give --to PATH or --out FOLDER, not both");
        // Several --index values would mean several icons, but one --index is allowed and is used
        // by the --to run.
        if (a.all || a.indices.size() > 1)
            return usage("--to writes one " + noun + ": give one --index N, not --all");
        if (!a.filesFrom.empty() || a.files.size() != 1)
            return usage("--to writes one " + noun + " of one FILE");
        // A sized format given with no --size: rows marked toOwnSize write the largest image at
        // its own size, and the other sized rows cannot pick one picture.
        if (format.sized && a.size.empty()) {
            if (!format.toOwnSize)
                return usage("--to writes one picture: give --size N");
            // The largest image at its own size, its shape kept.
            recipe.shape = ExportShape::AtSize;
        }
        // Whatever row or option asked for it, every image is more than one picture.
        if (recipe.shape == ExportShape::EverySize)
            return usage("--to writes one picture: give --size N");
        // Returns before the --out, choice and folder checks. With no choice given, the --to run
        // falls back to icon 0.
        return r;
    }
    if (a.out.empty())
        return usage("--out is required");
    // A FILE written as a location (FILE,N or FILE,-ID) is a choice on its own. Names from
    // --files-from are not known yet, so their missing choice is reported per file by chosenIcons.
    if (selections == 0 && a.filesFrom.empty() &&
        std::none_of(a.files.begin(), a.files.end(), [](const std::string &f) { return readNamedInput(f).location; }))
        return usage("which " + noun + "s? give --all, --index N, --id ID, --name NAME or --lang LANG, or a location " +
                     "FILE,N or FILE,-ID");
    // The folder is checked once, before any input is opened. It fails the call with kExitFailure
    // rather than as a usage error.
    if (const auto problem = folderProblem(a.out)) {
        report(err, a.out, problem->message());
        return kExitFailure;
    }
    return r;
}

// Every source opened and its icons counted first: what an output may not be
// (an input), and which icons each gives.
struct Sources {
    // Holds one entry per input that opened, even when none of its icons was chosen; such an entry
    // simply has no items.
    std::vector<ExportSource> list; // path as given, named absolute
    // Files on disk that outputs are compared against; standard input is never added, since it has
    // no path to collide with.
    std::vector<fs::path> inputs;
    // Set to kExitFailure or kExitIncomplete by the steps that open sources; it starts at kExitOk.
    int status = kExitOk;
};

// The icons of one opened file that the location or the options name; each
// one asked for and missing is reported, and fails the call.
std::vector<int> chosenIcons(const IconLibrary &lib, const NamedInput &input, const fs::path &shown,
                             const ExportArgs &a, const ExportRequest &r, int &status, std::ostream &err) {
    // path names the file in messages about the options, while shown keeps the location text the
    // user typed.
    const fs::path &path = input.file;
    const int count = lib.count();
    std::vector<int> indices;
    // A location in the name takes precedence over --all, --index and --id/--name/--lang for that
    // file.
    if (input.location) {
        indices = chooseGroups(lib, choiceFor(*input.location));
        if (indices.empty()) {
            report(err, shown, "no such icon (the file has " + std::to_string(count) + ")");
            status = kExitFailure;
        }
    } else if (a.all) {
        // An empty file under --all is reported and fails the call. The loop below then adds
        // nothing.
        if (count == 0) {
            report(err, path, "no icons");
            status = kExitFailure;
        }
        for (int i = 0; i < count; ++i)
            indices.push_back(i);
    } else if (r.chosenBy.any()) {
        indices = chooseGroups(lib, r.chosenBy);
        if (indices.empty()) {
            report(err, path, "no icon of that choice (the file has " + std::to_string(count) + ")");
            status = kExitFailure;
        }
    } else if (!a.indices.empty()) {
        // Each index is checked on its own. With 3 icons, --index 1 --index 5 keeps [1], reports
        // icon 5, and sets status to failure.
        for (const int index : a.indices) {
            if (index < count) {
                indices.push_back(index);
            } else {
                report(err, path, "no icon " + std::to_string(index) + " (the file has " + std::to_string(count) + ")");
                status = kExitFailure;
            }
        }
    } else {
        // Reached for a name without a location when no choice was given, which checkExport lets
        // through only for names read from --files-from.
        report(err, path, "which icons? give --all, --index N, --id ID, --name NAME, --lang LANG or a location FILE,N");
        status = kExitFailure;
    }
    return indices;
}

Sources openSources(const ExportArgs &a, const ExportRequest &r, InputNames &names, std::ostream &err) {
    Sources sources;
    std::string given;
    std::optional<Error> refused;
    // next fills given with each name in turn. refused is set when that name itself cannot be
    // used.
    while (names.next(given, refused)) {
        if (refused) {
            report(err, given, refused->message());
            sources.status = kExitFailure;
            continue;
        }
        const NamedInput input = names.named(given);
        const fs::path &path = input.file;
        const fs::path shown = input.location ? fs::path(given) : path;
        // The opener is told whether standard input already feeds the list of names.
        const OpenedInput opened = openNamedInput(input, names.listIsStandardInput());
        if (!opened.lib) {
            report(err, shown, opened.lib.error().message());
            sources.status = kExitFailure;
            continue;
        }
        if (!input.isStandardInput())
            sources.inputs.push_back(path);
        // The second path is the name the batch rule is built from: "stdin" for standard input,
        // otherwise the absolute path. Each item pairs the icon index with itself.
        ExportSource s{path, input.isStandardInput() ? fs::path("stdin") : fs::absolute(path), {}, {}};
        for (const int index : chosenIcons(*opened.lib, input, shown, a, r, sources.status, err))
            s.items.push_back({index, index});
        if (input.isStandardInput())
            s.held = std::shared_ptr<const ByteSource>(opened.held, &opened.held->source);
        sources.list.push_back(std::move(s));
    }
    // A list that stops early overwrites any earlier status with kExitIncomplete.
    if (names.listFailed()) {
        report(err, a.filesFrom, "the list could not be read to its end");
        sources.status = kExitIncomplete;
    }
    return sources;
}

// What the engine makes of each icon, written, reported and counted in order
// on this thread: the files, their names and the messages are those of one
// thread, whatever the jobs.
class ExportReport {
public:
    ExportReport(ExportTargets &targets, Progress &progress, std::size_t total, std::ostream &out, std::ostream &err,
                 const OutputStyle &style)
        : targets_(targets), progress_(progress), total_(total), records_(out, style), err_(err) {}

    // Called once per item, in source and item order. The progress line is shown before done_ is
    // incremented, so the first item shows "0 of N".
    bool take(const ExportSource &s, const ExportItem &item, ExportedItem &&made) {
        if (progress_.enabled())
            progress_.show("Icons written: " + std::to_string(done_) + " of " + std::to_string(total_));
        ++done_;
        const std::string icon = "icon " + std::to_string(item.index) + ": ";
        for (auto &m : made.made) {
            // An item can yield several files, as with --size all, and each entry is either an
            // error or a file. An error skips only that entry.
            if (const Error *problem = std::get_if<Error>(&m)) {
                report(err_, s.path, icon + problem->message());
                failed_ = true;
                continue;
            }
            const ExportedFile &file = std::get<ExportedFile>(m);
            // An InvalidArgument from the write marks the call as refused, which status maps to
            // kExitUsage. Any other error marks it as failed.
            if (const Expected<void> r = targets_.write(file.target, s.path, file.bytes); !r) {
                report(err_, file.target, r.error().message());
                (r.error().kind == ErrorKind::InvalidArgument ? refused_ : failed_) = true;
            }
        }
        // The stop message is prefixed with the icon index only when the file's work budget ran
        // out. Other stops carry their own message.
        if (made.stop) {
            progress_.clear();
            report(err_, s.path,
                   made.stop->kind == ErrorKind::BudgetExhausted
                       ? "stopped at icon " + std::to_string(item.index) + ": " + made.stop->message()
                       : made.stop->message());
            failed_ = true;
        }
        return true;
    }
    // Puts the files written so far in place; each path is printed once it is.
    void commit() {
        // Paths are printed through records_ as they are put in place, so nothing is printed for a
        // file never committed.
        if (!commitTargets(targets_, records_, err_))
            failed_ = true;
    }
    // A refusal outranks a failure: refused and failed together give kExitUsage.
    [[nodiscard]] int status() const { return refused_ ? kExitUsage : failed_ ? kExitFailure : kExitOk; }

private:
    ExportTargets &targets_;
    Progress &progress_;
    // The item count of the whole run, used only for the progress text.
    std::size_t total_;
    std::size_t done_ = 0;
    RecordSink records_;
    std::ostream &err_;
    bool failed_ = false;
    bool refused_ = false;
};

// The one icon --to writes, as bytes, or why there is none: the engine's
// item, under the file's one budget.
Expected<Bytes> iconForTo(const IconLibrary &lib, int index, const ExportRecipe &recipe) {
    // One budget for this single item, scaled by the input's file size, as the folder export gives
    // each file.
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    // An empty folder and a default source are enough because --to supplies its own path. Only the
    // bytes of the made file are used.
    ExportedItem made = exportItem(lib, recipe, {}, ExportSource{}, ExportItem{index, index}, budget);
    if (made.stop)
        return *made.stop;
    // No stop and no file means the engine found nothing it could write for this icon.
    if (made.made.empty())
        return noReadableImage();
    // Only the first entry is considered: --to asks for one picture.
    if (const Error *problem = std::get_if<Error>(&made.made.front())) {
        // A group too large to hold is, to --to, one without a readable image.
        return problem->kind == ErrorKind::Malformed ? noReadableImage() : *problem;
    }
    return std::move(std::get<ExportedFile>(made.made.front()).bytes);
}

} // namespace

// Every output is checked and each clash is reported, rather than stopping at the first one found.
bool refusesInputs(const ExportTargets &targets, const std::vector<fs::path> &outputs, bool one, std::ostream &err) {
    bool refused = false;
    for (const fs::path &output : outputs) {
        if (targets.isInput(output)) {
            report(err, output, one ? "is the input file; not written" : "is one of the input files; nothing written");
            refused = true;
        }
    }
    return refused;
}

// export --to PATH: one icon of one file to exactly PATH, put in place whole
// (the atomic writer), or to standard output; nothing else is created.
int runIconExportTo(const ExportArgs &a, const ExportRequest &r, std::ostream &out, std::ostream &err) {
    // checkExport allowed --to only with exactly one FILE and no list, so front() is that FILE.
    const NamedInput input = readNamedInput(a.files.front());
    const fs::path shown = input.location ? fs::path(input.given) : input.file;
    const OpenedInput opened = openNamedInput(input);
    if (!opened.lib) {
        report(err, shown, opened.lib.error().message());
        return kExitFailure;
    }
    const IconLibrary &lib = *opened.lib;
    // Which icon: the location, --index, --id/--name/--lang (the first that
    // matches), else icon 0, the one Windows shows for the file.
    GroupChoice choice = r.chosenBy;
    if (input.location)
        choice = choiceFor(*input.location);
    else if (!a.indices.empty())
        choice.index = a.indices.front();
    else if (!choice.any())
        choice.index = 0;
    // When several groups match, the first of them is the one written.
    const std::vector<int> chosen = chooseGroups(lib, choice);
    if (chosen.empty()) {
        report(err, shown, "no such icon (the file has " + std::to_string(lib.count()) + ")");
        return kExitFailure;
    }
    // Writing to standard output, or reading the input from it, leaves no two paths that could be
    // the same file.
    if (a.to != "-" && !input.isStandardInput()) {
        ExportTargets targets;
        targets.addInput(input.file);
        // The clash is found before any picture is made, so nothing is created.
        if (refusesInputs(targets, {a.to}, true, err))
            return kExitUsage;
    }
    const auto bytes = iconForTo(lib, chosen.front(), r.recipe);
    if (!bytes) {
        report(err, shown, "icon " + std::to_string(chosen.front()) + ": " + bytes.error().message());
        return kExitFailure;
    }
    // writeToTarget handles both "-" and a real path, putting the file in place whole.
    return writeToTarget(a.to, *bytes, out, err, a.style);
}

int runIconExport(const ExportArgs &a, const ExportRequest &r, std::ostream &out, std::ostream &err,
                  bool showProgress) {
    // A single sequence of names built from the FILE arguments and the list; style.null selects
    // the separator used when reading the list.
    InputNames names(a.files, a.filesFrom, a.style.null);
    // A list that cannot be opened ends the call before any input is read.
    if (!names.open(err))
        return kExitIncomplete;
    const Sources sources = openSources(a, r, names, err);
    // Paths are escaped with escapeText wherever these targets name them.
    ExportTargets targets([](const fs::path &p) { return tools::escapeText(p.native()); });
    for (const fs::path &input : sources.inputs)
        targets.addInput(input);
    // Where the names are known before any image is made, an output that
    // would be an input stops the whole call before anything is written.
    const fs::path folder(a.out);
    // plannedTarget can return nothing for an item. Such outputs are checked against the inputs
    // only when they are written, inside take.
    std::vector<fs::path> planned;
    for (const ExportSource &s : sources.list) {
        for (const ExportItem &item : s.items) {
            if (auto target = plannedTarget(r.recipe, folder, s, item))
                planned.push_back(std::move(*target));
        }
    }
    // Any planned clash refuses the whole call, so not even the other files are written.
    if (refusesInputs(targets, planned, false, err))
        return kExitUsage;
    ExportRun run(sources.list, r.recipe, folder);
    // The progress line is shown only for --all, only without --quiet, and only when the caller
    // allows progress.
    Progress progress(err, showProgress && !a.style.quiet && a.all);
    ExportReport reported(targets, progress, run.itemCount(), out, err, a.style);
    // With no --jobs, jobs is 0 and the default thread count is used. Results still reach take in
    // order on this thread.
    run.run(a.jobs == 0 ? defaultJobs() : a.jobs,
            [&](const ExportSource &s, const ExportItem &item, ExportedItem &&made) {
                return reported.take(s, item, std::move(made));
            });
    // Clearing the progress line before commit keeps it from mixing with the printed paths.
    progress.clear();
    reported.commit();
    // The larger of the two exit codes wins. For example, an unreadable input together with a
    // refused write reports the refusal.
    return std::max(sources.status, reported.status());
}

// The options are parsed into a shared ExportArgs. The returned closure holds it, so the values
// outlive this function and are read only when the command runs.
CommandRun addExportCommand(CLI::App *cmd) {
    auto args = std::make_shared<ExportArgs>();
    cmd->footer(exportFooter());
    cmd->add_option("-f,--format", args->format,
                    exportFormatList(GroupKind::Icon) + "; with --cursors " + exportFormatList(GroupKind::Cursor))
        ->type_name("FORMAT")
        ->check(CLI::IsMember(exportFormatNames()));
    cmd->add_flag("--cursors", args->cursors, "The cursors instead of the icons (and .cur and .ani files)");
    cmd->add_option("-o,--out", args->out, "Existing folder to write into")->type_name("FOLDER");
    cmd->add_option("--to", args->to, "Write one icon to exactly PATH instead (-: standard output)")->type_name("PATH");
    CLI::Option *all = cmd->add_flag("-a,--all", args->all, "Every icon of each file");
    // allow_extra_args(false) makes each --index take one value. Repeating the option is how
    // several are given.
    cmd->add_option("-i,--index", args->indices, "An icon to write (0 first); may be repeated")
        ->type_name("N")
        ->allow_extra_args(false)
        ->check([](const std::string &v) -> std::string {
            return tools::parseInteger(v, 0, std::numeric_limits<int>::max()) ? std::string()
                                                                              : "not an icon index (0 or more)";
        })
        ->excludes(all);
    // The 0 to 65535 range matches the uint16_t that ExportArgs stores the ID in.
    CLI::Option *id = cmd->add_option("--id", args->id, "The icon whose group has resource ID ID")
                          ->type_name("ID")
                          ->check(CLI::Range(0, 65535))
                          ->excludes(all);
    cmd->add_option("--name", args->name, "The icon whose group has resource name NAME")
        ->type_name("NAME")
        ->excludes(all)
        ->excludes(id);
    cmd->add_option("--lang", args->language, "Only groups of language LANG (1033: en-US)")
        ->type_name("LANG")
        ->check(CLI::Range(0, 65535))
        ->excludes(all);
    cmd->add_option("-s,--size", args->size, "png only: all, or a side from 1 to 1024")
        ->type_name("all|N")
        ->check([](const std::string &v) -> std::string {
            return v == "all" || tools::parseInteger(v, 1, kMaxIconDimension) ? std::string() : "all, or 1 to 1024";
        });
    // The check starts at 1, so 0 only ever arises as the default, meaning one thread per core.
    cmd->add_option("-j,--jobs", args->jobs, "Threads that make the pictures (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(1u, kMaxJobs));
    cmd->add_flag("-q,--quiet", args->style.quiet, "No progress");
    addOutputOptions(cmd, args->style, false, false, true);
    addFilesFromOption(cmd, args->filesFrom);
    cmd->add_option("FILE", args->files, "Files to export from")->type_name("");
    // The options are checked first. A usage or folder error returns its code before anything is
    // opened.
    return [args](std::ostream &out, std::ostream &err, bool showProgress) {
        const auto checked = checkExport(*args, err);
        if (const int *code = std::get_if<int>(&checked))
            return *code;
        const ExportRequest &r = std::get<ExportRequest>(checked);
        // Cursor groups take their own run for both --to and a folder, so the icon runs never see
        // GroupKind::Cursor.
        if (r.group == GroupKind::Cursor)
            return runCursorExport(*args, r, out, err);
        return r.to ? runIconExportTo(*args, r, out, err) : runIconExport(*args, r, out, err, showProgress);
    };
}

} // namespace orv::cli
