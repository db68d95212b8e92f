// SPDX-License-Identifier: MIT
// Icons and descriptions read from the committed fixtures, which Debian's
// windres/ld and icotool built (fixtures/make_fixtures.sh) or NeBuilder wrote
// (tools/make_ne.cpp). The expected values below are what `wrestool -l`,
// `icotool -l` and pefile report for those files (crosscheck.py re-derives
// them from the tools on every ctest run), and the pixels are compared with
// the PNGs ImageMagick drew before icotool encoded them.
//
// The tests at the end build NE files in memory with NeBuilder to test how the
// reader copes with what real 16-bit files do: padded lengths, groups that
// name missing images, tables cut short.
#include "platform/IconLibrary.h"
#include "platform/ResourceDirectory.h"
#include "platform/VersionInfo.h"
#include "qt_adapter/QtAdapter.h"
#include "support/Fixtures.h"
#include "support/Libraries.h"
#include "support/NeBuilder.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace ne = orv::test::ne;
using namespace orv::test;
using orv::ContainerKind;

namespace {

struct AlphaSpread {
    int transparent = 0;
    int opaque = 0;
};
AlphaSpread alphaSpread(const QImage &img) {
    const QImage x = img.convertToFormat(QImage::Format_ARGB32);
    AlphaSpread s;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            s.transparent += qAlpha(p[col]) == 0 ? 1 : 0;
            s.opaque += qAlpha(p[col]) == 255 ? 1 : 0;
        }
    }
    return s;
}

