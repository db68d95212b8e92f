// SPDX-License-Identifier: MIT
// libFuzzer target: a grid page, as the window paints it (drawPage in
// modules/IconGrid.cpp), through the toolkit-free core only: the file opened
// and counted, then the 20 icons of a page drawn at 32 by 32 under one budget
// for the page. The first page, and the last one at a high-density screen's
// 64 by 64, each with its own budget as each paint has. A finding is what the
// sanitizers report, an input over -timeout or -rss_limit_mb, directory
// reads that outgrow the input, or an index past either end that is not told
// as NoSuchGroup.

#include "fuzz/FuzzCommon.h"
#include "fuzz/FuzzInput.h"
#include "platform/IconLibrary.h"
#include "platform/WorkBudget.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// The window's page of icons (IconGrid::IconePerPagina).
constexpr int kPerPage = 20;

void paintPage(const orv::IconLibrary &lib, int first, int iconPixels) {
    const int length = std::min(kPerPage, std::max(lib.count() - first, 0));
    orv::WorkBudget budget = orv::fuzz::budgetFor(lib.fileSize());
    for (int k = 0; k < length; ++k)
        orv::fuzz::consume(lib.image(first + k, iconPixels, &budget));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const orv::fuzz::FuzzInput input(data, size);
    const orv::IconLibrary lib = input.icons();
    const int count = lib.count();

    paintPage(lib, 0, orv::kLargeIconSize);
    // The scroll bar's last value shows the last full page.
    paintPage(lib, std::max(count - kPerPage, 0), 2 * orv::kLargeIconSize);
    // Out-of-range indices must say so, not crash.
    for (const int outside : {-1, count}) {
        const auto img = lib.image(outside, outside < 0 ? orv::kLargeIconSize : orv::kSmallIconSize);
        if (img || img.error().kind != orv::ErrorKind::NoSuchGroup)
            __builtin_trap();
    }

    orv::fuzz::checkDirectoryReads(lib, size);
    return 0;
}
