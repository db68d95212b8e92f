#pragma once
// The icon file search below the widgets: the folder walk, the icon probe and
// the order of the results, shared by the window, orvanta-cli and the tests.

#include "platform/FileFinder.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace orv {

enum class FileType { Exe, Dll, Icl };

struct ParametriRicerca {
    bool Sottocartelle = false;
    std::filesystem::path Cartella;
    std::string Filtro; // "*.exe", "*.dll" or "*.icl"
};

[[nodiscard]] std::string filterForType(FileType type);

// The number of icons in a listed file, opened by name in its open folder;
// 0 for a file without icons or one that cannot be read.
[[nodiscard]] int ContaIcone(const FolderHandle &folder, const ListedEntry &entry);

// What the result list shows of a path: its file name in lower case (UTF-8).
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

class IconFileSearch {
public:
    static constexpr int kMaxDepth = 256;

    // stop is tested before entering each subfolder and before each entry, so
    // a request ends the walk within one entry. onFound, when set, is told of
    // each file as it is found (for progress).
    IconFileSearch(const std::atomic<bool> &stop, std::function<void(const std::filesystem::path &)> onFound = {})
        : stop_(stop), onFound_(std::move(onFound)) {}

    // Walks p.Cartella (and, with p.Sottocartelle, every folder below it whose
    // name does not start with a dot), depth first, each folder's own files
    // before its subfolders; returns every file that holds icons, in walk
    // order. Links to folders are not followed and no folder is entered twice.
    // Each folder is listed once, and the kind of each entry comes from the
    // listing: a stat only where the file system does not say.
    [[nodiscard]] std::vector<std::filesystem::path> CercaCartella(const ParametriRicerca &p);

    // The counts of the last (or running) walk.
    [[nodiscard]] const WalkCounts &counts() const { return counts_; }
    // Told after each folder is listed (for progress).
    void setOnFolder(std::function<void(const WalkCounts &)> onFolder) { onFolder_ = std::move(onFolder); }

private:
    void walk(const std::filesystem::path &folder, const ParametriRicerca &p, int depth);
    [[nodiscard]] bool stopped() const { return stop_.load(std::memory_order_relaxed); }

    const std::atomic<bool> &stop_;
    std::function<void(const std::filesystem::path &)> onFound_;
    std::vector<std::filesystem::path> results_;
    std::set<DirectoryId> visited_;
    WalkCounts counts_;
    std::function<void(const WalkCounts &)> onFolder_;
};

} // namespace orv
