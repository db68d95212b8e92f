// SPDX-License-Identifier: MIT
// Files whose entries share nodes and claim far more than they hold
// (support/HostileFiles.h): the answers stay right, a node is read once
// however many entries point at it, and every call's work stops where its
// budget does. Times and memory are the benchmark's (bench/bench_hostile).
#include "liborvanta/Export.h"
#include "liborvanta/GroupExport.h"
#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"
#include "platform/PngCodec.h"
#include "platform/ResourceDirectory.h"
#include "platform/WorkBudget.h"
#include "support/Fixtures.h"
#include "support/HostileFiles.h"
#include "support/Interrupted.h"
#include "support/Libraries.h"
#include "thumbnailer/ThumbnailOutput.h"
#include "thumbnailer/Thumbnailer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using namespace orv::test;
using namespace orv::test::hostile;

namespace {

// Memory that counts the bytes read from it.
class CountingSource final : public ByteSource {
public:
    explicit CountingSource(const Bytes &b) : inner_(b) {}
    [[nodiscard]] std::uint64_t size() const override { return inner_.size(); }
    [[nodiscard]] Expected<void> readAt(std::uint64_t off, void *dst, std::size_t len) const override {
        read += len;
        return inner_.readAt(off, dst, len);
    }
    mutable std::uint64_t read = 0;

private:
    MemorySource inner_;
};

// A library over bytes it keeps alive.
struct Opened {
    explicit Opened(Bytes b) : bytes(std::move(b)), source(bytes), lib(test::shownLibrary(source)) {}
    Bytes bytes;
    CountingSource source;
    IconLibrary lib;
};

constexpr std::uint64_t kMegapixel = 1024 * 1024;

std::size_t lineCount(const std::string &s) {
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
}

// The test's own copy of how much a budget lets through, from its public rates.
std::uint64_t pixelsFor(std::size_t fileBytes) {
    return WorkBudget::kBasePixels + WorkBudget::kPixelsPerInputByte * fileBytes;
}
std::uint64_t outputFor(std::size_t fileBytes) {
    return WorkBudget::kBaseOutputBytes + WorkBudget::kOutputBytesPerInputByte * fileBytes;
}
// What decoding a stored PNG is charged: its pixels and all it may inflate.
std::uint64_t decodeCharge(const Bytes &png) {
    const auto info = probeIconImage(ByteReader(MemorySource(png)));
    return static_cast<std::uint64_t>(info->width) * static_cast<std::uint64_t>(info->height) +
           (pngInflateBound(png.data(), png.size()) + WorkBudget::kInflatedBytesPerPixel - 1) /
               WorkBudget::kInflatedBytesPerPixel;
}

} // namespace

