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

// The window of the file holding an image exactly as it is stored. NE lengths
// are padded to the alignment unit, so an NE image is cut to the length its
// own header gives (iconImageLength); PE and .ico images keep their stated
// length. nullopt when the image is missing, empty, larger than
// kMaxIconImageBytes, or an NE image whose length cannot be measured.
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
// A stored PNG is given as it is stored (up to its IEND chunk) when it is
// sound (decodePngChecked), and encoded afresh from its pixels otherwise
// (here and in the streaming form below).
[[nodiscard]] SizedPictures nativePictures(const IconLibrary &lib, int index);
// Every image of group index at its native size, in group order, handed to
// sink one at a time: a picture is decoded, encoded and given away before the
// next, so a group never has more than one in memory. With a budget, each
// image's pixels are charged before it is decoded and each PNG as a file
// before it is handed on (a missing or broken one as the message about it);
// false when the budget ran out (the images after that are not made).
[[nodiscard]] bool nativePictures(const IconLibrary &lib, int index,
                                  const std::function<void(const SizedPicture &)> &sink, WorkBudget *budget = nullptr);
// The image chooseIconEntry picks for size, scaled to size by size as the
// window draws it (a stored PNG already of that size as it is stored); NoImage
// when there is none or it does not decode, BudgetExhausted when the budget
// (if given) cannot pay for it.
[[nodiscard]] Expected<SizedPicture> pictureAtSize(const IconLibrary &lib, int index, int size,
                                                   WorkBudget *budget = nullptr);

// The picture a program gets of group index, its shape always kept. Size 0:
// the group's largest image (the entry chooseIconEntry picks for its longest
// side) at its own size, a sound stored PNG as it is stored. Size N: exactly N
// by N, the image chooseIconEntry picks for N scaled to fit and centred on
// transparency (fitCentred; a stored N by N image as it is). NoImage (a null
// picture) when the group has no image that decodes, BudgetExhausted when the
// budget cannot pay.
[[nodiscard]] Expected<SizedPicture> shapedPicture(const IconLibrary &lib, int index, int size,
                                                   WorkBudget *budget = nullptr);
[[nodiscard]] RgbaImage shapedImage(const IconLibrary &lib, int index, int size, WorkBudget *budget = nullptr);

// A picture as the bytes of a PNG file; nullopt when it cannot be encoded.
// With a budget, its pixels and the most bytes it can encode to are charged
// before encoding (what it did not use is given back after), and nullopt
// when the budget cannot pay; the file written of it is the caller's charge.
[[nodiscard]] std::optional<Bytes> encodePng(const RgbaImage &image, WorkBudget *budget = nullptr);

} // namespace orv
