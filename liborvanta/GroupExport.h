// SPDX-License-Identifier: MIT
#pragma once
// Icon groups at full fidelity: a group as the file stores it (one .ico
// holding every image byte for byte), every image of a group as a PNG at its
// own size, and a description of the groups for listing. orvanta-cli exports
// with them, and the window's PNG and original-icon saves and its drags do;
// the window's classic bitmap and 16-colour exports are Export.h's.

#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// Caps on what one group may make us hold: the images of a real group take a
// few hundred KiB, so a larger total is a broken or hostile file.
constexpr std::uint64_t kMaxOriginalIcoBytes = 64u << 20;

struct GroupInfo {
    int index = 0;
    ResourceName name;
    std::vector<StoredImageInfo> images; // measureStoredImage of each entry
};

// Every group of the library in the window's order. With a budget, each group
// is charged what listing it may print (kListedGroupBytes, kListedImageBytes
// and its name), and the list stops at the first group the budget cannot pay
// for: budget->exhausted() then says it is cut short.
[[nodiscard]] std::vector<GroupInfo> describeGroups(const IconLibrary &lib, WorkBudget *budget = nullptr);
constexpr std::uint64_t kListedGroupBytes = 96;
constexpr std::uint64_t kListedImageBytes = 160;
// What listing the group is charged: the command line's listing and the
// library's group calls alike (a name unit may take up to 6 bytes once
// escaped for printing).
[[nodiscard]] std::uint64_t listedGroupBytes(const IconGroup &group);
// What the message about an image that is missing or broken may print.
constexpr std::uint64_t kReportedImageBytes = 128;

// The window of the file holding an image exactly as it is stored
// (storedImageLength). nullopt when the image is missing, empty, larger than
// kMaxIconImageBytes, or not measured exactly (an NE image whose own header
// does not give its length).
[[nodiscard]] std::optional<ByteReader> storedImage(const IconEntry &entry, ContainerKind kind);
// storedImage's bytes.
[[nodiscard]] std::optional<Bytes> storedImageBytes(const IconEntry &entry, ContainerKind kind);

// One image of an .ico or .cur file: the fields of its directory entry as
// they are written, and the image as it is stored.
struct DirectoryImage {
    std::uint8_t width = 0; // 0 stands for 256
    std::uint8_t height = 0;
    std::uint8_t colorCount = 0;
    // Colour planes and bits per pixel in an icon; the hotspot in a cursor.
    std::uint16_t planesOrHotspotX = 0;
    std::uint16_t bitCountOrHotspotY = 0;
    ByteReader image;
};

// The icon directory file of type icondir::kTypeIcon (.ico) or kTypeCursor
// (.cur): the 6-byte header, one 16-byte entry per image (reserved 0, the
// image's length and offset), then the images in order, copied once into a
// file allocated once. Images past kMaxOriginalIcoBytes are Malformed ("its
// images are too large"); with a budget, the file is charged before it is
// made (BudgetExhausted when it cannot pay); an image that can no longer be
// read whole (a file cut short since it was measured) is NoImage, told which.
[[nodiscard]] Expected<Bytes> writeIconDirectory(std::uint16_t type, const std::vector<DirectoryImage> &images,
                                                 WorkBudget *budget = nullptr);

// The group as one .ico: the 6-byte header, one 16-byte entry per image (the
// group's width, height, colour count, planes and bit count, reserved 0, the
// image's length and offset), then the images in group order, each exactly as
// storedImageBytes gives it. All or nothing: a group with no image, or with a
// missing or unmeasurable one, makes no file (NoImage, told which), since it
// could not be the stored group; images past kMaxOriginalIcoBytes are
// Malformed ("its images are too large"). With a budget, the file is charged
// to it before it is put together; when it cannot pay, BudgetExhausted.
[[nodiscard]] Expected<Bytes> encodeOriginalIco(const IconGroup &group, ContainerKind kind,
                                                WorkBudget *budget = nullptr);
// An icon with no image that can be drawn (NoImage, "no image that can be read").
[[nodiscard]] Error noReadableImage();

// encodeOriginalIco of group index of the library; NoImage when there is no
// such group.
[[nodiscard]] Expected<Bytes> originalIcoOf(const IconLibrary &lib, int index, WorkBudget *budget = nullptr);

// One image as a PNG picture, with what names it.
struct SizedPicture {
    int entry = -1; // the group entry it comes from
    int width = 0;  // of the picture written
    int height = 0;
    int bitCount = 0; // of the stored image, from its own header
    Bytes png;        // empty when the image is missing or does not decode
};

