// SPDX-License-Identifier: MIT
// libFuzzer target: cursors. One input is opened as a cursor file (.ani,
// .cur, or an executable's cursor groups) and asked what `list --cursors`
// asks: every group or frame with its images' headers and hotspots, the
// steps; then every image is decoded under the fuzz budget, as a picture of
// a cursor would be. Traps when an animation holds more steps than the cap or
// names a frame it does not hold, or when decoding spends more than the budget.

#include "fuzz/FuzzCommon.h"
#include "fuzz/FuzzInput.h"
#include "liborvanta/CursorExport.h"
#include "platform/CursorLibrary.h"
#include "platform/IconLibrary.h"
#include "platform/WorkBudget.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using orv::fuzz::consume;

void readGroup(const orv::CursorGroup &group, orv::WorkBudget &budget) {
    consume(group.name.toString());
    for (const orv::CursorImage &image : group.images) {
        consume(static_cast<std::uint64_t>(image.hotspotX) + static_cast<std::uint64_t>(image.hotspotY));
        if (!image.data)
            continue;
        if (const auto info = orv::probeIconImage(*image.data))
            consume(static_cast<std::uint64_t>(info->width) * static_cast<std::uint64_t>(info->height));
        const auto picture = orv::decodeIconImageFor(*image.data, &budget);
        if (!picture)
            return;
        if (picture->image)
            consume(*picture->image);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const orv::fuzz::FuzzInput input(data, size);
    const auto lib = orv::CursorLibrary::loadFrom(input.source);
    if (!lib) {
        consume(static_cast<std::uint64_t>(lib.error().kind));
        return 0;
    }
    orv::WorkBudget budget = orv::fuzz::budgetFor(size);
    if (const auto &ani = lib->animation()) {
        if (ani->steps.size() > orv::kMaxAniSteps || ani->frames.size() > orv::kMaxAniFrames)
            std::abort();
        for (const orv::AniStep &step : ani->steps) {
            if (step.frame < 0 || static_cast<std::size_t>(step.frame) >= ani->frames.size())
                std::abort();
            consume(step.delayMs());
        }
        for (const orv::CursorGroup &frame : ani->frames) {
            readGroup(frame, budget);
            if (budget.exhausted())
                break;
        }
        return 0;
    }
    const int count = lib->count();
    // Each group is charged for its listing as the command line charges it,
    // a refused one too, so that thousands of junk groups stop as they do there.
    for (int i = 0; i < count && !budget.exhausted(); ++i) {
        const auto group = lib->group(i);
        if (!budget.spendOutput(group ? orv::listedCursorGroupBytes(*group) : orv::kListedCursorImageBytes))
            break;
        if (group)
            readGroup(*group, budget);
    }
    return 0;
}
