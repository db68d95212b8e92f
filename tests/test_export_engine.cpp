// SPDX-License-Identifier: MIT
// The export engine without a toolkit or the command line: what each kind of
// item makes and how it is named, the run's order and stops on any number of
// threads, and the targets of a batch.
#include "liborvanta/ExportEngine.h"
#include "liborvanta/GroupExport.h"
#include "support/HostileFiles.h"
#include "support/PeBuilder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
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

std::vector<std::string> namesOf(const ExportedItem &made) {
    std::vector<std::string> names;
    for (const auto &m : made.made)
        names.push_back(std::holds_alternative<ExportedFile>(m) ? std::get<ExportedFile>(m).target.filename().string()
                                                                : "! " + std::get<Error>(m).message());
    return names;
}

} // namespace

TEST(ExportEngine, EachShapeMakesAndNamesItsFilesByTheBatchRule) {
    const Bytes bytes = twoGroups();
    const MemorySource source(bytes);
    const IconLibrary lib = IconLibrary::fromSource(source);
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
        WorkBudget budget = WorkBudget::forInput(bytes.size());
        const ExportedItem made = exportItem(lib, c.recipe, "/out", named, c.item, budget);
        EXPECT_EQ(namesOf(made), c.names);
        EXPECT_FALSE(made.stop);
        for (const auto &m : made.made) {
            if (const auto *file = std::get_if<ExportedFile>(&m)) {
                EXPECT_EQ(file->target.parent_path(), fs::path("/out"));
                EXPECT_FALSE(file->bytes.empty());
            } else {
                EXPECT_EQ(std::get<Error>(m).kind, ErrorKind::NoImage);
            }
        }
        // Where the name is known before the picture is made, it is that one.
        if (const auto planned = plannedTarget(c.recipe, "/out", named, c.item);
            planned && std::holds_alternative<ExportedFile>(made.made.front())) {
            EXPECT_EQ(*planned, std::get<ExportedFile>(made.made.front()).target);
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
    const IconLibrary lib = IconLibrary::fromSource(source);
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
    const IconLibrary big = IconLibrary::fromSource(manySource);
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
