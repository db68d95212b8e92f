// SPDX-License-Identifier: MIT
#pragma once
// The icon file search below the widgets: the folder walk, the icon probe and
// the order of the results, shared by the window, orvanta-cli and the tests.

#include "platform/FileFinder.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// What a search looks for: the three classic types, and cursors (.cur and
// .ani files, and programs and libraries that hold cursors but no icons).
enum class FileType { Exe, Dll, Icl, Cursor };

struct ParametriRicerca {
    bool Sottocartelle = false;
    std::filesystem::path Cartella;
    std::string Filtro; // "*.exe", "*.dll" or "*.icl"
    // Also enter subfolders whose names start with a dot (Wine prefixes,
    // launchers' folders in the home).
    bool hiddenFolders = false;
    // More patterns a file may match instead (the command line's list of types).
    std::vector<std::string> moreFilters{};
    // Count cursors rather than icons (countCursors): the search for cursors.
    bool cursorFiles = false;
};

// The first pattern of a type: "*.exe", "*.dll", "*.icl", "*.cur".
[[nodiscard]] std::string filterForType(FileType type);
// Sets the patterns of a type and how its files are counted: a classic
// type's one pattern and ContaIcone; for cursors "*.cur", "*.ani", "*.exe"
// and "*.dll", counted by countCursors.
void chooseFileType(ParametriRicerca &p, FileType type);

// "exe,dll,ocx" -> "*.exe", "*.dll", "*.ocx": one pattern per extension of a
// comma-separated list (a leading dot allowed, repeats dropped); nullopt when
// an extension is empty or holds a wildcard, a slash or a NUL.
[[nodiscard]] std::optional<std::vector<std::string>> filtersForExtensions(std::string_view list);

// The number of icons in a listed file, opened by name in its open folder;
// 0 for a file without icons or one that cannot be read.
[[nodiscard]] int ContaIcone(const FolderHandle &folder, const ListedEntry &entry);
// The cursors of a listed file that holds no icon: 1 for a .cur or .ani file
// that reads as one, the cursor groups of a program or library without icon
// groups; 0 for any other file and for one that cannot be read.
[[nodiscard]] int countCursors(const FolderHandle &folder, const ListedEntry &entry);
// The same of a file by its path.
[[nodiscard]] int countCursors(const std::filesystem::path &path);

// What the result list shows of a path: its file name in lower case, letter
// by letter; bytes that are not UTF-8 are kept, for the list to escape them
// (escapeText) so that two names never look alike.
[[nodiscard]] std::string listName(const std::filesystem::path &path);

// Sorts by listName, UTF-16 code unit by code unit; files with the same
// name keep the order in which the walk found them.
void OrdinaRisultati(std::vector<std::filesystem::path> &results);

// What a walk met besides its results, for the command line's report.
struct WalkCounts {
    std::size_t foldersWalked = 0;     // folders listed
    std::size_t unreadableFolders = 0; // subfolders that could not be listed
    bool topFolderUnreadable = false;  // the folder searched could not be listed
    int topFolderError = 0;            // and the system's error number for it
};

class ParallelWalk;
class ProbeCache;

class IconFileSearch {
public:
    static constexpr int kMaxDepth = 256;
    // With many threads: the folders listed and files found that may wait
    // ahead of the walk's order, unread, before the threads ahead wait too.
    static constexpr std::size_t kMaxFoundAhead = 16384;
    // How a listed file's icons are counted (ContaIcone unless replaced).
    using Probe = std::function<int(const FolderHandle &, const ListedEntry &)>;

    // stop is tested before entering each subfolder and before each entry, so
    // a request ends the walk within one entry. onFound, when set, is told of
    // each file as it is found (for progress).
    IconFileSearch(const std::atomic<bool> &stop, std::function<void(const std::filesystem::path &)> onFound = {})
        : stop_(stop), onFound_(std::move(onFound)) {}

