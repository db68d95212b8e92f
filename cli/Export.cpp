// SPDX-License-Identifier: MIT
#include "cli/CliShared.h"

#include "liborvanta/Export.h"
#include "liborvanta/ExportPaths.h"
#include "liborvanta/GroupExport.h"
#include "liborvanta/OrderedWork.h"
#include "platform/PictureWriters.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <variant>
#include <vector>

namespace orv::cli {

namespace {

using tools::kExitFailure;
using tools::kExitIncomplete;
using tools::kExitOk;
using tools::kExitUsage;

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
                             "writes the image nearest to N by N, chosen as the window chooses, scaled to\n"
                             "fit N by N with its shape kept, centred on transparency (1 to 1024). These\n"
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
                             "or with --size N exactly N by N, the image scaled to fit with its shape\n"
                             "kept, centred on transparency. --to - writes to standard output (--format\n"
                             "then needed).";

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
    OutputStyle style;
};

// Where the files of one call go, and what stops one from being written.
class ExportTargets {
public:
    ExportTargets(std::set<FileId> inputs, std::ostream &out, std::ostream &err, const OutputStyle &style)
        : inputs_(std::move(inputs)), out_(out), err_(err), style_(style) {}

    // Whether target is one of the inputs (or a link to one).
    [[nodiscard]] bool isInput(const fs::path &target) const {
        const auto id = fileId(target);
        return id && inputs_.count(*id) != 0;
    }

    // Writes bytes to target for source, unless that would overwrite an input
    // or a file this call already wrote for another source. The files of one
    // call are put in place together, at one sync, by commit().
    void write(const fs::path &target, const fs::path &source, const Bytes &bytes) {
        if (isInput(target)) {
            report(err_, target, "is one of the input files; not written");
            refused_ = true;
            return;
        }
        const auto earlier = written_.find(target);
        if (earlier != written_.end() && earlier->second != source) {
            report(err_, target,
                   "also the name of an icon of " + tools::escapeText(earlier->second.native()) + "; not overwritten");
            failed_ = true;
            return;
        }
        const Expected<void> r = batch_.add(target, bytes);
        if (!r) {
            report(err_, target, r.error().message());
            failed_ = true;
            return;
        }
        written_.emplace(target, source);
        pending_.push_back(target);
    }
    // Puts the files written so far in place; each path is printed once it is.
    void commit() {
        const std::vector<Expected<void>> results = batch_.commit();
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (!results[i]) {
                report(err_, pending_[i], results[i].error().message());
                failed_ = true;
                continue;
            }
            out_ << shownPath(pending_[i], style_);
            endRecord(out_, style_);
        }
        pending_.clear();
    }
    void fail() { failed_ = true; }
    [[nodiscard]] int status() const { return refused_ ? kExitUsage : failed_ ? kExitFailure : kExitOk; }

private:
    std::set<FileId> inputs_;
    std::map<fs::path, fs::path> written_;
    BatchWriter batch_;
    std::vector<fs::path> pending_;
    std::ostream &out_;
    std::ostream &err_;
    const OutputStyle &style_;
    bool failed_ = false;
    bool refused_ = false;
};

// What exporting one icon makes, in the order one thread makes it: the files
// to write and the problems to report about its source. Made on any thread;
// written, reported and counted on the calling thread, icon after icon.
struct IconWork {
    struct Made {
        fs::path target; // empty for a problem
        Bytes bytes;
        std::string problem;
    };
    std::vector<Made> made;
    bool budgetOut = false;        // the source's budget had run out by its end
    std::optional<Error> unopened; // the source could not be opened again

    void file(fs::path target, Bytes bytes) { made.push_back({std::move(target), std::move(bytes), {}}); }
    void problem(std::string reason) { made.push_back({{}, {}, std::move(reason)}); }
};