std::vector<std::string> names(const orv::IconLibrary &lib) {
    std::vector<std::string> out;
    for (const orv::ResourceName &n : lib.groupNames())
        out.push_back((n.isId ? "#" : "") + n.toString());
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Count, kind and group order. "#n" is an integer ID, anything else a string
// name. PE: named first (sorted by the linker), then IDs ascending, whatever
// the .rc order was; NE: table order.

struct OrderCase {
    const char *file;
    ContainerKind kind;
    std::vector<std::string> groups;
};

class FixtureOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(FixtureOrder, CountKindAndOrderMatchWrestool) {
    const OrderCase &c = GetParam();
    const auto lib = orv::test::shownLibrary(fixture(c.file));
    EXPECT_EQ(lib.kind(), c.kind);
    EXPECT_EQ(lib.count(), static_cast<int>(c.groups.size()));
    EXPECT_EQ(orv::test::shownLibrary(fixture(c.file)).count(), static_cast<int>(c.groups.size()));
    EXPECT_EQ(names(lib), c.groups);
    // group(i) must walk the same order as the name list.
    for (int i = 0; i < lib.count(); ++i) {
        const auto g = lib.group(i);
        ASSERT_TRUE(g) << "group " << i;
        EXPECT_EQ((g->name.isId ? "#" : "") + g->name.toString(), c.groups[static_cast<std::size_t>(i)]);
    }
    EXPECT_FALSE(lib.group(lib.count()));
}

// Readable ctest names: gtest would otherwise print the structs' bytes.
void PrintTo(const OrderCase &c, std::ostream *os) {
    *os << c.file;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureOrder,
                         ::testing::Values(
                             // .rc order ZAPP, 7, MAIN, 100, 3; group 7 has two languages and counts once.
                             OrderCase{"pe32_icons.dll", ContainerKind::Pe32, {"MAIN", "ZAPP", "#3", "#7", "#100"}},
                             OrderCase{"pe32plus_icons.exe", ContainerKind::Pe32Plus, {"APPICON", "#1", "#2"}},
                             OrderCase{"pe32_noversion.exe", ContainerKind::Pe32, {"#1", "#2"}},
                             OrderCase{"pe32_wrongblock.dll", ContainerKind::Pe32, {"#1"}},
                             OrderCase{"pe32_noicons.dll", ContainerKind::Pe32, {}},
                             OrderCase{"pe32_twotrans.dll", ContainerKind::Pe32, {}},
                             OrderCase{"ne_icons.icl", ContainerKind::Ne, {"#5", "ICONA", "#2", "ZETA"}},
                             OrderCase{"ne_version.exe", ContainerKind::Ne, {"#1"}}),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             for (char &ch : n)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

TEST(FixtureIco, PlainIconFileIsOneGroupWithAllItsImages) {
    const auto lib = orv::test::shownLibrary(fixture("multi.ico"));
    EXPECT_EQ(lib.kind(), ContainerKind::Ico);
    EXPECT_EQ(lib.count(), 1);
    EXPECT_EQ(orv::test::shownLibrary(fixture("multi.ico")).count(), 1);
    const auto g = lib.group(0);
    ASSERT_TRUE(g);
    // icotool -l multi.ico
    const std::vector<std::array<int, 3>> want = {{24, 24, 32}, {32, 32, 8}, {32, 32, 32}, {16, 16, 4}};
    ASSERT_EQ(g->entries.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g->entries[i].width, want[i][0]) << i;
        EXPECT_EQ(g->entries[i].height, want[i][1]) << i;
        EXPECT_EQ(g->entries[i].bitCount, want[i][2]) << i;
        EXPECT_TRUE(g->entries[i].data) << i;
    }
    EXPECT_FALSE(lib.group(1));
}

// ---------------------------------------------------------------------------
// The entry chosen at 32 and at 16, with the size and depth `icotool -l`
// reports for it, and the picture it was made from.

struct ChoiceCase {
    const char *file;
    int group;
    int size;
    int entry;
    int width; // as the group stores it: 0 means 256
    int height;
    int bits;
    const char *picture; // the source PNG of that image
};

class FixtureChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(FixtureChoice, ChosenEntryAndItsPixels) {
    const ChoiceCase &c = GetParam();
    const auto lib = orv::test::shownLibrary(fixture(c.file));
    const auto g = lib.group(c.group);
    ASSERT_TRUE(g);
    const int chosen = orv::chooseIconEntry(g->entries, c.size);
    ASSERT_EQ(chosen, c.entry);
    const orv::IconEntry &e = g->entries[static_cast<std::size_t>(chosen)];
    EXPECT_EQ(e.width, c.width);
    EXPECT_EQ(e.height, c.height);
    EXPECT_EQ(e.bitCount, c.bits);
    ASSERT_TRUE(e.data);

    // At its own size the decoded image is the picture icotool encoded:
    // palette, bit order, bottom-up rows, AND mask and alpha all show here.
    const QImage decoded = toQImage(orv::decodeIconImage(*e.data));
    const QImage picture(QString::fromStdString(source(c.picture).string()));
    ASSERT_FALSE(picture.isNull()) << c.picture;
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(pixelDifferences(decoded, picture), 0) << c.picture;

    // Drawn at the asked size, scaled when needed, transparency kept.
    const auto image = lib.image(c.group, c.size);
    ASSERT_TRUE(image) << image.error().message();
    const QImage drawn = toQImage(*image);
    EXPECT_EQ(drawn.size(), QSize(c.size, c.size));
    EXPECT_TRUE(drawn.hasAlphaChannel());
    const AlphaSpread spread = alphaSpread(drawn);
    EXPECT_GT(spread.transparent, 0) << "every source picture has a transparent background";
    EXPECT_GT(spread.opaque, 0);
    EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "corners are transparent in every source picture";
    if (decoded.size() == drawn.size()) {
        EXPECT_EQ(pixelDifferences(drawn, picture), 0);
    }
}

void PrintTo(const ChoiceCase &c, std::ostream *os) {
    *os << c.file << " group " << c.group << " at " << c.size;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureChoice,
                         ::testing::Values(
                             // MAIN: an exact 32x32 at 1 bit beats a deeper 24x24; at 16 the 24x24 is nearer.
                             ChoiceCase{"pe32_icons.dll", 0, 32, 0, 32, 32, 1, "frame32_1.png"},
                             ChoiceCase{"pe32_icons.dll", 0, 16, 1, 24, 24, 32, "glass24_32.png"},
                             // ZAPP: 32x32 at 32 bits over 32x32 at 8; 16x16 at 4 bits.
                             ChoiceCase{"pe32_icons.dll", 1, 32, 2, 32, 32, 32, "glass32_32.png"},
                             ChoiceCase{"pe32_icons.dll", 1, 16, 0, 16, 16, 4, "red16_4.png"},
                             // 3: among 4, 24 and 8 bits, 24 is nearest to 32; of two equal 16x16 the first.
                             ChoiceCase{"pe32_icons.dll", 2, 32, 1, 32, 32, 24, "tile32_24.png"},
                             ChoiceCase{"pe32_icons.dll", 2, 16, 3, 16, 16, 8, "red16_4.png"},
                             // 7 (first language, 1033): 48x48 is nearer than 256x256 at both sizes.
                             ChoiceCase{"pe32_icons.dll", 3, 32, 0, 48, 48, 32, "glass48_32.png"},
                             ChoiceCase{"pe32_icons.dll", 3, 16, 0, 48, 48, 32, "glass48_32.png"},
                             // 100: a PNG image alone, scaled down.
                             ChoiceCase{"pe32_icons.dll", 4, 32, 0, 0, 0, 32, "big256.png"},
                             ChoiceCase{"pe32_icons.dll", 4, 16, 0, 0, 0, 32, "big256.png"},
                             ChoiceCase{"pe32plus_icons.exe", 0, 32, 2, 32, 32, 32, "glass32_32.png"},
                             ChoiceCase{"pe32plus_icons.exe", 1, 16, 3, 16, 16, 8, "red16_4.png"},
                             ChoiceCase{"pe32plus_icons.exe", 2, 32, 0, 32, 32, 1, "frame32_1.png"},
                             ChoiceCase{"ne_icons.icl", 0, 32, 1, 32, 32, 24, "tile32_24.png"},
                             ChoiceCase{"ne_icons.icl", 0, 16, 3, 16, 16, 8, "red16_4.png"},
                             ChoiceCase{"ne_icons.icl", 1, 32, 0, 32, 32, 1, "frame32_1.png"},
                             ChoiceCase{"ne_icons.icl", 1, 16, 1, 24, 24, 32, "glass24_32.png"},
                             ChoiceCase{"ne_icons.icl", 2, 32, 2, 32, 32, 32, "glass32_32.png"},
                             ChoiceCase{"ne_icons.icl", 2, 16, 0, 16, 16, 4, "red16_4.png"},
                             ChoiceCase{"ne_icons.icl", 3, 32, 0, 0, 0, 32, "big256.png"},
                             ChoiceCase{"ne_version.exe", 0, 32, 0, 32, 32, 1, "frame32_1.png"},
                             ChoiceCase{"multi.ico", 0, 32, 2, 32, 32, 32, "glass32_32.png"},
                             ChoiceCase{"multi.ico", 0, 16, 3, 16, 16, 4, "red16_4.png"}));

// Every image in the PE library decodes to its source picture, not only the
// chosen ones: 8-bit, 4-bit-in-8 and 256x256 PNG images included.
TEST(FixturePixels, EveryImageOfTheLibraryMatchesItsPicture) {
    const std::vector<std::vector<const char *>> pictures = {
        {"frame32_1.png", "glass24_32.png"},
        {"red16_4.png", "sun32_8.png", "glass32_32.png", "big256.png"},
        {"box32_4.png", "tile32_24.png", "sun32_8.png", "red16_4.png", "blue16_8.png"},
        {"glass48_32.png", "big256.png"},
        {"big256.png"},
    };
    const auto lib = orv::test::shownLibrary(fixture("pe32_icons.dll"));
    ASSERT_EQ(lib.count(), static_cast<int>(pictures.size()));
    for (int gi = 0; gi < lib.count(); ++gi) {
        const auto g = lib.group(gi);
        ASSERT_TRUE(g);
        const auto &want = pictures[static_cast<std::size_t>(gi)];
        ASSERT_EQ(g->entries.size(), want.size()) << "group " << gi;
        for (std::size_t ei = 0; ei < want.size(); ++ei) {
            SCOPED_TRACE(testing::Message() << "group " << gi << " entry " << ei << " " << want[ei]);
            ASSERT_TRUE(g->entries[ei].data);
            const QImage decoded = toQImage(orv::decodeIconImage(*g->entries[ei].data));
            ASSERT_FALSE(decoded.isNull());
            EXPECT_EQ(pixelDifferences(decoded, QImage(QString::fromStdString(source(want[ei]).string()))), 0);
        }
    }
}

TEST(FixturePixels, SemiTransparentEdgesSurvive) {
    // glass32_32.png is drawn antialiased: its edge pixels are neither opaque
    // nor fully transparent, and must stay so.
    auto semi = [](const QImage &img) {
        const QImage x = img.convertToFormat(QImage::Format_ARGB32);
        int n = 0;
        for (int row = 0; row < x.height(); ++row)
            for (int col = 0; col < x.width(); ++col)
                n += (qAlpha(x.pixel(col, row)) % 255) != 0 ? 1 : 0;
        return n;
    };
    const QImage pic = picture("glass32_32.png");
    ASSERT_GT(semi(pic), 0);
    const auto img = orv::test::shownLibrary(fixture("pe32_icons.dll")).image(1, 32);
    ASSERT_TRUE(img) << img.error().message();
    EXPECT_EQ(semi(toQImage(*img)), semi(pic));
}

TEST(FixturePixels, EveryGroupGivesBothSizes) {
    for (const char *file : {"pe32_icons.dll", "pe32plus_icons.exe", "ne_icons.icl", "multi.ico"}) {
        const orv::IconLibrary lib = orv::test::shownLibrary(fixture(file));
        const int n = lib.count();
        ASSERT_GT(n, 0) << file;
        for (int i = 0; i < n; ++i) {
            for (const int size : {32, 16}) {
                const auto img = lib.image(i, size);
                ASSERT_TRUE(img) << file << " " << i << " at " << size << ": " << img.error().message();
                EXPECT_EQ(toQImage(*img).size(), QSize(size, size)) << file << " " << i;
            }
            EXPECT_EQ(toQImage(orv::ExtractIconImage(fixture(file), i)).size(), QSize(32, 32)) << file << " " << i;
        }
        EXPECT_TRUE(orv::ExtractIconImage(fixture(file), n).isNull()) << file;
    }
}

// ---------------------------------------------------------------------------
// Descriptions: what pefile reads from the block of the first translation
// (crosscheck.py), and for NE what the 8-bit block holds in code page 1252.

struct DescriptionCase {
    const char *file;
    const char *utf8;
};

class FixtureDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(FixtureDescription, FirstTranslationBlockOnly) {
    const DescriptionCase &c = GetParam();
    const QString want = QString::fromUtf8(c.utf8);
    const std::string opened = orv::FileDescription(orv::test::shownLibrary(fixture(c.file)).resources());
    EXPECT_EQ(opened, std::string(c.utf8));
    EXPECT_EQ(orv::toQString(opened), want);

    // From a file already open, as `info` (icons counted first) and the window
    // (description first) read it: the one resource index serves both, in
    // either order, and the icons drawn after it are those of a fresh open.
    const orv::IconLibrary countedFirst = orv::test::shownLibrary(fixture(c.file));
    const int icons = countedFirst.count();
    EXPECT_EQ(orv::FileDescription(countedFirst.resources()), std::string(c.utf8));
    const orv::IconLibrary describedFirst = orv::test::shownLibrary(fixture(c.file));
    EXPECT_EQ(orv::FileDescription(describedFirst.resources()), std::string(c.utf8));
    ASSERT_EQ(describedFirst.count(), icons);
    for (int i = 0; i < icons; ++i)
        EXPECT_EQ(toQImage(describedFirst.image(i).value_or(orv::RgbaImage{})),
                  toQImage(orv::ExtractIconImage(fixture(c.file), i)))
            << i;
}

void PrintTo(const DescriptionCase &c, std::ostream *os) {
    *os << c.file;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureDescription,
                         ::testing::Values(DescriptionCase{"pe32_icons.dll", "Libreria di icone \u00e8 prova"},
                                           DescriptionCase{"pe32plus_icons.exe", "Icon test program"},
                                           // Translation 0409/04B0, only block 041004E4: nothing.
                                           DescriptionCase{"pe32_wrongblock.dll", ""},
                                           // First translation 0409/04B0 (block stored second, key "040904b0").
                                           DescriptionCase{"pe32_twotrans.dll", "First translation"},
                                           DescriptionCase{"pe32_noversion.exe", ""},
                                           DescriptionCase{"pe32_noicons.dll", "Library without icons"},
                                           // 0xE8 and 0x80 in code page 1252.
                                           DescriptionCase{"ne_version.exe",
                                                           "Programma a 16 bit: caff\u00e8 da 1 \u20ac"},
                                           DescriptionCase{"ne_icons.icl", ""}, DescriptionCase{"multi.ico", ""}),
                         [](const auto &info) {
                             std::string n = info.param.file;
                             for (char &ch : n)
                                 ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return n;
                         });

// ---------------------------------------------------------------------------
// NE files built in memory.

namespace {

std::vector<ne::IcoImage> monoImages() {
    return ne::readIco(source("mono.ico"));
}

// An NE with the mono.ico images (32x32 1-bit, 24x24 32-bit) as group 1.
ne::Bytes monoNe(unsigned shift) {
    ne::NeBuilder b(shift);
    b.addIconGroup(std::uint16_t{1}, monoImages(), 1);
    return b.build();
}

} // namespace

class NePadding : public ::testing::TestWithParam<unsigned> {};

TEST_P(NePadding, PaddedLengthsStillDecodeExactly) {
    // Lengths are stated in whole units of 1 << shift, so each image is
    // followed by padding; the image's own header must decide its size.
    const ne::Bytes file = monoNe(GetParam());
    orv::MemorySource src(file);
    const auto lib = orv::test::shownLibrary(src);
    ASSERT_EQ(lib.kind(), ContainerKind::Ne);
    ASSERT_EQ(lib.count(), 1);
    const auto g = lib.group(0);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->entries.size(), 2u);
    ASSERT_TRUE(g->entries[0].data);
    EXPECT_EQ(g->entries[0].data->size() % (std::uint64_t{1} << GetParam()), 0u);
    EXPECT_GE(g->entries[0].data->size(), monoImages()[0].data.size());
    const auto drawn = lib.image(0, 32);
    ASSERT_TRUE(drawn) << drawn.error().message();
    EXPECT_EQ(pixelDifferences(*drawn, picture("frame32_1.png")), 0);
    EXPECT_EQ(pixelDifferences(orv::decodeIconImage(*g->entries[1].data), picture("glass24_32.png")), 0);
}

