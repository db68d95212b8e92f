// SPDX-License-Identifier: MIT
#include "cli/CliShared.h"
#include "cli/Cursors.h"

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
                             "bmp: the 32 by 32 bitmap over a white background, 24 bits per pixel;\n"
                             "ico: one 32 by 32 image in the standard 16 colours with its mask;\n"
                             "png: the 32 by 32 image with its alpha. Existing files are replaced.\n"
                             "ico-original: the icon exactly as the file stores it, one .ico with every\n"
                             "image of it (all sizes and depths, PNG images kept as PNG), the images byte\n"
                             "for byte; named by the batch rule (shell323.ico). An icon with a missing\n"
                             "image gives no file.\n"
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
                             "The format is --format, else PATH's extension: .png (png), .ico (the icon as\n"
                             "stored, ico-original), .bmp (bmp). png: the largest image at its own size,\n"
                             "or with --size N the picture at N by N as above. A PNG written holds only\n"
                             "the picture's chunks (a stored PNG's others are in its .ico as stored).\n"
                             "--to - writes to standard output (--format then needed).";

struct ExportArgs {
    std::vector<std::string> files;
    std::string filesFrom;
    std::string format;
    std::string out;
    bool all = false;
    std::vector<int> indices;
    std::optional<std::uint16_t> id;
    std::optional<std::string> name;
    std::optional<std::uint16_t> language;
    std::string size;  // "", "all" or a side
    std::string to;    // --to: the one file to write ("-": standard output)
    unsigned jobs = 0; // one per core
    bool cursors = false;
    OutputStyle style;
};

// What the options ask for, once they are found consistent.
struct ExportPlan {
    ExportRecipe recipe;
    fs::path folder;
    // Which groups of a file without a location: --all, --index, or a choice
    // by ID, name or language.
    GroupChoice chosenBy;
};

// The plan, or the exit code of a usage error or a folder that cannot be written to.
std::variant<ExportPlan, int> planExport(const ExportArgs &a, std::ostream &err) {
    const std::string help = std::string(kProgram) + " export";
    ExportPlan plan;
    plan.chosenBy.id = a.id;
    plan.chosenBy.name = a.name;
    plan.chosenBy.language = a.language;
    const int selections = (a.all ? 1 : 0) + (a.indices.empty() ? 0 : 1) + (plan.chosenBy.any() ? 1 : 0);
    if (selections > 1)
        return tools::usageError(err, kProgram, "give only one of --all, --index N and --id/--name/--lang", help);
    if (selections == 0 && a.filesFrom.empty() &&
        std::none_of(a.files.begin(), a.files.end(), [](const std::string &f) { return readNamedInput(f).location; }))
        return tools::usageError(err, kProgram,
                                 "which icons? give --all, --index N, --id ID, --name NAME or --lang LANG, or a "
                                 "location FILE,N or FILE,-ID",
                                 help);
    ExportRecipe &recipe = plan.recipe;
    if (a.format == "ico-original")
        recipe.shape = ExportShape::Original;
    else
        recipe.format = *exportFormatFromName(a.format);
    if (!a.size.empty()) {
        if (recipe.shape != ExportShape::Classic || recipe.format != ExportFormat::Png)
            return tools::usageError(err, kProgram, "--size goes with --format png only", help);
        if (a.size == "all") {
            recipe.shape = ExportShape::EverySize;
        } else {
            recipe.shape = ExportShape::AtSize;
            recipe.size = static_cast<int>(*tools::parseInteger(a.size, 1, kMaxIconDimension));
        }
    }
    plan.folder = fs::path(a.out);
    if (const auto problem = folderProblem(plan.folder)) {
        report(err, plan.folder, problem->message());
        return kExitFailure;
    }
    return plan;
}

// Every source opened and its icons counted first: what an output may not be
// (an input), and which icons each gives.
struct Sources {
    std::vector<ExportSource> list; // path as given, named absolute
    std::vector<fs::path> inputs;
    int status = kExitOk;
};

