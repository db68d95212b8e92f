// SPDX-License-Identifier: MIT
#pragma once
// Icons of an executable, library or icon file, the way the system's icon
// extraction sees them: the count of icon groups, the groups in stored order,
// and the image of a group chosen and drawn at a standard size.

#include "platform/ByteSource.h"
#include "platform/Error.h"
#include "platform/FileFinder.h"
#include "platform/ResourceDirectory.h"
#include "platform/RgbaImage.h"
#include "platform/WorkBudget.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv {

constexpr int kLargeIconSize = 32; // SM_CXICON
constexpr int kSmallIconSize = 16; // SM_CXSMICON

enum class ImageEncoding { Dib, Png };

// What an image says about itself in its own header.
struct ImageInfo {
    ImageEncoding encoding = ImageEncoding::Dib;
    int width = 0;
    int height = 0;
    int bitCount = 0;
};

// One image of an icon group. The group's fields are hints; the image's own
// header decides when it is decoded.
struct IconEntry {
    int width = 0; // 0 in the file means 256: iconEntrySide
    int height = 0;
    int colorCount = 0;
    int planes = 0;
    int bitCount = 0;
    std::uint32_t bytesInRes = 0;
    std::uint16_t iconId = 0;       // RT_ICON ID (resource groups only)
    std::optional<ByteReader> data; // nullopt when the image is missing from the file
};

struct IconGroup {
    ResourceName name;
    std::vector<IconEntry> entries;
};

// Caps on untrusted sizes.
constexpr int kMaxIconDimension = 1024;
constexpr std::uint64_t kMaxIconImageBytes = 8u << 20;
constexpr std::size_t kMaxImagesPerGroup = 512;

[[nodiscard]] std::optional<ImageInfo> probeIconImage(const ByteReader &image);

enum class StoredImageState { Dib, Png, Missing, Unreadable };
[[nodiscard]] std::string storedImageStateName(StoredImageState state); // "DIB", "PNG", "missing", "unreadable"

// A stored image as listed, named and chosen: its size and depth from its own
// header, or the hints of its directory (a group's, a cursor's) when the image
// is missing or its header unreadable.
struct StoredImageInfo {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    StoredImageState state = StoredImageState::Missing;
    [[nodiscard]] bool fromHeader() const { return state == StoredImageState::Dib || state == StoredImageState::Png; }
};
// The one measure of a stored image: data's header (probeIconImage), else the
// hints (width and height as sides, 0 already read as 256). No pixel is decoded.
[[nodiscard]] StoredImageInfo measureStoredImage(const std::optional<ByteReader> &data, int width, int height,
                                                 int bitCount);
[[nodiscard]] StoredImageInfo measureStoredImage(const IconEntry &entry);
// The pixels decoding the image makes, from its own header: what a budget is
// charged before decoding it. 0 when the header already says it will not decode.
[[nodiscard]] std::uint64_t decodedPixels(const ByteReader &image);
// The image at its native size, with its
// transparency applied (alpha, or the AND mask); null when it is broken.
[[nodiscard]] RgbaImage decodeIconImage(const ByteReader &image);
// The image decoded for a call. The first time, its pixels and all that
// decoding it may inflate are charged to the budget before any of it is done,
// and the picture is kept by the budget; every later entry, group or cell of
// the call that names the same image gets it again at no charge. A null
// image when it does not decode; BudgetExhausted when the budget cannot pay.
// sound: a stored PNG that may be handed on byte for byte (decodePngChecked).
[[nodiscard]] Expected<DecodedPicture> decodeIconImageFor(const ByteReader &image, WorkBudget *budget);
// How many bytes the image really takes, from its own header: a DIB's header,
// colour table, colour rows and mask rows, or a PNG up to the end of its IEND
// chunk. NE resource lengths are padded to the alignment unit, so this is the
// only way to cut the image out exactly. nullopt when the header is not one we
// know or a PNG's chunks run out of the window; a DIB may measure more than the
// window holds when its mask is cut short.
[[nodiscard]] std::optional<std::uint64_t> iconImageLength(const ByteReader &image);
// What an image is stored as: the bytes it takes in its file. PE and .ico
// images are their stated length. An NE image is cut to what its own header
// measures (iconImageLength, never more than is there); one that cannot be
// measured is stored as its padded length, and is not exact: a copy of it
// would carry the padding, or lose what its header does not describe.
struct StoredLength {
    std::uint64_t bytes = 0;
    bool exact = false;
};
[[nodiscard]] StoredLength storedImageLength(const ByteReader &image, ContainerKind kind);
// What a picture made of a group's image is for: the one thing that makes
// two callers prefer different images.
enum class ImageUse {
    // Drawn at exactly size by size, scaled either way, as the system draws
    // icons (the window's grid cells and its classic 32 by 32 exports and
    // copy): the one entry with the least |w - size| + |h - size| by the
    // group's own sizes, then the bit count nearest to 32 (the image header's
    // where the group gives 0), then the first. Nothing else is tried: an
    // entry that does not decode leaves no picture, as on the system.
    Drawn,
    // A picture handed to another program at size (pictureAt: every export
    // at a size, the library, the thumbnail, a drag): of the images whose
    // header gives a size that can be drawn (a stored PNG's chunks ending
    // inside its data), by their longer side, those at least size from the
    // smallest up (one of exactly size comes first, as it is), then the
    // smaller ones from the largest down (to be enlarged only when nothing
    // larger is stored); of one longer side the larger area, then the deeper,
    // then stored order. Tried in that order until one decodes.
    Picture,
};
// The entries a picture of size by size is made from, in order of preference;
// size 0 asks for the group's largest image (by measureStoredImage). The one
// rule for "which image of a group": every caller asks it.
[[nodiscard]] std::vector<int> chooseIconImages(const std::vector<IconEntry> &entries, int size, ImageUse use);
// The entry the system would draw at size by size: the first of
// chooseIconImages(entries, size, ImageUse::Drawn); -1 for an empty list.
[[nodiscard]] int chooseIconEntry(const std::vector<IconEntry> &entries, int size);
// The picture of those entries drawn at size by size, as the system draws an
// icon (the entry chooseIconEntry gives, scaled either way): the one rule of
// the window's grid cells, for icons and cursors alike. NoImage when that
// entry is missing or does not decode; BudgetExhausted when the budget (if
// given) cannot pay for decoding or scaling it. Each image is drawn once a
// call at each size, however many cells show it.
[[nodiscard]] Expected<RgbaImage> drawnImage(const std::vector<IconEntry> &entries, int size, WorkBudget *budget);