INSTANTIATE_TEST_SUITE_P(Shifts, NePadding, ::testing::Values(0u, 1u, 4u, 9u, 12u));

TEST(NeBuilt, StatedLengthLongerThanTheImageIsOnlyAnUpperBound) {
    ne::NeBuilder b(4);
    b.addIconGroup(std::uint16_t{1}, monoImages(), 1);
    ne::Bytes file = b.build();
    ne::Layout layout;
    (void)b.build(&layout);
    // Stretch RT_ICON 1 over the next image: a 32x32 1-bit image must still
    // end where its header says.
    const std::size_t lengthField = layout.nameInfo[0] + 2;
    ne::le16(file, lengthField, 0x200);
    orv::MemorySource src(file);
    const auto lib = orv::test::shownLibrary(src);
    const auto drawn = lib.image(0, 32);
    ASSERT_TRUE(drawn) << drawn.error().message();
    EXPECT_EQ(pixelDifferences(*drawn, picture("frame32_1.png")), 0);
}

TEST(NeBuilt, GroupNamingAMissingIconStillCountsAndDrawsNothingThere) {
    const auto images = monoImages();
    ne::NeBuilder b(4);
    // Group 1: its 32x32 entry names RT_ICON 99, which is not in the file;
    // its 24x24 entry names RT_ICON 2, which is.
    b.addIcon(2, images[1].data);
    b.addGroup(std::uint16_t{1}, ne::groupIconData(images, {99, 2}));
    // Group 2: nothing it names exists.
    b.addGroup(std::uint16_t{2}, ne::groupIconData({images[0]}, {98}));
    const ne::Bytes file = b.build();
    orv::MemorySource src(file);
    const auto lib = orv::test::shownLibrary(src);
    ASSERT_EQ(lib.count(), 2);
    const auto g = lib.group(0);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->entries.size(), 2u);
    EXPECT_FALSE(g->entries[0].data);
    EXPECT_TRUE(g->entries[1].data);
    // At 32 the choice reads the group (the missing 32x32), so there is no image.
    const struct {
        int group, size;
        bool drawn;
    } cases[] = {{0, 32, false}, {0, 16, true}, {1, 32, false}, {1, 16, false}};
    for (const auto &c : cases) {
        const auto img = lib.image(c.group, c.size);
        EXPECT_EQ(img.has_value(), c.drawn) << c.group << " at " << c.size;
        if (!img) {
            EXPECT_EQ(img.error().kind, orv::ErrorKind::NoImage) << c.group << " at " << c.size;
        }
    }
}