// The icons of one opened file that the location or the options name; each
// one asked for and missing is reported, and fails the call.
std::vector<int> chosenIcons(const IconLibrary &lib, const NamedInput &input, const fs::path &shown,
                             const ExportArgs &a, const ExportPlan &plan, int &status, std::ostream &err) {
    const fs::path &path = input.file;
    const int count = lib.count();
    std::vector<int> indices;
    if (input.location) {
        indices = chooseGroups(lib, choiceFor(*input.location));
        if (indices.empty()) {
            report(err, shown, "no such icon (the file has " + std::to_string(count) + ")");
            status = kExitFailure;
        }
    } else if (a.all) {
        if (count == 0) {
            report(err, path, "no icons");
            status = kExitFailure;
        }
        for (int i = 0; i < count; ++i)
            indices.push_back(i);
    } else if (plan.chosenBy.any()) {
        indices = chooseGroups(lib, plan.chosenBy);
        if (indices.empty()) {
            report(err, path, "no icon of that choice (the file has " + std::to_string(count) + ")");
            status = kExitFailure;
        }
    } else if (!a.indices.empty()) {
        for (const int index : a.indices) {
            if (index < count) {
                indices.push_back(index);
            } else {
                report(err, path, "no icon " + std::to_string(index) + " (the file has " + std::to_string(count) + ")");
                status = kExitFailure;
            }
        }
    } else {
        report(err, path, "which icons? give --all, --index N, --id ID, --name NAME, --lang LANG or a location FILE,N");
        status = kExitFailure;
    }
    return indices;
}

Sources openSources(const ExportArgs &a, const ExportPlan &plan, InputNames &names, std::ostream &err) {
    Sources sources;
    std::string given;
    std::optional<Error> refused;
    while (names.next(given, refused)) {
        if (refused) {
            report(err, given, refused->message());
            sources.status = kExitFailure;
            continue;
        }
        const NamedInput input = names.named(given);
        const fs::path &path = input.file;
        const fs::path shown = input.location ? fs::path(given) : path;
        auto opened = std::make_shared<OpenedInput>();
        *opened = openNamedInput(input, names.listIsStandardInput());
        if (opened->failure) {
            report(err, shown, opened->failure->message());
            sources.status = kExitFailure;
            continue;
        }
        if (!input.isStandardInput())
            sources.inputs.push_back(path);
        ExportSource s{path, input.isStandardInput() ? fs::path("stdin") : fs::absolute(path), {}, {}};
        for (const int index : chosenIcons(*opened->lib, input, shown, a, plan, sources.status, err))
            s.items.push_back({index, index});
        if (input.isStandardInput())
            s.held = std::shared_ptr<const ByteSource>(opened->held, &opened->held->source);
        sources.list.push_back(std::move(s));
    }
    if (names.listFailed()) {
        report(err, a.filesFrom, "the list could not be read to its end");
        sources.status = kExitIncomplete;
    }
    return sources;
}

// Where the names are known before any image is made, an output that would be
// an input stops the whole call before anything is written: true then.
bool refusesAnInput(const ExportPlan &plan, const Sources &sources, const ExportTargets &targets, std::ostream &err) {
    bool refused = false;
    for (const ExportSource &s : sources.list) {
        for (const ExportItem &item : s.items) {
            const auto target = plannedTarget(plan.recipe, plan.folder, s, item);
            if (target && targets.isInput(*target)) {
                report(err, *target, "is one of the input files; nothing written");
                refused = true;
            }
        }
    }
    return refused;
}

// What the engine makes of each icon, written, reported and counted in order
// on this thread: the files, their names and the messages are those of one
// thread, whatever the jobs.
class ExportReport {
public:
    ExportReport(ExportTargets &targets, Progress &progress, std::size_t total, std::ostream &out, std::ostream &err,
                 const OutputStyle &style)
        : targets_(targets), progress_(progress), total_(total), records_(out, style), err_(err) {}

    bool take(const ExportSource &s, const ExportItem &item, ExportedItem &&made) {
        if (progress_.enabled())
            progress_.show("Icons written: " + std::to_string(done_) + " of " + std::to_string(total_));
        ++done_;
        const std::string icon = "icon " + std::to_string(item.index) + ": ";
        for (auto &m : made.made) {
            if (const Error *problem = std::get_if<Error>(&m)) {
                report(err_, s.path, icon + problem->message());
                failed_ = true;
                continue;
            }
            const ExportedFile &file = std::get<ExportedFile>(m);
            if (const Expected<void> r = targets_.write(file.target, s.path, file.bytes); !r) {
                report(err_, file.target, r.error().message());
                (r.error().kind == ErrorKind::InvalidArgument ? refused_ : failed_) = true;
            }
        }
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
        if (!commitTargets(targets_, records_, err_))
            failed_ = true;
    }
    [[nodiscard]] int status() const { return refused_ ? kExitUsage : failed_ ? kExitFailure : kExitOk; }

private:
    ExportTargets &targets_;
    Progress &progress_;
    std::size_t total_;
    std::size_t done_ = 0;
    RecordSink records_;
    std::ostream &err_;
    bool failed_ = false;
    bool refused_ = false;
};