// The icon as stored, or its images as PNGs by size (sizeArg 0: every image).
// What it makes is charged to budget; when that runs out it stops, and the
// caller says so.
void exportGroup(const IconLibrary &lib, const fs::path &named, const fs::path &folder, int index, bool original,
                 int sizeArg, WorkBudget &budget, IconWork &work) {
    const std::string icon = "icon " + std::to_string(index) + ": ";
    if (original) {
        auto ico = originalIcoOf(lib, index, &budget);
        if (budget.exhausted())
            return;
        if (ico)
            work.file(exportTargetPath(folder, named, index, ExportFormat::Ico), std::move(*ico));
        else
            work.problem(icon + ico.error().message());
        return;
    }
    if (sizeArg > 0) {
        auto picture = shapedPicture(lib, index, sizeArg, &budget); // N x N, the shape kept
        if (budget.exhausted())
            return;
        if (!picture) {
            work.problem(icon + picture.error().message());
            return;
        }
        work.file(exportTargetPath(folder, named, index, ExportFormat::Png,
                                   PictureTag{picture->width, picture->height, picture->bitCount}),
                  std::move(picture->png));
        return;
    }
    // Only the sizes of the pictures before one are kept, to number repeats.
    struct Written {
        int width, height, bitCount;
    };
    std::vector<Written> written;
    bool any = false;
    const bool complete = nativePictures(
        lib, index,
        [&](const SizedPicture &p) {
            any = true;
            if (p.png.empty()) {
                work.problem(icon + "image " + std::to_string(p.entry) + " is missing or cannot be read");
                return;
            }
            int repeat = 1;
            for (const Written &q : written) {
                if (q.width == p.width && q.height == p.height && q.bitCount == p.bitCount)
                    ++repeat;
            }
            written.push_back({p.width, p.height, p.bitCount});
            work.file(exportTargetPath(folder, named, index, ExportFormat::Png,
                                       PictureTag{p.width, p.height, p.bitCount, repeat}),
                      p.png);
        },
        &budget);
    if (complete && !any)
        work.problem(icon + "the icon has no images");
}

// What the options ask for, once they are found consistent.
struct ExportPlan {
    bool original = false; // ico-original
    ExportFormat format = ExportFormat::Ico;
    int sizeArg = -1; // --size: none (-1), all (0) or a side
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
    plan.original = a.format == "ico-original";
    plan.format = plan.original ? ExportFormat::Ico : *exportFormatFromName(a.format);
    if (!a.size.empty()) {
        if (plan.original || plan.format != ExportFormat::Png)
            return tools::usageError(err, kProgram, "--size goes with --format png only", help);
        plan.sizeArg = a.size == "all" ? 0 : static_cast<int>(*tools::parseInteger(a.size, 1, kMaxIconDimension));
    }
    plan.folder = fs::path(a.out);
    if (const auto problem = folderProblem(plan.folder)) {
        report(err, plan.folder, *problem);
        return kExitFailure;
    }
    return plan;
}

// A source: its path and its icons' numbers, and standard input's bytes.
struct Source {
    fs::path path;  // as given: messages and reading
    fs::path named; // absolute: the name's base
    std::vector<int> indices;
    std::shared_ptr<const HeldBytes> held; // standard input's bytes
};

// Every source opened and its icons counted first: what an output may not be
// (an input), and which icons each gives.
struct Sources {
    std::vector<Source> list;
    std::set<FileId> inputs;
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
        if (input.isStandardInput() && names.listIsStandardInput())
            opened->failure = Error::told(ErrorKind::InvalidArgument, "standard input holds the list of names");
        else
            *opened = openNamedInput(input);
        if (opened->failure) {
            report(err, shown, opened->failure->message());
            sources.status = kExitFailure;
            continue;
        }
        if (!input.isStandardInput()) {
            if (const auto id = fileId(path))
                sources.inputs.insert(*id);
        }
        Source s{path, input.isStandardInput() ? fs::path("stdin") : fs::absolute(path), {}, {}};
        s.indices = chosenIcons(*opened->lib, input, shown, a, plan, sources.status, err);
        if (input.isStandardInput())
            s.held = opened->held;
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
    if (plan.sizeArg >= 0)
        return false;
    bool refused = false;
    for (const Source &s : sources.list) {
        for (const int index : s.indices) {
            const fs::path target = exportTargetPath(plan.folder, s.named, index, plan.format);
            if (targets.isInput(target)) {
                report(err, target, "is one of the input files; nothing written");
                refused = true;
            }
        }
    }
    return refused;
}

