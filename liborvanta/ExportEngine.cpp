// SPDX-License-Identifier: MIT
#include "liborvanta/ExportEngine.h"

#include "liborvanta/GroupExport.h"
#include "liborvanta/OrderedWork.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include <sys/stat.h>

namespace orv {

namespace fs = std::filesystem;

namespace {

// A classic 32 by 32 file; a bitmap of an icon without an image is the bare
// background when the recipe says so.
Expected<Bytes> classicBytes(const IconLibrary &lib, int index, const ExportRecipe &recipe, WorkBudget &budget) {
    if (!recipe.blankWithoutImage || recipe.format != ExportFormat::Bmp)
        return exportBytes(lib, index, recipe.format, recipe.settings, &budget);
    const RgbaImage icon = lib.image(index, kLargeIconSize, &budget);
    if (budget.exhausted())
        return budgetExhausted();
    Bytes bytes =
        encodeBmp24(renderIconBitmap(icon, picCopySide(recipe.settings.twipsPerPixel), recipe.settings.background));
    if (!budget.spendFile(static_cast<std::uint64_t>(bytes.size())))
        return budgetExhausted();
    return bytes;
}

// Every image of the group at its own size, each named with its size and
// depth (a second alike adds -2...); a missing or broken one is a problem.
void everySize(const IconLibrary &lib, const fs::path &folder, const ExportSource &source, const ExportItem &item,
               WorkBudget &budget, ExportedItem &out) {
    // Only the sizes of the pictures before one are kept, to number repeats.
    std::vector<PictureTag> before;
    bool any = false;
    const bool complete = nativePictures(
        lib, item.index,
        [&](const SizedPicture &p) {
            any = true;
            if (p.png.empty()) {
                out.made.emplace_back(Error::told(ErrorKind::NoImage, "image " + std::to_string(p.entry) +
                                                                          " is missing or cannot be read"));
                return;
            }
            PictureTag tag{p.width, p.height, p.bitCount, 1};
            for (const PictureTag &q : before) {
                if (q.width == p.width && q.height == p.height && q.bitCount == p.bitCount)
                    ++tag.repeat;
            }
            before.push_back(tag);
            out.made.emplace_back(
                ExportedFile{exportTargetPath(folder, source.named, item.number, ExportFormat::Png, tag), p.png});
        },
        &budget);
    if (complete && !any)
        out.made.emplace_back(Error::told(ErrorKind::NoImage, "the icon has no images"));
}

} // namespace

std::optional<fs::path> plannedTarget(const ExportRecipe &recipe, const fs::path &folder, const ExportSource &source,
                                      const ExportItem &item) {
    switch (recipe.shape) {
    case ExportShape::Classic:
        return exportTargetPath(folder, source.named, item.number, recipe.format);
    case ExportShape::Original:
        return exportTargetPath(folder, source.named, item.number, ExportFormat::Ico);
    case ExportShape::AtSize:
    case ExportShape::EverySize:
        break;
    }
    return std::nullopt;
}

ExportedItem exportItem(const IconLibrary &lib, const ExportRecipe &recipe, const fs::path &folder,
                        const ExportSource &source, const ExportItem &item, WorkBudget &budget) {
    ExportedItem out;
    auto made = [&](Expected<Bytes> bytes, const fs::path &target) {
        // What the budget stopped is the stop's, not a problem of the icon.
        if (budget.exhausted())
            return;
        if (bytes)
            out.made.emplace_back(ExportedFile{target, std::move(*bytes)});
        else
            out.made.emplace_back(bytes.error());
    };
    if (!budget.exhausted()) {
        switch (recipe.shape) {
        case ExportShape::Classic:
            made(classicBytes(lib, item.index, recipe, budget), *plannedTarget(recipe, folder, source, item));
            break;
        case ExportShape::Original:
            made(originalIcoOf(lib, item.index, &budget), *plannedTarget(recipe, folder, source, item));
            break;
        case ExportShape::AtSize: {
            // N by N, the shape kept.
            auto picture = shapedPicture(lib, item.index, recipe.size, &budget);
            if (!picture) {
                made(picture.error(), {});
                break;
            }
            made(std::move(picture->png),
                 exportTargetPath(folder, source.named, item.number, ExportFormat::Png,
                                  PictureTag{picture->width, picture->height, picture->bitCount}));
            break;
        }
        case ExportShape::EverySize:
            everySize(lib, folder, source, item, budget, out);
            break;
        }
    }
    if (budget.exhausted()) {
        out.stop = budgetExhausted();
        if (recipe.wholeItemsOnly)
            out.made.clear();
    }
    return out;
}

// ---------------------------------------------------------------------------

ExportRun::ExportRun(const std::vector<ExportSource> &sources, ExportRecipe recipe, fs::path folder)
    : sources_(sources), recipe_(std::move(recipe)), folder_(std::move(folder)) {
    firstItem_.reserve(sources.size() + 1);
    std::size_t first = 0;
    for (const ExportSource &s : sources) {
        firstItem_.push_back(first);
        first += s.items.size();
    }
    firstItem_.push_back(first);
    opener_ = [](const ExportSource &s) -> Expected<IconLibrary> {
        if (s.held)
            return IconLibrary::fromSource(*s.held);
        return IconLibrary::load(s.path);
    };
}

void ExportRun::run(unsigned jobs, const Take &take) {
    struct At {
        std::size_t source;
        std::size_t item;
    };
    auto at = [this](std::size_t n) {
        const auto after = std::upper_bound(firstItem_.begin(), firstItem_.end(), n);
        const auto source = static_cast<std::size_t>(after - firstItem_.begin() - 1);
        return At{source, n - firstItem_[source]};
    };
    // A thread's own library of the source it works on.
    struct Opened {
        std::size_t source = SIZE_MAX;
        std::optional<IconLibrary> lib;
        std::optional<Error> failure; // why lib is not there
    };
    std::vector<Opened> opened(std::max(jobs, 1u));
    // The one budget of each source, made by the first thread to need it and
    // dropped once every item of the source has been taken.
    std::mutex budgetsMutex;
    std::vector<std::unique_ptr<WorkBudget>> budgets(sources_.size());
    auto budgetFor = [&](std::size_t source, const IconLibrary &lib) -> WorkBudget & {
        const std::lock_guard lock(budgetsMutex);
        auto &made = budgets[source];
        if (!made)
            made.reset(new WorkBudget(WorkBudget::forInput(lib.fileSize()))); // not movable: made in place
        return *made;
    };
    // On a worker.
    auto make = [&](std::size_t n, unsigned worker) {
        const At a = at(n);
        const ExportSource &s = sources_[a.source];
        Opened &mine = opened[worker];
        if (mine.source != a.source) {
            mine.lib.reset();
            mine.failure.reset();
            if (auto loaded = opener_(s))
                mine.lib = std::move(*loaded);
            else
                mine.failure = loaded.error(); // replaced or removed since it was planned
            mine.source = a.source;
        }
        if (mine.failure) {
            ExportedItem unopened;
            unopened.stop = mine.failure;
            return unopened;
        }
        return exportItem(*mine.lib, recipe_, folder_, s, s.items[a.item], budgetFor(a.source, *mine.lib));
    };
    // On the calling thread, item after item.
    std::size_t current = SIZE_MAX;
    bool stopped = false;
    auto takeInOrder = [&](std::size_t n, ExportedItem &&made) {
        const At a = at(n);
        if (a.source != current) {
            // Every item of the source before has been taken: no thread holds its budget.
            if (current != SIZE_MAX) {
                const std::lock_guard lock(budgetsMutex);
                budgets[current].reset();
            }
            current = a.source;
            stopped = false;
        }
        if (stopped)
            return;
        const ExportSource &s = sources_[a.source];
        const bool stops = made.stop.has_value();
        stopped = !take(s, s.items[a.item], std::move(made)) || stops;
    };
    runInOrder<ExportedItem>(jobs, firstItem_.back(), make, takeInOrder);
}

// ---------------------------------------------------------------------------

ExportTargets::ExportTargets(std::function<std::string(const fs::path &)> shown) : shown_(std::move(shown)) {
    if (!shown_)
        shown_ = [](const fs::path &p) { return p.string(); };
}

std::optional<ExportTargets::FileKey> ExportTargets::keyOf(const fs::path &p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return std::nullopt;
    return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void ExportTargets::addInput(const fs::path &input) {
    if (const auto key = keyOf(input))
        inputs_.insert(*key);
}

bool ExportTargets::isInput(const fs::path &target) const {
    const auto key = keyOf(target);
    return key && inputs_.count(*key) != 0;
}

Expected<void> ExportTargets::write(const fs::path &target, const fs::path &source, const Bytes &bytes) {
    if (isInput(target))
        return Error::told(ErrorKind::InvalidArgument, "is one of the input files; not written");
    const auto earlier = written_.find(target);
    if (earlier != written_.end() && earlier->second != source)
        return Error::told(ErrorKind::WriteFailed,
                           "also the name of an icon of " + shown_(earlier->second) + "; not overwritten");
    if (auto added = batch_.add(target, bytes); !added)
        return added;
    written_.emplace(target, source);
    pending_.push_back(target);
    return {};
}

std::vector<std::pair<fs::path, Expected<void>>> ExportTargets::commit() {
    std::vector<Expected<void>> results = batch_.commit();
    std::vector<std::pair<fs::path, Expected<void>>> done;
    done.reserve(results.size());
    for (std::size_t i = 0; i < results.size(); ++i)
        done.emplace_back(std::move(pending_[i]), std::move(results[i]));
    pending_.clear();
    return done;
}

} // namespace orv
