// SPDX-License-Identifier: MIT
// libFuzzer target: orvanta-thumbnailer's work on one input, the thumbnail
// as PNG bytes at a file manager's large size (256, where a stored PNG of that
// size is handed on cleaned rather than encoded again) and at 48, which scales
// larger icons down. Each call charges the thumbnailer's own budget, as each
// of its runs does. A finding is what the sanitizers report, an input over
// -timeout or -rss_limit_mb, or directory reads that outgrow the input.

#include "fuzz/FuzzCommon.h"
#include "fuzz/FuzzInput.h"
#include "platform/IconLibrary.h"
#include "thumbnailer/Thumbnailer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const orv::fuzz::FuzzInput input(data, size);
    const orv::IconLibrary lib = input.icons();

    for (const int side : {256, 48})
        orv::fuzz::consume(orv::thumb::thumbnailPng(lib, side));

    orv::fuzz::checkDirectoryReads(lib, size);
    return 0;
}
