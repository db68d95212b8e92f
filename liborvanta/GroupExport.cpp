// SPDX-License-Identifier: MIT
#include "liborvanta/GroupExport.h"

#include "liborvanta/Export.h"
#include "platform/BinaryLayout.h"
#include "platform/PngCodec.h"

#include <algorithm>
#include <functional>

namespace orv {

std::uint64_t listedGroupBytes(const IconGroup &group) {
    return kListedGroupBytes + 6 * static_cast<std::uint64_t>(group.name.text.size()) +
           kListedImageBytes * group.entries.size();
}

std::vector<GroupInfo> describeGroups(const IconLibrary &lib, WorkBudget *budget) {
    std::vector<GroupInfo> groups;
    const int n = lib.count();
    for (int i = 0; i < n; ++i) {
        const auto g = lib.group(i);
        if (!g)
            continue; // counted but unreadable: nothing to describe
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
    std::uint64_t length = entry.data->size();
    if (kind == ContainerKind::Ne) {
        const auto real = iconImageLength(*entry.data);
        if (!real)
            return std::nullopt;
        // A DIB whose mask is cut short measures more than is there: keep what is.
        length = std::min(*real, length);
    }
    if (length == 0 || length > kMaxIconImageBytes)
        return std::nullopt;
    return entry.data->sub(0, length);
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
    return image->bytes(0, image->size(), kMaxIconImageBytes);
}

Expected<Bytes> writeIconDirectory(std::uint16_t type, const std::vector<DirectoryImage> &images, WorkBudget *budget) {
    // The caller's group cap (kMaxImagesPerGroup) keeps the count within 16
    // bits and the directory small.
    const std::uint64_t directory = icondir::kBytes + icondirentry::kBytes * std::uint64_t{images.size()};
    std::uint64_t total = directory;
    for (const DirectoryImage &image : images) {
        total += image.image.size();
        if (total > kMaxOriginalIcoBytes)
            return Error::told(ErrorKind::Malformed, "its images are too large");
    }
    if (budget && !budget->spendFile(total))
        return budgetExhausted();

    Bytes out(static_cast<std::size_t>(total), 0);
    storeLe16(out, icondir::kReserved, 0);
    storeLe16(out, icondir::kType, type);
    storeLe16(out, icondir::kCount, static_cast<std::uint16_t>(images.size()));
    auto offset = static_cast<std::uint32_t>(directory);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const DirectoryImage &image = images[i];
        const std::size_t at = icondir::kBytes + icondirentry::kBytes * i;
        const auto length = static_cast<std::uint32_t>(image.image.size());
        out[at + icondirentry::kWidth] = image.width;
        out[at + icondirentry::kHeight] = image.height;
        out[at + icondirentry::kColorCount] = image.colorCount;
        out[at + icondirentry::kReserved] = 0; // readers of .ico files expect 0
        storeLe16(out, at + icondirentry::kPlanes, image.planesOrHotspotX);
        storeLe16(out, at + icondirentry::kBitCount, image.bitCountOrHotspotY);
        storeLe32(out, at + icondirentry::kBytesInRes, length);
        storeLe32(out, at + icondirentry::kImageOffset, offset);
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
        if (!image)
            return missingImage(i);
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
    return encodeOriginalIco(*group, lib.kind(), budget);
}

std::optional<Bytes> encodePng(const RgbaImage &image, WorkBudget *budget) {
    if (!budget)
        return encodePngBytes(image);
    if (image.isNull())
        return std::nullopt;
    const std::uint64_t bound = pngEncodeBound(image.width, image.height);
    if (!budget->spendPixels(image.pixels.size()) || !budget->spendOutput(bound))
        return std::nullopt;
    auto png = encodePngBytes(image);
    budget->refundOutput(bound);
    return png;
}

namespace {

// A stored PNG's own bytes, when the image is one and they can be cut out
// exactly; the caller has decoded it and found it sound.
std::optional<Bytes> storedPng(const ByteReader &image) {
    const auto info = probeIconImage(image);
    if (!info || info->encoding != ImageEncoding::Png)
        return std::nullopt;
    const auto length = iconImageLength(image);
    if (!length)
        return std::nullopt;
    return image.bytes(0, *length, kMaxIconImageBytes);
}

// The picture of a decoded image as PNG bytes: sound stored ones as they are.
std::optional<Bytes> pngOf(const ByteReader &image, const DecodedPicture &decoded, WorkBudget *budget) {
    if (decoded.sound) {
        if (auto stored = storedPng(image))
            return stored;
    }
    return encodePng(*decoded.image, budget);
}

} // namespace

bool nativePictures(const IconLibrary &lib, int index, const std::function<void(const SizedPicture &)> &sink,
                    WorkBudget *budget) {
    const auto g = lib.group(index);
    if (!g)
        return true;
    for (std::size_t i = 0; i < g->entries.size(); ++i) {
        const IconEntry &e = g->entries[i];
        SizedPicture picture;
        picture.entry = static_cast<int>(i);
        if (e.data) {
            const DecodedPicture decoded = decodeIconImageFor(*e.data, budget);
            if (budget && budget->exhausted())
                return false;
            const bool drawn = decoded.image && !decoded.image->isNull();
            if (auto png = drawn ? pngOf(*e.data, decoded, budget) : std::nullopt) {
                if (budget && !budget->spendFile(static_cast<std::uint64_t>(png->size())))
                    return false;
                picture.width = decoded.image->width;
                picture.height = decoded.image->height;
                picture.bitCount = measureStoredImage(e).bitCount;
                picture.png = std::move(*png);
            } else if (budget && budget->exhausted()) {
                return false;
            }
        }
        if (picture.png.empty() && budget && !budget->spendOutput(kReportedImageBytes))
            return false;
        sink(picture);
    }
    return true;
}

SizedPictures nativePictures(const IconLibrary &lib, int index) {
    SizedPictures result;
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    std::size_t next = 0;
    const bool complete = nativePictures(
        lib, index,
        [&](const SizedPicture &p) {
            next = static_cast<std::size_t>(p.entry) + 1;
            if (p.png.empty())
                result.brokenEntries.push_back(p.entry);
            else
                result.pictures.push_back(p);
        },
        &budget);
    if (!complete) {
        const auto g = lib.group(index);
        for (std::size_t k = next; g && k < g->entries.size(); ++k)
            result.brokenEntries.push_back(static_cast<int>(k));
    }
    return result;
}

Expected<SizedPicture> pictureAtSize(const IconLibrary &lib, int index, int size, WorkBudget *budget) {
    const auto g = lib.group(index);
    if (!g)
        return noReadableImage();
    const int chosen = chooseIconEntry(g->entries, size);
    if (chosen < 0)
        return noReadableImage();
    const IconEntry &e = g->entries[static_cast<std::size_t>(chosen)];
    if (!e.data)
        return noReadableImage();
    // The same choice and scaling as the window's drawing at that size.
    const DecodedPicture decoded = decodeIconImageFor(*e.data, budget);
    if (!decoded.image || decoded.image->isNull())
        return spentOr(budget, noReadableImage());
    const RgbaImage &native = *decoded.image;
    const int bits = measureStoredImage(e).bitCount;
    if (native.width == size && native.height == size) {
        auto png = pngOf(*e.data, decoded, budget);
        if (!png || (budget && !budget->spendFile(static_cast<std::uint64_t>(png->size()))))
            return spentOr(budget, noReadableImage());
        return SizedPicture{chosen, size, size, bits, std::move(*png)};
    }
    // Growing costs what shrinking does: size by size pixels made, then encoded.
    if (size <= 0)
        return noReadableImage();
    if (budget && !budget->spendScaling(native, size, size))
        return budgetExhausted();
    const auto png = encodePng(scaleImage(native, size, size), budget);
    if (!png || (budget && !budget->spendFile(static_cast<std::uint64_t>(png->size()))))
        return spentOr(budget, noReadableImage());
    return SizedPicture{chosen, size, size, bits, *png};
}

namespace {

// The entry shapedPicture draws, decoded, with the image drawn of it.
struct Shaped {
    std::optional<IconGroup> group; // holds the entry's bytes
    int entry = -1;
    DecodedPicture decoded;
    RgbaImage image; // null when there is none
    bool asStored = false;
};

Shaped shape(const IconLibrary &lib, int index, int size, WorkBudget *budget) {
    Shaped s;
    s.group = lib.group(index);
    if (!s.group || size < 0)
        return s;
    const std::vector<IconEntry> &entries = s.group->entries;
    s.entry = chooseIconEntry(entries, size);
    if (s.entry < 0 || !entries[static_cast<std::size_t>(s.entry)].data)
        return s;
    s.decoded = decodeIconImageFor(*entries[static_cast<std::size_t>(s.entry)].data, budget);
    if (!s.decoded.image || s.decoded.image->isNull())
        return s;
    const RgbaImage &native = *s.decoded.image;
    if (size == 0 || (native.width == size && native.height == size)) {
        s.image = native;
        s.asStored = true;
        return s;
    }
    if (budget && !budget->spendScaling(native, size, size))
        return s;
    s.image = fitCentred(native, size);
    return s;
}

} // namespace

Expected<SizedPicture> shapedPicture(const IconLibrary &lib, int index, int size, WorkBudget *budget) {
    const Shaped s = shape(lib, index, size, budget);
    if (s.image.isNull())
        return spentOr(budget, noReadableImage());
    const IconEntry &stored = s.group->entries[static_cast<std::size_t>(s.entry)];
    const int bits = measureStoredImage(stored).bitCount;
    auto png = s.asStored ? pngOf(*stored.data, s.decoded, budget) : encodePng(s.image, budget);
    if (!png || (budget && !budget->spendFile(static_cast<std::uint64_t>(png->size()))))
        return spentOr(budget, noReadableImage());
    return SizedPicture{s.entry, s.image.width, s.image.height, bits, std::move(*png)};
}

RgbaImage shapedImage(const IconLibrary &lib, int index, int size, WorkBudget *budget) {
    return shape(lib, index, size, budget).image;
}

} // namespace orv
