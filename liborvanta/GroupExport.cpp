// SPDX-License-Identifier: MIT
#include "liborvanta/GroupExport.h"

#include "platform/BinaryLayout.h"
#include "platform/PngChunks.h"
#include "platform/PngCodec.h"

#include <algorithm>
#include <functional>

namespace orv {

// The sum is taken in 64 bits; a group whose name has 10 units and which holds 3 images is charged
// 96 + 60 + 480 = 636 bytes.
std::uint64_t listedGroupBytes(const IconGroup &group) {
    return kListedGroupBytes + 6 * static_cast<std::uint64_t>(group.name.text.size()) +
           kListedImageBytes * group.entries.size();
}

std::vector<GroupInfo> describeGroups(const IconLibrary &lib, WorkBudget *budget) {
    std::vector<GroupInfo> groups;
    const int n = lib.count();
    // Indexes run over every counted group, so a group that cannot be read leaves a gap in the
    // listed indexes and is charged nothing.
    for (int i = 0; i < n; ++i) {
        const auto g = lib.group(i);
        if (!g)
            continue; // counted but unreadable: nothing to describe
        // The charge comes before the images are measured; once one group cannot be paid for, no
        // later group is listed, even a cheaper one.
        if (budget && !budget->spendOutput(listedGroupBytes(*g)))
            break;
        GroupInfo info;
        info.index = i;
        info.name = g->name;
        for (const IconEntry &e : g->entries)
            info.images.push_back(measureStoredImage(e));
        groups.push_back(std::move(info));
    }
    return groups;
}

std::optional<ByteReader> storedImage(const IconEntry &entry, ContainerKind kind) {
    if (!entry.data)
        return std::nullopt;
    const StoredLength stored = storedImageLength(*entry.data, kind);
    // The window always starts at the entry's first byte; a measure that is inexact, empty or
    // oversized gives no window at all.
    if (!stored.exact || stored.bytes == 0 || stored.bytes > kMaxIconImageBytes)
        return std::nullopt;
    return entry.data->sub(0, stored.bytes);
}

namespace {

Error noImages() {
    return Error::told(ErrorKind::NoImage, "the icon has no images");
}

Error missingImage(std::size_t entry) {
    return Error::told(ErrorKind::NoImage, "image " + std::to_string(entry) + " is missing or cannot be measured");
}

} // namespace

Error noReadableImage() {
    return Error::told(ErrorKind::NoImage, "no image that can be read");
}

std::optional<Bytes> storedImageBytes(const IconEntry &entry, ContainerKind kind) {
    const auto image = storedImage(entry, kind);
    if (!image)
        return std::nullopt;
    // storedImage has already capped the window at kMaxIconImageBytes, so this cap does not cut it
    // short.
    return image->bytes(0, image->size(), kMaxIconImageBytes);
}

Expected<Bytes> writeIconDirectory(std::uint16_t type, const std::vector<DirectoryImage> &images, WorkBudget *budget) {
    // The caller's group cap (kMaxImagesPerGroup) keeps the count within 16
    // bits and the directory small.
    const std::uint64_t directory = icondir::kBytes + icondirentry::kBytes * std::uint64_t{images.size()};
    std::uint64_t total = directory;
    for (const DirectoryImage &image : images) {
        total += image.image.size();
        // The running total is checked after each image, so the file is refused as soon as it
        // passes the cap, before later images are added.
        if (total > kMaxOriginalIcoBytes)
            return Error::told(ErrorKind::Malformed, "its images are too large");
    }
    // The whole file is charged once, before it is allocated; nothing is made when the budget
    // cannot pay.
    if (budget && !budget->spendFile(total))
        return budgetExhausted();

    Bytes out(static_cast<std::size_t>(total), 0);
    storeLe16(out, icondir::kReserved, 0);
    storeLe16(out, icondir::kType, type);
    storeLe16(out, icondir::kCount, static_cast<std::uint16_t>(images.size()));
    // The total stays within kMaxOriginalIcoBytes, so offsets fit in 32 bits; images of 1000, 2000
    // and 500 bytes after a 54-byte directory sit at 54, 1054 and 3054.
    auto offset = static_cast<std::uint32_t>(directory);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const DirectoryImage &image = images[i];
        const std::size_t at = icondir::kBytes + icondirentry::kBytes * i;
        const auto length = static_cast<std::uint32_t>(image.image.size());
        // Only one byte is stored per size, and 0 in a directory entry stands for 256.
        out[at + icondirentry::kWidth] = image.width;
        out[at + icondirentry::kHeight] = image.height;
        out[at + icondirentry::kColorCount] = image.colorCount;
        out[at + icondirentry::kReserved] = 0; // readers of .ico files expect 0
        storeLe16(out, at + icondirentry::kPlanes, image.planesOrHotspotX);
        storeLe16(out, at + icondirentry::kBitCount, image.bitCountOrHotspotY);
        storeLe32(out, at + icondirentry::kBytesInRes, length);
        storeLe32(out, at + icondirentry::kImageOffset, offset);
        // Each image is read straight into its place in the output, with no copy in between.
        if (!image.image.read(0, out.data() + offset, length)) {
            // Measured inside the file a moment ago; a file cut short since then.
            return missingImage(i);
        }
        offset += length;
    }
    return out;
}