    // Walks p.Cartella (and, with p.Sottocartelle, every folder below it whose
    // name does not start with a dot, or every one with p.hiddenFolders), depth first, each folder's own files
    // before its subfolders; returns every file that holds icons, in walk
    // order. Links to folders are not followed and no folder is entered twice.
    // Each folder is listed once, and the kind of each entry comes from the
    // listing: a stat only where the file system does not say.
    //
    // With more than one job, each thread walks a part of the tree depth
    // first, taking a part of another thread's when it runs out, and the walk
    // takes their answers in its own order: the results, their order, the
    // counts and the callbacks are those of one thread, and onFound and
    // onFolder run on the calling thread. A stop ends every thread within the
    // entry it is on; the results are then the walk's up to where it stopped.
    // What is found ahead of the walk's order is capped (kMaxFoundAhead), so
    // memory follows the tree's width, not its size.
    [[nodiscard]] std::vector<std::filesystem::path> CercaCartella(const ParametriRicerca &p);

    // Threads that list and probe, the calling one included: 1 walks on the
    // calling thread alone, 0 (the default) takes searchJobs().
    void setJobs(unsigned jobs) { jobs_ = jobs; }
    // One thread per core, and one more where there are several: the calling
    // thread also reads what the others found, and a thread that waits for a
    // moment leaves its core to the spare one (measured on two cores: three
    // threads take 0.8 to 0.9 of the time of two).
    [[nodiscard]] static unsigned searchJobs();
    // Replaces ContaIcone (and countCursors); it is called from every thread of the walk.
    void setProbe(Probe probe) { probe_ = std::move(probe); }
    // Takes the count of a file met before from cache, and leaves there what
    // the walk learns (the caller saves it). None by default; a probe set
    // with setProbe is never cached.
    void setProbeCache(ProbeCache *cache) { cache_ = cache; }

    // The counts of the last (or running) walk.
    [[nodiscard]] const WalkCounts &counts() const { return counts_; }
    // Told after each folder is listed (for progress).
    void setOnFolder(std::function<void(const WalkCounts &)> onFolder) { onFolder_ = std::move(onFolder); }

private:
    friend class ParallelWalk;
    void walk(const std::filesystem::path &folder, const ParametriRicerca &p, int depth);
    [[nodiscard]] bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    [[nodiscard]] int probe(const FolderHandle &folder, const ListedEntry &entry) const {
        if (probe_)
            return probe_(folder, entry);
        // The cache keeps icon counts: a file's cursors are counted afresh.
        if (cursorFiles_)
            return countCursors(folder, entry);
        return cache_ != nullptr ? cachedProbe(folder, entry) : ContaIcone(folder, entry);
    }
    [[nodiscard]] int cachedProbe(const FolderHandle &folder, const ListedEntry &entry) const;
    // The walk's rules, shared by one thread and many: which entries are
    // probed, which folders are entered, what a folder that cannot be listed
    // counts.
    [[nodiscard]] bool matchesFilters(std::string_view name) const { return patterns_.matches(name); }
    // The folder's entries that may be probed or entered, and no others.
    [[nodiscard]] Expected<FolderListing> listForWalk(const std::filesystem::path &folder) const;
    [[nodiscard]] bool isCandidate(const std::filesystem::path &folder, const ListedEntry &e) const;
    [[nodiscard]] static bool entersFolder(const std::filesystem::path &folder, const ListedEntry &e,
                                           const ParametriRicerca &p, int depth);
    // A folder listed: false when it was visited before (a bind mount, a
    // loop), else it is counted and onFolder told.
    bool enterFolder(const std::optional<DirectoryId> &id);
    // A file with icons: kept, and onFound told.
    void found(std::filesystem::path path);
    void countUnreadable(int depth, int error);

    const std::atomic<bool> &stop_;
    std::function<void(const std::filesystem::path &)> onFound_;
    std::vector<std::filesystem::path> results_;
    std::set<DirectoryId> visited_;
    WalkCounts counts_;
    std::function<void(const WalkCounts &)> onFolder_;
    unsigned jobs_ = 0;
    Probe probe_;
    ProbeCache *cache_ = nullptr;
    PatternSet patterns_;      // the walk's Filtro and moreFilters
    bool cursorFiles_ = false; // the walk's cursorFiles
};

} // namespace orv
