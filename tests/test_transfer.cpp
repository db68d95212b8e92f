// SPDX-License-Identifier: MIT
// Icons handed over whole: the best image of a drag, the sizes a PNG save
// offers, the names of its files, and what a drop onto the window opens.
#include "modules/IconTransfer.h"
#include "support/Fixtures.h"
#include "support/Libraries.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace orv;
using namespace orv::test;

TEST(Transfer, TheBestImageIsTheLargestThenTheDeepest) {
    // The fixture's groups, as icotool lists the .ico files they were built from.
    const IconLibrary lib = test::shownLibrary(fixture("pe32_icons.dll"));
    ASSERT_EQ(lib.count(), 5);
    struct Case {
        int group, entry, width, bits;
        const char *picture; // the source picture of that image, when there is one
    } cases[] = {
        {0, 0, 32, 1, "frame32_1.png"},  // 32x32 1-bit beats a deeper 24x24
        {1, 3, 256, 32, "big256.png"},   // the 256 by 256 PNG of four
        {2, 1, 32, 24, "tile32_24.png"}, // of three 32 by 32 images, the 24-bit one
        {3, 1, 256, 32, "big256.png"},   {4, 0, 256, 32, "big256.png"},
    };
    for (const Case &c : cases) {
        // A drag's picture: size 0, the largest image at its own size.
        const auto best = pictureAtSize(lib, c.group, 0);
        ASSERT_TRUE(best) << c.group;
        EXPECT_EQ(best->entry, c.entry) << c.group;
        EXPECT_EQ(best->width, c.width) << c.group;
        EXPECT_EQ(best->height, c.width) << c.group;
        EXPECT_EQ(best->bitCount, c.bits) << c.group;
        const QImage decoded = QImage::fromData(best->png, "PNG");
        EXPECT_EQ(decoded.size(), QSize(c.width, c.width)) << c.group;
        if (c.picture) {
            EXPECT_EQ(pixelDifferences(decoded, picture(c.picture)), 0) << c.group;
        }
    }
    EXPECT_FALSE(pictureAtSize(lib, 5, 0));
    EXPECT_FALSE(pictureAtSize(lib, -1, 0));
}

TEST(Transfer, StoredSizesLargestFirstWithoutRepeats) {
    const IconLibrary lib = test::shownLibrary(fixture("pe32_icons.dll"));
    EXPECT_EQ(storedSizes(lib, 1), (std::vector<QSize>{{256, 256}, {32, 32}, {16, 16}}));
    EXPECT_EQ(storedSizes(lib, 2), (std::vector<QSize>{{32, 32}, {16, 16}}));
    EXPECT_EQ(storedSizes(lib, 0), (std::vector<QSize>{{32, 32}, {24, 24}}));
    EXPECT_TRUE(storedSizes(lib, 9).empty());
}

