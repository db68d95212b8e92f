// SPDX-License-Identifier: MIT
#include "thumbnailer/Thumbnailer.h"

#include "liborvanta/GroupExport.h"
#include "platform/PngCodec.h"
#include "thumbnailer/CleanPng.h"
#include "thumbnailer/ThumbnailOutput.h"

#include <algorithm>

namespace orv::thumb {

namespace {

// A thumbnail is never larger than asked; scaling is charged for the
// pixels it makes. Null when the budget cannot pay.
RgbaImage fitInto(const RgbaImage &img, int size, WorkBudget &budget) {
    if (img.width <= size && img.height <= size)
        return img;
    const FitSize fit = fitInBox(img.width, img.height, size);
    if (!budget.spendScaling(img, fit.width, fit.height))
        return {};
    return scaleImage(img, fit.width, fit.height);
}

struct Picked {
    RgbaImage image;                  // null when nothing decodes
    std::optional<ByteReader> source; // the stored image it was decoded from
    bool scaled = false;
    bool sound = false; // a stored PNG found sound as a whole
};

// The decoding is charged to the call's budget too: what the attempts may
// cost is bounded by the file's size, not by the pixels its headers claim.
Picked pick(const IconLibrary &lib, int size, WorkBudget &budget) {
    if (size <= 0)
        return {};
    const auto g = lib.group(0);
    if (!g)
        return {};
    int attempts = 0;
    int attemptsAtSize = 0;
    std::pair<int, int> lastSize{-1, -1};
    // The images a thumbnail may show, best first: never one scaled up when
    // a large enough one decodes.
    for (const int entry : chooseIconImages(g->entries, size, ImageUse::Fitted)) {
        const IconEntry &e = g->entries[static_cast<std::size_t>(entry)];
        const StoredImageInfo info = measureStoredImage(e);
        const std::pair<int, int> at{info.width, info.height};
        attemptsAtSize = at == lastSize ? attemptsAtSize + 1 : 1;
        lastSize = at;
        if (attemptsAtSize > kMaxDecodeAttemptsPerSize)
            continue;
        if (attempts++ == kMaxDecodeAttempts)
            break;
        const DecodedPicture decoded = decodeIconImageFor(*e.data, &budget);
        if (budget.exhausted())
            break;
        if (!decoded.image || decoded.image->isNull())
            continue;
        const RgbaImage &img = *decoded.image;
        RgbaImage fitted = fitInto(img, size, budget);
        if (fitted.isNull())
            break;
        const bool scaled = fitted.width != img.width || fitted.height != img.height;
        return Picked{std::move(fitted), *e.data, scaled, decoded.sound};
    }
    return {};
}

} // namespace

RgbaImage thumbnailImage(const IconLibrary &lib, int size) {
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    return pick(lib, size, budget).image;
}

std::optional<Bytes> thumbnailPng(const IconLibrary &lib, int size) {
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    const Picked p = pick(lib, size, budget);
    if (p.image.isNull())
        return std::nullopt;
    if (!p.scaled && p.source) {
        if (const auto info = probeIconImage(*p.source); info && info->encoding == ImageEncoding::Png) {
            // Encoding a 256 by 256 picture again costs several times all the
            // rest of the thumbnail's work; the stored one is used once it is
            // known to be whole and stripped of what is not the picture. One
            // that was not sound as a whole may be once its other chunks are
            // left out: checking that decodes it again, which is charged.
            if (const auto length = iconImageLength(*p.source)) {
                if (const auto bytes = p.source->bytes(0, *length, kMaxIconImageBytes)) {
                    auto clean = p.sound ? pictureChunks(*bytes, kMaxIconDimension)
                                 : budget.spendPixels(decodedPixels(*p.source)) &&
                                         budget.spendInflated(pngInflateBound(bytes->data(), bytes->size()))
                                     ? cleanStoredPng(*bytes, kMaxIconDimension)
                                     : std::nullopt;
                    if (clean)
                        return Bytes(clean->begin(), clean->end());
                }
            }
        }
    }
    return encodePng(p.image, &budget);
}

int writeThumbnail(const std::filesystem::path &input, const std::filesystem::path &output, int size,
                   std::ostream &err) {
    // Before anything else: the input is never written, whatever the output says.
    if (sameFile(input, output)) {
        err << "orvanta-thumbnailer: " << output.native() << ": is the input file " << input.native()
            << " (or a link to it); nothing written\n";
        return kExitUsage;
    }
    const IconLibrary lib = IconLibrary::open(input);
    const std::string name = "orvanta-thumbnailer: " + input.native() + ": ";
    if (const auto &why = lib.error()) {
        err << name << why->message() << "\n";
        return kExitFailure;
    }
    if (lib.count() == 0) {
        err << name << "no icons\n";
        return kExitFailure;
    }
    const auto png = thumbnailPng(lib, size);
    if (!png) {
        err << name << "the first icon has no image that can be read\n";
        return kExitFailure;
    }
    const Expected<void> r = writeThumbnailOutput(input, output, std::span(png->data(), png->size()));
    if (r)
        return kExitOk;
    const Error &e = r.error();
    err << "orvanta-thumbnailer: " << output.native() << ": " << e.message();
    // The output being the input is the caller's mistake.
    if (e.kind == ErrorKind::InvalidArgument) {
        err << "\n";
        return kExitUsage;
    }
    if (e.errnum != 0)
        err << " (error " << e.errnum << ")";
    err << "\n";
    return kExitFailure;
}

int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    const ParsedArguments parsed = parseArguments(args, out, err);
    if (!parsed.options)
        return parsed.exitCode;
    return writeThumbnail(parsed.options->input, parsed.options->output, parsed.options->size, err);
}

} // namespace orv::thumb
