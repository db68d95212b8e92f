// SPDX-License-Identifier: MIT
// libFuzzer target: the exports of `orvanta-cli export --all`, as bytes
// rather than files: .bmp, .ico and .png at the window's size, the groups as
// stored (ico-original), every image at its own size (png --size all) and
// every group at 48 by 48 (png --size 48), each over the first groups and the
// last. Each format is one call with its own budget (budgetFor), as each
// command is, and stops where its budget does. A finding
// is what the sanitizers report, an input over -timeout or -rss_limit_mb,
// directory reads that outgrow the input, or a call that hands out more bytes
// than its budget let it write.

#include "fuzz/FuzzCommon.h"
#include "fuzz/FuzzInput.h"
#include "liborvanta/Export.h"
#include "liborvanta/GroupExport.h"
#include "platform/IconLibrary.h"
#include "platform/WorkBudget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int kExportSize = 48;
// Groups exported per call: the first ones and the last. Enough for pictures
// decoded once and named by many groups to be reused, and for a budget to run
// out; the cost of walking thousands of groups is bench/bench_hostile's to
// measure, on the release build, where it takes milliseconds rather than the
// seconds it takes here.
constexpr int kFirstGroups = 32;

// One export over the groups under a fresh budget: export(index, budget)
// gives the bytes it handed out for that group.
template <typename ExportOne>
void exportAll(const orv::IconLibrary &lib, ExportOne exportOne) {
    orv::WorkBudget budget = orv::fuzz::budgetFor(lib.fileSize());
    const std::uint64_t allowed = budget.outputLeft();
    std::uint64_t handedOut = 0;
    const int count = lib.count();
    std::vector<int> groups;
    for (int i = 0; i < std::min(count, kFirstGroups); ++i)
        groups.push_back(i);
    if (count > kFirstGroups)
        groups.push_back(count - 1);
    for (const int i : groups) {
        if (budget.exhausted())
            break;
        handedOut += exportOne(i, budget);
    }
    orv::fuzz::checkOutput(handedOut, allowed);
    orv::fuzz::consume(handedOut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const orv::fuzz::FuzzInput input(data, size);
    const orv::IconLibrary lib = input.icons();

    for (const auto format : {orv::ExportFormat::Bmp, orv::ExportFormat::Ico, orv::ExportFormat::Png}) {
        exportAll(lib, [&](int i, orv::WorkBudget &budget) -> std::uint64_t {
            const auto file = orv::exportBytes(lib, i, format, {}, &budget);
            return file ? file->size() : 0;
        });
    }
    // ico-original
    exportAll(lib, [&](int i, orv::WorkBudget &budget) -> std::uint64_t {
        const auto ico = orv::originalIcoOf(lib, i, &budget);
        return ico ? ico->size() : 0;
    });
    // png --size all
    exportAll(lib, [&](int i, orv::WorkBudget &budget) {
        std::uint64_t made = 0;
        const auto complete = orv::nativePictures(
            lib, i, [&](const orv::SizedPicture &p) { made += p.png.size(); }, &budget);
        orv::fuzz::consume(static_cast<std::uint64_t>(complete.has_value()));
        return made;
    });
    // png --size 48
    exportAll(lib, [&](int i, orv::WorkBudget &budget) -> std::uint64_t {
        const auto p = orv::pictureAtSize(lib, i, kExportSize, &budget);
        return p ? p->png.size() : 0;
    });

    orv::fuzz::checkDirectoryReads(lib, size);
    return 0;
}