// The shape that made list --json run for minutes: every group name points at
// one language folder and one group of 512 IDs that no RT_ICON entry has.
TEST(SharedNodes, GroupsSharingOneGroupOfAbsentIdsAreRightAndReadOnce) {
    // The group's IDs start above every RT_ICON ID.
    const Opened f(sharedPe({.groupNames = 16384,
                             .groupEntries = 512,
                             .firstIconId = 20000,
                             .iconNames = 16384,
                             .languages = 16384,
                             .image = smallDib()}));
    ASSERT_EQ(f.lib.count(), 16384);

    std::size_t wrong = 0;
    for (int i = 0; i < 16384; ++i) {
        const auto g = f.lib.group(i);
        ASSERT_TRUE(g) << i;
        ASSERT_EQ(g->entries.size(), 512u) << i;
        wrong += g->name.isId && g->name.id == i + 1 ? 0 : 1;
        for (std::size_t k = 0; k < g->entries.size(); ++k)
            wrong += g->entries[k].data || g->entries[k].iconId != 20000 + k ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
    for (const int i : {0, 16383}) {
        const auto img = f.lib.image(i);
        ASSERT_FALSE(img) << i;
        EXPECT_EQ(img.error().kind, ErrorKind::NoImage) << i;
    }
    // The root, the RT_ICON and RT_GROUP_ICON folders, and the one language
    // folder every group shares: 16384 x 512 lookups read nothing more, and
    // the whole walk reads less than the file holds.
    EXPECT_EQ(f.lib.resources().readCounts().directories, 4u);
    EXPECT_LE(f.source.read, f.bytes.size());
}

// Every entry of both types points at one language folder of 16384 entries:
// only its first entry is read, and only once.
TEST(SharedNodes, ALanguageFolderOfThousandsIsReadOnceForItsFirstEntry) {
    const SharedSpec s{
        .groupNames = 4096, .groupEntries = 512, .iconNames = 16384, .languages = 16384, .image = smallDib()};
    const Opened f(sharedPe(s));
    ASSERT_EQ(f.lib.count(), 4096);
    const auto first = f.lib.resources().find(restype::Icon, 1);
    ASSERT_TRUE(first && first->data.valid());
    EXPECT_EQ(first->language, kLanguage) << "the first language of the folder";
    EXPECT_EQ(first->data.size(), s.image.size());

    std::size_t wrong = 0;
    for (int i = 0; i < 4096; ++i) {
        const auto g = f.lib.group(i);
        ASSERT_TRUE(g && g->entries.size() == 512u) << i;
        for (const IconEntry &e : g->entries)
            wrong += e.data && e.data->absoluteOffset() == first->data.absoluteOffset() ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u);
    const auto img = f.lib.image(4095);
    ASSERT_TRUE(img) << img.error().message();
    EXPECT_EQ(img->pixel(3, 3), 0xFF3080C0u);
    // Root, two type folders, two shared language folders; and less read
    // than the file holds, though each language folder claims 16384 entries.
    EXPECT_EQ(f.lib.resources().readCounts().directories, 5u);
    EXPECT_LE(f.source.read, f.bytes.size());
}

// Lookups by ID go through an index now; it must answer as the stored order
// does: the first of equal IDs, and no match for a 31-bit ID whose low 16
// bits happen to be the one asked for.
TEST(SharedNodes, LookupByIdTakesTheFirstOfEqualIdsAndOnlySixteenBitIds) {
    Tree t;
    const std::size_t root = t.directory(0, 2);
    const std::size_t icons = t.directory(0, 4);
    const std::size_t groups = t.directory(0, 1);
    t.subdirectory(root, 0, kRtIcon, icons);
    t.subdirectory(root, 1, kRtGroupIcon, groups);
    auto leaf = [&](const Bytes &data) {
        const std::size_t lang = t.directory(0, 1);
        const std::size_t at = t.blob(data);
        t.entry(lang, 0, kLanguage,
                static_cast<std::uint32_t>(t.dataEntry(at, static_cast<std::uint32_t>(data.size()))));
        return lang;
    };
    // Stored order, IDs not sorted as a linker would: 0x10005, 5, 3, 5.
    t.subdirectory(icons, 0, 0x10005, leaf(buildDib(32, 32, 24, 0x00FF0000)));
    t.subdirectory(icons, 1, 5, leaf(buildDib(32, 32, 24, 0x0000FF00)));
    t.subdirectory(icons, 2, 3, leaf(buildDib(32, 32, 24, 0x000000FF)));
    t.subdirectory(icons, 3, 5, leaf(buildDib(32, 32, 24, 0x00FFFFFF)));
    Bytes group = groupData(3, 5, 32, 24, 0); // names 5, 6 and 7...
    put16(group, 6 + 14 + 12, 3);             // ...made 5, 3 and 7
    t.subdirectory(groups, 0, 1, leaf(group));
    const Opened f(peAround(t.bytes));
    const auto g = f.lib.group(0);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->entries.size(), 3u);
    ASSERT_TRUE(g->entries[0].data && g->entries[1].data);
    EXPECT_EQ(decodeIconImage(*g->entries[0].data).pixel(1, 1), qRgb(0, 255, 0)) << "the first ID 5 in stored order";
    EXPECT_EQ(decodeIconImage(*g->entries[1].data).pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_FALSE(g->entries[2].data) << "no ID 7";
    EXPECT_FALSE(f.lib.resources().find(restype::Icon, 6));
}

// String names: one name shared by every group is read once; names that
// overlap each claim 65535 units, are cut to kMaxNameUnits and read once each.
// Lengths are UTF-8 bytes: the overlapping names' units all read U+FFFF, three
// bytes each.
TEST(SharedNodes, SharedAndOverlappingNamesAreReadOnceAndCut) {
    struct Case {
        bool overlapping;
        std::uint16_t units;
        std::size_t expectedLength; // in UTF-8 bytes
        std::size_t expectedReads;
    } cases[] = {
        {false, 12, 12, 1},
        {true, 0xFFFF, 3 * ResourceDirectory::kMaxNameUnits, 16384},
    };
    for (const Case &c : cases) {
        const Opened f(sharedPe({.groupNames = 16384,
                                 .stringNames = true,
                                 .overlappingNames = c.overlapping,
                                 .nameUnits = c.units,
                                 .iconNames = 1,
                                 .image = smallDib()}));
        ASSERT_EQ(f.lib.count(), 16384);
        for (int pass = 0; pass < 2; ++pass) {
            const std::vector<ResourceName> names = f.lib.groupNames();
            ASSERT_EQ(names.size(), 16384u);
            std::size_t wrong = 0;
            for (const ResourceName &n : names)
                wrong += !n.isId && static_cast<std::size_t>(n.text.size()) == c.expectedLength ? 0 : 1;
            EXPECT_EQ(wrong, 0u) << c.overlapping;
        }
        EXPECT_EQ(f.lib.resources().readCounts().names, c.expectedReads) << c.overlapping;
        EXPECT_EQ(f.lib.group(9)->name.text.size(), c.expectedLength);
    }
}

// NE: thousands of entries pointing at one group and one image; the lookups by
// ID answer as before, present or absent.
TEST(SharedNodes, NeEntriesSharingDataGiveTheRightAnswers) {
    for (const bool present : {true, false}) {
        const Opened f(sharedNe({.groupNames = 2600,
                                 .groupEntries = 512,
                                 .firstIconId = static_cast<std::uint16_t>(present ? 1 : 3000),
                                 .iconNames = 2600,
                                 .image = smallDib()}));
        ASSERT_EQ(f.lib.kind(), ContainerKind::Ne);
        ASSERT_EQ(f.lib.count(), 2600);
        const auto icon = f.lib.resources().find(restype::Icon, 2600);
        ASSERT_TRUE(icon && icon->data.valid());
        std::size_t wrong = 0;
        for (int i = 0; i < 2600; ++i) {
            const auto g = f.lib.group(i);
            ASSERT_TRUE(g && g->entries.size() == 512u) << i;
            for (const IconEntry &e : g->entries) {
                const bool found = e.data && e.data->absoluteOffset() == icon->data.absoluteOffset();
                wrong += found == present ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0u) << present;
        const auto img = f.lib.image(2599);
        EXPECT_EQ(img.has_value(), present);
        if (!img) {
            EXPECT_EQ(img.error().kind, ErrorKind::NoImage);
        }
        // Each type's table is walked once, whatever the lookups.
        EXPECT_LE(f.lib.resources().readCounts().directories, 4u);
    }
}

TEST(WorkBudgetTest, ChargesUntilRefusedAndTakesNothingThen) {
    WorkBudget b(100, 5000);
    EXPECT_TRUE(b.spendPixels(60));
    EXPECT_FALSE(b.spendPixels(41)) << "one more than is left";
    EXPECT_EQ(b.pixelsLeft(), 40u) << "a refusal takes nothing";
    EXPECT_TRUE(b.exhausted());
    EXPECT_TRUE(b.spendPixels(40));
    EXPECT_EQ(b.pixelsLeft(), 0u);

    WorkBudget files(0, 2 * WorkBudget::kBytesPerFile + 10);
    EXPECT_TRUE(files.spendFile(10));
    EXPECT_FALSE(files.spendFile(1));
    EXPECT_TRUE(files.spendFile(0));
    EXPECT_FALSE(files.spendFile(UINT64_MAX));

    EXPECT_EQ(WorkBudget::forInput(1000).pixelsLeft(), pixelsFor(1000));
    EXPECT_EQ(WorkBudget::forInput(1000).outputLeft(), outputFor(1000));
    EXPECT_GT(WorkBudget::forInput(UINT64_MAX).outputLeft(), WorkBudget::forInput(1u << 30).outputLeft());
}

// The pictures kept are the latest, up to kKeptPixels: a batch of distinct
// images holds only the last few, a picture asked for again stays, and the
// latest is kept whatever its size.
TEST(WorkBudgetTest, OnlyTheLatestPicturesAreKept) {
    WorkBudget b(1000, 1000);
    constexpr int kSide = 64; // 4096 pixels: 64 of them fill what is kept
    const auto picture = [](int side) { return DecodedPicture{std::make_shared<const RgbaImage>(side, side), true}; };
    const std::uint64_t fit = WorkBudget::kKeptPixels / (kSide * kSide);
    b.keepPicture(0, 1, picture(kSide));
    for (std::uint64_t i = 1; i < 4 * fit; ++i) {
        b.keepPicture(i, 1, picture(kSide));
        EXPECT_TRUE(b.keptPicture(0, 1)) << "the picture used all along was dropped at " << i;
    }
    std::uint64_t kept = 0;
    for (std::uint64_t i = 1; i < 4 * fit; ++i)
        kept += b.keptPicture(i, 1).has_value();
    EXPECT_EQ(kept, fit - 1);
    EXPECT_TRUE(b.keptPicture(4 * fit - 1, 1));
    EXPECT_FALSE(b.keptPicture(1, 1));
    // One picture larger than all that is kept: kept alone.
    b.keepPicture(100000, 1, picture(1024));
    ASSERT_TRUE(b.keptPicture(100000, 1));
    EXPECT_EQ(b.keptPicture(100000, 1)->image->width, 1024);
    EXPECT_FALSE(b.keptPicture(0, 1));
    // The same image drawn at a side is another picture.
    EXPECT_FALSE(b.keptPicture(100000, 1, 16));
}

// Real files stay far inside their budget: every group listed, every image exported.
TEST(WorkBudgetTest, RealFilesAreNeverCut) {
    for (const char *name : {"pe32_icons.dll", "pe32plus_icons.exe", "ne_icons.icl", "multi.ico"}) {
        const IconLibrary lib = test::shownLibrary(fixture(name));
        ASSERT_GT(lib.count(), 0) << name;
        WorkBudget listing = WorkBudget::forInput(lib.fileSize());
        EXPECT_EQ(describeGroups(lib, &listing).size(), static_cast<std::size_t>(lib.count())) << name;
        WorkBudget pictures = WorkBudget::forInput(lib.fileSize());
        for (int i = 0; i < lib.count(); ++i) {
            EXPECT_TRUE(nativePictures(
                lib, i, [](const SizedPicture &) {}, &pictures))
                << name << " " << i;
            EXPECT_TRUE(exportBytes(lib, i, ExportFormat::Bmp, {}, &pictures)) << name << " " << i;
        }
        EXPECT_FALSE(listing.exhausted() || pictures.exhausted()) << name;
    }
}

// 16384 groups of 512 images would list 8 million images: the listing stops
// at the group its budget cannot pay for.
TEST(WorkBudgetTest, ListingStopsWhereTheBudgetDoes) {
    const Opened f(sharedPe({.groupNames = 16384, .groupEntries = 512, .firstIconId = 1000, .image = smallDib()}));
    WorkBudget budget = WorkBudget::forInput(f.bytes.size());
    const std::vector<GroupInfo> groups = describeGroups(f.lib, &budget);
    const std::uint64_t perGroup = kListedGroupBytes + 512 * kListedImageBytes;
    EXPECT_EQ(groups.size(), outputFor(f.bytes.size()) / perGroup);
    EXPECT_TRUE(budget.exhausted());
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(groups.back().index, static_cast<int>(groups.size()) - 1);
    EXPECT_EQ(groups.back().images.size(), 512u);
    EXPECT_EQ(groups.back().images.front().state, StoredImageState::Missing);
}

// One 1024 by 1024 PNG named by 512 entries: it is decoded once, each
// picture is handed on before the next is made, and the run stops when the
// bytes written run out.
TEST(WorkBudgetTest, PicturesAtEverySizeComeOneAtATimeAndStop) {
    const SharedSpec s{.groupEntries = 512, .iconNames = 512, .image = pngImage(1024, 1024), .groupSide = 256};
    const Opened f(sharedPe(s));
    WorkBudget budget = WorkBudget::forInput(f.bytes.size());
    std::vector<std::uint64_t> leftAtEach;
    const auto complete = nativePictures(
        f.lib, 0,
        [&](const SizedPicture &p) {
            EXPECT_EQ(p.width, 1024);
            EXPECT_EQ(p.png, s.image);
            leftAtEach.push_back(budget.outputLeft());
        },
        &budget);
    ASSERT_FALSE(complete);
    EXPECT_EQ(complete.error().kind, ErrorKind::BudgetExhausted);
    EXPECT_TRUE(budget.exhausted());
    const std::uint64_t perFile = s.image.size() + WorkBudget::kBytesPerFile;
    ASSERT_EQ(leftAtEach.size(), outputFor(f.bytes.size()) / perFile);
    for (std::size_t i = 0; i < leftAtEach.size(); ++i)
        EXPECT_EQ(leftAtEach[i], outputFor(f.bytes.size()) - (i + 1) * perFile)
            << "picture " << i << " came before the next was made";
    EXPECT_EQ(budget.pixelsLeft(), pixelsFor(f.bytes.size()) - decodeCharge(s.image)) << "decoded once";

    // The stored group as one .ico would be 512 copies of the PNG.
    WorkBudget ico = WorkBudget::forInput(f.bytes.size());
    const auto refused = encodeOriginalIco(*f.lib.group(0), f.lib.kind(), &ico);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::BudgetExhausted);
    EXPECT_TRUE(ico.exhausted());
    const auto whole = encodeOriginalIco(*f.lib.group(0), f.lib.kind());
    ASSERT_TRUE(whole) << whole.error().message();
    EXPECT_EQ(static_cast<std::size_t>(whole->size()), 6 + 16 * 512 + 512 * s.image.size());
}

// Many groups naming one big image, or one small one: the image is decoded
// and drawn once, and an export of every icon stops when the bytes written
// run out.
TEST(WorkBudgetTest, ExportOfEveryIconStopsWhenPixelsOrBytesRunOut) {
    const Bytes big = pngImage(1024, 1024);
    struct Case {
        const char *what;
        Bytes image;
        int side;
        ExportFormat format;
        std::uint64_t decodePixels;
        std::uint64_t perIconPixels; // 0: drawn once, at the first
        std::uint64_t perIconBytes;  // what the file written is charged
    } cases[] = {
        {"big PNG", big, 256, ExportFormat::Ico, decodeCharge(big), 0, 766 + WorkBudget::kBytesPerFile},
        {"small DIB", smallDib(), 32, ExportFormat::Bmp, 1024, 0, 3126 + WorkBudget::kBytesPerFile},
    };
    for (const Case &c : cases) {
        const Opened f(sharedPe({.groupNames = 4096, .iconNames = 1, .image = c.image, .groupSide = c.side}));
        ASSERT_EQ(f.lib.count(), 4096);
        WorkBudget budget = WorkBudget::forInput(f.bytes.size());
        int made = 0;
        while (made < f.lib.count() && exportBytes(f.lib, made, c.format, {}, &budget))
            ++made;
        EXPECT_TRUE(budget.exhausted()) << c.what;
        std::uint64_t expected = outputFor(f.bytes.size()) / c.perIconBytes;
        if (c.perIconPixels != 0)
            expected = std::min(expected, (pixelsFor(f.bytes.size()) - c.decodePixels) / c.perIconPixels);
        EXPECT_EQ(static_cast<std::uint64_t>(made), expected) << c.what;
    }
}

// What the command line says when a budget stops it, and that it keeps what
// it has done whole.
TEST(WorkBudgetTest, TheCommandLineStopsWithAMessageAndExitOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();

    const Bytes shared = sharedPe({.groupNames = 16384, .groupEntries = 512, .firstIconId = 1000, .image = smallDib()});
    const std::string sharedFile = folder + "/shared.dll";
    writeBytes(sharedFile, shared);
    const std::size_t listed = outputFor(shared.size()) / (kListedGroupBytes + 512 * kListedImageBytes);

    CliRun r = runCli({"list", sharedFile});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(lineCount(r.out), listed);
    EXPECT_NE(r.err.find("stopped after " + std::to_string(listed) + " icons"), std::string::npos) << r.err;
    r = runCli({"list", "--json", sharedFile});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array().size(), static_cast<qsizetype>(listed));

    const Bytes bigFile =
        sharedPe({.groupEntries = 512, .iconNames = 512, .image = pngImage(1024, 1024), .groupSide = 256});
    const std::string bigPath = folder + "/big.dll";
    writeBytes(bigPath, bigFile);
    const std::string out = folder + "/out";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));
    r = runCli({"export", bigPath, "--all", "--format", "png", "--size", "all", "--out", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("stopped at icon 0"), std::string::npos) << r.err;
    // Decoded once, then copied until the bytes run out.
    const std::size_t written = outputFor(bigFile.size()) / (pngImage(1024, 1024).size() + WorkBudget::kBytesPerFile);
    EXPECT_EQ(lineCount(r.out), written);
    EXPECT_EQ(QDir(QString::fromStdString(out)).entryList(QDir::Files).size(), static_cast<qsizetype>(written));
    const QImage last(QString::fromStdString(out + "/big0-1024x1024-32-" + std::to_string(written) + ".png"));
    EXPECT_EQ(last.width(), 1024) << "the last picture written is whole";
}

