// SPDX-License-Identifier: MIT
#include "liborvanta/ExportEngine.h"

#include "liborvanta/CursorExport.h"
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
    // Only a Classic bmp with blankWithoutImage takes the path below; every other recipe goes
    // through exportBytes, which refuses an icon that has no readable image.
    if (!recipe.blankWithoutImage || recipe.format != ExportFormat::Bmp)
        return exportBytes(lib, index, recipe.format, recipe.settings, &budget);
    const auto icon = lib.image(index, kLargeIconSize, &budget);
    // Only a budget stop ends the item here; any other failure falls through to value_or's empty
    // RgbaImage.
    if (!icon && icon.error().kind == ErrorKind::BudgetExhausted)
        return icon.error();
    Bytes bytes = encodeBmp24(renderIconBitmap(icon.value_or(RgbaImage{}), picCopySide(recipe.settings.twipsPerPixel),
                                               recipe.settings.background));
    if (!budget.spendFile(static_cast<std::uint64_t>(bytes.size())))
        return budgetExhausted();
    return bytes;
}

// Every image of the group at its own size, each named with its size and
// depth (a second alike adds -2...), from the chosen name when there is one;
// a missing or broken one is a problem.
void everySize(const IconLibrary &lib, const fs::path &folder, const fs::path &chosen, const ExportSource &source,
               const ExportItem &item, WorkBudget &budget, ExportedItem &out) {
    PictureTagger tags;
    // Set for each image the walk reports, so a complete walk that saw none can be told from a
    // cut-short one.
    bool any = false;
    const auto complete = nativePictures(
        lib, item.index,
        [&](const SizedPicture &p) {
            any = true;
            // An entry without PNG bytes becomes a problem and takes no tag, so repeat numbering
            // counts written images only.
            if (p.png.empty()) {
                out.made.emplace_back(Error::told(ErrorKind::NoImage, "image " + std::to_string(p.entry) +
                                                                          " is missing or cannot be read"));
                return;
            }
            // Tags are handed out in the order nativePictures reports images, so the repeat
            // suffixes follow that order.
            const PictureTag tag = tags.next(p.width, p.height, p.bitCount);
            out.made.emplace_back(ExportedFile{
                chosen.empty() ? exportTargetPath(folder, source.named, item.number, ExportFormat::Png, tag)
                               : chosenPicturePath(chosen, tag),
                p.png});
        },
        &budget);
    // A walk cut short proves nothing about the icon's images, so the no-images problem is added
    // only when nativePictures reports it complete.
    if (complete && !any)
        out.made.emplace_back(Error::told(ErrorKind::NoImage, "the icon has no images"));
}

// The name of a cursor file of item: the one chosen for a single save, else
// the batch rule with an extension of its own.
fs::path cursorTarget(const ExportRecipe &recipe, const fs::path &folder, const ExportSource &source,
                      const ExportItem &item, const char *extension) {
    // A chosen name is used as given, extension included, so the extension argument only shapes
    // batch names.
    if (!recipe.chosen.empty())
        return recipe.chosen;
    return folder / (exportBaseName(source.named) + std::to_string(item.number) + extension);
}

// A cursor image as a PNG at its own size; NoImage, told which, when it is
// missing or does not decode.
Expected<Bytes> cursorPng(const IconEntry &e, std::size_t index, WorkBudget &budget) {
    // One NoImage error covers an absent entry, an entry that decodes to nothing, and any encode
    // failure but a budget stop.
    const Error missing =
        Error::told(ErrorKind::NoImage, "image " + std::to_string(index) + " is missing or cannot be read");
    if (!e.data)
        return missing;
    const auto picture = decodeIconImageFor(*e.data, &budget);
    if (!picture)
        return picture.error();
    if (!picture->image || picture->image->isNull())
        return missing;
    auto png = encodePng(*picture->image, &budget);
    // A budget stop in encoding keeps its own kind, which the cursor exportItem turns into the
    // source's stop rather than a problem.
    if (!png && png.error().kind != ErrorKind::BudgetExhausted)
        return missing;
    return png;
}