TEST(NeBuilt, BitCountZeroInTheGroupIsReadFromTheImage) {
    // Old 16-bit files often leave the group's bit count at 0: the choice
    // must then read it from each image's own header (4 bits, then 8 bits).
    auto depth = ne::readIco(source("depth.ico"));
    std::vector<ne::IcoImage> images = {depth[0], depth[2]};
    for (auto &img : images)
        img.bitCount = 0;
    ne::NeBuilder b(4);
    b.addIconGroup(std::uint16_t{1}, images, 1);
    const ne::Bytes file = b.build();
    orv::MemorySource src(file);
    const auto lib = orv::test::shownLibrary(src);
    const auto g = lib.group(0);
    ASSERT_TRUE(g);
    ASSERT_EQ(g->entries.size(), 2u);
    EXPECT_EQ(g->entries[0].bitCount, 0);
    EXPECT_EQ(orv::chooseIconEntry(g->entries, 32), 1);
    const auto drawn = lib.image(0, 32);
    ASSERT_TRUE(drawn) << drawn.error().message();
    EXPECT_EQ(pixelDifferences(*drawn, picture("sun32_8.png")), 0);
}

// The one rule for which image of a group a picture is made from, on
// groups icotool built: drawn at a size, the nearest (size 0: the largest);
// a picture at a size, the large enough ones from the smallest up, then the
// smaller from the largest down, the deeper first, then stored order.
TEST(FixtureChoice, OneRuleForEveryUseOfAGroupsImages) {
    using orv::ImageUse;
    const auto lib = orv::test::shownLibrary(fixture("pe32_icons.dll"));
    struct Case {
        int group, size;
        ImageUse use;
        std::vector<std::string> images;
    } cases[] = {
        {1, 0, ImageUse::Picture, {"256x256-32", "32x32-32", "32x32-8", "16x16-4"}},
        {1, 24, ImageUse::Picture, {"32x32-32", "32x32-8", "256x256-32", "16x16-4"}},
        {1, 300, ImageUse::Picture, {"256x256-32", "32x32-32", "32x32-8", "16x16-4"}},
        {2, 16, ImageUse::Picture, {"16x16-8", "16x16-8", "32x32-24", "32x32-8", "32x32-4"}},
        {0, 28, ImageUse::Picture, {"32x32-1", "24x24-32"}},
        {0, 0, ImageUse::Drawn, {"32x32-1"}},
        {0, 24, ImageUse::Drawn, {"24x24-32"}},
        {1, 0, ImageUse::Drawn, {"256x256-32"}},
        {1, 48, ImageUse::Drawn, {"32x32-32"}},
        {2, 16, ImageUse::Drawn, {"16x16-8"}},
    };
    for (const Case &c : cases) {
        const auto g = lib.group(c.group);
        ASSERT_TRUE(g);
        const std::vector<int> order = orv::chooseIconImages(g->entries, c.size, c.use);
        std::vector<std::string> images;
        for (const int entry : order) {
            const orv::StoredImageInfo m = orv::measureStoredImage(g->entries[static_cast<std::size_t>(entry)]);
            images.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "-" +
                             std::to_string(m.bitCount));
        }
        EXPECT_EQ(images, c.images) << c.group << " at " << c.size;
        if (c.use == ImageUse::Drawn && c.size > 0) {
            EXPECT_EQ(orv::chooseIconEntry(g->entries, c.size), order.front());
        }
    }
    // Stored order decides between equals: the two 16 by 16 images of group 2.
    const auto g = lib.group(2);
    const std::vector<int> order = orv::chooseIconImages(g->entries, 16, ImageUse::Picture);
    ASSERT_GE(order.size(), 2u);
    EXPECT_LT(order[0], order[1]);
}