// A group of truncated PNGs gives no thumbnail, and no icon on the grid.
TEST(DirectoryCap, TheCommandLineSaysWhenEntriesPastTheCapAreNotRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    constexpr std::size_t cap = ResourceDirectory::kMaxEntriesPerDirectory;
    const struct {
        std::size_t groups;
        bool capped;
    } cases[] = {{cap, false}, {cap + 1, true}, {cap + 7000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.groups);
        const std::string path = dir.filePath(QStringLiteral("groups%1.dll").arg(c.groups)).toStdString();
        writeBytes(path, sharedPe({.groupNames = c.groups, .iconNames = 1, .image = smallDib()}));
        const IconLibrary lib = test::shownLibrary(path);
        EXPECT_EQ(lib.count(), static_cast<int>(cap));
        EXPECT_EQ(lib.resources().entriesCapped(), c.capped);
        for (const char *command : {"info", "list"}) {
            const CliRun r = runCli({command, path});
            EXPECT_EQ(r.err.find("more than " + std::to_string(cap) + " entries") != std::string::npos, c.capped)
                << command << ": " << r.err;
        }
    }
}

TEST(WorkBudgetTest, TruncatedImagesGiveNothing) {
    const Opened f(sharedPe({.groupNames = 64,
                             .groupEntries = 512,
                             .iconNames = 512,
                             .image = pngImage(1024, 1024, 200),
                             .groupSide = 256}));
    EXPECT_FALSE(thumb::thumbnailPng(f.lib, 256));
    WorkBudget page = WorkBudget::forInput(f.bytes.size());
    for (int i = 0; i < 20; ++i) {
        const auto img = f.lib.image(i, kLargeIconSize, &page);
        ASSERT_FALSE(img) << i;
        EXPECT_EQ(img.error().kind, ErrorKind::NoImage) << i << ": " << img.error().message();
    }
}