// A .cur or .ani file, and a program or library of cursors alone, are of the
// cursors' kind: the search for cursors is the one that lists them.
TEST(Transfer, ADropOpensAFolderOrAFileOfTheKindsSearchedFor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "sub");
    for (const char *name : {"a.EXE", "b.dll", "c.Icl", "d.txt", "e.dll.bak"})
        std::ofstream(root / name) << "x";
    std::filesystem::create_directories(root / "folder.dll");
    const std::filesystem::path fixtures = ORVANTA_FIXTURES_DIR;
    std::filesystem::copy_file(fixtures / "pe32_junkcursor.dll", root / "cursors.dll");
    std::filesystem::copy_file(fixtures / "pe32_cursors.dll", root / "both.DLL");
    std::filesystem::copy_file(fixtures / "pe32_junkcursor.dll", root / "cursors.exe");
    for (const char *name : {"f.CUR", "g.ani"})
        std::ofstream(root / name) << "x"; // by their names: what they hold is the search's to count
    auto url = [&](const char *name) { return QUrl::fromLocalFile(QString::fromStdString((root / name).string())); };
    struct Case {
        QList<QUrl> urls;
        std::optional<std::string> path;
        std::optional<FileType> type;
    } cases[] = {
        {{url("sub")}, "sub", std::nullopt},
        {{url("a.EXE")}, "a.EXE", FileType::Exe},
        {{url("b.dll")}, "b.dll", FileType::Dll},
        {{url("c.Icl")}, "c.Icl", FileType::Icl},
        {{url("f.CUR")}, "f.CUR", FileType::Cursor},
        {{url("g.ani")}, "g.ani", FileType::Cursor},
        {{url("cursors.dll")}, "cursors.dll", FileType::Cursor},
        {{url("cursors.exe")}, "cursors.exe", FileType::Cursor},
        {{url("both.DLL")}, "both.DLL", FileType::Dll},    // icons too: found as a library of icons
        {{url("folder.dll")}, "folder.dll", std::nullopt}, // a folder, whatever its name
        {{url("d.txt"), url("e.dll.bak"), url("b.dll")}, "b.dll", FileType::Dll}, // the first that fits
        {{url("d.txt")}, std::nullopt, std::nullopt},
        {{url("missing.dll")}, std::nullopt, std::nullopt},
        {{QUrl(QStringLiteral("https://orvanta.invalid/x.dll"))}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto target = dropTarget(c.urls);
        ASSERT_EQ(target.has_value(), c.path.has_value())
            << (c.urls.isEmpty() ? "" : c.urls.front().toString().toStdString());
        if (!target)
            continue;
        EXPECT_EQ(target->path, root / *c.path);
        EXPECT_EQ(target->fileType, c.type) << *c.path;
    }
}

TEST(Transfer, AFileNameThatIsNotUtf8StillOpens) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "caf\xe9.DLL";
    std::ofstream(file) << "x";
    const auto target = openTarget(file);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->path, file);
    EXPECT_EQ(target->fileType, FileType::Dll);
    EXPECT_FALSE(openTarget(file.parent_path() / "caf\xe9.txt"));
}

TEST(Transfer, TheImagesOfAnIconAsACellsTipListsThem) {
    struct Case {
        std::vector<StoredImage> images;
        const char *text;
    } cases[] = {
        {{{16, 16, 4, false}, {48, 48, 32, false}, {256, 256, 32, true}, {32, 32, 8, false}},
         "256x256 PNG, 48x48 32 bit, 32x32 8 bit (256 colori), 16x16 4 bit (16 colori)"},
        // Same size: the deeper first; equal ones both listed, in stored order.
        {{{32, 32, 1, false}, {32, 32, 24, false}, {32, 32, 1, false}},
         "32x32 24 bit, 32x32 1 bit (2 colori), 32x32 1 bit (2 colori)"},
        // Wider but smaller in area comes after; a depth nobody gives is left out.
        {{{64, 8, 32, false}, {24, 24, 0, false}}, "24x24, 64x8 32 bit"},
        {{}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(storedImagesText(c.images).toStdString(), c.text);
}

TEST(Transfer, TheTipsOfAFilesIconsComeFromTheirHeaders) {
    // As icotool -l lists the .ico files the fixture was built from; the
    // 256 by 256 images were stored as PNG (icotool -r).
    const IconLibrary lib = test::shownLibrary(fixture("pe32_icons.dll"));
    const std::vector<QString> tips = storedImagesTexts(lib, 0, 6);
    const std::vector<std::string> want = {
        "32x32 1 bit (2 colori), 24x24 32 bit",
        "256x256 PNG, 32x32 32 bit, 32x32 8 bit (256 colori), 16x16 4 bit (16 colori)",
        "32x32 24 bit, 32x32 8 bit (256 colori), 32x32 4 bit (16 colori), 16x16 8 bit (256 colori), 16x16 8 bit "
        "(256 colori)",
        "256x256 PNG, 48x48 32 bit",
        "256x256 PNG",
        "", // past the last icon
    };
    ASSERT_EQ(tips.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(tips[i].toStdString(), want[i]) << i;
}
