// SPDX-License-Identifier: MIT
// The export engine without a toolkit or the command line: what each kind of
// item makes and how it is named, the run's order and stops on any number of
// threads, and the targets of a batch.
#include "liborvanta/ExportEngine.h"
#include "liborvanta/GroupExport.h"
#include "support/HostileFiles.h"
#include "support/Libraries.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace orv;
using namespace orv::test;
namespace fs = std::filesystem;

namespace {

struct TempFolder {
    TempFolder() {
        std::string name = (fs::temp_directory_path() / "orvanta-engine-XXXXXX").string();
        path = ::mkdtemp(name.data());
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

Bytes readBytes(const fs::path &p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Group 0: a 16 by 16 and two 32 by 32 images of 24 bits (the second a
// repeat of the first's size); group 1: an image the file does not hold.
Bytes twoGroups() {
    std::vector<PeResource> r;
    r.push_back({3, u"", 1, 0x409, buildDib(16, 16, 24, 0xFF0000)});
    r.push_back({3, u"", 2, 0x409, buildDib(32, 32, 24, 0x00FF00)});
    r.push_back({3, u"", 3, 0x409, buildDib(32, 32, 24, 0x0000FF)});
    r.push_back({14, u"", 1, 0x409, buildGroup({{16, 16, 24, 1}, {32, 32, 24, 2}, {32, 32, 24, 3}})});
    r.push_back({14, u"", 2, 0x409, buildGroup({{32, 32, 24, 9}})});
    return buildPe(r);
}

// windres' library of two cursor groups (0, POINTER, of icotool's point.cur;
// 1, ID 3, of busy.cur), and point.cur itself.
const fs::path kCursorLibrary = fs::path(ORVANTA_FIXTURES_DIR) / "pe32_cursors.dll";
const fs::path kPointCur = fs::path(ORVANTA_FIXTURES_DIR) / "src" / "point.cur";

// A cursor group of one entry whose RT_CURSOR the file does not hold.
Bytes cursorGroupWithoutItsImage() {
    Bytes group = buildGroup({{32, 32, 32, 9}});
    put16(group, 2, 2); // a cursor group's type
    return buildPe({{12, u"", 1, 0x409, group}});
}

// A .cur file whose entries all point at one 1024 by 1024 PNG: far more to
// decode than its size can pay for.
Bytes cursorOfOneHugeImageManyTimes(std::uint16_t entries) {
    const Bytes png = hostile::pngImage(1024, 1024);
    Bytes cur = {0, 0, 2, 0, static_cast<std::uint8_t>(entries), static_cast<std::uint8_t>(entries >> 8)};
    const std::size_t imageAt = 6 + 16 * std::size_t{entries};
    for (std::uint16_t i = 0; i < entries; ++i) {
        const std::size_t e = cur.size();
        cur.resize(e + 16, 0);
        put32(cur, e + 8, static_cast<std::uint32_t>(png.size()));
        put32(cur, e + 12, static_cast<std::uint32_t>(imageAt));
    }
    cur.insert(cur.end(), png.begin(), png.end());
    return cur;
}

std::vector<std::string> namesOf(const ExportedItem &made) {
    std::vector<std::string> names;
    for (const auto &m : made.made)
        names.push_back(std::holds_alternative<ExportedFile>(m) ? std::get<ExportedFile>(m).target.filename().string()
                                                                : "! " + std::get<Error>(m).message());
    return names;
}

// Makes an item under the budget of its library's size and checks what it
// made without a stop: its files' names ("! message" for a problem), each
// file in /out and not empty; where the name is known before the picture is
// made, the first file's is that one.
template <typename Library>
ExportedItem expectMade(const Library &lib, const ExportRecipe &recipe, const ExportSource &named,
                        const ExportItem &item, const std::vector<std::string> &names) {
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    ExportedItem made = exportItem(lib, recipe, "/out", named, item, budget);
    EXPECT_EQ(namesOf(made), names);
    EXPECT_FALSE(made.stop);
    for (const auto &m : made.made) {
        if (const auto *file = std::get_if<ExportedFile>(&m)) {
            EXPECT_EQ(file->target.parent_path(), fs::path("/out"));
            EXPECT_FALSE(file->bytes.empty());
        }
    }
    const auto planned = plannedTarget(recipe, "/out", named, item);
    if (planned && !made.made.empty() && std::holds_alternative<ExportedFile>(made.made.front())) {
        EXPECT_EQ(*planned, std::get<ExportedFile>(made.made.front()).target);
    }
    return made;
}

} // namespace

TEST(ExportEngine, EachShapeMakesAndNamesItsFilesByTheBatchRule) {
    const Bytes bytes = twoGroups();
    const MemorySource source(bytes);
    const IconLibrary lib = test::shownLibrary(source);
    ASSERT_EQ(lib.count(), 2);
    const ExportSource named{"/any/Shell.DLL", "/any/Shell.DLL", {}, {}};
    auto recipe = [](ExportShape shape, ExportFormat format = ExportFormat::Ico, int size = 0) {
        ExportRecipe r;
        r.shape = shape;
        r.format = format;
        r.size = size;
        return r;
    };
    const struct {
        const char *what;
        ExportRecipe recipe;
        ExportItem item;
        std::vector<std::string> names; // "! message" for a problem
    } cases[] = {
        {"bitmap, named by the item's number", recipe(ExportShape::Classic, ExportFormat::Bmp), {0, 7}, {"shell7.bmp"}},
        {"16-colour icon", recipe(ExportShape::Classic, ExportFormat::Ico), {0, 0}, {"shell0.ico"}},
        {"no image to draw", recipe(ExportShape::Classic, ExportFormat::Png), {1, 1}, {"! no image that can be read"}},
        {"as stored", recipe(ExportShape::Original), {0, 3}, {"shell3.ico"}},
        {"as stored, an image missing",
         recipe(ExportShape::Original),
         {1, 1},
         {"! image 0 is missing or cannot be measured"}},
        {"at a size", recipe(ExportShape::AtSize, ExportFormat::Png, 48), {0, 0}, {"shell0-48x48-24.png"}},
        {"every size, a repeat numbered",
         recipe(ExportShape::EverySize),
         {0, 2},
         {"shell2-16x16-24.png", "shell2-32x32-24.png", "shell2-32x32-24-2.png"}},
        {"every size, an image missing",
         recipe(ExportShape::EverySize),
         {1, 1},
         {"! image 0 is missing or cannot be read"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const ExportedItem made = expectMade(lib, c.recipe, named, c.item, c.names);
        for (const auto &m : made.made) {
            if (const Error *problem = std::get_if<Error>(&m)) {
                EXPECT_EQ(problem->kind, ErrorKind::NoImage);
            }
        }
    }
    // The stored group is the file's own bytes: its three images in it, in order.
    WorkBudget budget = WorkBudget::forInput(bytes.size());
    const ExportedItem stored = exportItem(lib, recipe(ExportShape::Original), "/out", named, {0, 0}, budget);
    const Bytes &ico = std::get<ExportedFile>(stored.made.front()).bytes;
    ASSERT_GE(ico.size(), 6u + 3 * 16);
    EXPECT_EQ(ico[4], 3); // three entries
    EXPECT_EQ(ico.size(), 6u + 3 * 16 + buildDib(16, 16, 24).size() + 2 * buildDib(32, 32, 24).size());
}

// The window's bitmaps draw an icon without an image as the bare background,
// and its batches keep whole icons only; the command line keeps what was made.
TEST(ExportEngine, TheWindowsBitmapsAndWholeIconsAreTheRecipesChoice) {
    const Bytes bytes = twoGroups();
    const MemorySource source(bytes);
    const IconLibrary lib = test::shownLibrary(source);
    const ExportSource named{"shell.dll", "shell.dll", {}, {}};
    ExportRecipe bare;
    bare.format = ExportFormat::Bmp;
    bare.settings.background = 0x123456;
    bare.blankWithoutImage = true;
    WorkBudget budget = WorkBudget::forInput(bytes.size());
    const ExportedItem made = exportItem(lib, bare, "/out", named, {1, 1}, budget);
    ASSERT_EQ(namesOf(made), std::vector<std::string>{"shell1.bmp"});
    const Bytes &bmp = std::get<ExportedFile>(made.made.front()).bytes;
    // 32 by 32 at 24 bits: a 54-byte header, then rows of 96 bytes, all background (BGR).
    ASSERT_EQ(bmp.size(), 54u + 32 * 96);
    for (std::size_t at = 54; at < bmp.size(); at += 3)
        ASSERT_TRUE(bmp[at] == 0x56 && bmp[at + 1] == 0x34 && bmp[at + 2] == 0x12) << at;

    // One group naming 512 copies of a 1024 by 1024 PNG: the budget of its
    // size runs out part way through the group.
    const Bytes many = hostile::sharedPe(
        {.groupNames = 1, .groupEntries = 512, .iconNames = 512, .image = hostile::pngImage(1024, 1024)});
    const MemorySource manySource(many);
    const IconLibrary big = test::shownLibrary(manySource);
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "whole icons only" : "what was made");
        ExportRecipe every;
        every.shape = ExportShape::EverySize;
        every.wholeItemsOnly = whole;
        WorkBudget spent = WorkBudget::forInput(many.size());
        const ExportedItem part = exportItem(big, every, "/out", named, {0, 0}, spent);
        ASSERT_TRUE(part.stop);
        EXPECT_EQ(part.stop->kind, ErrorKind::BudgetExhausted);
        if (whole) {
            EXPECT_TRUE(part.made.empty());
        } else {
            EXPECT_GT(part.made.size(), 1u);
            EXPECT_LT(part.made.size(), 512u);
        }
    }
}

// Items are taken in order whatever the jobs; a source is left at its stop
// (a budget, a file gone since it was planned, or a taker that refuses), and
// the next source goes on.
TEST(ExportEngine, ARunTakesInOrderAndLeavesASourceAtItsStop) {
    const TempFolder tmp;
    const Bytes bytes = twoGroups();
    auto held = std::make_shared<MemorySource>(bytes);
    const fs::path gone = tmp.path / "gone.dll";
    std::vector<ExportSource> sources(3);
    sources[0] = {"first", "first", held, {{0, 0}, {1, 1}, {0, 2}, {1, 3}}};
    sources[1] = {gone, gone, {}, {{0, 0}, {1, 1}}};
    sources[2] = {"third", "third", held, {{1, 0}, {0, 1}}};
    ExportRecipe recipe;
    recipe.shape = ExportShape::Original;
    for (const unsigned jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> taken;
        ExportRun run(sources, recipe, tmp.path);
        EXPECT_EQ(run.itemCount(), 8u);
        run.run(jobs, [&](const ExportSource &s, const ExportItem &item, ExportedItem &&made) {
            std::string line = s.path.filename().string() + " " + std::to_string(item.number);
            for (const std::string &name : namesOf(made))
                line += " " + name;
            if (made.stop)
                line +=
                    " stop: " + std::string(errorKindName(made.stop->kind)) + " " + std::to_string(made.stop->errnum);
            taken.push_back(line);
            // The first source is refused at its third item.
            return !(s.path == "first" && item.number == 2);
        });
        EXPECT_EQ(taken, (std::vector<std::string>{
                             "first 0 first0.ico",
                             "first 1 ! image 0 is missing or cannot be measured",
                             "first 2 first2.ico",
                             "gone.dll 0 stop: not-found " + std::to_string(ENOENT),
                             "third 0 ! image 0 is missing or cannot be measured",
                             "third 1 third1.ico",
                         }));
    }
}

// A cursor group gives every file of its shape or one problem: the group as
// its .cur (a .cur file as it is stored, with its own extension), an Xcursor
// file, the PNG of the image chosen for a size (named without the size), or
// every image as a PNG named with its size and depth.
TEST(ExportEngine, EachCursorShapeMakesAllItsFilesOrOneProblem) {
    auto fromLibrary = CursorLibrary::load(kCursorLibrary);
    auto fromCur = CursorLibrary::load(kPointCur);
    ASSERT_TRUE(fromLibrary && fromCur);
    const Bytes withoutImage = cursorGroupWithoutItsImage();
    const MemorySource withoutImageSource(withoutImage);
    auto missing = CursorLibrary::loadFrom(withoutImageSource);
    ASSERT_TRUE(missing);
    ASSERT_EQ(missing->count(), 1);
    auto recipe = [](ExportShape shape, int size = 0, const fs::path &chosen = {}) {
        ExportRecipe r;
        r.group = GroupKind::Cursor;
        r.shape = shape;
        r.size = size;
        r.chosen = chosen;
        return r;
    };
    const ExportSource named{"/any/PE32_Cursors.DLL", "/any/PE32_Cursors.DLL", {}, {}};
    const struct {
        const char *what;
        const CursorLibrary &lib;
        ExportRecipe recipe;
        ExportItem item;
        std::vector<std::string> names; // "! message" for a problem
    } cases[] = {
        {"a group as its .cur", *fromLibrary, recipe(ExportShape::Original), {0, 7}, {"pe32_cursors7.cur"}},
        {"a .cur file as stored", *fromCur, recipe(ExportShape::Original), {0, 0}, {"pe32_cursors0.cur"}},
        {"Xcursor", *fromLibrary, recipe(ExportShape::Xcursor), {1, 1}, {"pe32_cursors1.xcursor"}},
        {"at a size", *fromLibrary, recipe(ExportShape::AtSize, 20), {1, 1}, {"pe32_cursors1.png"}},
        {"every size",
         *fromLibrary,
         recipe(ExportShape::EverySize),
         {0, 2},
         {"pe32_cursors2-32x32-32.png", "pe32_cursors2-16x16-4.png"}},
        {"every size, an image missing",
         *missing,
         recipe(ExportShape::EverySize),
         {0, 0},
         {"! image 0 is missing or cannot be read"}},
        {"at a size, an image missing",
         *missing,
         recipe(ExportShape::AtSize, 16),
         {0, 0},
         {"! no image that can be read"}},
        {"as stored, an image missing",
         *missing,
         recipe(ExportShape::Original),
         {0, 0},
         {"! no image to draw: image 0 is missing or unreadable"}},
        {"no such group", *fromLibrary, recipe(ExportShape::Xcursor), {2, 2}, {"! no such icon group"}},
        {"no classic picture",
         *fromLibrary,
         recipe(ExportShape::Classic),
         {0, 0},
         {"! a cursor has no classic picture"}},
        // A single save: the name chosen, whatever its extension; every size named from it.
        {"as stored, chosen", *fromLibrary, recipe(ExportShape::Original, 0, "/out/Mine.bin"), {1, 1}, {"Mine.bin"}},
        {"Xcursor, chosen", *fromLibrary, recipe(ExportShape::Xcursor, 0, "/out/mine"), {1, 1}, {"mine"}},
        {"at a size, chosen", *fromLibrary, recipe(ExportShape::AtSize, 32, "/out/one.png"), {0, 0}, {"one.png"}},
        {"every size, chosen",
         *fromLibrary,
         recipe(ExportShape::EverySize, 0, "/out/all.PNG"),
         {0, 0},
         {"all-32x32-32.png", "all-16x16-4.png"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        (void)expectMade(c.lib, c.recipe, named, c.item, c.names);
    }
    // The windres group is icotool's .cur again, byte for byte; a .cur file is its own bytes.
    for (const CursorLibrary *lib : {&*fromLibrary, &*fromCur}) {
        WorkBudget budget = WorkBudget::forInput(lib->fileSize());
        const ExportedItem stored = exportItem(*lib, recipe(ExportShape::Original), "/out", named, {0, 0}, budget);
        ASSERT_EQ(stored.made.size(), 1u);
        EXPECT_EQ(std::get<ExportedFile>(stored.made.front()).bytes, readBytes(kPointCur));
    }
    // An animation keeps its extension.
    EXPECT_EQ(plannedTarget(recipe(ExportShape::Original), "/out", named, {0, 0}), std::nullopt);
}

// A group the budget cannot pay for gives no file, and stops its source.
TEST(ExportEngine, ACursorGroupTheBudgetCannotPayForStopsWithNoFile) {
    const Bytes huge = cursorOfOneHugeImageManyTimes(64);
    const MemorySource source(huge);
    auto lib = CursorLibrary::loadFrom(source);
    ASSERT_TRUE(lib);
    const ExportSource named{"huge.cur", "huge.cur", {}, {}};
    for (const ExportShape shape : {ExportShape::EverySize, ExportShape::Original}) {
        ExportRecipe recipe;
        recipe.group = GroupKind::Cursor;
        recipe.shape = shape;
        WorkBudget budget = WorkBudget::forInput(huge.size());
        const ExportedItem made = exportItem(*lib, recipe, "/out", named, {0, 0}, budget);
        if (shape == ExportShape::Original) {
            // Copied as stored: nothing to decode.
            EXPECT_EQ(namesOf(made), std::vector<std::string>{"huge0.cur"});
            EXPECT_FALSE(made.stop);
            continue;
        }
        EXPECT_TRUE(made.made.empty());
        ASSERT_TRUE(made.stop);
        EXPECT_EQ(made.stop->kind, ErrorKind::BudgetExhausted);
        // A budget already spent (by another thread's group) stops the next at once.
        const ExportedItem next = exportItem(*lib, recipe, "/out", named, {0, 0}, budget);
        EXPECT_TRUE(next.made.empty());
        ASSERT_TRUE(next.stop);
        EXPECT_EQ(next.stop->kind, ErrorKind::BudgetExhausted);
    }
}

// Cursor sources on any number of threads: each thread opens a source as a
// cursor library (a file by its path, held bytes as they are), the items are
// taken in order with the same files and bytes, and a source is left at its
// stop (a file gone since it was planned, a budget spent).
TEST(ExportEngine, ACursorRunIsTheSameOnAnyNumberOfThreads) {
    const TempFolder tmp;
    const Bytes huge = cursorOfOneHugeImageManyTimes(64);
    const Bytes point = readBytes(kPointCur);
    std::vector<ExportSource> sources(4);
    sources[0] = {kCursorLibrary, kCursorLibrary, {}, {{0, 0}, {1, 1}, {5, 5}, {1, 3}}};
    sources[1] = {tmp.path / "gone.cur", tmp.path / "gone.cur", {}, {{0, 0}}};
    sources[2] = {"huge.cur", "huge.cur", std::make_shared<MemorySource>(huge), {{0, 0}, {0, 1}}};
    sources[3] = {"held.cur", "held.cur", std::make_shared<MemorySource>(point), {{0, 0}}};
    ExportRecipe recipe;
    recipe.group = GroupKind::Cursor;
    recipe.shape = ExportShape::EverySize;
    const std::vector<std::string> expected = {
        "pe32_cursors.dll 0 pe32_cursors0-32x32-32.png pe32_cursors0-16x16-4.png",
        "pe32_cursors.dll 1 pe32_cursors1-48x48-32.png pe32_cursors1-32x32-1.png",
        "pe32_cursors.dll 5 ! no such icon group",
        "pe32_cursors.dll 3 pe32_cursors3-48x48-32.png pe32_cursors3-32x32-1.png",
        "gone.cur 0 stop: not-found " + std::to_string(ENOENT),
        "huge.cur 0 stop: budget-exhausted 0",
        "held.cur 0 held0-32x32-32.png held0-16x16-4.png",
    };
    std::map<std::string, Bytes> first;
    for (const unsigned jobs : {1u, 2u, 4u}) {
        SCOPED_TRACE(jobs);
        std::vector<std::string> taken;
        std::map<std::string, Bytes> files;
        ExportRun run(sources, recipe, tmp.path);
        EXPECT_EQ(run.itemCount(), 8u);
        run.run(jobs, [&](const ExportSource &s, const ExportItem &item, ExportedItem &&made) {
            std::string line = s.path.filename().string() + " " + std::to_string(item.number);
            for (const std::string &name : namesOf(made))
                line += " " + name;
            for (auto &m : made.made) {
                if (auto *file = std::get_if<ExportedFile>(&m))
                    files[file->target.filename().string()] = std::move(file->bytes);
            }
            if (made.stop)
                line +=
                    " stop: " + std::string(errorKindName(made.stop->kind)) + " " + std::to_string(made.stop->errnum);
            taken.push_back(line);
            return true;
        });
        EXPECT_EQ(taken, expected);
        if (first.empty())
            first = files;
        EXPECT_EQ(files.size(), 8u);
        EXPECT_TRUE(files == first) << "the bytes differ from one thread's";
    }
}

// A caller that holds the file open (the window) hands each thread a copy of
// its library: the file, removed since, is not opened again.
TEST(ExportEngine, ACursorRunCanTakeTheCallersOpenLibrary) {
    const TempFolder tmp;
    const fs::path file = tmp.path / "Mine.dll";
    fs::copy_file(kCursorLibrary, file);
    const auto lib = CursorLibrary::load(file);
    ASSERT_TRUE(lib);
    fs::remove(file);
    const std::vector<ExportSource> sources{{file, file, {}, {{1, 1}, {0, 0}}}};
    ExportRecipe recipe;
    recipe.group = GroupKind::Cursor;
    recipe.shape = ExportShape::Original;
    for (const unsigned jobs : {1u, 2u}) {
        ExportRun run(sources, recipe, tmp.path);
        run.setCursorOpener([&](const ExportSource &) -> Expected<CursorLibrary> { return *lib; });
        std::vector<std::string> taken;
        run.run(jobs, [&](const ExportSource &, const ExportItem &, ExportedItem &&made) {
            for (const std::string &name : namesOf(made))
                taken.push_back(name);
            EXPECT_FALSE(made.stop);
            return true;
        });
        EXPECT_EQ(taken, (std::vector<std::string>{"mine1.cur", "mine0.cur"}));
    }
}

TEST(ExportEngine, TargetsRefuseInputsAndANameAnotherSourceTook) {
    const TempFolder tmp;
    const fs::path input = tmp.path / "in.dll";
    { std::ofstream(input) << "input"; }
    ExportTargets targets([](const fs::path &p) { return "<" + p.filename().string() + ">"; });
    targets.addInput(input);
    const fs::path link = tmp.path / "link.ico";
    fs::create_symlink(input, link);
    EXPECT_TRUE(targets.isInput(link)) << "a link to an input is the input";

    const Expected<void> refused = targets.write(link, "a.dll", Bytes{1});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::InvalidArgument);
    EXPECT_EQ(refused.error().message(), "is one of the input files; not written");

    const fs::path shared = tmp.path / "x0.ico";
    ASSERT_TRUE(targets.write(shared, "dir1/x.dll", Bytes{'a'}));
    const Expected<void> taken = targets.write(shared, "dir2/x.dll", Bytes{'b'});
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().kind, ErrorKind::WriteFailed);
    EXPECT_EQ(taken.error().message(), "also the name of an icon of <x.dll>; not overwritten");
    ExportTargets cursors([](const fs::path &p) { return "<" + p.filename().string() + ">"; }, GroupKind::Cursor);
    ASSERT_TRUE(cursors.write(shared, "dir1/x.dll", Bytes{'a'}));
    EXPECT_EQ(cursors.write(shared, "dir2/x.dll", Bytes{'b'}).error().message(),
              "also the name of a cursor of <x.dll>; not overwritten");
    const Expected<void> nowhere = targets.write(tmp.path / "no" / "x1.ico", "dir1/x.dll", Bytes{'c'});
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error().errnum, ENOENT);

    EXPECT_FALSE(fs::exists(shared)) << "nothing is in place before the commit";
    const auto done = targets.commit();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].first, shared);
    EXPECT_TRUE(done[0].second);
    EXPECT_EQ(readBytes(shared), Bytes{'a'});
    EXPECT_EQ(readBytes(input), (Bytes{'i', 'n', 'p', 'u', 't'}));
}