// The PNGs of a cursor group: its picture at side by side (AtSize, the rule
// of every picture at a size), or every image at its own size named with its
// size and depth (from the chosen name of a single save); all or none.
Expected<std::vector<ExportedFile>> cursorPngs(const CursorGroup &g, const ExportRecipe &recipe, const fs::path &folder,
                                               const ExportSource &source, const ExportItem &item, WorkBudget &budget) {
    const std::vector<IconEntry> entries = cursorIconEntries(g);
    std::vector<ExportedFile> files;
    // AtSize makes exactly one PNG, fitted to a square of recipe.size; a chosen name replaces the
    // batch name whole, with no size tag.
    if (recipe.shape == ExportShape::AtSize) {
        const auto picture = pictureAt(entries, recipe.size, PictureFrame::Square, &budget);
        if (!picture)
            return picture.error();
        auto png = picturePng(*picture, &budget);
        if (!png)
            return png.error();
        files.push_back({recipe.chosen.empty() ? exportTargetPath(folder, source.named, item.number, ExportFormat::Png)
                                               : recipe.chosen,
                         std::move(*png)});
        return files;
    }
    PictureTagger tags;
    // The first failing entry returns its error and discards the PNGs already made, so the group
    // yields all its files or none.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto png = cursorPng(entries[i], i, budget);
        if (!png)
            return png.error();
        const IconEntry &e = entries[i];
        const PictureTag tag = tags.next(e.width, e.height, e.bitCount);
        files.push_back({recipe.chosen.empty()
                             ? exportTargetPath(folder, source.named, item.number, ExportFormat::Png, tag)
                             : chosenPicturePath(recipe.chosen, tag),
                         std::move(*png)});
    }
    return files;
}

// Every file of a cursor group in the recipe's shape, or why it gives none.
Expected<std::vector<ExportedFile>> cursorFiles(const CursorLibrary &lib, const ExportRecipe &recipe,
                                                const fs::path &folder, const ExportSource &source,
                                                const ExportItem &item, WorkBudget &budget) {
    const auto one = [&](Expected<Bytes> bytes, const char *extension) -> Expected<std::vector<ExportedFile>> {
        if (!bytes)
            return bytes.error();
        return std::vector<ExportedFile>{{cursorTarget(recipe, folder, source, item, extension), std::move(*bytes)}};
    };
    switch (recipe.shape) {
    case ExportShape::Original:
        // Original keeps the stored file; the library's kind, not the recipe, picks .ani or .cur.
        return one(originalCursorFileOf(lib, item.index, &budget), lib.kind() == CursorFileKind::Ani ? ".ani" : ".cur");
    case ExportShape::Xcursor:
        return one(xcursorFileOf(lib, item.index, &budget), kXcursorExtension);
    case ExportShape::AtSize:
    case ExportShape::EverySize: {
        const auto group = lib.group(item.index);
        if (!group)
            return group.error();
        return cursorPngs(*group, recipe, folder, source, item, budget);
    }
    // Classic has no cursor form. It falls out of the switch to the InvalidArgument below, as
    // would any value outside the enumerators.
    case ExportShape::Classic:
        break;
    }
    return Error::told(ErrorKind::InvalidArgument, "a cursor has no classic picture");
}

} // namespace

std::optional<fs::path> plannedTarget(const ExportRecipe &recipe, const fs::path &folder, const ExportSource &source,
                                      const ExportItem &item) {
    // A chosen name wins for every shape but EverySize, whose several files each derive their own
    // name from it.
    if (!recipe.chosen.empty() && recipe.shape != ExportShape::EverySize)
        return recipe.chosen;
    // For cursors only the Xcursor name is known in advance: Original's extension depends on the
    // file's kind, and the PNG names on the pictures.
    if (recipe.group == GroupKind::Cursor) {
        if (recipe.shape == ExportShape::Xcursor)
            return cursorTarget(recipe, folder, source, item, kXcursorExtension);
        return std::nullopt;
    }
    switch (recipe.shape) {
    case ExportShape::Classic:
        return exportTargetPath(folder, source.named, item.number, recipe.format);
    case ExportShape::Original:
        return exportTargetPath(folder, source.named, item.number, ExportFormat::Ico);
    case ExportShape::AtSize:
    case ExportShape::EverySize:
    case ExportShape::Xcursor:
        break;
    }
    return std::nullopt;
}

