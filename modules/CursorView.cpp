// SPDX-License-Identifier: MIT
#include "modules/CursorView.h"

#include "liborvanta/CursorExport.h"
#include "modules/IconTransfer.h"
#include "modules/WindowTexts.h"
#include "platform/IconLibrary.h"
#include "qt_adapter/QtAdapter.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace orv {

// The same chosen index picks both the icon entry and the group's stored image, so the two lists
// are read in step.
CursorPicture drawCursor(const CursorGroup &group, int pixels, WorkBudget *budget) {
    const std::vector<IconEntry> entries = cursorIconEntries(group);
    CursorPicture drawn;
    drawn.image = toQImage(drawnImage(entries, pixels, budget).value_or(RgbaImage{}));
    const int chosen = chooseIconEntry(entries, pixels);
    // With nothing drawn or no entry chosen, the picture goes back with no hotspot.
    if (drawn.image.isNull() || chosen < 0)
        return drawn;
    const IconEntry &e = entries[static_cast<std::size_t>(chosen)];
    const CursorImage &c = group.images[static_cast<std::size_t>(chosen)];
    // A zero side would divide by zero below, and a hotspot past the image's edge has no place in
    // the square, so both leave the hotspot unset.
    if (e.width <= 0 || e.height <= 0 || c.hotspotX >= e.width || c.hotspotY >= e.height)
        return drawn;
    // The middle of the hotspot's pixel, where the image is scaled to the square.
    const auto at = [](int spot, int side) {
        // At a 32-pixel square, hotspot 5 of a 16-wide image gives floor(5.5 * 32 / 16) = 11.
        return static_cast<int>(std::floor((spot + 0.5) * kLargeIconSize / side));
    };
    drawn.hotspot = QPoint(at(c.hotspotX, e.width), at(c.hotspotY, e.height));
    return drawn;
}

namespace {

// A stored image and its hotspot; the defaulted equality lets addImages drop a second image with
// the same size, depth, format and hotspot.
struct TipImage {
    StoredImage image;
    int hotspotX = 0;
    int hotspotY = 0;
    friend bool operator==(const TipImage &, const TipImage &) = default;
};

// The group's images, each alike once.
void addImages(const CursorGroup &group, std::vector<TipImage> &images) {
    for (const CursorImage &c : group.images) {
        const StoredImageInfo info = measureStoredImage(c.data, c.width, c.height, c.bitCount);
        const TipImage one{
            {info.width, info.height, info.bitCount, info.state == StoredImageState::Png}, c.hotspotX, c.hotspotY};
        // The linear search keeps the first of equal images, in the order the groups and frames
        // list them.
        if (std::find(images.begin(), images.end(), one) == images.end())
            images.push_back(one);
    }
}

} // namespace

// Index 0 of a library that holds an animation stands for the whole animation, not for a single
// group.
QString cursorTipText(const CursorLibrary &lib, int index) {
    std::vector<TipImage> images;
    const auto &ani = lib.animation();
    if (ani && index == 0) {
        for (const CursorGroup &frame : ani->frames)
            addImages(frame, images);
    } else {
        const auto group = lib.group(index);
        // A group that cannot be read gives an empty tip, with no animation line either.
        if (!group)
            return {};
        addImages(*group, images);
    }
    // A stable sort keeps images that listedBefore ranks alike in the order they were first met.
    std::stable_sort(images.begin(), images.end(),
                     [](const TipImage &a, const TipImage &b) { return listedBefore(a.image, b.image); });
    QStringList lines;
    for (const TipImage &i : images)
        lines << texts::kCursorImage.arg(storedImageText(i.image)).arg(i.hotspotX).arg(i.hotspotY);
    // The summary line is added only when the tip stands for the animation; the cast gives arg a
    // 64-bit integer for the millisecond count.
    if (ani && index == 0)
        lines << texts::kAnimationTip.arg(ani->frames.size())
                     .arg(ani->steps.size())
                     .arg(static_cast<qint64>(loopDuration(*ani).count()));
    return lines.join(QLatin1Char('\n'));
}

std::chrono::milliseconds stepDuration(const AniStep &step) {
    // A step of 0 jiffies is counted as 1, so no step lasts zero time.
    return std::chrono::milliseconds(jiffiesToMs(std::max<std::uint32_t>(step.jiffies, 1)));
}

std::chrono::milliseconds loopDuration(const AnimatedCursor &ani) {
    // An animation with no steps has a loop of 0 ms.
    std::chrono::milliseconds total{0};
    for (const AniStep &step : ani.steps)
        total += stepDuration(step);
    return total;
}

} // namespace orv