// --- Pictures whose work is not in their size --------------------------------

// Image data that inflates far past the rows its header needs is a broken
// picture, found before libpng inflates it, and costs what the rows do.
TEST(PictureWork, ImageDataPastItsRowsIsBrokenNotSlower) {
    struct Case {
        const char *what;
        Bytes png;
        bool decodes;
        bool sound;
    } cases[] = {
        {"exact rows", pngFrom(2, 2, pngRows(2, 2, [] { return std::uint8_t{9}; })), true, true},
        {"a few stray bytes", pngBomb(2, 2, 2 * 9 + 100), true, false},
        {"slack exceeded", pngBomb(2, 2, 2 * 9 + kPngInflateSlack + 1), false, false},
        {"1x1 inflating to 64 MiB", pngBomb(1, 1, 64u << 20), false, false},
        {"rows cut short", pngFrom(2, 2, Bytes(10, 0)), false, false},
    };
    for (const Case &c : cases) {
        const PngDecoded d = decodePngChecked(c.png.data(), c.png.size(), kMaxIconDimension);
        EXPECT_EQ(!d.image.isNull(), c.decodes) << c.what;
        EXPECT_EQ(d.sound, c.sound) << c.what;
        if (c.decodes) {
            EXPECT_LE(pngInflateBound(c.png.data(), c.png.size()), 2 * 9 + kPngInflateSlack) << c.what;
        }
    }
}

