#include "liborvanta/IconFileSearch.h"

#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>

namespace orv {

std::string filterForType(FileType type) {
    switch (type) {
    case FileType::Exe:
        return "*.exe";
    case FileType::Dll:
        return "*.dll";
    case FileType::Icl:
        return "*.icl";
    }
    return "*.exe";
}

int ContaIcone(const FolderHandle &folder, const ListedEntry &entry) {
    return IconLibrary::openIn(folder, entry).count();
}

std::string listName(const std::filesystem::path &path) {
    return toLowerUtf8(validUtf8(path.filename().native()));
}

void OrdinaRisultati(std::vector<std::filesystem::path> &results) {
    std::vector<std::pair<std::u16string, std::filesystem::path>> keyed;
    keyed.reserve(results.size());
    for (auto &p : results)
        keyed.emplace_back(utf8ToUtf16(listName(p)), std::move(p));
    // Code unit by code unit, a prefix first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        results[i] = std::move(keyed[i].second);
}

std::vector<std::filesystem::path> IconFileSearch::CercaCartella(const ParametriRicerca &p) {
    results_.clear();
    visited_.clear();
    counts_ = {};
    walk(p.Cartella, p, 0);
    return std::move(results_);
}

void IconFileSearch::walk(const std::filesystem::path &folder, const ParametriRicerca &p, int depth) {
    auto listing = listFolder(folder);
    if (!listing) {
        // A folder that cannot be listed contributes nothing; it is counted.
        if (depth == 0) {
            counts_.topFolderUnreadable = true;
            counts_.topFolderError = errno;
        } else {
            ++counts_.unreadableFolders;
        }
        return;
    }
    if (listing->id && !visited_.insert(*listing->id).second)
        return;
    ++counts_.foldersWalked;
    if (onFolder_)
        onFolder_(counts_);
    // The folder's own files first, in the order of the listing.
    for (const ListedEntry &e : listing->entries) {
        if (stopped())
            return;
        if (!matchesPattern(e.name, p.Filtro) || isRealDirectory(folder, e))
            continue;
        // Opened by name in the open folder; the path is made only for a result.
        if (ContaIcone(listing->folder, e) > 0) {
            results_.push_back(folder / e.name);
            if (onFound_)
                onFound_(results_.back());
        }
    }
    if (!p.Sottocartelle || depth >= kMaxDepth)
        return;
    // Only the subfolders are kept while the walk goes down.
    std::vector<std::string> subfolders;
    for (ListedEntry &e : listing->entries) {
        if (!e.name.empty() && e.name[0] != '.' && isRealDirectory(folder, e))
            subfolders.push_back(std::move(e.name));
    }
    listing.reset();
    for (const std::string &name : subfolders) {
        if (stopped())
            return;
        walk(folder / name, p, depth + 1);
    }
}

} // namespace orv
