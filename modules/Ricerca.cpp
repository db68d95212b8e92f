/*
 * Walks a folder tree and collects the files that match a name filter and hold at least one icon.
 * CercaCartella resets the walk's state (results, visited folders, counters), runs walk from the
 * chosen folder at depth zero and moves the results out. walk lists each folder once for
 * subfolders and lets CercaFile list it again with the filter for files. Folders already visited
 * are skipped by their directory id, and both loops stop as soon as stopped() is set.
 * OrdinaRisultati afterwards puts the paths in list order by lower-cased file name.
 */
#include "Ricerca.h"

#include "FileFinder.h"
#include "IconLibrary.h"

#include <algorithm>

namespace orv {

// A value outside the three types falls through the switch to the exe pattern.
std::string filtroPerTipo(TipoFile tipo) {
    switch (tipo) {
    case TipoFile::Exe:
        return "*.exe";
    case TipoFile::Dll:
        return "*.dll";
    case TipoFile::Icl:
        return "*.icl";
    }
    return "*.exe";
}

QString testoNessunFile(TipoFile tipo) {
    // Eleven spaces indent the first two lines; leftJustified pads " .exe" (five characters) to
    // six, so the text after it lines up for each type.
    const QString undici(11, QLatin1Char(' '));
    const QString estensione = tipo == TipoFile::Exe   ? QStringLiteral(" .exe")
                               : tipo == TipoFile::Dll ? QStringLiteral(" .dll")
                                                       : QStringLiteral(" .icl");
    return undici + QStringLiteral("Nessun file ") + estensione.leftJustified(6, QLatin1Char(' ')) +
           QStringLiteral("\r\n") + undici + QStringLiteral("contenente icone") + QStringLiteral("\r\n") +
           QStringLiteral("presente nella directory corrente.");
}

// A count above zero is what lets CercaFile keep a file.
int ContaIcone(const std::filesystem::path &path) {
    return ExtractIconCount(path);
}

QString nomeInLista(const std::filesystem::path &path) {
    return displayPath(path.filename()).toLower();
}

// Each path is moved out next to its key and moved back in sorted order; the sort is stable, so
// two files with the same lower-cased name keep the order the walk found them in.
void OrdinaRisultati(std::vector<std::filesystem::path> &results) {
    std::vector<std::pair<QString, std::filesystem::path>> keyed;
    keyed.reserve(results.size());
    for (auto &p : results)
        keyed.emplace_back(nomeInLista(p), std::move(p));
    // QString's operator< compares UTF-16 code units, a prefix first.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        results[i] = std::move(keyed[i].second);
}

// Clearing first lets one object run several searches; results_ is left moved-from and is cleared
// again by the next call.
std::vector<std::filesystem::path> RicercaIcone::CercaCartella(const ParametriRicerca &p) {
    results_.clear();
    visited_.clear();
    counts_ = {};
    walk(p.Cartella, p, 0);
    return std::move(results_);
}

void RicercaIcone::walk(const std::filesystem::path &folder, const ParametriRicerca &p, int depth) {
    // A folder whose id cannot be read is still walked, but is not remembered; a folder reached
    // twice, through a link or a loop, is skipped the second time.
    if (const auto id = directoryId(folder)) {
        if (!visited_.insert(*id).second)
            return;
    }
    FileFinder all(folder, "*");
    if (!all.ok()) { // a folder that cannot be listed contributes nothing, but is counted
        if (depth == 0)
            counts_.topFolderUnreadable = true;
        else
            ++counts_.unreadableFolders;
        return;
    }
    // onFolder_ is handed the counters after this folder has been counted.
    ++counts_.foldersWalked;
    if (onFolder_)
        onFolder_(counts_);
    CercaFile(folder, p.Filtro);
    // The chosen folder is depth 0, so folders at kMaxDepth are searched for files but not
    // descended into.
    if (!p.Sottocartelle || depth >= kMaxDepth)
        return;
    while (!stopped()) {
        const auto entry = all.next();
        if (!entry)
            break;
        if (!entry->isDirectory)
            continue;
        const std::string name = entry->path.filename().native();
        // Names starting with a dot are passed over, which also covers "." and "..".
        if (name.empty() || name[0] == '.')
            continue;
        // Checked again so that no new subtree is started once a stop has been asked for.
        if (stopped())
            break;
        walk(entry->path, p, depth + 1);
    }
}

void RicercaIcone::CercaFile(const std::filesystem::path &folder, const std::string &filtro) {
    // Folders whose names match the filter are skipped; each file with icons is appended and
    // reported to onFound_ in the order the finder returns it.
    FileFinder files(folder, filtro);
    while (!stopped()) {
        const auto entry = files.next();
        if (!entry)
            break;
        if (entry->isDirectory)
            continue;
        if (ContaIcone(entry->path) > 0) {
            results_.push_back(entry->path);
            if (onFound_)
                onFound_(entry->path);
        }
    }
}

} // namespace orv