// One bomb named by 512 groups: every command and the thumbnailer refuse it
// at once, and a call decodes it once (the budget is charged its rows once).
TEST(PictureWork, ASharedBombIsRefusedOncePerCall) {
    const Bytes bomb = pngBomb(1, 1, 64u << 20);
    const Opened f(sharedPe({.groupNames = 512, .iconNames = 1, .image = bomb, .groupSide = 1}));
    ASSERT_EQ(f.lib.count(), 512);
    WorkBudget budget = WorkBudget::forInput(f.bytes.size());
    for (int i = 0; i < f.lib.count(); ++i) {
        const auto img = f.lib.image(i, kLargeIconSize, &budget);
        ASSERT_FALSE(img) << i;
        EXPECT_EQ(img.error().kind, ErrorKind::NoImage) << i << ": " << img.error().message();
        EXPECT_FALSE(exportBytes(f.lib, i, ExportFormat::Bmp, {}, &budget)) << i;
        std::size_t broken = 0;
        EXPECT_TRUE(nativePictures(
            f.lib, i, [&](const SizedPicture &p) { broken += p.png.empty(); }, &budget));
        EXPECT_EQ(broken, 1u);
    }
    EXPECT_FALSE(budget.exhausted());
    EXPECT_EQ(budget.pixelsLeft(), pixelsFor(f.bytes.size()) - decodeCharge(bomb));
    EXPECT_FALSE(thumb::thumbnailPng(f.lib, 256));
}

