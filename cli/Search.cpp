#include "cli/CliShared.h"

#include "liborvanta/IconFileSearch.h"
#include "platform/FileFinder.h"

#include <atomic>
#include <memory>
#include <vector>

namespace orv::cli {

namespace {

using tools::kExitFailure;
using tools::kExitOk;

const char kSearchFooter[] = "Lists the files of the type (exe when not given) in FOLDER, and with\n"
                             "--recursive in every folder below it whose name does not start with a dot,\n"
                             "that hold at least one icon, sorted by lower-case file name as the window\n"
                             "lists them; with --unsorted each file as soon as the walk finds it. Links to\n"
                             "folders are not followed. Prints each file's path, one per line (-0: NUL\n"
                             "after each), or with --json one array of {\"path\", \"path_bytes\"} objects.\n"
                             "A FOLDER that cannot be read exits 1; subfolders that cannot be read are\n"
                             "counted on standard error (not with -q).";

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

} // namespace

Command addSearchCommand(CLI::App &app) {
    auto args = std::make_shared<SearchArgs>();
    CLI::App *cmd = app.add_subcommand("search", "List the files of a folder that hold icons");
    cmd->footer(kSearchFooter);
    cmd->add_option("-t,--type", args->type, "File type: exe (default), dll or icl")
        ->type_name("TYPE")
        ->check(CLI::IsMember({"exe", "dll", "icl"}));
    cmd->add_flag("-r,--recursive", args->recursive, "Search the subfolders too");
    cmd->add_flag("--unsorted", args->unsorted, "Print each file as the walk finds it");
    cmd->add_flag("-q,--quiet", args->style.quiet, "No progress and no count of unreadable subfolders");
    addOutputOptions(cmd, args->style, true);
    cmd->add_option("FOLDER", args->folder, "Folder to search")->type_name("")->required();
    return {cmd, [args](std::ostream &out, std::ostream &err, bool showProgress) {
                return runSearch(*args, out, err, showProgress);
            }};
}

} // namespace orv::cli
