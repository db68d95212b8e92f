// SPDX-License-Identifier: MIT
#include "thumbnailer/Thumbnailer.h"

#include "liborvanta/GroupExport.h"
#include "thumbnailer/ThumbnailOutput.h"

namespace orv::thumb {

namespace {

// The decoding is charged to the call's budget too: what the attempts may
// cost is bounded by the file's size, not by the pixels its headers claim.
std::optional<PictureAt> pick(const IconLibrary &lib, int size, WorkBudget &budget) {
    // A size of zero or less gives no picture before any decoding is charged. parseArguments
    // already keeps the size at 1 or more, but thumbnailImage and thumbnailPng take any int.
    if (size <= 0)
        return std::nullopt;
    // Only group 0 is tried, so the thumbnail is always the file's first icon. The budget goes by
    // address, so whatever pictureAt spends is gone for later steps on the same budget.
    auto picture = pictureAt(lib, 0, size, PictureFrame::Thumbnail, &budget);
    if (!picture)
        return std::nullopt;
    return std::move(*picture);
}

} // namespace

RgbaImage thumbnailImage(const IconLibrary &lib, int size) {
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    auto p = pick(lib, size, budget);
    return p ? std::move(p->image) : RgbaImage{};
}

std::optional<Bytes> thumbnailPng(const IconLibrary &lib, int size) {
    // One budget covers both steps: picturePng's encoding gets only what the decoding in pick left
    // over.
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    const auto p = pick(lib, size, budget);
    if (!p)
        return std::nullopt;
    // A failure here is reported to the caller the same way as having no picture at all (nullopt).
    auto png = picturePng(*p, &budget);
    if (!png)
        return std::nullopt;
    return std::move(*png);
}

int writeThumbnail(const std::filesystem::path &input, const std::filesystem::path &output, int size,
                   std::ostream &err) {
    // Before anything else: the input is never written, whatever the output says.
    if (sameFile(input, output)) {
        // writeThumbnailOutput checks this again. Checking here first means the input is never
        // even opened, and the message can name both paths. It exits with 2, the usage code.
        err << "orvanta-thumbnailer: " << output.native() << ": is the input file " << input.native()
            << " (or a link to it); nothing written\n";
        return kExitUsage;
    }
    const std::string name = "orvanta-thumbnailer: " + input.native() + ": ";
    const auto opened = IconLibrary::load(input, CutCopy::ShowHeld);
    if (!opened) {
        err << name << opened.error().message() << "\n";
        return kExitFailure;
    }
    const IconLibrary &lib = *opened;
    // A file that loads but has no icon groups is a failure (exit 1), not a usage error.
    if (lib.count() == 0) {
        err << name << "no icons\n";
        return kExitFailure;
    }
    // Null covers a first icon with no image that decodes within the budget, and also a size of
    // zero or less.
    const auto png = thumbnailPng(lib, size);
    if (!png) {
        err << name << "the first icon has no image that can be read\n";
        return kExitFailure;
    }
    const Expected<void> r = writeThumbnailOutput(input, output, std::span(png->data(), png->size()));
    if (r)
        return kExitOk;
    const Error &e = r.error();
    // The line is not ended yet: InvalidArgument ends it at once, and other errors may first add
    // their system error number.
    err << "orvanta-thumbnailer: " << output.native() << ": " << e.message();
    // The output being the input is the caller's mistake.
    if (e.kind == ErrorKind::InvalidArgument) {
        err << "\n";
        return kExitUsage;
    }
    // Only an error that carries a system error number shows it, for example " (error 28)".
    if (e.errnum != 0)
        err << " (error " << e.errnum << ")";
    err << "\n";
    return kExitFailure;
}

// For help, version and bad usage, parseArguments returns no options. The exit code (0 or 2) is
// already chosen and the text already printed.
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    const ParsedArguments parsed = parseArguments(args, out, err);
    if (!parsed.options)
        return parsed.exitCode;
    return writeThumbnail(parsed.options->input, parsed.options->output, parsed.options->size, err);
}

} // namespace orv::thumb