Expected<Bytes> encodeOriginalIco(const IconGroup &group, ContainerKind kind, WorkBudget *budget) {
    if (group.entries.empty())
        return noImages();
    // Every image is measured before any is copied, so the caps are checked
    // and the file allocated once.
    std::vector<DirectoryImage> images;
    images.reserve(group.entries.size());
    for (std::size_t i = 0; i < group.entries.size(); ++i) {
        const IconEntry &e = group.entries[i];
        auto image = storedImage(e, kind);
        // One missing or unmeasurable image fails the whole group, with its index in the message.
        if (!image)
            return missingImage(i);
        // The casts keep only the low bits of each field, so an entry 256 wide is written as 0,
        // which the format reads as 256.
        images.push_back({static_cast<std::uint8_t>(e.width), static_cast<std::uint8_t>(e.height),
                          static_cast<std::uint8_t>(e.colorCount), static_cast<std::uint16_t>(e.planes),
                          static_cast<std::uint16_t>(e.bitCount), std::move(*image)});
    }
    return writeIconDirectory(icondir::kTypeIcon, images, budget);
}

Expected<Bytes> originalIcoOf(const IconLibrary &lib, int index, WorkBudget *budget) {
    const auto group = lib.group(index);
    if (!group)
        return noImages();
    // The library's container kind decides how each stored image is measured.
    return encodeOriginalIco(*group, lib.kind(), budget);
}

Expected<Bytes> encodePng(const RgbaImage &image, WorkBudget *budget) {
    if (image.isNull())
        return noReadableImage();
    const std::uint64_t bound = pngEncodeBound(image.width, image.height);
    // Pixels are charged first; when they cannot be paid for, the output is not charged at all.
    if (budget && (!budget->spendPixels(image.pixels.size()) || !budget->spendOutput(bound)))
        return budgetExhausted();
    auto png = encodePngBytes(image);
    // The reserved bound is given back whether or not encoding succeeded; the encoded file itself
    // is charged by the caller.
    if (budget)
        budget->refundOutput(bound);
    return png;
}

namespace {

// A stored PNG's own bytes up to its IEND chunk, when the image is one and
// they can be cut out exactly.
std::optional<Bytes> storedPngBytes(const ByteReader &image) {
    const auto info = probeIconImage(image);
    // Only an image that probes as PNG is cut out; any other encoding goes on to be encoded
    // afresh.
    if (!info || info->encoding != ImageEncoding::Png)
        return std::nullopt;
    const auto length = iconImageLength(image);
    if (!length)
        return std::nullopt;
    return image.bytes(0, *length, kMaxIconImageBytes);
}

// A stored image at its own size as PNG bytes: a stored PNG's picture chunks
// when they decode completely, the decoded pixels encoded afresh otherwise.
// Encoding a 256 by 256 picture again costs several times all the rest of
// the work of a picture; one not sound as a whole may be once its other
// chunks are left out, and checking that decodes it again, which is charged.
Expected<Bytes> storedAsPng(const ByteReader &image, const RgbaImage &decoded, bool sound, WorkBudget *budget) {
    if (const auto bytes = storedPngBytes(image)) {
        std::optional<Bytes> clean;
        // A sound PNG's chunks are taken without decoding it again, so nothing more is charged.
        if (sound) {
            clean = pictureChunks(*bytes, kMaxIconDimension);
        } else {
            // The check decodes the image and inflates its data again, so both are charged first;
            // running out here returns at once instead of falling back to encoding.
            if (budget && (!budget->spendPixels(decodedPixels(image)) ||
                           !budget->spendInflated(pngInflateBound(bytes->data(), bytes->size()))))
                return budgetExhausted();
            clean = cleanStoredPng(*bytes, kMaxIconDimension);
        }
        if (clean)
            return std::move(*clean);
    }
    // Reached for a stored image that is not PNG, cannot be cut out, or whose chunks were not
    // accepted.
    return encodePng(decoded, budget);
}

} // namespace

