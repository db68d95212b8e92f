// SPDX-License-Identifier: MIT
#include "liborvanta/CursorExport.h"

#include "liborvanta/GroupExport.h"
#include "platform/BinaryLayout.h"
#include "platform/IconLibrary.h"

#include <algorithm>
#include <map>
#include <tuple>

namespace orv {

namespace {

// The Xcursor file: a header, a table of contents, then the chunks it points at.
namespace xcursor {
// The header is four 32-bit words (magic, header size, version, table length), so 16 bytes; each
// table entry is three words (type, nominal size, position), 12 bytes; each image chunk opens with
// nine words, 36 bytes, as encodeXcursor writes them.
constexpr std::uint32_t kMagic = 0x72756358; // "Xcur"
constexpr std::uint32_t kFileVersion = 0x10000;
constexpr std::uint32_t kImageType = 0xFFFD0002;
constexpr std::uint32_t kImageVersion = 1;
constexpr std::uint64_t kFileHeaderBytes = 16;
constexpr std::uint64_t kTocEntryBytes = 12;
constexpr std::uint64_t kImageHeaderBytes = 36;
} // namespace xcursor

// Every "no image" failure carries 0 as its second field and only the detail text differs.
Error noImage(std::string detail) {
    return Error{ErrorKind::NoImage, 0, std::move(detail)};
}

// A picture's nominal size is its longer side: a 32 x 48 image counts as 48.
int nominalSide(int width, int height) {
    return std::max(width, height);
}

// The images of a group by nominal size, each size's candidates deepest first.
std::map<int, std::vector<int>> imagesBySize(const CursorGroup &group) {
    // Carries the image's position in group.images so the result can point back at the cursor
    // entry and its hotspot.
    struct Candidate {
        int index;
        int bitCount;
    };
    // The std::map keeps sizes ascending, so the Xcursor pictures come out smallest first.
    std::map<int, std::vector<Candidate>> bySize;
    for (std::size_t i = 0; i < group.images.size(); ++i) {
        const CursorImage &c = group.images[i];
        // Images with no bytes, with a header that does not probe, or with a side outside 1 ..
        // kMaxXcursorSide are never candidates.
        if (!c.data)
            continue;
        const auto info = probeIconImage(*c.data);
        if (!info || info->width <= 0 || info->height <= 0 || info->width > kMaxXcursorSide ||
            info->height > kMaxXcursorSide)
            continue;
        bySize[nominalSide(info->width, info->height)].push_back({static_cast<int>(i), info->bitCount});
    }
    std::map<int, std::vector<int>> out;
    for (auto &[size, candidates] : bySize) {
        // Stable, so equal depths keep the group's order. Example: image 0 32x32 at 4 bits, image
        // 1 32x32 at 32 bits, image 2 48x48 at 8 bits give {32: [1, 0], 48: [2]}.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate &a, const Candidate &b) { return a.bitCount > b.bitCount; });
        for (const Candidate &c : candidates)
            out[size].push_back(c.index);
    }
    return out;
}

// A hotspot inside the picture: libXcursor refuses one past its edge.
int clampHotspot(int hot, int side) {
    // Example: hotspot 40 on a 32-wide picture becomes 31, a negative one becomes 0; a zero side
    // gives the range 0 .. 0.
    return std::clamp(hot, 0, std::max(0, side - 1));
}

// The deepest image of each size that decodes; a budget that cannot pay is an error.
Expected<std::vector<XcursorPicture>> stillImages(const CursorGroup &group, WorkBudget *budget) {
    std::vector<XcursorPicture> out;
    // Candidates come deepest first, so the first that decodes is the one kept; a size none of
    // whose candidates decode is left out.
    for (const auto &[size, candidates] : imagesBySize(group)) {
        for (const int index : candidates) {
            const CursorImage &c = group.images[static_cast<std::size_t>(index)];
            const auto picture = decodeIconImageFor(*c.data, budget);
            // A failed decode, a budget refusal included, ends the whole export rather than
            // falling to a shallower image.
            if (!picture)
                return picture.error();
            // An empty decode is not an error: the next, shallower candidate is tried.
            if (!picture->image || picture->image->isNull())
                continue;
            // The size key comes from the probed header while the hotspot is clamped to the
            // decoded picture's sides; the delay stays 0 for still cursors.
            out.push_back(XcursorPicture{size, clampHotspot(c.hotspotX, picture->image->width),
                                         clampHotspot(c.hotspotY, picture->image->height), 0, picture->image});
            break;
        }
    }
    return out;
}

} // namespace

// One entry per stored image, missing ones included, so entry positions match image positions;
// measureStoredImage falls back on the cursor entry's own width, height and depth. Hotspots are
// not carried.
std::vector<IconEntry> cursorIconEntries(const CursorGroup &group) {
    std::vector<IconEntry> entries;
    entries.reserve(group.images.size());
    for (const CursorImage &c : group.images) {
        const StoredImageInfo measured = measureStoredImage(c.data, c.width, c.height, c.bitCount);
        IconEntry e;
        e.width = measured.width;
        e.height = measured.height;
        e.bitCount = measured.bitCount;
        e.data = c.data;
        entries.push_back(std::move(e));
    }
    return entries;
}

namespace {

// The probed header figures and the reader over the image's stored bytes, together.
struct WholeImage {
    ImageInfo info;
    ByteReader bytes;
};

// Image i of a group as a .cur file holds it: its own header's figures and
// its bytes. Missing (a directory entry whose bytes are not all in the file)
// or unreadable, the group gives no cursor file: the one check for the groups
// of executables and for .cur and .ani files alike.
Expected<WholeImage> wholeImage(const CursorGroup &group, std::size_t i, ContainerKind kind) {
    const CursorImage &c = group.images[i];
    // No bytes or an unprobeable header fail before storedImage is asked, and storedImage can
    // still refuse for the given container kind.
    const auto info = c.data ? probeIconImage(*c.data) : std::nullopt;
    IconEntry entry;
    entry.data = c.data;
    auto image = info ? storedImage(entry, kind) : std::nullopt;
    if (!image)
        return noImage("image " + std::to_string(i) + " is missing or unreadable");
    return WholeImage{*info, std::move(*image)};
}

} // namespace

// An empty group or any image that wholeImage refuses makes the whole .cur fail; no partial
// directory is written.
Expected<Bytes> encodeCurFile(const CursorGroup &group, ContainerKind kind, WorkBudget *budget) {
    if (group.images.empty())
        return noImage("the cursor group holds no image");
    std::vector<DirectoryImage> images;
    images.reserve(group.images.size());
    for (std::size_t i = 0; i < group.images.size(); ++i) {
        const CursorImage &c = group.images[i];
        // The entry's figures come from the image's own header.
        auto whole = wholeImage(group, i, kind);
        if (!whole)
            return whole.error();
        const ImageInfo &info = whole->info;
        // 256 and more are stored as 0, as in any icon directory.
        images.push_back({static_cast<std::uint8_t>(info.width >= 256 ? 0 : info.width),
                          static_cast<std::uint8_t>(info.height >= 256 ? 0 : info.height),
                          static_cast<std::uint8_t>(info.bitCount > 0 && info.bitCount < 8 ? 1u << info.bitCount : 0u),
                          static_cast<std::uint16_t>(c.hotspotX), static_cast<std::uint16_t>(c.hotspotY),
                          std::move(whole->bytes)});
    }
    // writeIconDirectory is given the cursor type and the budget, which it may charge for the file
    // it builds.
    return writeIconDirectory(icondir::kTypeCursor, images, budget);
}

Expected<std::vector<XcursorPicture>> xcursorImagesOf(const CursorGroup &group, WorkBudget *budget) {
    auto images = stillImages(group, budget);
    // An error from stillImages passes through as it is; only a success with no picture becomes
    // NoImage.
    if (images && images->empty())
        return noImage("no image of the cursor decodes");
    return images;
}

Expected<std::vector<XcursorPicture>> xcursorImagesOf(const AnimatedCursor &ani, WorkBudget *budget) {
    // Each frame's pictures, decoded once, by the frames the steps show.
    std::map<int, std::vector<XcursorPicture>> frames;
    std::vector<int> sizes;
    for (const AniStep &step : ani.steps) {
        if (frames.count(step.frame) != 0)
            continue;
        auto still = stillImages(ani.frames.at(static_cast<std::size_t>(step.frame)), budget);
        if (!still)
            return still.error();
        // Any shown frame with no decodable image fails the whole animation.
        if (still->empty())
            return noImage("frame " + std::to_string(step.frame) + " has no image that decodes");
        for (const XcursorPicture &i : *still)
            sizes.push_back(i.nominalSize);
        frames.emplace(step.frame, std::move(*still));
    }
    if (frames.empty())
        return noImage("the animation has no step");
    // sizes becomes the union of every frame's nominal sizes, sorted and without repeats: each
    // step is written at each of them.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    // Example: 3 sizes and 10 steps make 30 pictures, checked against kMaxXcursorImages before any
    // scaling is paid for.
    if (sizes.size() * ani.steps.size() > kMaxXcursorImages)
        return Error{ErrorKind::Malformed, 0,
                     "more than " + std::to_string(kMaxXcursorImages) + " pictures for one Xcursor file"};

    // A frame's picture at a size: its own, or its nearest scaled to it (made once).
    std::map<std::pair<int, int>, XcursorPicture> scaled;
    const auto pictureAt = [&](int frame, int size) -> Expected<XcursorPicture> {
        const std::vector<XcursorPicture> &own = frames.at(frame);
        // own is never empty here, since empty frames were refused above.
        const XcursorPicture *nearest = &own.front();
        for (const XcursorPicture &i : own) {
            if (i.nominalSize == size)
                return i;
            const int gap = std::abs(i.nominalSize - size), best = std::abs(nearest->nominalSize - size);
            // Ties go to the larger picture, so scaling is down when it can be: own sizes 32 and
            // 64 asked at 48 are both 16 away, and 64 is chosen.
            if (gap < best || (gap == best && i.nominalSize > nearest->nominalSize))
                nearest = &i;
        }
        // Checked after the exact-match loop, so a frame's own sizes are never cached.
        if (const auto it = scaled.find({frame, size}); it != scaled.end())
            return it->second;
        const RgbaImage &src = *nearest->image;
        const auto side = [&](int v) {
            // Rounded to nearest and at least 1: a 64-wide picture of nominal 64 asked at 48 gives
            // (64*48 + 32) / 64 = 48.
            return std::max(
                1, static_cast<int>((std::int64_t{v} * size + nearest->nominalSize / 2) / nearest->nominalSize));
        };
        const int w = side(src.width), h = side(src.height);
        // The budget pays for the scaling before scaleImage runs.
        if (budget && !budget->spendScaling(src, w, h))
            return budgetExhausted();
        XcursorPicture made{
            size, clampHotspot(static_cast<int>(std::int64_t{nearest->hotspotX} * size / nearest->nominalSize), w),
            clampHotspot(static_cast<int>(std::int64_t{nearest->hotspotY} * size / nearest->nominalSize), h), 0,
            std::make_shared<const RgbaImage>(scaleImage(src, w, h))};
        // The cached copy shares the same image pointer, so encodeXcursor can merge later steps
        // that reuse it.
        scaled.emplace(std::make_pair(frame, size), made);
        return made;
    };

    std::vector<XcursorPicture> out;
    out.reserve(sizes.size() * ani.steps.size());
    // Output is grouped by size: every step at the smallest size, then every step at the next.
    for (const int size : sizes) {
        for (const AniStep &step : ani.steps) {
            auto picture = pictureAt(step.frame, size);
            if (!picture)
                return picture.error();
            // delayMs() is 64-bit; anything above UINT32_MAX is written as UINT32_MAX.
            picture->delayMs = static_cast<std::uint32_t>(std::min<std::uint64_t>(step.delayMs(), UINT32_MAX));
            out.push_back(std::move(*picture));
        }
    }
    return out;
}

Expected<Bytes> encodeXcursor(const std::vector<XcursorPicture> &images, WorkBudget *budget) {
    if (images.empty())
        return noImage("no picture to write");
    if (images.size() > kMaxXcursorImages)
        return Error{ErrorKind::Malformed, 0,
                     "more than " + std::to_string(kMaxXcursorImages) + " pictures for one Xcursor file"};
    // Chunks by what they hold: steps that show the same picture alike share one.
    using Key = std::tuple<const RgbaImage *, int, int, int, std::uint32_t>;
    // Maps each distinct key to its chunk number; try_emplace keeps the first picture seen as the
    // chunk's content.
    std::map<Key, std::size_t> chunkOf;
    std::vector<std::size_t> chunkOfImage(images.size());
    std::vector<const XcursorPicture *> chunks;
    std::uint64_t pixels = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const XcursorPicture &x = images[i];
        if (!x.image || x.image->isNull() || x.image->width > kMaxXcursorSide || x.image->height > kMaxXcursorSide)
            return noImage("picture " + std::to_string(i) + " cannot be stored");
        const Key key{x.image.get(), x.nominalSize, x.hotspotX, x.hotspotY, x.delayMs};
        const auto [it, added] = chunkOf.try_emplace(key, chunks.size());
        if (added) {
            chunks.push_back(&x);
            // Only distinct chunks count toward pixels and bytes: table entries that share a chunk
            // cost 12 bytes each, not a copy.
            pixels += x.image->pixels.size();
        }
        chunkOfImage[i] = it->second;
    }
    const std::uint64_t headerBytes =
        xcursor::kFileHeaderBytes + xcursor::kTocEntryBytes * std::uint64_t{images.size()};
    // Example: two entries sharing one 32x32 chunk give 16 + 24 = 40 header bytes and 40 + 36 +
    // 4096 = 4172 in all.
    const std::uint64_t total = headerBytes + xcursor::kImageHeaderBytes * std::uint64_t{chunks.size()} + 4 * pixels;
    // Both charges are made before a byte is written, so a refusal leaves nothing half built.
    if (budget && (!budget->spendPixels(pixels) || !budget->spendFile(total)))
        return budgetExhausted();

