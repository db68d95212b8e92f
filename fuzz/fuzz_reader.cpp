// SPDX-License-Identifier: MIT
// libFuzzer target: the reader. One input is opened as a whole file (PE32,
// PE32+, NE or .ico) and asked what `info` and `list` ask: the kind, the
// icon count and description, the group names, every group and the listing
// under its budget; the same bytes are also read as a bare version resource
// in both encodings. No image is decoded here (fuzz_grid_page, fuzz_export
// and fuzz_thumbnail do that), so an input costs what its directory, its
// groups and the listing's budget allow. Any out-of-bounds read, overflow or other undefined behaviour
// the sanitizers see is a finding, and so is an input over -timeout or
// -rss_limit_mb, or one whose directory reads outgrow it.

#include "fuzz/FuzzCommon.h"
#include "fuzz/FuzzInput.h"
#include "liborvanta/GroupExport.h"
#include "platform/IconLibrary.h"
#include "platform/VersionInfo.h"
#include "platform/WorkBudget.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

using orv::fuzz::consume;

// What the window and `info` ask of a version resource, then paths around it.
void queryVersion(const std::optional<orv::VersionInfo> &info) {
    if (!info)
        return;
    consume(info->fileDescription());
    // Paths the program never asks for, to reach the walk's edge cases.
    if (const auto root = info->query("\\"))
        consume(info->text(*root, 1252));
    if (const auto t = info->query("\\VarFileInfo\\Translation"))
        consume(info->text(*t, 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const orv::fuzz::FuzzInput input(data, size);
    const orv::IconLibrary lib = input.icons();

    // info: the description from the same open file, then the count.
    queryVersion(orv::VersionInfo::fromResources(lib.resources()));
    const int count = lib.count();
    consume(static_cast<std::uint64_t>(count) + static_cast<std::uint64_t>(lib.kind()));
    // Out-of-range indices must give nothing, not crash.
    consume(lib.group(-1).has_value() + lib.group(count).has_value());

    // list and list --json, under a fuzz budget: a listing probes the header
    // of every image it prints, thousands of them in a file of many groups.
    orv::WorkBudget listing = orv::fuzz::budgetFor(lib.fileSize());
    for (const orv::GroupInfo &g : orv::describeGroups(lib, &listing)) {
        consume(g.name.toString());
        consume(g.images.size());
    }
    orv::fuzz::checkDirectoryReads(lib, size);

    // The same bytes as a bare version resource, in both encodings.
    queryVersion(orv::VersionInfo::fromBytes(input.bytes, true));
    queryVersion(orv::VersionInfo::fromBytes(input.bytes, false));
    return 0;
}
