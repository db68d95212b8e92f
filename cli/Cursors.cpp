// SPDX-License-Identifier: MIT
#include "cli/Cursors.h"

#include "liborvanta/CursorExport.h"
#include "platform/IconLibrary.h"
#include "platform/WorkBudget.h"

#include <sstream>

namespace orv::cli {

namespace {

// What listing a step may print, charged before it is printed.
constexpr std::uint64_t kListedStepBytes = 48;

// One image as a listing shows it. Size and bit count are measured from the stored data, and the
// hotspot comes from the cursor entry. format is the name of the measured state, and bytes is the
// stored length, or 0 when there is no data.
struct ListedImage {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    int hotspotX = 0;
    int hotspotY = 0;
    std::string format;
    std::uint64_t bytes = 0;
};

ListedImage describe(const CursorImage &c, ContainerKind container) {
    const StoredImageInfo measured = measureStoredImage(c.data, c.width, c.height, c.bitCount);
    ListedImage l{measured.width,
                  measured.height,
                  measured.bitCount,
                  c.hotspotX,
                  c.hotspotY,
                  storedImageStateName(measured.state),
                  0};
    if (c.data)
        l.bytes = storedImageLength(*c.data, container).bytes;
    return l;
}

Json imagesJson(const std::vector<ListedImage> &images) {
    Json a = Json::array();
    for (const ListedImage &i : images)
        a.push_back({{"width", i.width},
                     {"height", i.height},
                     {"bits", i.bitCount},
                     {"hotspot_x", i.hotspotX},
                     {"hotspot_y", i.hotspotY},
                     {"format", i.format},
                     {"bytes", i.bytes}});
    return a;
}

// Adds each image to the current line as a tab and then "WxH-BITS FORMAT @X,Y BYTES", for example
// "\t32x32-32 FORMAT @4,2 4264". The caller starts and ends the line.
void printImages(std::ostream &out, const std::vector<ListedImage> &images) {
    for (const ListedImage &i : images)
        out << '\t' << i.width << 'x' << i.height << '-' << i.bitCount << ' ' << i.format << " @" << i.hotspotX << ','
            << i.hotspotY << ' ' << i.bytes;
}

// The images of a group, or nullopt when the budget cannot pay for listing them.
std::optional<std::vector<ListedImage>> listed(const CursorGroup &g, ContainerKind container, WorkBudget &budget) {
    // The whole group is charged before any image is described, so a group the budget refuses adds
    // nothing to the output.
    if (!budget.spendOutput(listedCursorGroupBytes(g)))
        return std::nullopt;
    std::vector<ListedImage> images;
    for (const CursorImage &c : g.images)
        images.push_back(describe(c, container));
    return images;
}

} // namespace

// An opened executable gives its cursor resources. Only a not-a-Windows-executable failure goes on
// to read the input as a standalone cursor file: from the held bytes for standard input, or from
// the file otherwise. Standard input with no held bytes keeps its first error, since there is
// nothing to read again.
Expected<CursorLibrary> cursorsOf(const NamedInput &input, const OpenedInput &opened) {
    if (opened.lib)
        return CursorLibrary::fromResources(opened.lib->resources());
    if (opened.lib.error().kind != ErrorKind::NotAWindowsExecutable || (input.isStandardInput() && !opened.held))
        return opened.lib.error();
    auto lib = input.isStandardInput() ? CursorLibrary::loadFrom(opened.held->source) : CursorLibrary::load(input.file);
    // A RIFF or cursor header that then proves broken says more than "not a Windows executable".
    if (!lib && lib.error().kind == ErrorKind::NotAWindowsExecutable)
        return opened.lib.error();
    return lib;
}

// Lists one input's cursors into records. The text lines are built in plain and written only when
// records are not JSON. Returns true only when the listing is whole and every group was a cursor
// group.
bool listCursorsOne(const NamedInput &input, bool standardInputIsList, bool manyFiles, RecordSink &records,
                    std::ostream &err) {
    const OutputStyle &style = records.style();
    const fs::path shown(input.given);
    // An icon location is refused before anything is opened.
    const OpenedInput opened =
        input.location
            ? OpenedInput{Error::told(ErrorKind::InvalidArgument, "--cursors lists whole files, not icon locations"),
                          nullptr}
            : openNamedInput(input, standardInputIsList);
    const Expected<CursorLibrary> lib = cursorsOf(input, opened);
    if (!lib) {
        report(err, shown, lib.error().message());
        records.failure(shown, lib.error());
        return false;
    }
    // The budget is sized from the file's size, which bounds the output a file claiming many
    // groups can cause.
    WorkBudget budget = WorkBudget::forInput(lib->fileSize());
    const ContainerKind container = lib->container();
    Json cursors = Json::array();
    std::ostringstream plain;
    // The path starts each line only when many files are listed, so one file's lines stay bare.
    const auto linePrefix = [&] {
        if (manyFiles)
            plain << shownPath(shown, style) << '\t';
    };
    bool cut = false;
    bool refused = false; // a group whose header is not a cursor group's
    // An animation is listed as the single cursor at index 0: a line per frame, then one line of
    // steps.
    if (const auto &ani = lib->animation()) {
        // One group: its frames, then its steps.
        Json frames = Json::array();
        for (std::size_t f = 0; f < ani->frames.size() && !cut; ++f) {
            const auto images = listed(ani->frames[f], container, budget);
            if (!images) {
                cut = true;
                break;
            }
            frames.push_back({{"index", f}, {"images", imagesJson(*images)}});
            linePrefix();
            plain << "0\tframe " << f;
            printImages(plain, *images);
            endRecord(plain, style);
        }
        Json steps = Json::array();
        // All steps are charged at once; for example, 1000 steps cost 48000 bytes. When the budget
        // refuses, or a frame was already cut, no steps line is printed and the listing is marked
        // cut.
        if (!cut && budget.spendOutput(kListedStepBytes * ani->steps.size())) {
            linePrefix();
            plain << "0\tsteps";
            for (const AniStep &s : ani->steps) {
                steps.push_back({{"frame", s.frame}, {"delay_ms", s.delayMs()}});
                plain << '\t' << s.frame << ' ' << s.delayMs() << "ms";
            }
            endRecord(plain, style);
        } else {
            cut = true;
        }
        cursors.push_back({{"index", 0}, {"frames", std::move(frames)}, {"steps", std::move(steps)}});
        // A capped step count is told on err, but it does not mark the listing as incomplete.
        if (ani->stepsCapped)
            report(err, shown,
                   "the animation claims " + std::to_string(ani->header.steps) + " steps; only the first " +
                       std::to_string(kMaxAniSteps) + " are read");
    } else {
        const int n = lib->count();
        for (int i = 0; i < n; ++i) {
            const auto g = lib->group(i);
            if (!g) {
                // A group that is not one is told, with why, and the listing is not whole.
                if (!budget.spendOutput(kListedCursorImageBytes)) {
                    cut = true;
                    break;
                }
                const Error &why = g.error();
                report(err, shown, "cursor " + std::to_string(i) + ": " + why.message());
                cursors.push_back(
                    {{"index", i}, {"error", {{"kind", errorKindName(why.kind)}, {"message", why.message()}}}});
                refused = true;
                continue;
            }
            const auto images = listed(*g, container, budget);
            if (!images) {
                cut = true;
                break;
            }
            Json o;
            o["index"] = i;
            if (g->name.isId)
                o["id"] = g->name.id;
            else
                o["name"] = g->name.text;
            o["images"] = imagesJson(*images);
            cursors.push_back(std::move(o));
            linePrefix();
            plain << i << '\t' << (g->name.isId ? "#" + std::to_string(g->name.id) : tools::escapeText(g->name.text));
            printImages(plain, *images);
            endRecord(plain, style);
        }
    }
    std::optional<Error> stopped;
    // The count is the number of entries pushed before the cut, refused groups included. For an
    // animation it is always 1.
    if (cut)
        stopped = Error::told(ErrorKind::BudgetExhausted, "stopped after " + std::to_string(cursors.size()) +
                                                              " cursors: the file claims far more than its size holds");
    if (records.json())
        records.addItems(shown, "cursors", std::move(cursors), manyFiles, stopped);
    else
        records.text() << plain.str();
    // Returns false only after the partial listing has been recorded, so what was read is still
    // shown.
    if (stopped) {
        report(err, shown, stopped->message());
        return false;
    }
    return !refused;
}

} // namespace orv::cli