// The icons of every source, made on a few threads and written, reported and
// counted in order on the calling thread, so that the files, their names and
// the messages are those of one thread. Many entries can name the same
// images: the work a file may ask for is bounded by its size (one budget per
// source, charged by every thread that makes its icons), and its export stops
// where that is used up.
class ExportRun {
public:
    ExportRun(const ExportPlan &plan, const Sources &sources, unsigned jobs, ExportTargets &targets, Progress &progress,
              std::ostream &err)
        : plan_(plan), sources_(sources), targets_(targets), progress_(progress), err_(err), libraries_(jobs),
          budgets_(sources.list.size()) {
        firstIcon_.reserve(sources.list.size() + 1);
        std::size_t first = 0;
        for (const Source &s : sources.list) {
            firstIcon_.push_back(first);
            first += s.indices.size();
        }
        firstIcon_.push_back(first);
    }

    void run(unsigned jobs) {
        runInOrder<IconWork>(
            jobs, firstIcon_.back(), [this](std::size_t icon, unsigned worker) { return make(icon, worker); },
            [this](std::size_t icon, IconWork &&work) { take(icon, std::move(work)); });
    }

private:
    struct Icon {
        std::size_t source;
        int index;
    };
    // A thread's own library of the source it works on: a library's caches
    // are not for two threads at once.
    struct Opened {
        std::size_t source = SIZE_MAX;
        std::optional<IconLibrary> lib;
        std::optional<Error> failure; // why lib is not there
    };

    [[nodiscard]] Icon iconAt(std::size_t icon) const {
        const auto after = std::upper_bound(firstIcon_.begin(), firstIcon_.end(), icon);
        const auto source = static_cast<std::size_t>(after - firstIcon_.begin() - 1);
        return {source, sources_.list[source].indices[icon - firstIcon_[source]]};
    }

    // The one budget of a source's export.
    struct SourceBudget {
        explicit SourceBudget(std::uint64_t fileSize) : budget(WorkBudget::forInput(fileSize)) {}
        WorkBudget budget;
    };
    // The source's budget, made by the first thread to need it.
    WorkBudget &budgetFor(std::size_t source, const IconLibrary &lib) {
        const std::lock_guard lock(budgetsMutex_);
        auto &made = budgets_[source];
        if (!made)
            made = std::make_unique<SourceBudget>(lib.fileSize());
        return made->budget;
    }

    // On a worker.
    IconWork make(std::size_t icon, unsigned worker) {
        const Icon at = iconAt(icon);
        const Source &s = sources_.list[at.source];
        Opened &opened = libraries_[worker];
        if (opened.source != at.source) {
            opened.lib.reset();
            opened.failure.reset();
            if (s.held) {
                opened.lib = IconLibrary::fromSource(s.held->source);
            } else if (auto loaded = IconLibrary::load(s.path)) {
                opened.lib = std::move(*loaded);
            } else {
                opened.failure = loaded.error(); // replaced or removed since it was counted
            }
            opened.source = at.source;
        }
        IconWork work;
        if (opened.failure) {
            work.unopened = opened.failure;
            return work;
        }
        const IconLibrary &lib = *opened.lib;
        WorkBudget &budget = budgetFor(at.source, lib);
        if (!budget.exhausted()) {
            if (plan_.original || plan_.sizeArg >= 0) {
                exportGroup(lib, s.named, plan_.folder, at.index, plan_.original, std::max(plan_.sizeArg, 0), budget,
                            work);
            } else if (auto bytes = exportBytes(lib, at.index, plan_.format, {}, &budget)) {
                work.file(exportTargetPath(plan_.folder, s.named, at.index, plan_.format), std::move(*bytes));
            } else if (!budget.exhausted()) {
                work.problem("icon " + std::to_string(at.index) + ": " + bytes.error().message());
            }
        }
        work.budgetOut = budget.exhausted();
        return work;
    }