    std::vector<std::uint32_t> position(chunks.size());
    std::uint64_t at = headerBytes;
    for (std::size_t c = 0; c < chunks.size(); ++c) {
        // Offsets run in chunk order after the table; the check below on the last end covers every
        // earlier offset, since they only grow.
        position[c] = static_cast<std::uint32_t>(at);
        at += xcursor::kImageHeaderBytes + 4 * std::uint64_t{chunks[c]->image->pixels.size()};
    }
    if (at > UINT32_MAX)
        return Error{ErrorKind::Malformed, 0, "the pictures take more than an Xcursor file can address"};

    Bytes out;
    out.reserve(total);
    // Little-endian, lowest byte first.
    const auto put32 = [&out](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v >> 16));
        out.push_back(static_cast<std::uint8_t>(v >> 24));
    };
    put32(xcursor::kMagic);
    put32(static_cast<std::uint32_t>(xcursor::kFileHeaderBytes));
    put32(xcursor::kFileVersion);
    put32(static_cast<std::uint32_t>(images.size()));
    // One table entry per picture, in input order, each pointing at its possibly shared chunk.
    for (std::size_t i = 0; i < images.size(); ++i) {
        put32(xcursor::kImageType);
        put32(static_cast<std::uint32_t>(images[i].nominalSize));
        put32(position[chunkOfImage[i]]);
    }
    for (const XcursorPicture *x : chunks) {
        put32(static_cast<std::uint32_t>(xcursor::kImageHeaderBytes));
        put32(xcursor::kImageType);
        put32(static_cast<std::uint32_t>(x->nominalSize));
        put32(xcursor::kImageVersion);
        put32(static_cast<std::uint32_t>(x->image->width));
        put32(static_cast<std::uint32_t>(x->image->height));
        put32(static_cast<std::uint32_t>(x->hotspotX));
        put32(static_cast<std::uint32_t>(x->hotspotY));
        put32(x->delayMs);
        // The format's pixels are premultiplied by their alpha.
        for (const std::uint32_t p : x->image->pixels) {
            const std::uint32_t a = alphaOf(p);
            // Rounded premultiplication: colour 200 at alpha 128 gives (25600 + 127) / 255 = 100;
            // alpha 255 keeps the colour and alpha 0 gives 0.
            const auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            put32(makeArgb(a, mul(redOf(p)), mul(greenOf(p)), mul(blueOf(p))));
        }
    }
    return out;
}