// What a copy cut short inside its resources is to the caller that opens it.
enum class CutCopy {
    // Truncated: a report on the file says so rather than give clean figures.
    Refuse,
    // The library of what it holds before the cut: the window, the walk and
    // the thumbnail show the icons that are there.
    ShowHeld,
};

class IconLibrary {
public:
    // The one way to open a file's icons: the library, or why the file cannot
    // be opened or is not one of ours (Truncated for a copy cut short, unless
    // cut says to show what it holds). A Windows executable without icons
    // opens, with count 0.
    [[nodiscard]] static Expected<IconLibrary> load(const std::filesystem::path &path, CutCopy cut = CutCopy::Refuse);
    // The entry name of an open folder (a walk's probe).
    [[nodiscard]] static Expected<IconLibrary> loadIn(const FolderHandle &folder, const ListedEntry &entry,
                                                      CutCopy cut = CutCopy::Refuse);
    // A file the caller has open; the library reads a duplicate of fd.
    [[nodiscard]] static Expected<IconLibrary> loadDescriptor(int fd, CutCopy cut = CutCopy::Refuse);
    // Bytes in memory, copied: the caller's buffer may go at once.
    [[nodiscard]] static Expected<IconLibrary> loadBytes(std::vector<std::uint8_t> bytes,
                                                         CutCopy cut = CutCopy::Refuse);
    // Over a source the caller keeps alive longer than the library.
    [[nodiscard]] static Expected<IconLibrary> loadFrom(const ByteSource &source, CutCopy cut = CutCopy::Refuse);

    // A library of no file: no icons, kind None (what a cursor file holds).
    IconLibrary() = default;

    [[nodiscard]] ContainerKind kind() const { return dir_.kind(); }
    [[nodiscard]] int count() const;
    [[nodiscard]] std::optional<IconGroup> group(int index) const;
    [[nodiscard]] std::vector<ResourceName> groupNames() const;
    // The image of group index drawn at size by size, or why there is none:
    // NoSuchGroup for an index out of range, NoImage when the group holds no
    // image that can be drawn (the chosen one is missing or does not decode),
    // BudgetExhausted when budget (if given) cannot pay for decoding or
    // scaling it.
    [[nodiscard]] Expected<RgbaImage> image(int index, int size = kLargeIconSize, WorkBudget *budget = nullptr) const;
    [[nodiscard]] const ResourceDirectory &resources() const { return dir_; }
    // The size of the file read: what a call's WorkBudget grows with.
    [[nodiscard]] std::uint64_t fileSize() const { return dir_.file().size(); }

private:
    // The library over an opened file, or the reason it could not be opened.
    [[nodiscard]] static Expected<IconLibrary> over(Expected<std::unique_ptr<FileSource>> file, CutCopy cut);
    [[nodiscard]] static Expected<IconLibrary> overSource(std::shared_ptr<const ByteSource> owned,
                                                          const ByteSource &source, CutCopy cut);
    [[nodiscard]] std::optional<IconGroup> parseGroup(const ResourceItem &item) const;

    std::shared_ptr<const ByteSource> file_; // null when the caller owns the source
    ResourceDirectory dir_;
    // The last group parsed, by where its data lies: thousands of names can
    // point at one group, and a run over every icon would parse it each time.
    struct ParsedGroup {
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::vector<IconEntry> entries;
    };
    mutable std::optional<ParsedGroup> lastGroup_;
};

// The shell's ExtractIconA(0, path, n): icon n at the standard size; null
// when there is none.
[[nodiscard]] RgbaImage ExtractIconImage(const std::filesystem::path &path, int index);

} // namespace orv
