// SPDX-License-Identifier: MIT
// The reads a search makes per file it probes: the search of orvanta-cli
// (walk and icon count, no sort), in this process, with FileSource's count of
// the system calls that read file bytes before and after. A plain program.
//
// Usage: bench_search_reads FOLDER [TYPE] [JOBS]   (TYPE exe, dll or icl; JOBS 0: one per core)
#include "liborvanta/IconFileSearch.h"
#include "platform/ByteSource.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_search_reads FOLDER [TYPE] [JOBS]\n");
        return 2;
    }
    const std::string type = argc > 2 ? argv[2] : "exe";
    const unsigned jobs = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
    const orv::FileType kind = type == "dll"   ? orv::FileType::Dll
                               : type == "icl" ? orv::FileType::Icl
                                               : orv::FileType::Exe;
    orv::ParametriRicerca p{true, argv[1], orv::filterForType(kind)};
    const std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> probed{0};
    orv::IconFileSearch search(stop);
    search.setJobs(jobs);
    search.setProbe([&](const orv::FolderHandle &folder, const orv::ListedEntry &entry) {
        probed.fetch_add(1, std::memory_order_relaxed);
        return orv::ContaIcone(folder, entry);
    });
    const std::uint64_t before = orv::FileSource::readsMade();
    const auto start = std::chrono::steady_clock::now();
    const auto found = search.CercaCartella(p);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::uint64_t reads = orv::FileSource::readsMade() - before;
    std::printf("%zu folders, %llu candidates probed, %zu with icons, %llu reads: %.3f reads per candidate "
                "(%u jobs, %.1f ms)\n",
                search.counts().foldersWalked, static_cast<unsigned long long>(probed.load()), found.size(),
                static_cast<unsigned long long>(reads),
                probed.load() == 0 ? 0.0 : static_cast<double>(reads) / static_cast<double>(probed.load()),
                jobs == 0 ? orv::IconFileSearch::searchJobs() : jobs, ms);
    return 0;
}