// --to: the format PATH's extension names (.png, .ico: the icon as stored, .bmp).
std::optional<std::string> formatOfPath(const std::string &path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), asciiLower);
    if (ext == ".png")
        return "png";
    if (ext == ".ico")
        return "ico-original";
    if (ext == ".bmp")
        return "bmp";
    return std::nullopt;
}

// The one icon --to writes, as bytes, or why there is none: the engine's
// item, under the file's one budget.
Expected<Bytes> iconForTo(const IconLibrary &lib, int index, const std::string &format, int size) {
    ExportRecipe recipe;
    if (format == "ico-original") {
        recipe.shape = ExportShape::Original;
    } else if (format == "png") {
        // The picture a program gets of the library: its shape kept (size 0: its own).
        recipe.shape = ExportShape::AtSize;
        recipe.size = size;
    } else {
        recipe.format = *exportFormatFromName(format);
    }
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    ExportedItem made = exportItem(lib, recipe, {}, ExportSource{}, ExportItem{index, index}, budget);
    if (made.stop)
        return *made.stop;
    if (made.made.empty())
        return noReadableImage();
    if (const Error *problem = std::get_if<Error>(&made.made.front())) {
        // A group too large to hold is, to --to, one without a readable image.
        return problem->kind == ErrorKind::Malformed ? noReadableImage() : *problem;
    }
    return std::move(std::get<ExportedFile>(made.made.front()).bytes);
}

// export --to PATH: one icon of one file to exactly PATH, put in place whole
// (the atomic writer), or to standard output; nothing else is created.
int runExportTo(const ExportArgs &a, std::ostream &out, std::ostream &err) {
    const std::string help = std::string(kProgram) + " export";
    if (!a.out.empty())
        return tools::usageError(err, kProgram, "give --to PATH or --out FOLDER, not both", help);
    if (a.all || a.indices.size() > 1)
        return tools::usageError(err, kProgram, "--to writes one icon: give one --index N, not --all", help);
    if (!a.filesFrom.empty() || a.files.size() != 1)
        return tools::usageError(err, kProgram, "--to writes one icon of one FILE", help);
    std::string format = a.format;
    if (format.empty()) {
        if (a.to == "-")
            return tools::usageError(err, kProgram, "--to - needs --format", help);
        const auto guessed = formatOfPath(a.to);
        if (!guessed)
            return tools::usageError(err, kProgram, "cannot tell the format from the name " + a.to + ": give --format",
                                     help);
        format = *guessed;
    }
    int size = 0; // png: the stored image at its own size
    if (!a.size.empty()) {
        if (format != "png")
            return tools::usageError(err, kProgram, "--size goes with --format png only", help);
        if (a.size == "all")
            return tools::usageError(err, kProgram, "--to writes one picture: --size N, not all", help);
        size = static_cast<int>(*tools::parseInteger(a.size, 1, kMaxIconDimension));
    }
    const NamedInput input = readNamedInput(a.files.front());
    const fs::path shown = input.location ? fs::path(input.given) : input.file;
    const OpenedInput opened = openNamedInput(input);
    if (opened.failure) {
        report(err, shown, opened.failure->message());
        return kExitFailure;
    }
    const IconLibrary &lib = *opened.lib;
    // Which icon: the location, --index, --id/--name/--lang (the first that
    // matches), else icon 0, the one Windows shows for the file.
    GroupChoice choice;
    if (input.location)
        choice = choiceFor(*input.location);
    else if (!a.indices.empty())
        choice.index = a.indices.front();
    else if (a.id || a.name || a.language) {
        choice.id = a.id;
        choice.name = a.name;
        choice.language = a.language;
    } else
        choice.index = 0;
    const std::vector<int> chosen = chooseGroups(lib, choice);
    if (chosen.empty()) {
        report(err, shown, "no such icon (the file has " + std::to_string(lib.count()) + ")");
        return kExitFailure;
    }
    if (a.to != "-" && !input.isStandardInput()) {
        const auto target = fileId(a.to);
        const auto source = fileId(input.file);
        if (target && source && !(*target < *source) && !(*source < *target)) {
            report(err, a.to, "is the input file; not written");
            return kExitUsage;
        }
    }
    const auto bytes = iconForTo(lib, chosen.front(), format, size);
    if (!bytes) {
        report(err, shown, "icon " + std::to_string(chosen.front()) + ": " + bytes.error().message());
        return kExitFailure;
    }
    return writeToTarget(a.to, *bytes, out, err, a.style);
}