// A sound picture named by 4 entries of 64 groups is decoded once a
// call, and its stored bytes handed on each time.
TEST(PictureWork, APictureIsDecodedOncePerCall) {
    const Bytes png = pngImage(256, 256);
    const Opened f(sharedPe({.groupNames = 64, .groupEntries = 4, .iconNames = 4, .image = png, .groupSide = 256}));
    WorkBudget budget = WorkBudget::forInput(f.bytes.size());
    const std::uint64_t decode = decodeCharge(png);
    std::size_t copies = 0;
    for (int i = 0; i < f.lib.count(); ++i) {
        ASSERT_TRUE(nativePictures(
            f.lib, i,
            [&](const SizedPicture &p) {
                EXPECT_EQ(p.png, png) << "a sound stored PNG is copied byte for byte";
                ++copies;
            },
            &budget))
            << i;
        if (i == 0) {
            EXPECT_EQ(budget.pixelsLeft(), pixelsFor(f.bytes.size()) - decode);
        }
    }
    EXPECT_EQ(copies, 64u * 4);
    EXPECT_EQ(budget.pixelsLeft(), pixelsFor(f.bytes.size()) - decode);
}

// Growing a one-pixel picture to 1024 by 1024 costs a megapixel of scaling
// and one of encoding: 2000 groups asked at 1024 stop when the pixels run
// out, long before the bytes do.
TEST(PictureWork, UpscalingIsCharged) {
    const Opened f(
        sharedPe({.groupNames = 2000, .iconNames = 1, .image = pngFrom(1, 1, Bytes{0, 1, 2, 3, 4}), .groupSide = 1}));
    WorkBudget budget = WorkBudget::forInput(f.bytes.size());
    int made = 0;
    while (made < f.lib.count() && pictureAtSize(f.lib, made, 1024, &budget))
        ++made;
    EXPECT_TRUE(budget.exhausted());
    EXPECT_LE(static_cast<std::uint64_t>(made), pixelsFor(f.bytes.size()) / (2 * kMegapixel));
    EXPECT_GT(budget.outputLeft(), outputFor(f.bytes.size()) / 2) << "the pixels stopped it, not the bytes";

    // Drawn for a grid, it is grown once and shown in every cell.
    WorkBudget page = WorkBudget::forInput(f.bytes.size());
    for (int i = 0; i < f.lib.count(); ++i) {
        const auto img = f.lib.image(i, 1024, &page);
        ASSERT_TRUE(img) << i << ": " << img.error().message();
        ASSERT_EQ(img->width, 1024) << i;
    }
    const std::uint64_t decode = decodeCharge(pngFrom(1, 1, Bytes{0, 1, 2, 3, 4}));
    EXPECT_EQ(page.pixelsLeft(), pixelsFor(f.bytes.size()) - decode - (kMegapixel + 1));
}

