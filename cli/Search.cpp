// SPDX-License-Identifier: MIT
#include "cli/CliInputs.h"
#include "cli/CliOptions.h"

#include "liborvanta/IconFileSearch.h"
#include "liborvanta/ProbeCache.h"
#include "platform/FileFinder.h"

#include <atomic>
#include <memory>
#include <vector>

namespace orv::cli {

namespace {

// Runs the search command: it walks FOLDER, optionally into subfolders and dot-folders, for files
// with the chosen extensions that hold icons, and prints their paths. runSearch fills a
// ParametriRicerca from SearchArgs and runs IconFileSearch::CercaCartella. The search gets a stop
// flag, a per-file callback, a per-folder callback that updates a progress line, and an optional
// ProbeCache. With --unsorted each path is written as it is found; otherwise the returned results
// are sorted with OrdinaRisultati and written after the walk.
const char kSearchFooter[] = "Lists the files of the type (exe when not given) in FOLDER, and with\n"
                             "--recursive in every folder below it whose name does not start with a dot\n"
                             "(with --hidden in those too: Wine prefixes, ~/.local/share, launchers),\n"
                             "that hold at least one icon, sorted by lower-case file name as the window\n"
                             "lists them; with --unsorted each file as soon as the walk finds it. Links to\n"
                             "folders are not followed. Prints each file's path, one per line (-0: NUL\n"
                             "after each), or with --json one array of {\"path\", \"path_bytes\"} objects\n"
                             "(--json-lines: one such object per line, each flushed as it is written).\n"
                             "TYPE is exe, dll or icl, or a comma-separated list of extensions\n"
                             "(exe,dll,ocx,cpl,scr,mun,sys,icl).\n"
                             "A FOLDER that cannot be read exits 1; subfolders that cannot be read are\n"
                             "counted on standard error (not with -q). The folders are listed and the\n"
                             "files probed on one thread per core and one more (--jobs N: N threads, 1\n"
                             "for one); the results and their order do not depend on it.\n"
                             "What each file held is kept in $XDG_CACHE_HOME/orvanta/search-probes\n"
                             "(~/.cache/orvanta when it is not set) by the file's inode, size and times,\n"
                             "so that a later search opens only the files that changed (local file\n"
                             "systems only); --no-cache neither reads nor writes it. A cache or folder that\n"
                             "is not the user's own, or that others may write, is neither read nor replaced.";

struct SearchArgs {
    std::string type = "exe";
    bool recursive = false;
    bool unsorted = false;
    bool hidden = false;
    unsigned jobs = 0; // IconFileSearch::searchJobs()
    bool noCache = false;
    std::string folder;
    OutputStyle style;
};

int runSearch(const SearchArgs &a, std::ostream &out, std::ostream &err, bool showProgress) {
    const fs::path folder(a.folder);
    ParametriRicerca p;
    // The option's check has seen the list is well formed.
    std::vector<std::string> filters = *filtersForExtensions(a.type);
    // The first extension goes to Filtro and the rest to moreFilters, so a single type leaves
    // moreFilters empty.
    p.Filtro = filters.front();
    p.moreFilters.assign(filters.begin() + 1, filters.end());
    p.Sottocartelle = a.recursive;
    p.Cartella = folder;
    p.hiddenFolders = a.hidden;

    // Shared with the search. Setting it from the file callback asks the walk to end early.
    std::atomic<bool> stop{false};
    // A progress line appears only when the callback's flag allows it, -q is off and the walk is
    // recursive.
    Progress progress(err, showProgress && !a.style.quiet && a.recursive);
    std::size_t found = 0;
    std::size_t foldersWalked = 0;
    // With --unsorted the JSON array is streamed, each object going out as it is added; otherwise
    // it is written whole.
    RecordSink records(out, a.style, a.unsorted ? RecordSink::JsonArray::Streamed : RecordSink::JsonArray::Whole);
    auto reportProgress = [&] {
        if (progress.enabled())
            progress.show("Folders walked: " + std::to_string(foldersWalked) +
                          ", files found: " + std::to_string(found));
    };
    // Called for each file found. found is counted in both modes, but only --unsorted writes here;
    // the sorted mode writes the list CercaCartella returns.
    auto stream = [&](const fs::path &path) {
        ++found;
        reportProgress();
        if (!a.unsorted)
            return;
        // The progress line is cleared before a path is written, so the two do not mix on one
        // terminal line.
        progress.clear();
        records.addPath(path);
        out.flush(); // a consumer sees each file at once
        if (!out)
            stop = true; // nobody reads on: no point walking further
    };
    IconFileSearch search(stop, stream);
    search.setJobs(a.jobs);
    std::optional<ProbeCache> cache;
    if (!a.noCache) {
        // The search keeps a pointer to the cache, which lives in this optional until runSearch
        // returns, after the search is done with it.
        cache.emplace(ProbeCache::defaultFile());
        search.setProbeCache(&*cache);
    }
    search.setOnFolder([&](const WalkCounts &c) {
        foldersWalked = c.foldersWalked;
        reportProgress();
    });
    std::vector<fs::path> results = search.CercaCartella(p);
    progress.clear();
    // The folder is opened once, by the walk: what it could not list is told
    // with the walk's own reason, and nothing else is printed.
    const WalkCounts &counts = search.counts();
    // An unreadable top folder ends the command with a failure before the cache is saved or the
    // sink finished.
    if (counts.topFolderUnreadable) {
        report(err, folder, Error::fromErrno(counts.topFolderError).message());
        return kExitFailure;
    }
    // A cache that cannot be written costs the next search time, not its results.
    if (cache)
        (void)cache->save();
    // Sorted output is written only after the whole walk, so nothing reaches standard output until
    // the walk ends.
    if (!a.unsorted) {
        OrdinaRisultati(results);
        for (const auto &r : results)
            records.addPath(r);
    }
    records.finish();
    // Told after the records are finished, with singular and plural: 1 gives "1 subfolder could
    // not be read".
    if (counts.unreadableFolders > 0 && !a.style.quiet) {
        report(err, folder,
               std::to_string(counts.unreadableFolders) +
                   (counts.unreadableFolders == 1 ? " subfolder could not be read" : " subfolders could not be read"));
    }
    return kExitOk;
}

} // namespace

CommandRun addSearchCommand(CLI::App *cmd) {
    auto args = std::make_shared<SearchArgs>();
    cmd->footer(kSearchFooter);
    cmd->add_option("-t,--type", args->type, "File type: exe (default), dll, icl, or a list: exe,dll,ocx")
        ->type_name("TYPE")
        ->check([](const std::string &v) -> std::string {
            // CLI11 accepts a value for which the check returns an empty string; any other text is
            // the error shown.
            return filtersForExtensions(v) ? std::string() : "not a comma-separated list of extensions: " + v;
        });
    cmd->add_flag("-r,--recursive", args->recursive, "Search the subfolders too");
    cmd->add_flag("--hidden", args->hidden, "Also enter folders whose names start with a dot");
    cmd->add_flag("--unsorted", args->unsorted, "Print each file as the walk finds it");
    cmd->add_option("-j,--jobs", args->jobs, "Threads that list and probe (default: one per core and one more)")
        ->type_name("N")
        ->check(CLI::Range(1u, kMaxJobs));
    cmd->add_flag("--no-cache", args->noCache, "Probe every file; do not read or write the cache of earlier searches");
    cmd->add_flag("-q,--quiet", args->style.quiet, "No progress and no count of unreadable subfolders");
    addOutputOptions(cmd, args->style, true, true);
    // FOLDER is required, so CLI11 refuses the command without it before runSearch runs.
    cmd->add_option("FOLDER", args->folder, "Folder to search")->type_name("")->required();
    return [args](std::ostream &out, std::ostream &err, bool showProgress) {
        return runSearch(*args, out, err, showProgress);
    };
}

} // namespace orv::cli