ExportedItem exportItem(const IconLibrary &lib, const ExportRecipe &recipe, const fs::path &folder,
                        const ExportSource &source, const ExportItem &item, WorkBudget &budget) {
    ExportedItem out;
    // made records one outcome, either a file at target or the error as a problem of this item.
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
            auto picture = pictureAtSize(lib, item.index, recipe.size, &budget);
            if (!picture) {
                made(picture.error(), {});
                break;
            }
            // The tag is built before the PNG bytes are moved out, since the batch name carries
            // the picture's actual width, height and depth.
            const PictureTag tag{picture->width, picture->height, picture->bitCount};
            // In a batch plannedTarget gives nullopt for AtSize, so the name falls back to the
            // size-tagged one; a chosen name is used unchanged.
            made(std::move(picture->png),
                 plannedTarget(recipe, folder, source, item)
                     .value_or(exportTargetPath(folder, source.named, item.number, ExportFormat::Png, tag)));
            break;
        }
        case ExportShape::EverySize:
            everySize(lib, folder, recipe.chosen, source, item, budget, out);
            break;
        case ExportShape::Xcursor:
            made(Error::told(ErrorKind::InvalidArgument, "an icon has no Xcursor file"), {});
            break;
        }
    }
    // The budget may run out part way, so it is checked again after making. The item then carries
    // the stop, and with wholeItemsOnly its earlier files and problems are dropped.
    if (budget.exhausted()) {
        out.stop = budgetExhausted();
        if (recipe.wholeItemsOnly)
            out.made.clear();
    }
    return out;
}

ExportedItem exportItem(const CursorLibrary &lib, const ExportRecipe &recipe, const fs::path &folder,
                        const ExportSource &source, const ExportItem &item, WorkBudget &budget) {
    ExportedItem out;
    // Another thread's item of the source may have spent the budget already.
    if (budget.exhausted()) {
        out.stop = budgetExhausted();
        return out;
    }
    auto files = cursorFiles(lib, recipe, folder, source, item, budget);
    // On failure, a stop reported by the makers or seen on the shared budget becomes the item's
    // stop; any other error is its one problem.
    if (files) {
        for (ExportedFile &f : *files)
            out.made.emplace_back(std::move(f));
    } else if (files.error().kind == ErrorKind::BudgetExhausted || budget.exhausted()) {
        out.stop = budgetExhausted();
    } else {
        out.made.emplace_back(files.error());
    }
    return out;
}

// ---------------------------------------------------------------------------

ExportRun::ExportRun(const std::vector<ExportSource> &sources, ExportRecipe recipe, fs::path folder)
    : sources_(sources), recipe_(std::move(recipe)), folder_(std::move(folder)) {
    // firstItem_ holds each source's first global item number, then the total. Sources of 3 and 2
    // items give 0, 3, 5.
    firstItem_.reserve(sources.size() + 1);
    std::size_t first = 0;
    for (const ExportSource &s : sources) {
        firstItem_.push_back(first);
        first += s.items.size();
    }
    firstItem_.push_back(first);
    // The default openers make a fresh library on each call, from the held bytes when there are
    // any, else from the path.
    opener_ = [](const ExportSource &s) -> Expected<IconLibrary> {
        if (s.held)
            return IconLibrary::loadFrom(*s.held);
        return IconLibrary::load(s.path);
    };
    cursorOpener_ = [](const ExportSource &s) -> Expected<CursorLibrary> {
        return s.held ? CursorLibrary::loadShared(s.held) : CursorLibrary::load(s.path);
    };
}