int runExport(const ExportArgs &a, std::ostream &out, std::ostream &err, bool showProgress) {
    const auto planned = planExport(a, err);
    if (const int *code = std::get_if<int>(&planned))
        return *code;
    const ExportPlan &plan = std::get<ExportPlan>(planned);
    InputNames names(a.files, a.filesFrom, a.style.null);
    if (!names.open(err))
        return kExitIncomplete;
    const Sources sources = openSources(a, plan, names, err);
    ExportTargets targets([](const fs::path &p) { return tools::escapeText(p.native()); });
    for (const fs::path &input : sources.inputs)
        targets.addInput(input);
    if (refusesAnInput(plan, sources, targets, err))
        return kExitUsage;
    ExportRun run(sources.list, plan.recipe, plan.folder);
    Progress progress(err, showProgress && !a.style.quiet && a.all);
    ExportReport reported(targets, progress, run.itemCount(), out, err, a.style);
    run.run(a.jobs == 0 ? defaultJobs() : a.jobs,
            [&](const ExportSource &s, const ExportItem &item, ExportedItem &&made) {
                return reported.take(s, item, std::move(made));
            });
    progress.clear();
    reported.commit();
    return std::max(sources.status, reported.status());
}

} // namespace

Command addExportCommand(CLI::App &app) {
    auto args = std::make_shared<ExportArgs>();
    CLI::App *cmd = app.add_subcommand("export", "Write icons of files into a folder");
    cmd->footer(kExportFooter);
    cmd->add_option("-f,--format", args->format,
                    "bmp, ico, png or ico-original; with --cursors original, png or xcursor")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"bmp", "ico", "png", "ico-original", "original", "xcursor"}));
    cmd->add_flag("--cursors", args->cursors, "The cursors instead of the icons (and .cur and .ani files)");
    cmd->add_option("-o,--out", args->out, "Existing folder to write into")->type_name("FOLDER");
    cmd->add_option("--to", args->to, "Write one icon to exactly PATH instead (-: standard output)")->type_name("PATH");
    CLI::Option *all = cmd->add_flag("-a,--all", args->all, "Every icon of each file");
    cmd->add_option("-i,--index", args->indices, "An icon to write (0 first); may be repeated")
        ->type_name("N")
        ->allow_extra_args(false)
        ->check([](const std::string &v) -> std::string {
            return tools::parseInteger(v, 0, std::numeric_limits<int>::max()) ? std::string()
                                                                              : "not an icon index (0 or more)";
        })
        ->excludes(all);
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
    cmd->add_option("-j,--jobs", args->jobs, "Threads that make the pictures (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(1u, kMaxJobs));
    cmd->add_flag("-q,--quiet", args->style.quiet, "No progress");
    addOutputOptions(cmd, args->style, false, false, true);
    addFilesFromOption(cmd, args->filesFrom);
    cmd->add_option("FILE", args->files, "Files to export from")->type_name("");
    return {cmd, [args](std::ostream &out, std::ostream &err, bool showProgress) {
                const std::string help = std::string(kProgram) + " export";
                if (args->files.empty() && args->filesFrom.empty())
                    return tools::usageError(err, kProgram, "FILE is required", help);
                if (args->cursors)
                    return runCursorExport({args->files, args->filesFrom, args->format, args->out, args->to, args->all,
                                            args->indices, args->id, args->name, args->language, args->size,
                                            args->style, args->jobs},
                                           out, err);
                if (args->format == "original" || args->format == "xcursor")
                    return tools::usageError(err, kProgram, "--format " + args->format + " goes with --cursors", help);
                if (!args->to.empty())
                    return runExportTo(*args, out, err);
                // Without --to, a folder and a format are needed.
                if (args->format.empty())
                    return tools::usageError(err, kProgram, "--format is required", help);
                if (args->out.empty())
                    return tools::usageError(err, kProgram, "--out is required", help);
                return runExport(*args, out, err, showProgress);
            }};
}

} // namespace orv::cli