TEST(NeBuilt, ThirtyTwoBitImageWithoutAlphaUsesItsMask) {
    // glass32_32 as icotool stored it (32 bits, with an AND mask that is set
    // where alpha <= 127), with every alpha byte cleared: it must be drawn
    // with its mask, not as a fully transparent image.
    auto full = ne::readIco(source("full.ico"));
    ne::IcoImage img = full[2];
    ASSERT_EQ(img.bitCount, 32);
    constexpr std::size_t kHeader = 40, kPixels = 32 * 32;
    ASSERT_GE(img.data.size(), kHeader + 4 * kPixels + 4 * 32);
    for (std::size_t i = 0; i < kPixels; ++i)
        img.data[kHeader + 4 * i + 3] = 0;
    ne::NeBuilder b(4);
    b.addIconGroup(std::uint16_t{1}, {img}, 1);
    const ne::Bytes file = b.build();
    orv::MemorySource src(file);
    const auto image = orv::test::shownLibrary(src).image(0, 32);
    ASSERT_TRUE(image) << image.error().message();
    const QImage drawn = toQImage(*image);
    const QImage pic = picture("glass32_32.png").convertToFormat(QImage::Format_ARGB32);
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const QRgb want = pic.pixel(x, y);
            const QRgb got = drawn.pixel(x, y);
            const bool shown = qAlpha(want) > 127;
            if (qAlpha(got) != (shown ? 255 : 0) || (shown && (got & 0xFFFFFF) != (want & 0xFFFFFF)))
                ++wrong;
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(NeBuilt, OtherTypeBlocksBeforeTheIconsAreSkipped) {
    ne::NeBuilder b(4);
    // A string-named type and RT_STRING come first in the table.
    b.add(std::string("CUSTOM"), std::uint16_t{1}, ne::Bytes(40, 0xAA));
    b.add(ne::kRtString, std::uint16_t{1}, ne::Bytes(10, 0x55));
    b.add(ne::kRtString, std::uint16_t{2}, ne::Bytes(10, 0x55));
    b.addIconGroup(std::string("FIRST"), monoImages(), 1);
    b.addGroup(std::uint16_t{0x7FFF}, ne::groupIconData({monoImages()[0]}, {1}));
    const ne::Bytes file = b.build();
    orv::MemorySource src(file);
    const auto lib = orv::test::shownLibrary(src);
    ASSERT_EQ(lib.count(), 2);
    const std::vector<std::string> want = {"FIRST", "#32767"};
    EXPECT_EQ(names(lib), want);
    const auto drawn = lib.image(1, 32);
    ASSERT_TRUE(drawn) << drawn.error().message();
    EXPECT_EQ(pixelDifferences(*drawn, picture("frame32_1.png")), 0);
}

TEST(NeBuilt, TableCutShortAnywhereIsSafe) {
    const auto images = monoImages();
    ne::NeBuilder b(4);
    // The groups' data first, then the images, so that a cut can fall in any
    // place in an image while its group is whole.
    b.addGroup(std::uint16_t{1}, ne::groupIconData(images, {1, 2}));
    b.addGroup(std::string("TWO"), ne::groupIconData(images, {3, 4}));
    for (std::uint16_t id = 1; id <= 4; ++id)
        b.addIcon(id, images[(id - 1) % 2].data);
    ne::Layout layout;
    const ne::Bytes full = b.build(&layout);
    // RT_ICON 1 is 32x32 at 1 bit: header 40, palette 8, colour rows 128, mask 128.
    const std::size_t icon = layout.dataOffset[2];
    const std::size_t colourEnd = icon + 40 + 8 + 128;
    const std::size_t iconEnd = icon + images[0].data.size();
    const std::size_t firstEntryEnd = layout.dataOffset[0] + 6 + 14;
    const std::size_t groupEnd = firstEntryEnd + 14;
    ASSERT_EQ(iconEnd, colourEnd + 128);
    for (std::size_t cut = 0; cut <= full.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << full.size());
        const ne::Bytes head(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        orv::MemorySource src(head);
        const auto lib = orv::test::shownLibrary(src);
        const int n = lib.count();
        ASSERT_LE(n, 2);
        if (cut >= layout.resourceTableEnd) {
            ASSERT_EQ(n, 2) << "the table is whole, only data is missing";
        }
        for (int i = 0; i < n; ++i) {
            for (int size : {32, 16}) {
                const auto img = lib.image(i, size);
                if (img) {
                    ASSERT_EQ(img->width, size);
                    ASSERT_EQ(img->height, size);
                }
            }
        }
        if (cut < layout.resourceTableEnd)
            continue;
        // Group 1 at 32 draws RT_ICON 1: nothing while its group entry or its
        // colour rows are incomplete; with the colour rows but only some of the
        // mask, an image (a mask cut short means opaque); whole, the exact
        // picture. (With the first group entry but not the second, either
        // answer is defensible, so that stretch is not checked.)
        const auto large = lib.image(0, 32);
        if (cut < firstEntryEnd || cut < colourEnd) {
            EXPECT_FALSE(large);
        } else if (cut < groupEnd) {
            continue;
        } else if (cut < iconEnd) {
            EXPECT_TRUE(large) << large.error().message();
        } else {
            ASSERT_TRUE(large) << large.error().message();
            EXPECT_EQ(pixelDifferences(*large, picture("frame32_1.png")), 0);
        }
    }
}

TEST(NeBuilt, NameOffsetOutsideTheFileGivesAnEmptyNameNotACrash) {
    ne::NeBuilder b(4);
    b.addIconGroup(std::string("NAME"), monoImages(), 1);
    ne::Layout layout;
    ne::Bytes file = b.build(&layout);
    // The group's ID field (a name offset, high bit clear) now points past the end.
    const std::size_t groupInfo = layout.nameInfo.back();
    ne::le16(file, groupInfo + 6, 0x7FF0);
    orv::MemorySource src(file);
    const auto lib = orv::test::shownLibrary(src);
    ASSERT_EQ(lib.count(), 1);
    const auto n = lib.groupNames();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_FALSE(n[0].isId);
    const auto img = lib.image(0, 32);
    EXPECT_TRUE(img) << "the name does not matter for the image: " << img.error().message();
}

// 8-bit version resources built in memory: the first translation decides,
// and text is read in the code page that the block key names.
struct NeVersionCase {
    const char *name;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations;
    std::vector<ne::StringTable> tables;
    const char *utf8;
};

class NeVersion : public ::testing::TestWithParam<NeVersionCase> {};

TEST_P(NeVersion, Description) {
    const NeVersionCase &c = GetParam();
    ne::VersionContent content;
    content.translations = c.translations;
    content.tables = c.tables;
    ne::NeBuilder b(4);
    b.addVersion(ne::versionResource(content));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path path = dir.filePath("v.exe").toStdString();
    ne::writeFile(path, b.build());
    EXPECT_EQ(orv::FileDescription(orv::test::shownLibrary(path).resources()), std::string(c.utf8));
}

void PrintTo(const NeVersionCase &c, std::ostream *os) {
    *os << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Built, NeVersion,
    ::testing::Values(
        NeVersionCase{"Cp1252",
                      {{0x0410, 1252}},
                      {{"041004E4", {{"FileDescription", "\x80 \xE8 \x9C"}}}},
                      "\u20ac \u00e8 \u0153"},
        NeVersionCase{"FirstOfTwoTranslations",
                      {{0x0409, 1252}, {0x0410, 1252}},
                      {{"041004E4", {{"FileDescription", "second"}}}, {"040904E4", {{"FileDescription", "first"}}}},
                      "first"},
        NeVersionCase{"KeyCaseIgnored", {{0x040C, 1252}}, {{"040c04e4", {{"FileDescription", "fr"}}}}, "fr"},
        NeVersionCase{"NoTranslation", {}, {{"040904E4", {{"FileDescription", "orphan"}}}}, ""},
        NeVersionCase{"TranslationWithoutBlock", {{0x0409, 1252}}, {{"041004E4", {{"FileDescription", "x"}}}}, ""},
        NeVersionCase{"NoDescriptionInBlock", {{0x0409, 1252}}, {{"040904E4", {{"CompanyName", "c"}}}}, ""},
        NeVersionCase{"DescriptionAfterOtherStrings",
                      {{0x0409, 1252}},
                      {{"040904E4", {{"CompanyName", "c"}, {"FileVersion", "1.0"}, {"FileDescription", "last"}}}},
                      "last"}),
    [](const auto &info) { return std::string(info.param.name); });
