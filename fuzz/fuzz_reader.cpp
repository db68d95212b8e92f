// SPDX-License-Identifier: MIT
// libFuzzer target: one input is taken as a whole file (PE32, PE32+, NE or
// .ico) and as a bare version resource, and driven through every query the
// program makes of such files: the description, the icon count and images, a
// grid page, the listing, every export format for every icon and the
// thumbnail, each under the budget its command runs with. Any out-of-bounds read, overflow or other
// undefined behaviour the sanitizers see is a finding, and so is an input that
// takes longer than -timeout or more memory than -rss_limit_mb: nothing caps
// the groups walked here, so an input whose entries multiply the work shows.
// The results themselves are not checked (the tests do that on known files).

#include "liborvanta/Export.h"
#include "liborvanta/GroupExport.h"
#include "platform/IconLibrary.h"
#include "platform/VersionInfo.h"
#include "platform/WorkBudget.h"
#include "thumbnailer/Thumbnailer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGridPage = 20;
constexpr int kThumbnailSize = 256;
constexpr int kExportSize = 48;
// The root, the type folders and NE type blocks, read once per type asked for.
constexpr std::uint64_t kReadsAllowance = 1024;

// Keeps results alive so the calls are not optimised away.
volatile std::uint64_t gSink = 0;

void consume(const orv::RgbaImage &img) {
    if (!img.isNull())
        gSink = gSink + static_cast<std::uint64_t>(img.width) + img.pixel(0, 0);
}

void consume(const std::string &s) {
    gSink = gSink + static_cast<std::uint64_t>(s.size());
}

void consume(const std::optional<orv::Bytes> &bytes) {
    if (bytes)
        gSink = gSink + static_cast<std::uint64_t>(bytes->size());
}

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

void fuzzFile(const orv::ByteSource &source) {
    const orv::IconLibrary lib = orv::IconLibrary::fromSource(source);
    // The description first, from the same open file, as the window shows it.
    queryVersion(orv::VersionInfo::fromResources(lib.resources()));
    const int count = lib.count();

    // A grid page, as the window draws it.
    orv::WorkBudget page = orv::WorkBudget::forInput(lib.fileSize());
    for (int i = 0; i < std::min(count, kGridPage); ++i)
        consume(lib.image(i, orv::kLargeIconSize, &page));
    consume(lib.image(0, orv::kSmallIconSize));
    // Out-of-range indices must give nothing, not crash.
    consume(lib.image(-1, orv::kLargeIconSize));
    consume(lib.image(count, orv::kLargeIconSize));

    // list and list --json.
    orv::WorkBudget listing = orv::WorkBudget::forInput(lib.fileSize());
    for (const orv::GroupInfo &g : orv::describeGroups(lib, &listing)) {
        consume(g.name.toString());
        gSink = gSink + g.images.size();
    }

    // export --all in each format, each run with its own budget as the
    // command line gives it; a run stops where its budget does.
    for (const auto format : {orv::ExportFormat::Bmp, orv::ExportFormat::Ico, orv::ExportFormat::Png}) {
        orv::WorkBudget budget = orv::WorkBudget::forInput(lib.fileSize());
        for (int i = 0; i < count && !budget.exhausted(); ++i)
            consume(orv::exportBytes(lib, i, format, {}, &budget));
    }
    {
        orv::WorkBudget budget = orv::WorkBudget::forInput(lib.fileSize());
        for (int i = 0; i < count && !budget.exhausted(); ++i) {
            if (const auto g = lib.group(i)) {
                const orv::OriginalIco ico = orv::encodeOriginalIco(*g, lib.kind(), &budget);
                gSink = gSink + static_cast<std::uint64_t>(ico.bytes.size());
            }
        }
    }
    {
        orv::WorkBudget budget = orv::WorkBudget::forInput(lib.fileSize());
        for (int i = 0; i < count && !budget.exhausted(); ++i) {
            const bool complete = orv::nativePictures(
                lib, i, [](const orv::SizedPicture &p) { gSink = gSink + static_cast<std::uint64_t>(p.png.size()); },
                &budget);
            gSink = gSink + (complete ? 1 : 0);
        }
    }
    {
        orv::WorkBudget budget = orv::WorkBudget::forInput(lib.fileSize());
        for (int i = 0; i < count && !budget.exhausted(); ++i) {
            if (const auto p = orv::pictureAtSize(lib, i, kExportSize, &budget))
                gSink = gSink + static_cast<std::uint64_t>(p->png.size());
        }
    }

    // The thumbnailer.
    consume(orv::thumb::thumbnailPng(lib, kThumbnailSize));

    // Every directory node and name is read once, so however many entries
    // point at them, the reads stay within what the file can hold. More is
    // multiplied work: stop with a reproducer even if it was fast this time.
    const orv::ResourceReadCounts &reads = lib.resources().readCounts();
    if (reads.directories > kReadsAllowance + source.size() || reads.names > kReadsAllowance + source.size())
        __builtin_trap();
}

} // namespace

// Sanitizer reports must stop the run, so that each finding leaves a reproducer.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // A copy sized exactly to the input, so any read past its end is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const orv::MemorySource source(bytes);

    fuzzFile(source);

    // The same bytes as a bare version resource, in both encodings.
    queryVersion(orv::VersionInfo::fromBytes(bytes, true));
    queryVersion(orv::VersionInfo::fromBytes(bytes, false));
    return 0;
}
