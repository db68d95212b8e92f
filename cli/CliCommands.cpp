#include "cli/CliCommands.h"

#include "liborvanta/Export.h"
#include "liborvanta/ExportPaths.h"
#include "liborvanta/GroupExport.h"
#include "liborvanta/IconFileSearch.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "platform/Text.h"
#include "platform/VersionInfo.h"
#include "tools_common/ToolCommon.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::cli {

namespace {

namespace fs = std::filesystem;
using tools::kExitFailure;
using tools::kExitOk;
using tools::kExitUsage;
using Json = nlohmann::ordered_json;

constexpr char kProgram[] = "orvanta-cli";

// ---------------------------------------------------------------------------
// Help texts

const char kDescription[] = "Finds, inspects and exports the icons of Windows executables, libraries and\n"
                            "icon libraries (.exe, .dll, .icl). Files are only read, never run or changed.";

const char kFooter[] = "Run 'orvanta-cli COMMAND --help' for the options of a command.\n"
                       "\n"
                       "Plain output escapes control characters, backslashes and bytes that are not\n"
                       "UTF-8 C-style (\\t, \\n, \\033...), so each record is one line. With -0\n"
                       "(--null) records end in a NUL byte instead, and paths are written as their\n"
                       "raw bytes. JSON output holds valid UTF-8 only; each path comes with\n"
                       "\"path_bytes\", its raw bytes with every byte that is not printable ASCII\n"
                       "(and the backslash) written \\xHH.\n"
                       "\n"
                       "Exit status: 0 on success, 1 when a file could not be read or written, 2 on\n"
                       "bad usage or when an output would be one of the input files.";

const char kSearchFooter[] = "Lists the files of the type (exe when not given) in FOLDER, and with\n"
                             "--recursive in every folder below it whose name does not start with a dot,\n"
                             "that hold at least one icon, sorted by lower-case file name as the window\n"
                             "lists them; with --unsorted each file as soon as the walk finds it. Links to\n"
                             "folders are not followed. Prints each file's path, one per line (-0: NUL\n"
                             "after each), or with --json one array of {\"path\", \"path_bytes\"} objects.\n"
                             "A FOLDER that cannot be read exits 1; subfolders that cannot be read are\n"
                             "counted on standard error (not with -q).";

const char kInfoFooter[] = "For each file, its icon count and its description (the FileDescription of\n"
                           "its version resource). Plain output: PATH<TAB>COUNT<TAB>DESCRIPTION (with\n"
                           "-0 the path is raw, so split at the last two tabs). --json prints one array\n"
                           "of {\"path\", \"path_bytes\", \"icons\", \"description\"} objects. A file that\n"
                           "cannot be opened or is not a Windows executable is reported on standard\n"
                           "error; the others are still shown, and the exit status is 1.";

const char kListFooter[] = "One line per icon of FILE, in the window's order:\n"
                           "INDEX<TAB>NAME<TAB>IMAGE<TAB>IMAGE..., NAME being the resource name of the\n"
                           "icon's group, or #N for a numbered one, and each IMAGE WIDTHxHEIGHT-BITS\n"
                           "FORMAT as the image's own header gives them, FORMAT being DIB or PNG; an\n"
                           "image that is missing or unreadable shows the group's figures and \"missing\"\n"
                           "or \"unreadable\". --json prints one array of {\"index\", \"name\" (text) or\n"
                           "\"id\" (number), \"images\": [{\"width\", \"height\", \"bits\", \"format\"}]}.";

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
                             "N by N (1 to 1024). These names add -WIDTHxHEIGHT-BITS to the batch rule,\n"
                             "BITS being the colour depth of the stored image (shell323-48x48-32.png); a\n"
                             "second image of the icon with the same size and depth adds -2, a third -3.\n"
                             "Prints each path written (-0: NUL after each). Two files of one call that\n"
                             "would write the same name are reported, and the second is not written; an\n"
                             "output that is one of the input files (or a link to one) is refused with\n"
                             "exit status 2.";

// ---------------------------------------------------------------------------
// Output

// What the command line's options ask of the output.
struct OutputStyle {
    bool json = false;
    bool null = false;
    bool quiet = false;
};

// A path as a plain record shows it: raw with -0, escaped otherwise.
std::string shownPath(const fs::path &p, const OutputStyle &style) {
    return style.null ? p.native() : tools::escapeText(p.native());
}

void endRecord(std::ostream &out, const OutputStyle &style) {
    if (style.null)
        out.put('\0');
    else
        out.put('\n');
}

Json pathJson(const fs::path &p) {
    Json o;
    o["path"] = validUtf8(p.native());
    o["path_bytes"] = tools::escapeBytes(p.native());
    return o;
}

void printJson(std::ostream &out, const Json &j) {
    out << j.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

const std::string &utf8(const std::string &s) {
    return s;
}

// "orvanta-cli: PATH: reason" on standard error.
void report(std::ostream &err, const fs::path &p, const std::string &reason) {
    err << kProgram << ": " << tools::escapeText(p.native()) << ": " << reason << "\n";
}

// A line of progress rewritten in place on a terminal, at most ten times a second.
class Progress {
public:
    explicit Progress(std::ostream &err, bool enabled) : err_(err), enabled_(enabled) {}
    ~Progress() { clear(); }
    Progress(const Progress &) = delete;
    Progress &operator=(const Progress &) = delete;

    void show(const std::string &text) {
        if (!enabled_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (shown_ && now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        shown_ = true;
        err_ << "\r" << text << "\x1b[K" << std::flush;
    }
    void clear() {
        if (shown_)
            err_ << "\r\x1b[K" << std::flush;
        shown_ = false;
    }

private:
    std::ostream &err_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_;
};

// ---------------------------------------------------------------------------
// Inputs

struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator<(const FileId &o) const { return device != o.device ? device < o.device : inode < o.inode; }
};

std::optional<FileId> fileId(const fs::path &p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    return FileId{st.st_dev, st.st_ino};
}

// Opens a file named on the command line, or reports why it is not one of ours.
std::optional<IconLibrary> openInput(const fs::path &p, std::ostream &err) {
    auto lib = IconLibrary::load(p);
    if (lib)
        return std::move(*lib);
    report(err, p, lib.error().message());
    return std::nullopt;
}

// Why a folder cannot be listed or written into, or nullopt when it can be opened.
std::optional<std::string> folderProblem(const fs::path &p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return std::string(std::strerror(errno));
    ::close(fd);
    return std::nullopt;
}

void addOutputOptions(CLI::App *cmd, OutputStyle &style, bool json) {
    CLI::Option *null = cmd->add_flag("-0,--null", style.null, "End each record with a NUL byte; raw paths");
    if (json)
        cmd->add_flag("--json", style.json, "Print JSON")->excludes(null);
}

// ---------------------------------------------------------------------------
// search

struct SearchArgs {
    std::string type = "exe";
    bool recursive = false;
    bool unsorted = false;
    std::string folder;
    OutputStyle style;
};

int runSearch(const SearchArgs &a, std::ostream &out, std::ostream &err, bool showProgress) {
    const fs::path folder(a.folder);
    if (const auto problem = folderProblem(folder)) {
        report(err, folder, *problem);
        return kExitFailure;
    }
    ParametriRicerca p;
    p.Filtro = filterForType(a.type == "dll" ? FileType::Dll : a.type == "icl" ? FileType::Icl : FileType::Exe);
    p.Sottocartelle = a.recursive;
    p.Cartella = folder;

    std::atomic<bool> stop{false};
    Progress progress(err, showProgress && !a.style.quiet && a.recursive);
    std::size_t found = 0;
    std::size_t foldersWalked = 0;
    bool first = true;
    auto stream = [&](const fs::path &path) {
        ++found;
        progress.show("Folders walked: " + std::to_string(foldersWalked) + ", files found: " + std::to_string(found));
        if (!a.unsorted)
            return;
        progress.clear();
        if (a.style.json) {
            out << (first ? "[\n  " : ",\n  ") << pathJson(path).dump(-1, ' ', false, Json::error_handler_t::replace);
        } else {
            out << shownPath(path, a.style);
            endRecord(out, a.style);
        }
        first = false;
        out.flush(); // a consumer sees each file at once
        if (!out)
            stop = true; // nobody reads on: no point walking further
    };
    IconFileSearch ricerca(stop, stream);
    ricerca.setOnFolder([&](const WalkCounts &c) {
        foldersWalked = c.foldersWalked;
        progress.show("Folders walked: " + std::to_string(foldersWalked) + ", files found: " + std::to_string(found));
    });
    std::vector<fs::path> results = ricerca.CercaCartella(p);
    progress.clear();
    if (a.unsorted) {
        if (a.style.json)
            out << (first ? "[]\n" : "\n]\n");
    } else {
        OrdinaRisultati(results);
        if (a.style.json) {
            Json array = Json::array();
            for (const auto &r : results)
                array.push_back(pathJson(r));
            printJson(out, array);
        } else {
            for (const auto &r : results) {
                out << shownPath(r, a.style);
                endRecord(out, a.style);
            }
        }
    }
    const WalkCounts &counts = ricerca.counts();
    if (counts.topFolderUnreadable) {
        report(err, folder, "cannot be read");
        return kExitFailure;
    }
    if (counts.unreadableFolders > 0 && !a.style.quiet) {
        report(err, folder,
               std::to_string(counts.unreadableFolders) +
                   (counts.unreadableFolders == 1 ? " subfolder could not be read" : " subfolders could not be read"));
    }
    return kExitOk;
}

// ---------------------------------------------------------------------------
// info

int runInfo(const std::vector<std::string> &files, const OutputStyle &style, std::ostream &out, std::ostream &err) {
    int status = kExitOk;
    Json array = Json::array();
    for (const std::string &arg : files) {
        const fs::path file(arg);
        const auto lib = openInput(file, err);
        if (!lib) {
            status = kExitFailure;
            continue;
        }
        const int icons = lib->count();
        const std::string description = utf8(FileDescription(lib->resources()));
        if (style.json) {
            Json o = pathJson(file);
            o["icons"] = icons;
            o["description"] = description;
            array.push_back(std::move(o));
        } else {
            out << shownPath(file, style) << '\t' << icons << '\t' << tools::escapeText(description);
            endRecord(out, style);
        }
    }
    if (style.json)
        printJson(out, array);
    return status;
}

// ---------------------------------------------------------------------------
// list

int runList(const std::string &fileArg, const OutputStyle &style, std::ostream &out, std::ostream &err) {
    const fs::path file(fileArg);
    const auto lib = openInput(file, err);
    if (!lib)
        return kExitFailure;
    Json array = Json::array();
    WorkBudget budget = WorkBudget::forInput(lib->fileSize());
    const std::vector<GroupInfo> groups = describeGroups(*lib, &budget);
    for (const GroupInfo &g : groups) {
        if (style.json) {
            Json o;
            o["index"] = g.index;
            if (g.name.isId)
                o["id"] = g.name.id;
            else
                o["name"] = utf8(g.name.text);
            Json images = Json::array();
            for (const StoredImageInfo &i : g.images) {
                images.push_back({{"width", i.width},
                                  {"height", i.height},
                                  {"bits", i.bitCount},
                                  {"format", storedImageStateName(i.state)}});
            }
            o["images"] = std::move(images);
            array.push_back(std::move(o));
            continue;
        }
        out << g.index << '\t'
            << (g.name.isId ? "#" + std::to_string(g.name.id) : tools::escapeText(utf8(g.name.text)));
        for (const StoredImageInfo &i : g.images)
            out << '\t' << i.width << 'x' << i.height << '-' << i.bitCount << ' ' << storedImageStateName(i.state);
        endRecord(out, style);
    }
    if (style.json)
        printJson(out, array);
    if (budget.exhausted()) {
        report(err, file,
               "stopped after " + std::to_string(groups.size()) +
                   " icons: the file claims far more than its size holds");
        return kExitFailure;
    }
    return kExitOk;
}

// ---------------------------------------------------------------------------
// export

struct ExportArgs {
    std::vector<std::string> files;
    std::string format;
    std::string out;
    bool all = false;
    std::vector<int> indices;
    std::string size; // "", "all" or a side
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
        const WriteResult r = batch_.add(target, bytes);
        if (!r.ok()) {
            report(err_, target, std::strerror(r.errorNumber));
            failed_ = true;
            return;
        }
        written_.emplace(target, source);
        pending_.push_back(target);
    }
    // Puts the files written so far in place; each path is printed once it is.
    void commit() {
        const std::vector<WriteResult> results = batch_.commit();
        for (std::size_t i = 0; i < results.size(); ++i) {
            if (!results[i].ok()) {
                report(err_, pending_[i], std::strerror(results[i].errorNumber));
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

// The icon as stored, or its images as PNGs by size (sizeArg 0: every image).
// What it makes is charged to budget; when that runs out it stops, and the
// caller says so.
void exportGroup(const IconLibrary &lib, const fs::path &source, const fs::path &named, const fs::path &folder,
                 int index, bool original, int sizeArg, WorkBudget &budget, ExportTargets &targets, std::ostream &err) {
    const std::string icon = "icon " + std::to_string(index) + ": ";
    if (original) {
        const auto g = lib.group(index);
        const OriginalIco ico =
            g ? encodeOriginalIco(*g, lib.kind(), &budget) : OriginalIco{{}, OriginalIcoError::NoImages, -1};
        if (budget.exhausted())
            return;
        switch (ico.error) {
        case OriginalIcoError::None:
            targets.write(exportTargetPath(folder, named, index, ExportFormat::Ico), source, ico.bytes);
            return;
        case OriginalIcoError::NoImages:
            report(err, source, icon + "the icon has no images");
            break;
        case OriginalIcoError::MissingImage:
            report(err, source, icon + "image " + std::to_string(ico.badEntry) + " is missing or cannot be measured");
            break;
        case OriginalIcoError::TooLarge:
            report(err, source, icon + "its images are too large");
            break;
        }
        targets.fail();
        return;
    }
    if (sizeArg > 0) {
        const auto picture = pictureAtSize(lib, index, sizeArg, &budget);
        if (budget.exhausted())
            return;
        if (!picture) {
            report(err, source, icon + "no image that can be read");
            targets.fail();
            return;
        }
        targets.write(sizedPngTargetPath(folder, named, index, picture->width, picture->height, picture->bitCount),
                      source, picture->png);
        return;
    }
    // Each picture is written as soon as it is made; only the sizes of those
    // before it are kept, to number repeats.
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
                report(err, source, icon + "image " + std::to_string(p.entry) + " is missing or cannot be read");
                targets.fail();
                return;
            }
            int repeat = 1;
            for (const Written &q : written) {
                if (q.width == p.width && q.height == p.height && q.bitCount == p.bitCount)
                    ++repeat;
            }
            written.push_back({p.width, p.height, p.bitCount});
            targets.write(sizedPngTargetPath(folder, named, index, p.width, p.height, p.bitCount, repeat), source,
                          p.png);
        },
        &budget);
    if (complete && !any) {
        report(err, source, icon + "the icon has no images");
        targets.fail();
    }
}

int runExport(const ExportArgs &a, std::ostream &out, std::ostream &err, bool showProgress) {
    const std::string help = std::string(kProgram) + " export";
    if (a.all == !a.indices.empty())
        return tools::usageError(err, kProgram, "give either --all or --index N", help);
    const bool original = a.format == "ico-original";
    const ExportFormat format = original ? ExportFormat::Ico : *exportFormatFromName(a.format);
    int sizeArg = -1; // none
    if (!a.size.empty()) {
        if (original || format != ExportFormat::Png)
            return tools::usageError(err, kProgram, "--size goes with --format png only", help);
        sizeArg = a.size == "all" ? 0 : static_cast<int>(*tools::parseInteger(a.size, 1, kMaxIconDimension));
    }
    const fs::path folder(a.out);
    if (const auto problem = folderProblem(folder)) {
        report(err, folder, *problem);
        return kExitFailure;
    }

    // Every source opened and its icons counted first: what an output may not
    // be (an input), and how much there is to do.
    struct Source {
        fs::path path;  // as given: messages and reading
        fs::path named; // absolute: the name's base
        std::vector<int> indices;
    };
    std::vector<Source> sources;
    std::set<FileId> inputs;
    int status = kExitOk;
    std::size_t total = 0;
    for (const std::string &arg : a.files) {
        const fs::path path(arg);
        const auto lib = openInput(path, err);
        if (!lib) {
            status = kExitFailure;
            continue;
        }
        if (const auto id = fileId(path))
            inputs.insert(*id);
        const int count = lib->count();
        Source s{path, fs::absolute(path), {}};
        if (a.all) {
            if (count == 0) {
                report(err, path, "no icons");
                status = kExitFailure;
            }
            for (int i = 0; i < count; ++i)
                s.indices.push_back(i);
        } else {
            for (const int index : a.indices) {
                if (index < count) {
                    s.indices.push_back(index);
                } else {
                    report(err, path,
                           "no icon " + std::to_string(index) + " (the file has " + std::to_string(count) + ")");
                    status = kExitFailure;
                }
            }
        }
        total += s.indices.size();
        sources.push_back(std::move(s));
    }

    ExportTargets targets(inputs, out, err, a.style);
    // Where the names are known before any image is made, an output that would
    // be an input stops the whole call before anything is written.
    if (sizeArg < 0) {
        bool refused = false;
        for (const Source &s : sources) {
            for (const int index : s.indices) {
                const fs::path target = exportTargetPath(folder, s.named, index, format);
                if (targets.isInput(target)) {
                    report(err, target, "is one of the input files; nothing written");
                    refused = true;
                }
            }
        }
        if (refused)
            return kExitUsage;
    }

    Progress progress(err, showProgress && !a.style.quiet && a.all);
    std::size_t done = 0;
    for (const Source &s : sources) {
        const IconLibrary lib = IconLibrary::open(s.path);
        // Many entries can name the same images: the work a file may ask for
        // is bounded by its size, and its export stops where that is used up.
        WorkBudget budget = WorkBudget::forInput(lib.fileSize());
        for (const int index : s.indices) {
            progress.show("Icons written: " + std::to_string(done) + " of " + std::to_string(total));
            ++done;
            if (original || sizeArg >= 0) {
                exportGroup(lib, s.path, s.named, folder, index, original, std::max(sizeArg, 0), budget, targets, err);
            } else if (const auto bytes = exportBytes(lib, index, format, {}, &budget)) {
                targets.write(exportTargetPath(folder, s.named, index, format), s.path, *bytes);
            } else if (!budget.exhausted()) {
                report(err, s.path, "icon " + std::to_string(index) + ": no image that can be read");
                targets.fail();
            }
            if (budget.exhausted()) {
                progress.clear();
                report(err, s.path,
                       "stopped at icon " + std::to_string(index) +
                           ": the file asks for far more work than its size holds");
                targets.fail();
                break;
            }
        }
    }
    progress.clear();
    targets.commit();
    return std::max(status, targets.status());
}

} // namespace

int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err, bool showProgress) {
    CLI::App app(kDescription, kProgram);
    app.footer(kFooter);
    app.set_version_flag("--version", tools::versionText(kProgram), "Print the version and exit");
    app.require_subcommand(1);

    SearchArgs search;
    CLI::App *searchCmd = app.add_subcommand("search", "List the files of a folder that hold icons");
    searchCmd->footer(kSearchFooter);
    searchCmd->add_option("-t,--type", search.type, "File type: exe (default), dll or icl")
        ->type_name("TYPE")
        ->check(CLI::IsMember({"exe", "dll", "icl"}));
    searchCmd->add_flag("-r,--recursive", search.recursive, "Search the subfolders too");
    searchCmd->add_flag("--unsorted", search.unsorted, "Print each file as the walk finds it");
    searchCmd->add_flag("-q,--quiet", search.style.quiet, "No progress and no count of unreadable subfolders");
    addOutputOptions(searchCmd, search.style, true);
    searchCmd->add_option("FOLDER", search.folder, "Folder to search")->type_name("")->required();

    OutputStyle infoStyle;
    std::vector<std::string> infoFiles;
    CLI::App *infoCmd = app.add_subcommand("info", "Icon count and description of files");
    infoCmd->footer(kInfoFooter);
    addOutputOptions(infoCmd, infoStyle, true);
    infoCmd->add_option("FILE", infoFiles, "Files to describe")->type_name("")->required();

    OutputStyle listStyle;
    std::string listFile;
    CLI::App *listCmd = app.add_subcommand("list", "The icons of a file and their images");
    listCmd->footer(kListFooter);
    addOutputOptions(listCmd, listStyle, true);
    listCmd->add_option("FILE", listFile, "File to list")->type_name("")->required();

    ExportArgs exp;
    CLI::App *exportCmd = app.add_subcommand("export", "Write icons of files into a folder");
    exportCmd->footer(kExportFooter);
    exportCmd->add_option("-f,--format", exp.format, "bmp, ico, png or ico-original")
        ->required()
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"bmp", "ico", "png", "ico-original"}));
    exportCmd->add_option("-o,--out", exp.out, "Existing folder to write into")->type_name("FOLDER")->required();
    CLI::Option *all = exportCmd->add_flag("-a,--all", exp.all, "Every icon of each file");
    exportCmd->add_option("-i,--index", exp.indices, "An icon to write (0 first); may be repeated")
        ->type_name("N")
        ->allow_extra_args(false)
        ->check([](const std::string &v) -> std::string {
            return tools::parseInteger(v, 0, std::numeric_limits<int>::max()) ? std::string()
                                                                              : "not an icon index (0 or more)";
        })
        ->excludes(all);
    exportCmd->add_option("-s,--size", exp.size, "png only: all, or a side from 1 to 1024")
        ->type_name("all|N")
        ->check([](const std::string &v) -> std::string {
            return v == "all" || tools::parseInteger(v, 1, kMaxIconDimension) ? std::string() : "all, or 1 to 1024";
        });
    exportCmd->add_flag("-q,--quiet", exp.style.quiet, "No progress");
    addOutputOptions(exportCmd, exp.style, false);
    exportCmd->add_option("FILE", exp.files, "Files to export from")->type_name("")->required();

    if (const auto done = tools::parseCommandLine(app, args, out, err))
        return *done;

    if (searchCmd->parsed())
        return runSearch(search, out, err, showProgress);
    if (infoCmd->parsed())
        return runInfo(infoFiles, infoStyle, out, err);
    if (listCmd->parsed())
        return runList(listFile, listStyle, out, err);
    return runExport(exp, out, err, showProgress);
}

} // namespace orv::cli