// Noise, the worst case for the encoder: what a budget reserves before
// encoding is a true bound on what comes out, and the picture round-trips.
TEST(PictureWork, EncodingNoiseStaysWithinItsReservation) {
    for (const auto &[w, h] : {std::pair{1024, 1024}, std::pair{1, 1}, std::pair{257, 3}}) {
        const Bytes raw = noiseRows(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
        RgbaImage image(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t *p = raw.data() + static_cast<std::size_t>(y) * (1 + 4 * w) + 1 + 4 * x;
                image.row(y)[x] = makeArgb(p[3], p[0], p[1], p[2]);
            }
        WorkBudget budget(kMegapixel * 2, 8u << 20);
        const auto png = encodePng(image, &budget);
        ASSERT_TRUE(png) << w;
        EXPECT_LE(png->size(), pngEncodeBound(w, h)) << w;
        EXPECT_EQ(budget.outputLeft(), 8u << 20) << "the reservation is given back";
        EXPECT_EQ(budget.pixelsLeft(), kMegapixel * 2 - static_cast<std::uint64_t>(w) * h);
        const PngDecoded back = decodePngChecked(png->data(), png->size(), kMaxIconDimension);
        EXPECT_TRUE(back.sound) << w;
        EXPECT_EQ(back.image, image) << w;

        WorkBudget tight(kMegapixel * 2, pngEncodeBound(w, h) - 1);
        const auto refused = encodePng(image, &tight);
        ASSERT_FALSE(refused) << "refused before encoding";
        EXPECT_EQ(refused.error().kind, ErrorKind::BudgetExhausted);
        EXPECT_EQ(tight.pixelsLeft(), kMegapixel * 2 - static_cast<std::uint64_t>(w) * h);
    }
}

// A stored PNG is copied whole only when sound and made of the picture's
// chunks alone; a broken ancillary chunk is left out with the others, and
// stray image data makes it encoded afresh; either way into a sound PNG.
TEST(PictureWork, OnlySoundStoredPngsAreCopied) {
    struct Case {
        const char *what;
        Bytes png;
        bool copied;
    } cases[] = {
        {"sound", pngImage(16, 16), true},
        {"gAMA of 0", pngZeroGamma(16, 16), false},
        {"stray image data", pngBomb(16, 16, 16 * 65 + 50), false},
        {"ancillary CRC wrong",
         [] {
             Bytes b = pngFrom(16, 16, pngRows(16, 16, [] { return std::uint8_t{3}; }), {{"tEXt", Bytes{'a', 0, 'b'}}});
             b[33 + 8 + 3] ^= 1; // the tEXt chunk's CRC, after IHDR
             return b;
         }(),
         false},
    };
    for (const Case &c : cases) {
        const Opened f(sharedPe({.groupNames = 1, .iconNames = 1, .image = c.png, .groupSide = 16}));
        for (const bool atSize : {false, true}) {
            Bytes out;
            if (atSize) {
                const auto p = pictureAtSize(f.lib, 0, 16);
                ASSERT_TRUE(p) << c.what;
                out = p->png;
            } else {
                const SizedPictures all = nativePictures(f.lib, 0);
                ASSERT_EQ(all.pictures.size(), 1u) << c.what;
                out = all.pictures[0].png;
            }
            EXPECT_EQ(out == c.png, c.copied) << c.what << (atSize ? " at a size" : "");
            const PngDecoded back = decodePngChecked(out.data(), out.size(), kMaxIconDimension);
            EXPECT_TRUE(back.sound) << c.what;
            EXPECT_EQ(back.image, decodeIconImage(*f.lib.group(0)->entries[0].data)) << c.what;
        }
    }
}

// --- Nothing lost on a kill or a full disk -----------------------------------

namespace {

// The names in a folder, hidden ones included.
std::vector<std::string> namesIn(const std::filesystem::path &folder) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a child process and waits for it; its exit status, or minus
// the signal that ended it.
template <typename Body>
int inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

} // namespace

// A batch killed before its commit leaves no file at all, new or replaced.
TEST(KilledWrites, ABatchKilledBeforeItsCommitLeavesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    writeBytes(folder / "old.png", Bytes{1, 2, 3});
    const int ended = inChild([&] {
        BatchWriter batch;
        for (int i = 0; i < 3; ++i)
            (void)batch.add(folder / ("new" + std::to_string(i) + ".png"), pngImage(16, 16));
        (void)batch.add(folder / "old.png", pngImage(16, 16));
        ::raise(SIGKILL);
    });
    EXPECT_EQ(ended, -SIGKILL);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"old.png"});
    EXPECT_EQ(ne::readFile(folder / "old.png"), (Bytes{1, 2, 3}));
}

// The command line killed or interrupted at several moments of an export of
// many pictures made on several threads: only whole targets, and no temporary
// file. SIGINT and SIGTERM end it as they would have (the clean-up runs on
// the thread that writes, the threads that make pictures never take them).
TEST(KilledWrites, AnExportKilledAnyTimeLeavesOnlyWholeFiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    const std::filesystem::path input = folder / "many.dll";
    writeBytes(input, sharedPe({.groupNames = 300, .groupEntries = 4, .iconNames = 4, .image = smallDib()}));
    for (const int sig : {SIGKILL, SIGINT, SIGTERM}) {
        for (const int delayMs : {0, 5, 20, 60, 150, 400}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delayMs) + " ms");
            const std::filesystem::path out = folder / ("out" + std::to_string(sig) + "-" + std::to_string(delayMs));
            std::filesystem::create_directories(out);
            const int status = runInterrupted({ORVANTA_CLI_BIN, "export", input.string(), "--all", "--format", "png",
                                               "--size", "all", "--jobs", "4", "--out", out.string()},
                                              sig, delayMs);
            if (WIFSIGNALED(status))
                EXPECT_EQ(WTERMSIG(status), sig);
            else
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "done before the signal";
            for (const std::string &name : namesIn(out)) {
                EXPECT_EQ(name.rfind(".orvanta-", 0), std::string::npos) << name;
                const Bytes png = ne::readFile(out / name);
                EXPECT_FALSE(decodePngBytes(png.data(), png.size(), kMaxIconDimension).isNull()) << name;
            }
        }
    }
}