Expected<void> nativePictures(const IconLibrary &lib, int index, const std::function<void(const SizedPicture &)> &sink,
                              WorkBudget *budget) {
    const auto g = lib.group(index);
    // A group that cannot be read succeeds with no pictures and no sink call.
    if (!g)
        return {};
    for (std::size_t i = 0; i < g->entries.size(); ++i) {
        const IconEntry &e = g->entries[i];
        // Each entry gives one sink call, in group order, with an empty png when it yields no
        // picture, unless the walk ends early.
        SizedPicture picture;
        picture.entry = static_cast<int>(i);
        if (e.data) {
            const auto decoded = decodeIconImageFor(*e.data, budget);
            // Any decoding error, not only the budget's, ends the walk before this entry is handed
            // on.
            if (!decoded)
                return decoded.error();
            if (decoded->image && !decoded->image->isNull()) {
                auto png = storedAsPng(*e.data, *decoded->image, decoded->sound, budget);
                // Only a budget failure ends the walk; any other failure to encode leaves png
                // empty, and the entry is handed on as broken.
                if (!png && png.error().kind == ErrorKind::BudgetExhausted)
                    return png.error();
                if (png) {
                    if (budget && !budget->spendFile(static_cast<std::uint64_t>(png->size())))
                        return budgetExhausted();
                    picture.width = decoded->image->width;
                    picture.height = decoded->image->height;
                    // The bit count comes from the stored image's header, not from the decoded
                    // picture.
                    picture.bitCount = measureStoredImage(e).bitCount;
                    picture.png = std::move(*png);
                }
            }
        }
        // A broken entry is charged the message that reports it instead of a file.
        if (picture.png.empty() && budget && !budget->spendOutput(kReportedImageBytes))
            return budgetExhausted();
        sink(picture);
    }
    return {};
}

SizedPictures nativePictures(const IconLibrary &lib, int index) {
    SizedPictures result;
    // The budget for the whole group is derived from the library file's size.
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    std::size_t next = 0;
    const auto complete = nativePictures(
        lib, index,
        [&](const SizedPicture &p) {
            // next ends as one past the last entry handed over: with 5 entries, a failure while
            // making entry 2 leaves next at 2, and entries 2, 3 and 4 are then listed as broken.
            next = static_cast<std::size_t>(p.entry) + 1;
            if (p.png.empty())
                result.brokenEntries.push_back(p.entry);
            else
                result.pictures.push_back(p);
        },
        &budget);
    if (!complete) {
        // The group is read again here only to learn how many entries were not reached.
        const auto g = lib.group(index);
        for (std::size_t k = next; g && k < g->entries.size(); ++k)
            result.brokenEntries.push_back(static_cast<int>(k));
    }
    return result;
}