Expected<Bytes> xcursorFileOf(const CursorLibrary &lib, int index, WorkBudget *budget) {
    if (index < 0 || index >= lib.count())
        return Error{ErrorKind::NoSuchGroup, 0, {}};
    Expected<std::vector<XcursorPicture>> images = std::vector<XcursorPicture>{};
    // With an animation, index is only range-checked: the whole animation is written whatever
    // group was asked.
    if (const auto &ani = lib.animation()) {
        images = xcursorImagesOf(*ani, budget);
    } else {
        const auto group = lib.group(index);
        if (!group)
            return group.error();
        images = xcursorImagesOf(*group, budget);
    }
    if (!images)
        return images.error();
    return encodeXcursor(*images, budget);
}

Expected<Bytes> originalCursorFileOf(const CursorLibrary &lib, int index, WorkBudget *budget) {
    if (index < 0 || index >= lib.count())
        return Error{ErrorKind::NoSuchGroup, 0, {}};
    // A .cur or .ani file is copied byte for byte; only the resources of an executable are rebuilt
    // through encodeCurFile.
    if (lib.kind() != CursorFileKind::Resources) {
        // Copied as stored, but only when each of its groups would make a
        // cursor file: every image whole.
        std::optional<CursorGroup> cur;
        std::vector<const CursorGroup *> groups;
        if (const auto &ani = lib.animation()) {
            for (const CursorGroup &frame : ani->frames)
                groups.push_back(&frame);
        } else {
            // A plain cursor file is checked through group 0 alone, whatever index was asked.
            auto group = lib.group(0);
            if (!group)
                return group.error();
            cur = std::move(*group);
            groups.push_back(&*cur);
        }
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (std::size_t i = 0; i < groups[g]->images.size(); ++i) {
                if (auto whole = wholeImage(*groups[g], i, lib.container()); !whole) {
                    // For an animation the error names the frame, as "frame 2: image 0 is missing
                    // or unreadable".
                    if (!lib.animation())
                        return whole.error();
                    return noImage("frame " + std::to_string(g) + ": " + whole.error().detail);
                }
            }
        }
        const ByteReader &file = lib.file();
        // The size limit is checked before the budget is charged, and the charge comes before the
        // bytes are read.
        if (file.size() > kMaxOriginalCursorBytes)
            return Error{ErrorKind::Malformed, 0, "larger than a cursor file can be"};
        if (budget && !budget->spendFile(file.size()))
            return budgetExhausted();
        auto bytes = file.bytes(0, file.size(), kMaxOriginalCursorBytes);
        if (!bytes)
            return Error{ErrorKind::ReadFailed, 0, {}};
        return std::move(*bytes);
    }
    const auto group = lib.group(index);
    if (!group)
        return group.error();
    return encodeCurFile(*group, lib.container(), budget);
}

} // namespace orv