struct SizedPictures {
    std::vector<SizedPicture> pictures;
    std::vector<int> brokenEntries; // images that are missing, do not decode, or were past the budget
};

// Every image of group index at its native size, in group order, all at once,
// for a caller that names them together before writing any (the window); the
// call's budget bounds them, and the images past it count as broken.
// A stored PNG is given as picturePng gives it: its picture's chunks as
// they are stored when they decode completely, encoded afresh otherwise
// (here and in the streaming form below).
[[nodiscard]] SizedPictures nativePictures(const IconLibrary &lib, int index);
// Every image of group index at its native size, in group order, handed to
// sink one at a time: a picture is decoded, encoded and given away before the
// next, so a group never has more than one in memory. With a budget, each
// image's pixels are charged before it is decoded and each PNG as a file
// before it is handed on (a missing or broken one as the message about it);
// BudgetExhausted when the budget ran out (the images after that are not made).
[[nodiscard]] Expected<void> nativePictures(const IconLibrary &lib, int index,
                                            const std::function<void(const SizedPicture &)> &sink,
                                            WorkBudget *budget = nullptr);
// How a picture at a size is framed.
enum class PictureFrame {
    // Exactly size by size (size 0: the image's own size): the image scaled
    // by its longer side to size and centred on transparency, its shape kept.
    // Every picture handed to another program is this.
    Square,
    // Within size by size, never enlarged and not framed: a thumbnail, which
    // the file manager frames and enlarges itself.
    Thumbnail,
};

// At most this many images of a group are decoded for one picture, so a
// group of hundreds of broken images costs no more than a few; of one size
// only the first two are tried, so broken copies of the best size do not hide
// a sound image of another.
constexpr int kMaxDecodeAttempts = 8;
constexpr int kMaxDecodeAttemptsPerSize = 2;

// A picture of a group's image at a size, and the stored image it is of.
struct PictureAt {
    int entry = -1;   // the group entry it comes from
    int bitCount = 0; // of the stored image, from its own header
    RgbaImage image;
    // The stored image, when image is it at its own size, unscaled and unframed.
    std::optional<ByteReader> stored;
    bool sound = false; // stored is a PNG found sound as a whole
};

// The one rule for "the picture of an icon at size N", which every program's
// picture at a size follows (export --size and --to, the library and the
// Python module, the thumbnail, the window's PNG save of one size and its
// drags). The image is the first of chooseIconImages(entries, size,
// ImageUse::Picture) that decodes (at most kMaxDecodeAttempts tried): the
// stored image of exactly N, the deepest, as it is; otherwise the smallest
// stored image larger than N, reduced by scaleImage (each pixel the area
// average of what it covers, in premultiplied alpha); only when none is
// larger, the largest, enlarged. Framed as frame says; size 0 asks for the
// largest image at its own size. Decoding, scaling and framing are charged to
// the budget (input and output pixels) before they are done. NoImage when no
// image decodes, BudgetExhausted when the budget cannot pay.
[[nodiscard]] Expected<PictureAt> pictureAt(const std::vector<IconEntry> &entries, int size, PictureFrame frame,
                                            WorkBudget *budget);
// The same of group index of the library.
[[nodiscard]] Expected<PictureAt> pictureAt(const IconLibrary &lib, int index, int size, PictureFrame frame,
                                            WorkBudget *budget);
// A picture as PNG bytes: a stored PNG at its own size as it is stored, only
// its picture's chunks (PngChunks.h) and only when those decode completely
// (charged when that is checked again); any other encoded afresh.
// BudgetExhausted when the budget cannot pay; as encodePng when the picture
// cannot be encoded.
[[nodiscard]] Expected<Bytes> picturePng(const PictureAt &picture, WorkBudget *budget);
// pictureAt(lib, index, size, PictureFrame::Square) as a PNG file, charged
// as a file written.
[[nodiscard]] Expected<SizedPicture> pictureAtSize(const IconLibrary &lib, int index, int size,
                                                   WorkBudget *budget = nullptr);

// A picture as the bytes of a PNG file: NoImage for a null picture, Internal
// when libpng fails. With a budget, its pixels and the most bytes it can
// encode to are charged before encoding (what it did not use is given back
// after), and BudgetExhausted when the budget cannot pay; the file written of
// it is the caller's charge.
[[nodiscard]] Expected<Bytes> encodePng(const RgbaImage &image, WorkBudget *budget = nullptr);

} // namespace orv