namespace {

// The decoded image of entry framed as pictureAt says.
Expected<PictureAt> framed(const IconEntry &e, int entry, const DecodedPicture &decoded, int size, PictureFrame frame,
                           WorkBudget *budget) {
    const RgbaImage &native = *decoded.image;
    PictureAt p;
    p.entry = entry;
    p.bitCount = measureStoredImage(e).bitCount;
    const int longer = std::max(native.width, native.height);
    // Size 0 boxes the image by its longer side, and a Thumbnail's box is never larger than that
    // side, so it is never enlarged: a 32 by 16 image asked at 48 gets a box of 32.
    int box = size == 0 ? longer : size;
    if (frame == PictureFrame::Thumbnail)
        box = std::min(box, longer);
    const FitSize fit = fitInBox(native.width, native.height, box);
    // Size 0 is the image at its own size, whatever its shape.
    const bool square = frame == PictureFrame::Square && size > 0;
    const int width = square ? box : fit.width;
    const int height = square ? box : fit.height;
    // An image already at the wanted size keeps its stored reader, so picturePng can reuse a
    // stored PNG; a 48 by 48 image asked as Square at 48 is returned unscaled.
    if (width == native.width && height == native.height) {
        p.image = native;
        p.stored = e.data;
        p.sound = decoded.sound;
        return p;
    }
    // Every stored pixel is read and every pixel of the picture made, the
    // canvas around a framed one included.
    if (budget && !budget->spendScaling(native, width, height))
        return budgetExhausted();
    // Square centres the image on a box-by-box canvas; otherwise it is only scaled to the fitted
    // size.
    p.image = square ? fitCentred(native, box) : scaleImage(native, fit.width, fit.height);
    if (p.image.isNull())
        return noReadableImage();
    return p;
}

} // namespace

Expected<PictureAt> pictureAt(const std::vector<IconEntry> &entries, int size, PictureFrame frame, WorkBudget *budget) {
    // A negative size is refused as if no image could be read.
    if (size < 0)
        return noReadableImage();
    int attempts = 0;
    int attemptsAtSize = 0;
    std::pair<int, int> lastSize{-1, -1};
    for (const int entry : chooseIconImages(entries, size, ImageUse::Picture)) {
        const IconEntry &e = entries[static_cast<std::size_t>(entry)];
        const StoredImageInfo info = measureStoredImage(e);
        const std::pair<int, int> at{info.width, info.height};
        // Runs count consecutive candidates only: a size seen again after a different one starts a
        // new count at 1.
        attemptsAtSize = at == lastSize ? attemptsAtSize + 1 : 1;
        lastSize = at;
        // Candidates skipped past the per-size limit do not count toward kMaxDecodeAttempts.
        if (attemptsAtSize > kMaxDecodeAttemptsPerSize)
            continue;
        // The count rises before the data check, so an entry with no data uses up an attempt; with
        // kMaxDecodeAttempts at 8, the ninth candidate to get this far ends the search.
        if (attempts++ == kMaxDecodeAttempts)
            break;
        if (!e.data)
            continue;
        const auto decoded = decodeIconImageFor(*e.data, budget);
        // Any decoding error ends the search; an image that decodes to nothing only moves on to
        // the next candidate.
        if (!decoded)
            return decoded.error();
        if (decoded->image && !decoded->image->isNull())
            return framed(e, entry, *decoded, size, frame, budget);
    }
    return noReadableImage();
}

Expected<PictureAt> pictureAt(const IconLibrary &lib, int index, int size, PictureFrame frame, WorkBudget *budget) {
    const auto g = lib.group(index);
    if (!g)
        return noReadableImage();
    return pictureAt(g->entries, size, frame, budget);
}

Expected<Bytes> picturePng(const PictureAt &picture, WorkBudget *budget) {
    // stored is set only when the picture is the image unscaled and unframed, so only then can its
    // own bytes be used.
    if (picture.stored)
        return storedAsPng(*picture.stored, picture.image, picture.sound, budget);
    return encodePng(picture.image, budget);
}

Expected<SizedPicture> pictureAtSize(const IconLibrary &lib, int index, int size, WorkBudget *budget) {
    const auto picture = pictureAt(lib, index, size, PictureFrame::Square, budget);
    if (!picture)
        return picture.error();
    auto png = picturePng(*picture, budget);
    if (!png)
        return png.error();
    // The PNG is charged as a file only after it is made, on top of what decoding and encoding
    // were charged.
    if (budget && !budget->spendFile(static_cast<std::uint64_t>(png->size())))
        return budgetExhausted();
    return SizedPicture{picture->entry, picture->image.width, picture->image.height, picture->bitCount,
                        std::move(*png)};
}

} // namespace orv