void ExportRun::run(unsigned jobs, const Take &take) {
    struct At {
        std::size_t source;
        std::size_t item;
    };
    // at maps a global item number to its source and index there. With 0, 3, 5, n = 4 gives
    // upper_bound at 5, so source 1, item 1. An empty source repeats its start, and upper_bound
    // steps past it.
    auto at = [this](std::size_t n) {
        const auto after = std::upper_bound(firstItem_.begin(), firstItem_.end(), n);
        const auto source = static_cast<std::size_t>(after - firstItem_.begin() - 1);
        return At{source, n - firstItem_[source]};
    };
    // A thread's own library of the source it works on, of the recipe's kind.
    struct Opened {
        std::size_t source = SIZE_MAX;
        std::optional<IconLibrary> icons;
        std::optional<CursorLibrary> cursors;
        std::optional<Error> failure; // why the library is not there
    };
    // One slot per worker index, so each worker keeps its own library without locking; there is at
    // least one slot even for zero jobs.
    std::vector<Opened> opened(std::max(jobs, 1u));
    // The one budget of each source, made by the first thread to need it and
    // dropped once every item of the source has been taken.
    std::mutex budgetsMutex;
    // Slots are filled lazily under budgetsMutex. Each budget lives on the heap, so references
    // handed to workers stay valid.
    std::vector<std::unique_ptr<WorkBudget>> budgets(sources_.size());
    // fileSize sizes a budget only when it is first made; later calls for the source return that
    // budget whatever size they pass.
    auto budgetFor = [&](std::size_t source, std::uint64_t fileSize) -> WorkBudget & {
        const std::lock_guard lock(budgetsMutex);
        auto &made = budgets[source];
        if (!made)
            made.reset(new WorkBudget(WorkBudget::forInput(fileSize))); // not movable: made in place
        return *made;
    };
    const auto open = [this](const ExportSource &s, Opened &into) {
        // The recipe's group picks the opener, so afterwards exactly one of icons, cursors or
        // failure is set.
        if (recipe_.group == GroupKind::Cursor) {
            auto loaded = cursorOpener_(s);
            if (loaded)
                into.cursors = std::move(*loaded);
            else
                into.failure = loaded.error();
        } else if (auto loaded = opener_(s)) {
            into.icons = std::move(*loaded);
        } else {
            into.failure = loaded.error();
        }
    };
    // On a worker.
    auto make = [&](std::size_t n, unsigned worker) {
        const At a = at(n);
        const ExportSource &s = sources_[a.source];
        Opened &mine = opened[worker];
        // A worker reopens only when it moves to another source; items of one source on one worker
        // share the library and its caches.
        if (mine.source != a.source) {
            mine = Opened{};
            open(s, mine); // fails when replaced or removed since it was planned
            mine.source = a.source;
        }
        // A failed open becomes the item's stop. The slot keeps the failure, so later items of
        // that source on this worker fail alike without retrying.
        if (mine.failure) {
            ExportedItem unopened;
            unopened.stop = mine.failure;
            return unopened;
        }
        if (mine.cursors) {
            return exportItem(*mine.cursors, recipe_, folder_, s, s.items[a.item],
                              budgetFor(a.source, mine.cursors->fileSize()));
        }
        return exportItem(*mine.icons, recipe_, folder_, s, s.items[a.item],
                          budgetFor(a.source, mine.icons->fileSize()));
    };
    // On the calling thread, item after item.
    std::size_t current = SIZE_MAX;
    bool stopped = false;
    // Runs on the calling thread in item order; current and stopped describe the source being
    // taken, stopped being reset for each new source.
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
        // Items of a stopped source are still made by the workers, but they are dropped here and
        // never reach take.
        if (stopped)
            return;
        const ExportSource &s = sources_[a.source];
        const bool stops = made.stop.has_value();
        // take still receives the item carrying the stop, with its files and reason; a false
        // answer or that stop ends the source.
        stopped = !take(s, s.items[a.item], std::move(made)) || stops;
    };
    runInOrder<ExportedItem>(jobs, firstItem_.back(), make, takeInOrder);
}

// ---------------------------------------------------------------------------

ExportTargets::ExportTargets(std::function<std::string(const fs::path &)> shown, GroupKind kind)
    : shown_(std::move(shown)), kind_(kind) {
    if (!shown_)
        shown_ = [](const fs::path &p) { return p.string(); };
}

// Files are compared by device and inode, so a link to an input or another spelling of its path
// still matches. A path stat cannot reach gives no key.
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
    // A target that does not exist yet has no key, so it is never an input.
    return key && inputs_.count(*key) != 0;
}

Expected<void> ExportTargets::write(const fs::path &target, const fs::path &source, const Bytes &bytes) {
    if (isInput(target))
        return Error::told(ErrorKind::InvalidArgument, "is one of the input files; not written");
    const auto earlier = written_.find(target);
    // The same target is refused only for a different source; a repeat from the same source
    // reaches batch_.add again.
    if (earlier != written_.end() && earlier->second != source)
        return Error::told(ErrorKind::WriteFailed, std::string("also the name of ") +
                                                       (kind_ == GroupKind::Cursor ? "a cursor" : "an icon") + " of " +
                                                       shown_(earlier->second) + "; not overwritten");
    // Only a file the writer accepted is remembered and queued, so a refused one takes no name and
    // adds no entry to commit's list.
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
    // pending_ is in the order files were added, and each result is paired with the target at its
    // position.
    for (std::size_t i = 0; i < results.size(); ++i)
        done.emplace_back(std::move(pending_[i]), std::move(results[i]));
    // pending_ is cleared but written_ is kept, so a name taken earlier in the batch stays taken
    // after a commit.
    pending_.clear();
    return done;
}

} // namespace orv