    // On the calling thread, icon after icon.
    void take(std::size_t icon, IconWork &&work) {
        const Icon at = iconAt(icon);
        if (at.source != current_) {
            // Every icon of the source before has been taken: no thread holds its budget.
            if (current_ != SIZE_MAX) {
                const std::lock_guard lock(budgetsMutex_);
                budgets_[current_].reset();
            }
            current_ = at.source;
            stopped_ = false;
        }
        if (stopped_)
            return;
        const Source &s = sources_.list[at.source];
        if (progress_.enabled())
            progress_.show("Icons written: " + std::to_string(done_) + " of " + std::to_string(firstIcon_.back()));
        ++done_;
        if (work.unopened) {
            progress_.clear();
            report(err_, s.path, work.unopened->message());
            targets_.fail();
            stopped_ = true;
            return;
        }
        for (IconWork::Made &m : work.made) {
            if (m.target.empty()) {
                report(err_, s.path, m.problem);
                targets_.fail();
            } else {
                targets_.write(m.target, s.path, m.bytes);
            }
        }
        if (work.budgetOut) {
            progress_.clear();
            report(err_, s.path,
                   "stopped at icon " + std::to_string(at.index) +
                       ": the file asks for far more work than its size holds");
            targets_.fail();
            stopped_ = true;
        }
    }

    const ExportPlan &plan_;
    const Sources &sources_;
    ExportTargets &targets_;
    Progress &progress_;
    std::ostream &err_;
    std::vector<std::size_t> firstIcon_; // of each source, then the count of all
    std::vector<Opened> libraries_;      // one per thread
    std::mutex budgetsMutex_;
    std::vector<std::unique_ptr<SourceBudget>> budgets_;
    // The calling thread's: the source being written, and whether its budget stopped it.
    std::size_t current_ = SIZE_MAX;
    bool stopped_ = false;
    std::size_t done_ = 0;
};

// --to: the format PATH's extension names (.png, .ico: the icon as stored, .bmp).
std::optional<std::string> formatOfPath(const std::string &path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".png")
        return "png";
    if (ext == ".ico")
        return "ico-original";
    if (ext == ".bmp")
        return "bmp";
    return std::nullopt;
}

// The one icon --to writes, as bytes, or why there is none.
Expected<Bytes> iconForTo(const IconLibrary &lib, int index, const std::string &format, int size) {
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    if (format == "ico-original") {
        auto ico = originalIcoOf(lib, index, &budget);
        // A group too large to hold is, to --to, one without a readable image.
        if (!ico && ico.error().kind == ErrorKind::Malformed)
            return noReadableImage();
        return ico;
    }
    if (format == "png") {
        // The picture a program gets of the library: its shape kept.
        auto picture = shapedPicture(lib, index, size, &budget);
        if (!picture)
            return picture.error();
        return std::move(picture->png);
    }
    return exportBytes(lib, index, *exportFormatFromName(format), {}, &budget);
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
    if (a.to == "-") {
        out.write(reinterpret_cast<const char *>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        out.flush();
        if (!out) {
            report(err, "-", "standard output could not be written");
            return kExitFailure;
        }
        return kExitOk;
    }
    const Expected<void> written = writeFileAtomically(a.to, *bytes);
    if (!written) {
        report(err, a.to, written.error().message());
        return kExitFailure;
    }
    out << shownPath(a.to, a.style);
    endRecord(out, a.style);
    return kExitOk;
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
    ExportTargets targets(sources.inputs, out, err, a.style);
    if (refusesAnInput(plan, sources, targets, err))
        return kExitUsage;
    Progress progress(err, showProgress && !a.style.quiet && a.all);
    const unsigned jobs = a.jobs == 0 ? defaultJobs() : a.jobs;
    ExportRun(plan, sources, jobs, targets, progress, err).run(jobs);
    progress.clear();
    targets.commit();
    return std::max(sources.status, targets.status());
}

} // namespace

Command addExportCommand(CLI::App &app) {
    auto args = std::make_shared<ExportArgs>();
    CLI::App *cmd = app.add_subcommand("export", "Write icons of files into a folder");
    cmd->footer(kExportFooter);
    cmd->add_option("-f,--format", args->format, "bmp, ico, png or ico-original")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"bmp", "ico", "png", "ico-original"}));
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
