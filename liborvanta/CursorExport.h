// SPDX-License-Identifier: MIT
#pragma once
// What a cursor becomes when it leaves the file: a cursor group as the
// standard .cur file it was made from, and a cursor group or an animation as
// an Xcursor file, the form X servers and Wayland compositors load cursors in.

#include "platform/CursorLibrary.h"
#include "platform/Error.h"
#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"
#include "platform/RgbaImage.h"
#include "platform/WorkBudget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

// libXcursor refuses files of more images, and images of a larger side.
constexpr std::size_t kMaxXcursorImages = 0x10000;
constexpr int kMaxXcursorSide = 0x7FFF;
// What an exported Xcursor file's name ends in (the format has no extension of its own).
inline constexpr char kXcursorExtension[] = ".xcursor";
// What listing a cursor group may print, charged before it is listed: the
// command line's listing and the library's cursor calls alike.
constexpr std::uint64_t kListedCursorImageBytes = 192;
[[nodiscard]] inline std::uint64_t listedCursorGroupBytes(const CursorGroup &group) {
    return kListedCursorImageBytes * (group.images.size() + 1) + 6 * static_cast<std::uint64_t>(group.name.text.size());
}
// A cursor group's images as icon entries, measured by their own headers
// where they can be: what chooses an image for a size (chooseIconImages),
// draws it and names a picture, as for an icon.
[[nodiscard]] std::vector<IconEntry> cursorIconEntries(const CursorGroup &group);

// A .cur or .ani handed on as stored is copied whole; larger is not a cursor.
constexpr std::uint64_t kMaxOriginalCursorBytes = 256u << 20;

// The group as a .cur file: the 6-byte header (type 2), one 16-byte entry per
// image (the width and height from the image's own header, 0 meaning 256; the
// colour count; the hotspot where an icon keeps planes and bit count; the
// image's length and offset), then every image as the file stores it, without
// the hotspot words of a resource. All or nothing: a missing or unmeasurable
// image makes no file (NoImage). The file is charged to the budget, if given,
// before it is put together (BudgetExhausted when it cannot pay).
[[nodiscard]] Expected<Bytes> encodeCurFile(const CursorGroup &group, ContainerKind kind, WorkBudget *budget = nullptr);

// One picture of an Xcursor file.
struct XcursorPicture {
    int nominalSize = 0; // what a program asks for: the longer side
    int hotspotX = 0;
    int hotspotY = 0;
    std::uint32_t delayMs = 0; // 0 for a still cursor
    // Shared: the steps of an animation show a few frames many times.
    std::shared_ptr<const RgbaImage> image;
};

// The pictures of a cursor group for an Xcursor file: for every size the
// group stores, its deepest image (1, 4 and 8-bit ones through their AND
// mask), with its hotspot, smallest size first. Each image is decoded through
// the budget (its pixels charged first). NoImage when no image decodes.
[[nodiscard]] Expected<std::vector<XcursorPicture>> xcursorImagesOf(const CursorGroup &group, WorkBudget *budget);
// The pictures of an animation: for every size any frame stores, each step
// in order with its delay (a frame without that size gives its nearest one
// scaled to it). Pictures alike are decoded once.
[[nodiscard]] Expected<std::vector<XcursorPicture>> xcursorImagesOf(const AnimatedCursor &ani, WorkBudget *budget);

// The bytes of an Xcursor file of these pictures, grouped by size in the
// order given; the same picture with the same hotspot and delay is stored
// once however many steps show it. Its pixels (premultiplied, as the format
// has them) and the file are charged to the budget before it is put together.
[[nodiscard]] Expected<Bytes> encodeXcursor(const std::vector<XcursorPicture> &images, WorkBudget *budget = nullptr);

// Cursor group index of the library (an .ani's animation for its one group)
// as an Xcursor file.
[[nodiscard]] Expected<Bytes> xcursorFileOf(const CursorLibrary &lib, int index, WorkBudget *budget);
// Cursor group index as its original file: a group of an executable as a
// .cur, a .cur or an .ani file as it is stored.
[[nodiscard]] Expected<Bytes> originalCursorFileOf(const CursorLibrary &lib, int index, WorkBudget *budget);

} // namespace orv