// A full disk keeps the old thumbnail. The test cannot mount a small tmpfs
// without privileges, so the child's file size limit (RLIMIT_FSIZE) plays the
// full disk: the system refuses to grow the file past it, as it would a disk
// with no room left.
TEST(KilledWrites, AFullDiskKeepsTheOldThumbnail) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    const Bytes old = pngImage(8, 8);
    writeBytes(folder / "in.dll", Bytes{1});
    writeBytes(folder / "thumb.png", old);
    const Bytes larger = pngFrom(64, 64, noiseRows(64, 64));
    ASSERT_GT(larger.size(), 8192u);
    const int code = inChild([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto r = thumb::writeThumbnailOutput(folder / "in.dll", folder / "thumb.png", larger);
        ::_exit(!r ? 3 : 0);
    });
    EXPECT_EQ(code, 3) << "the write fails";
    EXPECT_EQ(ne::readFile(folder / "thumb.png"), old) << "and the old thumbnail is as it was";
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"in.dll", "thumb.png"}));

    // With room, it is replaced in place.
    const auto r = thumb::writeThumbnailOutput(folder / "in.dll", folder / "thumb.png", larger);
    EXPECT_TRUE(r.has_value()) << r.error().message();
    EXPECT_EQ(ne::readFile(folder / "thumb.png"), larger);
}

// A FIFO, a socket or a folder where a picture is to go is refused by every
// writer, with exit 1 and the same message, and left as it was.
TEST(NonRegularTargets, EveryWriterRefusesThemAlike) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    const std::filesystem::path fifo = folder / "target.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const Expected<void> direct = writeFileAtomically(fifo, pngImage(4, 4));
    EXPECT_EQ(direct.error().message(), kNotRegularMessage);
    BatchWriter batch;
    EXPECT_EQ(batch.add(fifo, pngImage(4, 4)).error().message(), kNotRegularMessage);
    EXPECT_EQ(batch.pending(), 0u);
    const auto thumbnail = thumb::writeThumbnailOutput(folder / "in.dll", fifo, pngImage(4, 4));
    ASSERT_FALSE(thumbnail.has_value());
    EXPECT_EQ(thumbnail.error().message(), kNotRegularMessage);
    EXPECT_TRUE(isNonRegularRefusal(thumbnail.error()));
    EXPECT_TRUE(isNonRegularRefusal(direct.error()));
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still the FIFO";
}

// The writers that put files in place never rename over a link: a link to
// a regular file has that file replaced where it is (in its own folder), the
// link left a link; a link to nothing, to a folder or to a FIFO is refused
// and nothing is made.
TEST(NonRegularTargets, LinksStayLinksForEveryWriter) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path folder = dir.path().toStdString();
    const std::filesystem::path elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    writeBytes(elsewhere / "real.png", Bytes{1});
    ASSERT_EQ(::mkfifo((elsewhere / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(elsewhere / "real.png", folder / "link.png");
    std::filesystem::create_symlink("elsewhere/nothing.png", folder / "dangling.png");
    std::filesystem::create_symlink("elsewhere", folder / "folder.png");
    std::filesystem::create_symlink(elsewhere / "pipe", folder / "pipe.png");
    for (const bool batched : {false, true}) {
        SCOPED_TRACE(batched ? "batch" : "one file");
        const auto write = [&](const std::filesystem::path &target) -> Expected<void> {
            if (!batched)
                return writeFileAtomically(target, pngImage(4, 4));
            BatchWriter batch;
            if (auto added = batch.add(target, pngImage(4, 4)); !added)
                return added;
            return batch.commit().at(0);
        };
        EXPECT_TRUE(write(folder / "link.png").has_value());
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.png"));
        EXPECT_EQ(ne::readFile(elsewhere / "real.png"), pngImage(4, 4));
        writeBytes(elsewhere / "real.png", Bytes{1});
        for (const char *refused : {"dangling.png", "folder.png", "pipe.png"}) {
            const Expected<void> r = write(folder / refused);
            ASSERT_FALSE(r.has_value()) << refused;
            EXPECT_TRUE(std::filesystem::is_symlink(folder / refused)) << refused;
        }
        EXPECT_FALSE(std::filesystem::exists(elsewhere / "nothing.png"));
        EXPECT_TRUE(std::filesystem::is_fifo(elsewhere / "pipe"));
    }
    // Nothing left behind beside the links or the file.
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"dangling.png", "elsewhere", "folder.png", "link.png", "pipe.png"}));
}

// A replaced file keeps its owner and group where the process may set them.
TEST(NonRegularTargets, AReplacedFileKeepsItsOwnerAndGroup) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path target = std::filesystem::path(dir.path().toStdString()) / "kept.png";
    writeBytes(target, Bytes{1});
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // Only a privileged process can hand a file to another owner; any other
    // keeps its own, which the replacement then has too.
    const bool privileged = ::geteuid() == 0;
    const uid_t owner = privileged ? 4242 : ::geteuid();
    const gid_t group = privileged ? 4343 : ::getegid();
    ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    for (const bool batched : {false, true}) {
        if (batched) {
            BatchWriter batch;
            ASSERT_TRUE(batch.add(target, pngImage(4, 4)).has_value());
            ASSERT_TRUE(batch.commit().at(0).has_value());
        } else {
            ASSERT_TRUE(writeFileAtomically(target, pngImage(4, 4)).has_value());
        }
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, owner) << batched;
        EXPECT_EQ(st.st_gid, group) << batched;
        EXPECT_EQ(st.st_mode & 0777, 0640u) << batched;
        EXPECT_EQ(ne::readFile(target), pngImage(4, 4));
    }
}
