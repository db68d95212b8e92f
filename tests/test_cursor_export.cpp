// SPDX-License-Identifier: MIT
// Cursors leaving the file: .cur files checked with icotool against wrestool's
// raw resources, Xcursor files and whole themes loaded through libXcursor as X
// programs load them (sizes, hotspots, pixels, frames and delays), and
// orvanta-cli cursor-theme run as a process on schemes good and hostile.
#include "liborvanta/CursorExport.h"
#include "liborvanta/CursorTheme.h"
#include "platform/PngCodec.h"
#include "support/CursorFiles.h"
#include "support/Icotool.h"
#include "support/Interrupted.h"
#include "support/PeBuilder.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

// Xlib's macros (None, Bool...) after every Qt header.
#include "support/XcursorFiles.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ne = orv::test::ne;
namespace fs = std::filesystem;
using namespace orv;
using namespace orv::test;
using namespace orv::test::cursors;
using ne::Bytes;

namespace {

const std::vector<fs::path> &resourceFiles() {
    static const std::vector<fs::path> files = {kWineUser32, fixture("pe32_cursors.dll"),
                                                fixture("pe32plus_cursors.exe")};
    return files;
}

// ---------------------------------------------------------------------------
// icotool's reading of a .cur file

std::vector<IcotoolEntry> curListed(const fs::path &cur) {
    const IcotoolListing l = icotoolList(cur);
    EXPECT_EQ(l.code, 0) << l.err;
    // icotool's only remark may be about the images' own headers, which are
    // kept as stored (Wine's give a resolution): never about the directory.
    for (const QByteArray &remark : QByteArray::fromStdString(l.err).split('\n'))
        EXPECT_TRUE(remark.isEmpty() || remark.contains("pels_per_meter field in bitmap"))
            << "icotool: " << remark.toStdString();
    for (const IcotoolEntry &e : l.entries)
        EXPECT_TRUE(e.cursor) << e.line;
    return l.entries;
}

// icotool's pictures of a .cur file, by entry index (1-based, as it numbers them).
std::map<int, QImage> icotoolPictures(const fs::path &cur, const fs::path &into) {
    fs::create_directories(into);
    const ProcessResult r =
        runProcess(QStringLiteral("icotool"), {QStringLiteral("-x"), QStringLiteral("-o"), q(into), q(cur)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    std::map<int, QImage> pictures;
    static const QRegularExpression name(QStringLiteral("_(\\d+)_\\d+x\\d+x\\d+\\.png$"));
    for (const auto &entry : fs::directory_iterator(into)) {
        const auto m = name.match(q(entry.path()));
        if (m.hasMatch())
            pictures[m.captured(1).toInt()] = QImage(q(entry.path()));
    }
    return pictures;
}

// ---------------------------------------------------------------------------
// libXcursor's reading

// A picture premultiplied by its alpha, as the Xcursor format holds pixels.
QImage premultiplied(const QImage &image) {
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}
// Pixels of the loaded image that differ from the picture by more than one
// step of rounding in any channel (both premultiplied).
int pixelsApart(const XcursorImage &loaded, const QImage &picture) {
    const QImage p = premultiplied(picture);
    if (p.width() != static_cast<int>(loaded.width) || p.height() != static_cast<int>(loaded.height))
        return static_cast<int>(loaded.width * loaded.height) + 1;
    int apart = 0;
    for (int y = 0; y < p.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(p.constScanLine(y));
        for (int x = 0; x < p.width(); ++x) {
            const std::uint32_t a = loaded.pixels[y * loaded.width + x], b = row[x];
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) {
                    ++apart;
                    break;
                }
        }
    }
    return apart;
}

// ---------------------------------------------------------------------------
// .cur files

TEST(CursorExport, OriginalCurFilesHoldWrestoolsImagesAndHotspots) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int checked = 0;
    for (const fs::path &file : resourceFiles()) {
        auto lib = CursorLibrary::load(file);
        ASSERT_TRUE(lib) << file << ": " << lib.error().message();
        const auto names = wrestoolCursorGroups(file);
        ASSERT_EQ(lib->count(), static_cast<int>(names.size()));
        for (std::size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(file.filename().string() + " group " + names[i]);
            WorkBudget budget = WorkBudget::forInput(lib->fileSize());
            const auto cur = originalCursorFileOf(*lib, static_cast<int>(i), &budget);
            ASSERT_TRUE(cur) << cur.error().message();
            const fs::path path = fs::path(dir.path().toStdString()) / (names[i] + ".cur");
            ne::writeFile(path, *cur);

            const std::vector<RawCursor> theirs = wrestoolGroup(file, names[i]);
            const std::vector<IcotoolEntry> listed = curListed(path);
            const std::vector<CurFileImage> stored = parseCur(*cur);
            ASSERT_EQ(listed.size(), theirs.size());
            ASSERT_EQ(stored.size(), theirs.size());
            for (std::size_t k = 0; k < theirs.size(); ++k) {
                EXPECT_EQ(listed[k].hotspotX, theirs[k].hotspotX);
                EXPECT_EQ(listed[k].hotspotY, theirs[k].hotspotY);
                EXPECT_EQ(listed[k].width, theirs[k].width);
                EXPECT_EQ(stored[k].image, theirs[k].image) << "image " << k;
            }
            ++checked;
        }
    }
    EXPECT_EQ(checked, 28 + 2 + 2);

    // An NE group (resources padded to the alignment unit) gives back icotool's
    // own .cur files byte for byte.
    for (const char *name : {"point.cur", "busy.cur"}) {
        SCOPED_TRACE(name);
        const Bytes original = ne::readFile(source(name));
        const Bytes neFile = neCursorFile(original, 5);
        const MemorySource neSource(neFile);
        auto neLib = CursorLibrary::loadFrom(neSource);
        ASSERT_TRUE(neLib) << neLib.error().message();
        const auto cur = originalCursorFileOf(*neLib, 0, nullptr);
        ASSERT_TRUE(cur) << cur.error().message();
        EXPECT_EQ(*cur, original);

        // A .cur file itself is handed on as it is stored.
        auto curLib = CursorLibrary::load(source(name));
        ASSERT_TRUE(curLib);
        const auto same = originalCursorFileOf(*curLib, 0, nullptr);
        ASSERT_TRUE(same);
        EXPECT_EQ(*same, original);
        EXPECT_EQ(originalCursorFileOf(*curLib, 1, nullptr).error().kind, ErrorKind::NoSuchGroup);
    }
}

TEST(CursorExport, GroupWithAMissingImageMakesNoCur) {
    CursorGroup group;
    group.images.resize(2);
    const Bytes &point = pointCur();
    const MemorySource src(point);
    group.images[0].data = ByteReader(src).sub(le32(point, 6 + 12), parseCur(point)[0].image.size());
    const auto cur = encodeCurFile(group, ContainerKind::Pe32);
    ASSERT_FALSE(cur);
    EXPECT_EQ(cur.error().kind, ErrorKind::NoImage);
    WorkBudget poor(0, 10);
    group.images.resize(1);
    const auto refused = encodeCurFile(group, ContainerKind::Pe32, &poor);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, ErrorKind::BudgetExhausted);
}

// ---------------------------------------------------------------------------
// Xcursor files

TEST(CursorExport, XcursorFilesLoadThroughLibXcursorWithEverySizeAndHotspot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    for (const fs::path &file : resourceFiles()) {
        auto lib = CursorLibrary::load(file);
        ASSERT_TRUE(lib);
        for (int i = 0; i < lib->count(); ++i) {
            SCOPED_TRACE(file.filename().string() + " group " + std::to_string(i));
            WorkBudget budget = WorkBudget::forInput(lib->fileSize());
            const auto cur = originalCursorFileOf(*lib, i, &budget);
            const auto xcur = xcursorFileOf(*lib, i, &budget);
            ASSERT_TRUE(cur && xcur);
            const std::string stem = file.stem().string() + "-" + std::to_string(i);
            const fs::path curPath = root / (stem + ".cur");
            const fs::path xPath = root / (stem + ".xcursor");
            ne::writeFile(curPath, *cur);
            ne::writeFile(xPath, *xcur);

            // icotool's reading: the deepest entry of each size is the one an X program gets.
            std::map<int, IcotoolEntry> deepest;
            for (const IcotoolEntry &e : curListed(curPath)) {
                const int size = std::max(e.width, e.height);
                if (deepest.count(size) == 0 || deepest[size].bitDepth < e.bitDepth)
                    deepest[size] = e;
            }
            const auto pictures = icotoolPictures(curPath, root / stem);
            const LoadedImages all = loadAll(xPath);
            ASSERT_EQ(all.count(), static_cast<int>(deepest.size()));
            for (const auto &[size, e] : deepest) {
                SCOPED_TRACE("size " + std::to_string(size));
                const LoadedImages at = loadAtSize(xPath, size);
                ASSERT_EQ(at.count(), 1);
                EXPECT_EQ(at[0].size, static_cast<unsigned>(size));
                EXPECT_EQ(at[0].width, static_cast<unsigned>(e.width));
                EXPECT_EQ(at[0].height, static_cast<unsigned>(e.height));
                EXPECT_EQ(at[0].xhot, static_cast<unsigned>(std::min(e.hotspotX, e.width - 1)));
                EXPECT_EQ(at[0].yhot, static_cast<unsigned>(std::min(e.hotspotY, e.height - 1)));
                EXPECT_EQ(at[0].delay, 0u);
                ASSERT_EQ(pictures.count(e.index), 1u);
                EXPECT_EQ(pixelsApart(at[0], pictures.at(e.index)), 0) << "bit depth " << e.bitDepth;
            }
        }
    }
}

TEST(CursorExport, AnimationsBecomeXcursorFramesWithTheirDelays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    // point.cur holds 32 and 16, busy.cur 48 and 32 (1-bit): the sizes a
    // frame lacks are its nearest one scaled, the hotspot with it.
    const fs::path aniPath = root / "walk.ani";
    ne::writeFile(aniPath, walkAni());
    auto lib = CursorLibrary::load(aniPath);
    ASSERT_TRUE(lib) << lib.error().message();
    WorkBudget budget = WorkBudget::forInput(lib->fileSize());
    const auto xcur = xcursorFileOf(*lib, 0, &budget);
    ASSERT_TRUE(xcur) << xcur.error().message();
    const fs::path xPath = root / "walk.xcursor";
    ne::writeFile(xPath, *xcur);

    ne::writeFile(root / "point.cur", pointCur());
    ne::writeFile(root / "busy.cur", busyCur());
    const auto point = icotoolPictures(root / "point.cur", root / "point");
    const auto busy = icotoolPictures(root / "busy.cur", root / "busy");

    const std::vector<std::pair<int, std::vector<std::array<int, 3>>>> cases = {
        // size, then per step: width, xhot, yhot
        {32, {{32, 24, 20}, {32, 3, 5}, {32, 24, 20}}},
        {16, {{16, 12, 10}, {16, 3, 5}, {16, 12, 10}}},
        {48, {{48, 24, 20}, {48, 4, 7}, {48, 24, 20}}},
    };
    EXPECT_EQ(loadAll(xPath).count(), 9);
    for (const auto &[size, steps] : cases) {
        SCOPED_TRACE("size " + std::to_string(size));
        const LoadedImages at = loadAtSize(xPath, size);
        ASSERT_EQ(at.count(), 3);
        const std::uint32_t delays[] = {100, 200, 500};
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(at[s].size, static_cast<unsigned>(size));
            EXPECT_EQ(at[s].width, static_cast<unsigned>(steps[s][0]));
            EXPECT_EQ(at[s].height, static_cast<unsigned>(steps[s][0]));
            EXPECT_EQ(at[s].xhot, static_cast<unsigned>(steps[s][1]));
            EXPECT_EQ(at[s].yhot, static_cast<unsigned>(steps[s][2]));
            EXPECT_EQ(at[s].delay, delays[s]);
        }
        // Stored sizes are the frames' own pictures, as icotool draws them.
        if (size == 32) {
            EXPECT_EQ(pixelsApart(at[0], busy.at(2)), 0); // the 1-bit image through its mask
            EXPECT_EQ(pixelsApart(at[1], point.at(1)), 0);
        }
    }

    // A million steps over two frames: read up to the cap, each step a frame of
    // the file, while the file stores each picture once.
    Bytes seq;
    for (std::size_t i = 0; i < kMaxAniSteps; ++i)
        ne::push32(seq, static_cast<std::uint32_t>(i % 2));
    const fs::path manyPath = root / "many.ani";
    ne::writeFile(manyPath, ani({anih(2, 1000000, 2, kAniFlagIcon | kAniFlagSequence), chunk("seq ", seq),
                                 framList({pointCur(), pointCur()})}));
    auto many = CursorLibrary::load(manyPath);
    ASSERT_TRUE(many);
    WorkBudget manyBudget = WorkBudget::forInput(many->fileSize());
    const auto manyX = xcursorFileOf(*many, 0, &manyBudget);
    ASSERT_TRUE(manyX) << manyX.error().message();
    EXPECT_LT(manyX->size(), 1u << 20);
    ne::writeFile(root / "many.xcursor", *manyX);
    const LoadedImages manyAt = loadAtSize(root / "many.xcursor", 32);
    ASSERT_EQ(manyAt.count(), static_cast<int>(kMaxAniSteps));
    EXPECT_EQ(manyAt[static_cast<int>(kMaxAniSteps) - 1].delay, 33u);
    EXPECT_EQ(pixelsApart(manyAt[static_cast<int>(kMaxAniSteps) - 1], point.at(1)), 0);
}

// ---------------------------------------------------------------------------
// Themes, made by orvanta-cli as a process and loaded as X programs load them

// The system's themes, where the ones a made theme inherits are found
// (adwaita-icon-theme, in setup.sh's list).
const fs::path kSystemIcons = "/usr/share/icons";
const fs::path kAdwaitaCursors = kSystemIcons / "Adwaita" / "cursors";

// Where libXcursor looks for themes: read once per process, so one folder
// for every theme of this run, then the system's.
const fs::path &themeRoot() {
    static QTemporaryDir dir;
    static const fs::path root = [] {
        const fs::path r = fs::path(dir.path().toStdString()) / "icons";
        fs::create_directories(r);
        setenv("XCURSOR_PATH", (r.string() + ":" + kSystemIcons.string()).c_str(), 1);
        return r;
    }();
    return root;
}

// Whether two loads gave the same images: sizes, hotspots, delays, pixels.
::testing::AssertionResult sameImages(const LoadedImages &a, const LoadedImages &b) {
    if (a.count() == 0 || a.count() != b.count())
        return ::testing::AssertionFailure() << a.count() << " images against " << b.count();
    for (int i = 0; i < a.count(); ++i) {
        const XcursorImage &x = a[i];
        const XcursorImage &y = b[i];
        if (x.width != y.width || x.height != y.height || x.xhot != y.xhot || x.yhot != y.yhot || x.delay != y.delay ||
            !std::equal(x.pixels, x.pixels + x.width * x.height, y.pixels))
            return ::testing::AssertionFailure() << "image " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

LoadedImages loadFromTheme(const std::string &theme, const std::string &name, int size) {
    LoadedImages l;
    l.p.reset(XcursorLibraryLoadImages(name.c_str(), theme.c_str(), size));
    return l;
}

// A .cur file assembled here from one of wrestool's groups (its raw
// resources), not by the writer under test.
Bytes wrestoolCur(const fs::path &file, const std::string &group) {
    const std::vector<RawCursor> images = wrestoolGroup(file, group);
    Bytes out = {0, 0, 2, 0, static_cast<std::uint8_t>(images.size()), 0};
    std::size_t offset = 6 + 16 * images.size();
    for (const RawCursor &c : images) {
        const std::uint32_t side = static_cast<std::uint32_t>(c.width);
        out.insert(out.end(), {static_cast<std::uint8_t>(side % 256), static_cast<std::uint8_t>(side % 256), 0, 0});
        ne::push16(out, static_cast<std::uint32_t>(c.hotspotX));
        ne::push16(out, static_cast<std::uint32_t>(c.hotspotY));
        ne::push32(out, static_cast<std::uint32_t>(c.image.size()));
        ne::push32(out, static_cast<std::uint32_t>(offset));
        offset += c.image.size();
    }
    for (const RawCursor &c : images)
        out.insert(out.end(), c.image.begin(), c.image.end());
    return out;
}

Bytes utf16Inf(const std::string &text) {
    Bytes out = {0xFF, 0xFE};
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

std::set<std::string> entriesOf(const fs::path &folder) {
    std::set<std::string> names;
    for (const auto &e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// A scheme folder as installers ship them: Wine's own arrow, help and wait
// (wrestool's resources), icotool's two .cur files, an animation for
// "working", and an install.inf in UTF-16 naming them in Windows' role order.
// The pen is left out and the hand's file is missing (a folder has its name); the paths are the
// installer's, only their last part names a file here.
void makeScheme(const fs::path &scheme) {
    fs::create_directories(scheme);
    ne::writeFile(scheme / "Arrow.CUR", wrestoolCur(kWineUser32, "32512"));
    ne::writeFile(scheme / "help.cur", wrestoolCur(kWineUser32, "32651"));
    // A link stands for the file it names; a folder named like a cursor is none.
    ne::writeFile(scheme / "wait.cur", wrestoolCur(kWineUser32, "32514"));
    fs::create_symlink("wait.cur", scheme / "busy.cur");
    fs::create_directory(scheme / "Hand.cur");
    ne::writeFile(scheme / "point.cur", pointCur());
    ne::writeFile(scheme / "cross.cur", busyCur());
    ne::writeFile(scheme / "working.ani", walkAni());
    const std::string inf = "; a scheme as installers write it\r\n"
                            "[Version]\r\nsignature=\"$CHICAGO$\"\r\n\r\n"
                            "[DefaultInstall]\r\nCopyFiles = Scheme.Cur\r\nAddReg = Scheme.Reg\r\n\r\n"
                            "[Scheme.Reg]\r\n"
                            "HKCU,\"Control Panel\\Cursors\\Schemes\",\"%SCHEME_NAME%\",,\""
                            "%10%\\%CUR_DIR%\\%pointer%,%10%\\%CUR_DIR%\\%help%,%10%\\%CUR_DIR%\\%work%,"
                            "%10%\\%CUR_DIR%\\%busy%,%10%\\%CUR_DIR%\\%cross%,%10%\\%CUR_DIR%\\%text%,,"
                            "%10%\\%CUR_DIR%\\%unavail%,%10%\\%CUR_DIR%\\%vert%,%10%\\%CUR_DIR%\\%horz%,"
                            "%10%\\%CUR_DIR%\\%dgn1%,%10%\\%CUR_DIR%\\%dgn2%,%10%\\%CUR_DIR%\\%move%,"
                            "%10%\\%CUR_DIR%\\%alternate%,%10%\\%CUR_DIR%\\%link%\"\r\n\r\n"
                            "[Strings]\r\nCUR_DIR = \"Cursors\\Wine Scheme\"\r\nSCHEME_NAME = \"Wine Test\"\r\n"
                            "Pointer = \"arrow.cur\"\r\nhelp = \"help.cur\"\r\nwork = \"working.ani\"\r\n"
                            "busy = \"busy.cur\"\r\ncross = \"cross.cur\"\r\ntext = \"point.cur\"\r\n"
                            "unavail = \"point.cur\"\r\nvert = \"point.cur\"\r\nhorz = \"point.cur\"\r\n"
                            "dgn1 = \"point.cur\"\r\ndgn2 = \"point.cur\"\r\nmove = \"point.cur\"\r\n"
                            "alternate = \"point.cur\"\r\nlink = \"hand.cur\" ; not in the folder\r\n";
    ne::writeFile(scheme / "Install.inf", utf16Inf(inf));
}

// A .cur or .ani whose image is missing or cut short gives no file for its
// group, as a group of an executable with a missing image gives none: export
// exits 1 and writes nothing, to a folder or with --to.
TEST(CursorExport, CursorFilesWithImagesCutShortExportNoOriginal) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    // point.cur holds two images, the second ending where the file ends.
    const Bytes &point = pointCur();
    const std::size_t firstOffsetAt = 6 + 12, lastOffsetAt = 6 + 16 + 12, lastSizeAt = 6 + 16 + 8;
    const auto put32At = [](Bytes b, std::size_t at, std::size_t v) {
        for (int i = 0; i < 4; ++i)
            b.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(v >> (8 * i));
        return b;
    };
    const auto cutBy = [](Bytes b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    const auto frameOf = [](const Bytes &cur) { return ani({anih(1, 1, 10, kAniFlagIcon), framList({cur})}); };
    ASSERT_EQ(le16(point, 4), 2);
    ASSERT_EQ(le32(point, lastOffsetAt) + le32(point, lastSizeAt), point.size()) << "point.cur ends with its image";
    const struct {
        const char *what;
        const char *name;
        Bytes bytes;
    } shapes[] = {
        {"the last image past the end of the file", "past.cur", put32At(point, lastOffsetAt, point.size() + 16)},
        {"the first image past the end of the file", "first.cur", put32At(point, firstOffsetAt, point.size())},
        {"the last image cut short by the end of the file", "cut.cur", cutBy(point, 1)},
        {"the last image's length past the end", "long.cur", put32At(point, lastSizeAt, le32(point, lastSizeAt) + 64)},
        {"a frame's image cut short by the frame's end", "cut.ani", frameOf(cutBy(point, 1))},
        {"a frame's image past the frame's end", "past.ani", frameOf(put32At(point, lastOffsetAt, point.size() + 16))},
    };
    // The shapes are made right: the file whole exports, as a .cur and as a frame.
    ne::writeFile(root / "whole.cur", point);
    ne::writeFile(root / "whole.ani", frameOf(point));
    for (const char *whole : {"whole.cur", "whole.ani"}) {
        const ProcessResult good = runCliProcess({QStringLiteral("export"), QStringLiteral("--cursors"),
                                                  q(root / whole), QStringLiteral("-f"), QStringLiteral("original"),
                                                  QStringLiteral("--to"), q(root / (std::string(whole) + ".out"))});
        EXPECT_EQ(good.code, 0) << whole << good.err.toStdString();
    }
    for (const auto &shape : shapes) {
        SCOPED_TRACE(shape.what);
        const fs::path file = root / shape.name;
        ne::writeFile(file, shape.bytes);
        const fs::path out = root / (std::string(shape.name) + ".out");
        fs::create_directories(out);
        const ProcessResult toFolder =
            runCliProcess({QStringLiteral("export"), QStringLiteral("--cursors"), q(file), QStringLiteral("-f"),
                           QStringLiteral("original"), QStringLiteral("--all"), QStringLiteral("-o"), q(out)});
        EXPECT_EQ(toFolder.code, 1) << toFolder.out.toStdString();
        EXPECT_TRUE(toFolder.out.isEmpty()) << toFolder.out.toStdString();
        EXPECT_TRUE(toFolder.err.contains("is missing or unreadable")) << toFolder.err.toStdString();
        EXPECT_EQ(entriesOf(out), std::set<std::string>{});
        const fs::path to = root / (std::string(shape.name) + ".to.cur");
        const ProcessResult toPath =
            runCliProcess({QStringLiteral("export"), QStringLiteral("--cursors"), q(file), QStringLiteral("-f"),
                           QStringLiteral("original"), QStringLiteral("--to"), q(to)});
        EXPECT_EQ(toPath.code, 1);
        EXPECT_FALSE(fs::exists(to));
    }
}

TEST(CursorTheme, SchemeWithInstallInfBecomesAThemeXProgramsLoad) {
    const fs::path out = themeRoot();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path scheme = fs::path(dir.path().toStdString()) / "Wine Scheme";
    fs::create_directories(scheme);
    // Wine's own arrow, help, wait and hand (wrestool's resources), icotool's
    // two .cur files, and an animation for "working".
    makeScheme(scheme);
    const ProcessResult r = runCliProcess({QStringLiteral("cursor-theme"), QStringLiteral("--out"), q(out), q(scheme)});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), (out / "Wine Test").string() + "\n");
    EXPECT_TRUE(r.err.contains("Hand: hand.cur: not found")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("NWPen: the scheme names no file")) << r.err.toStdString();
    ASSERT_EQ(entriesOf(out).count("Wine Test"), 1u);
    for (const std::string &e : entriesOf(out))
        EXPECT_EQ(e.rfind(".orvanta", 0), std::string::npos) << "left behind: " << e;
    const fs::path theme = out / "Wine Test";
    EXPECT_EQ(entriesOf(theme), (std::set<std::string>{"cursors", "index.theme"}));
    const Bytes index = ne::readFile(theme / "index.theme");
    EXPECT_EQ(std::string(index.begin(), index.end()),
              "[Icon Theme]\nName=Wine Test\nComment=Cursors of the Windows scheme Wine Test\nInherits=Adwaita\n");

    // What each name gives, as X programs ask for it, against the scheme's
    // files; the hashes are the names libXcursor looks up for a program that
    // makes its cursor from the core cursor's bitmap.
    struct Role {
        std::vector<std::string> names;
        std::string file; // the scheme's file, "" when the role is not in the theme (then inherited)
    };
    const std::vector<Role> roles = {
        {{"left_ptr", "default", "arrow"}, "Arrow.CUR"},
        {{"help", "question_arrow", "5c6cd98b3f3ebcb1f9c7f1c204630408"}, "help.cur"},
        {{"progress", "left_ptr_watch", "08e8e1c95fe2fc01f976f1e063a24ccd"}, "working.ani"},
        {{"watch", "wait"}, "busy.cur"},
        {{"crosshair"}, "cross.cur"},
        {{"xterm", "text"}, "point.cur"},
        {{"pencil"}, ""},
        {{"not-allowed", "crossed_circle", "03b6e0fcb3499374a867c041f52298f0"}, "point.cur"},
        {{"sb_v_double_arrow", "ns-resize", "00008160000006810000408080010102"}, "point.cur"},
        {{"sb_h_double_arrow", "ew-resize", "14fef782d02440884392942c11205230"}, "point.cur"},
        {{"nwse-resize", "bd_double_arrow", "c7088f0f3e6c8088236ef8e1e3e70000"}, "point.cur"},
        {{"nesw-resize", "fd_double_arrow", "fcf1c3c7cd4491d801f1e1c78f100000"}, "point.cur"},
        {{"fleur", "move", "4498f0e0c1937ffe01fd06f973665830"}, "point.cur"},
        {{"center_ptr", "up-arrow"}, "point.cur"},
        {{"pointer", "hand2", "e29285e634086352946a0e7090d73106"}, ""},
    };
    for (const Role &role : roles) {
        for (const std::string &name : role.names) {
            SCOPED_TRACE(name);
            const LoadedImages got = loadFromTheme("Wine Test", name, 32);
            if (role.file.empty()) {
                EXPECT_TRUE(sameImages(got, loadAtSize(kAdwaitaCursors / name, 32)));
                EXPECT_FALSE(fs::exists(fs::symlink_status(theme / "cursors" / name)));
                continue;
            }
            ASSERT_GT(got.count(), 0);
            if (role.file == "working.ani") {
                ASSERT_EQ(got.count(), 3);
                EXPECT_EQ(got[0].delay, 100u);
                EXPECT_EQ(got[1].delay, 200u);
                EXPECT_EQ(got[2].delay, 500u);
                EXPECT_EQ(got[1].xhot, 3u);
                continue;
            }
            ASSERT_EQ(got.count(), 1);
            // The scheme's own file, read here: its 32-pixel entry's hotspot.
            const auto entries = parseCur(ne::readFile(scheme / role.file));
            const Bytes raw = ne::readFile(scheme / role.file);
            bool found = false;
            for (std::size_t k = 0; k < entries.size(); ++k) {
                const int width = raw[6 + 16 * k] == 0 ? 256 : raw[6 + 16 * k];
                if (width == 32) {
                    EXPECT_EQ(got[0].xhot, static_cast<unsigned>(entries[k].hotspotX));
                    EXPECT_EQ(got[0].yhot, static_cast<unsigned>(entries[k].hotspotY));
                    found = true;
                }
            }
            EXPECT_TRUE(found);
            // One file per role, every other name a link to it.
            const fs::path entry = theme / "cursors" / name;
            if (fs::is_symlink(entry)) {
                EXPECT_TRUE(fs::equivalent(entry, theme / "cursors" / fs::read_symlink(entry)));
            }
        }
    }
    EXPECT_FALSE(fs::is_symlink(theme / "cursors" / "left_ptr"));
    EXPECT_EQ(fs::read_symlink(theme / "cursors" / "default"), "left_ptr");

    // Made again: the earlier theme is replaced whole, under another name too.
    fs::remove(scheme / "Install.inf");
    const ProcessResult again =
        runCliProcess({QStringLiteral("cursor-theme"), QStringLiteral("--name"), QStringLiteral("Wine Test"),
                       QStringLiteral("--out"), q(out), q(scheme)});
    // Without an .inf: the customary names (arrow, help, working, busy, cross).
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_TRUE(fs::exists(theme / "cursors" / "left_ptr_watch"));
    EXPECT_FALSE(fs::exists(theme / "cursors" / "xterm"));
    EXPECT_EQ(loadFromTheme("Wine Test", "crosshair", 48).count(), 1);
}

// Every cursor name of CSS (Basic User Interface, Level 4: its 36 keywords
// but auto and none, which name no picture) that toolkits ask a theme for:
// those a Windows role stands for are links in the theme to that role's
// cursor, the others come from the theme index.theme inherits. A scheme of
// every role, each Wine's own cursor (wrestool's resources).
TEST(CursorTheme, EveryCssCursorNameLoadsFromTheThemeOrTheThemeItInherits) {
    const fs::path out = themeRoot();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path scheme = fs::path(dir.path().toStdString()) / "EveryRole";
    fs::create_directories(scheme);
    // Windows' roles in order, with the resource of Wine's user32 that is that
    // role's cursor, and the X name of the role's own file.
    const std::vector<std::pair<std::string, std::string>> roles = {
        {"32512", "left_ptr"},
        {"32651", "question_arrow"},
        {"32650", "left_ptr_watch"},
        {"32514", "watch"},
        {"32515", "crosshair"},
        {"32513", "xterm"},
        {"32631", "pencil"},
        {"32648", "crossed_circle"},
        {"32645", "sb_v_double_arrow"},
        {"32644", "sb_h_double_arrow"},
        {"32642", "bd_double_arrow"},
        {"32643", "fd_double_arrow"},
        {"32646", "fleur"},
        {"32516", "center_ptr"},
        {"32649", "hand2"},
    };
    std::string files;
    for (const auto &[resource, xName] : roles) {
        ne::writeFile(scheme / (resource + ".cur"), wrestoolCur(kWineUser32, resource));
        files += (files.empty() ? "" : ",") + resource + ".cur";
    }
    const std::string inf = "[Scheme.Reg]\nHKCU,\"Control Panel\\Cursors\\Schemes\",\"EveryRole\",,\"" + files + "\"\n";
    ne::writeFile(scheme / "install.inf", Bytes(inf.begin(), inf.end()));
    const ProcessResult r = runCliProcess({QStringLiteral("cursor-theme"), QStringLiteral("--out"), q(out), q(scheme)});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const fs::path cursors = out / "EveryRole" / "cursors";

    // Which role's file each name is, "" for a name no role stands for.
    const std::vector<std::pair<std::string, std::string>> css = {
        {"default", "left_ptr"},
        {"context-menu", ""},
        {"help", "question_arrow"},
        {"pointer", "hand2"},
        {"progress", "left_ptr_watch"},
        {"wait", "watch"},
        {"cell", ""},
        {"crosshair", "crosshair"},
        {"text", "xterm"},
        {"vertical-text", ""},
        {"alias", ""},
        {"copy", ""},
        {"move", "fleur"},
        {"no-drop", "crossed_circle"},
        {"not-allowed", "crossed_circle"},
        {"grab", ""},
        {"grabbing", ""},
        {"e-resize", "sb_h_double_arrow"},
        {"n-resize", "sb_v_double_arrow"},
        {"ne-resize", "fd_double_arrow"},
        {"nw-resize", "bd_double_arrow"},
        {"s-resize", "sb_v_double_arrow"},
        {"se-resize", "bd_double_arrow"},
        {"sw-resize", "fd_double_arrow"},
        {"w-resize", "sb_h_double_arrow"},
        {"ew-resize", "sb_h_double_arrow"},
        {"ns-resize", "sb_v_double_arrow"},
        {"nesw-resize", "fd_double_arrow"},
        {"nwse-resize", "bd_double_arrow"},
        {"col-resize", "sb_h_double_arrow"},
        {"row-resize", "sb_v_double_arrow"},
        {"all-scroll", "fleur"},
        {"zoom-in", ""},
        {"zoom-out", ""},
    };
    ASSERT_EQ(css.size(), 34u);
    for (const auto &[name, file] : css) {
        SCOPED_TRACE(name);
        const LoadedImages got = loadFromTheme("EveryRole", name, 32);
        if (file.empty()) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(cursors / name)));
            EXPECT_TRUE(sameImages(got, loadAtSize(kAdwaitaCursors / name, 32)));
            continue;
        }
        EXPECT_TRUE(name == file ? fs::is_regular_file(fs::symlink_status(cursors / name))
                                 : fs::read_symlink(cursors / name) == file);
        EXPECT_TRUE(sameImages(got, loadAtSize(cursors / file, 32)));
        // The role's cursor is Wine's, not the inherited theme's.
        EXPECT_FALSE(sameImages(got, loadAtSize(kAdwaitaCursors / name, 32)));
    }
    // Every role's own file is there; the other names of a role link to it.
    for (const auto &[resource, xName] : roles)
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(cursors / xName))) << xName;

    // --inherits: a theme without a pen takes the pen of the theme it names,
    // not the desktop's default.
    const fs::path penless = fs::path(dir.path().toStdString()) / "No Pen";
    fs::create_directories(penless);
    ne::writeFile(penless / "arrow.cur", pointCur());
    const ProcessResult child =
        runCliProcess({QStringLiteral("cursor-theme"), QStringLiteral("--inherits"), QStringLiteral("EveryRole"),
                       QStringLiteral("--out"), q(out), q(penless)});
    ASSERT_EQ(child.code, 0) << child.err.toStdString();
    const Bytes index = ne::readFile(out / "No Pen" / "index.theme");
    EXPECT_NE(std::string(index.begin(), index.end()).find("\nInherits=EveryRole\n"), std::string::npos);
    const LoadedImages pen = loadFromTheme("No Pen", "pencil", 32);
    EXPECT_TRUE(sameImages(pen, loadAtSize(cursors / "pencil", 32)));
    EXPECT_FALSE(sameImages(pen, loadAtSize(kAdwaitaCursors / "pencil", 32)));
    EXPECT_FALSE(sameImages(loadFromTheme("No Pen", "left_ptr", 32), loadAtSize(cursors / "left_ptr", 32)));
}

// Interrupted at any moment, cursor-theme leaves no build folder behind, and
// the theme of that name is whole: the earlier one, or the new one.
TEST(CursorTheme, AnInterruptedThemeLeavesNoBuildFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path scheme = root / "Wine Scheme";
    makeScheme(scheme);
    const fs::path out = root / "themes";
    const ProcessResult first =
        runCliProcess({QStringLiteral("cursor-theme"), QStringLiteral("--out"), q(out), q(scheme)});
    ASSERT_EQ(first.code, 1) << first.err.toStdString(); // the hand's file is missing
    for (const int sig : {SIGINT, SIGTERM}) {
        for (const int delayMs : {0, 1, 2, 3, 5, 8, 13}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delayMs) + " ms");
            const int status =
                runInterrupted({ORVANTA_CLI_BIN, "cursor-theme", "--out", out.string(), scheme.string()}, sig, delayMs);
            if (WIFSIGNALED(status))
                EXPECT_EQ(WTERMSIG(status), sig);
            else
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "done before the signal";
            EXPECT_EQ(entriesOf(out), std::set<std::string>{"Wine Test"});
            EXPECT_EQ(entriesOf(out / "Wine Test"), (std::set<std::string>{"cursors", "index.theme"}));
            EXPECT_TRUE(fs::is_regular_file(out / "Wine Test" / "cursors" / "left_ptr"));
        }
    }
}

// A run killed outright (SIGKILL: no handler runs) leaves its build folder;
// the next run into the same folder removes it, and only it: never a folder
// whose process lives or whose lock is held.
TEST(CursorTheme, ALaterRunRemovesTheBuildFoldersOfKilledRunsOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path scheme = root / "Wine Scheme";
    makeScheme(scheme);
    const fs::path out = root / "themes";
    fs::create_directories(out);
    const auto buildFolders = [&] {
        std::set<std::string> found;
        for (const std::string &name : entriesOf(out))
            if (name.rfind(".orvanta-theme.", 0) == 0)
                found.insert(name);
        return found;
    };
    // Killed as soon as its build folder shows; a run that ends first is tried again.
    std::string left;
    pid_t killed = 0;
    for (int attempt = 0; attempt < 50 && left.empty(); ++attempt) {
        Child run({ORVANTA_CLI_BIN, "cursor-theme", "--out", out.string(), scheme.string()},
                  {.outFile = "/dev/null", .errFile = "/dev/null"});
        for (int poll = 0; poll < 200000 && buildFolders().empty() && !run.endsWithin(0); ++poll)
            ::usleep(50);
        run.kill(SIGKILL);
        killed = run.pid();
        run.wait();
        if (WIFSIGNALED(run.status()) && buildFolders().size() == 1)
            left = *buildFolders().begin();
    }
    ASSERT_FALSE(left.empty()) << "no run was killed while it built";
    EXPECT_EQ(left.rfind(".orvanta-theme." + std::to_string(killed) + ".", 0), 0u) << left;
    // Folders of runs that live: one whose process is there and holds its
    // lock, one whose process is there between making its folder and locking
    // it, one whose id means nothing here but whose lock is held (a run of
    // another pid namespace; the killed run's id stands for it).
    const std::string live = ".orvanta-theme." + std::to_string(::getpid()) + ".locked";
    const std::string starting = ".orvanta-theme." + std::to_string(::getpid()) + ".unlocked";
    const std::string elsewhere = ".orvanta-theme." + std::to_string(killed) + ".locked";
    std::vector<int> locks;
    for (const std::string &name : {live, starting, elsewhere}) {
        fs::create_directories(out / name / "cursors");
        ne::writeFile(out / name / "cursors" / "left_ptr", {1, 2, 3});
        if (name == starting)
            continue;
        locks.push_back(::open((out / name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_EQ(::flock(locks.back(), LOCK_EX), 0);
    }
    const ProcessResult again =
        runCliProcess({QStringLiteral("cursor-theme"), QStringLiteral("--out"), q(out), q(scheme)});
    EXPECT_EQ(again.code, 1) << again.err.toStdString(); // the hand's file is missing
    EXPECT_EQ(buildFolders(), (std::set<std::string>{live, starting, elsewhere}));
    for (const std::string &name : {live, starting, elsewhere})
        EXPECT_TRUE(fs::is_regular_file(out / name / "cursors" / "left_ptr")) << name;
    EXPECT_TRUE(fs::is_regular_file(out / "Wine Test" / "index.theme"));
    for (const int fd : locks)
        ::close(fd);
}

TEST(CursorTheme, HostileSchemesWriteNothingOutsideTheTheme) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path scheme = root / "scheme";
    const fs::path out = root / "out";
    fs::create_directories(scheme);
    fs::create_directories(out / "notes");
    ne::writeFile(out / "notes" / "keep.txt", Bytes{'k'});
    ne::writeFile(root / "arrow.cur", pointCur()); // beside the scheme, not in it
    ne::writeFile(scheme / "point.cur", pointCur());
    const auto infWith = [&](const std::string &name, const std::string &files) {
        const std::string text =
            "[Scheme.Reg]\nHKCU,\"Control Panel\\Cursors\\Schemes\",\"" + name + "\",,\"" + files + "\"\n";
        ne::writeFile(scheme / "install.inf", Bytes(text.begin(), text.end()));
    };
    const auto run = [&](std::vector<QString> extra) {
        QStringList args = {QStringLiteral("cursor-theme"), QStringLiteral("--out"), q(out)};
        for (const QString &e : extra)
            args << e;
        args << q(scheme);
        return runCliProcess(args);
    };
    struct Case {
        const char *what;
        std::string name, files;
        std::vector<QString> extra;
        int code;
        std::set<std::string> outAfter; // what out holds afterwards
    };
    const std::vector<Case> cases = {
        {"a scheme named ..", "..", "point.cur", {}, 1, {"notes"}},
        {"a scheme name with slashes", "../../evil", "point.cur", {}, 1, {"notes"}},
        {"--name with a slash",
         "x",
         "point.cur",
         {QStringLiteral("--name"), QStringLiteral("../escape")},
         2,
         {"notes"}},
        {"files outside the folder",
         "outside",
         "..\\arrow.cur,/etc/passwd,../../arrow.cur,point.cur",
         {},
         1,
         {"notes", "outside"}},
        {"a folder that is not a theme is not replaced", "notes", "point.cur", {}, 1, {"notes", "outside"}},
        {"no role can be made", "none", "missing.cur,,", {}, 1, {"notes", "outside"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        infWith(c.name, c.files);
        const ProcessResult r = run(c.extra);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_EQ(entriesOf(out), c.outAfter);
        EXPECT_EQ(entriesOf(root), (std::set<std::string>{"arrow.cur", "scheme", "out"}));
        EXPECT_EQ(entriesOf(out / "notes"), std::set<std::string>{"keep.txt"});
    }
    // Only the scheme's own point.cur made it in: the arrow role read nothing beside it.
    EXPECT_EQ(entriesOf(out / "outside" / "cursors").count("left_ptr"), 0u);
    EXPECT_EQ(entriesOf(out / "outside" / "cursors").count("watch"), 1u);
}

// An X server of the test's own (Xvfb, on the first free display, which it
// names through -displayfd); stopped when the guard goes.
struct XServer {
    pid_t pid = -1;
    std::string display;
    XServer() {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char c = 0;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            display += c;
        close(fds[0]);
    }
    ~XServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
};

TEST(CursorTheme, AnXProgramShowsTheThemesCursorsOnARealServer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path scheme = fs::path(dir.path().toStdString()) / "Wine Scheme";
    makeScheme(scheme);
    const fs::path out = themeRoot();
    const ProcessResult made = runCliProcess({QStringLiteral("cursor-theme"), QStringLiteral("--name"),
                                              QStringLiteral("Shown"), QStringLiteral("--out"), q(out), q(scheme)});
    ASSERT_EQ(made.code, 1) << made.err.toStdString(); // the hand is missing

    const XServer server;
    ASSERT_FALSE(server.display.empty()) << "Xvfb could not be started (apt-get install xvfb)";
    // ORVANTA_SHOT_DIR keeps the sheet of what the server showed, to be looked at.
    const char *shots = std::getenv("ORVANTA_SHOT_DIR");
    const fs::path sheet = (shots ? fs::path(shots) : fs::path(dir.path().toStdString())) / "cursor-theme.png";
    // Xvfb's XFixes reports an animated cursor as its 1 by 1 placeholder, not
    // the frame shown: the animation's first step is asked for as a still
    // cursor (its steps and delays are checked through libXcursor above).
    const ProcessResult probe = runProcess(
        QStringLiteral("/usr/bin/env"),
        {QStringLiteral("DISPLAY=:") + QString::fromStdString(server.display), QStringLiteral("XCURSOR_THEME=Shown"),
         QStringLiteral("XCURSOR_PATH=") + q(out), QStringLiteral("XCURSOR_SIZE=32"), QStringLiteral("XCURSOR_ANIM=0"),
         QStringLiteral(ORVANTA_CURSOR_PROBE_BIN), QStringLiteral("--sheet"), q(sheet), QStringLiteral("left_ptr"),
         QStringLiteral("question_arrow"), QStringLiteral("progress"), QStringLiteral("watch"),
         QStringLiteral("crosshair"), QStringLiteral("text")});
    ASSERT_NE(probe.code, -1) << "the probe did not end within a minute";
    const QByteArray &said = probe.out;
    EXPECT_EQ(probe.code, 0) << said.toStdString() << probe.err.toStdString();
    // Each name as the server showed it: size, hotspot, and the theme's own pixels
    // (the last field); the hotspots are the scheme files' own.
    const QList<QByteArray> lines = said.trimmed().split('\n');
    const std::vector<std::string> expected = {"left_ptr 32 32 ", "question_arrow 32 32 ",   "progress 32 32 24 20 1",
                                               "watch 32 32 ",    "crosshair 32 32 24 20 1", "text 32 32 3 5 1"};
    ASSERT_EQ(lines.size(), static_cast<int>(expected.size())) << said.toStdString();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[static_cast<int>(i)].toStdString().rfind(expected[i], 0), 0u) << said.toStdString();
        EXPECT_TRUE(lines[static_cast<int>(i)].endsWith(" 1")) << said.toStdString();
    }
    EXPECT_TRUE(fs::file_size(sheet) > 0);
}

// ---------------------------------------------------------------------------
// export --cursors, orvanta-cli as a process

std::set<std::string> printedNames(const QByteArray &out) {
    std::set<std::string> names;
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            names.insert(fs::path(line.toStdString()).filename().string());
    return names;
}

TEST(CursorExport, ExportCursorsWritesEachFormatWithTheIconsChoices) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path out = root / "out";
    fs::create_directories(out);
    const fs::path walk = root / "walk.ani";
    const Bytes walkBytes = walkAni();
    ne::writeFile(walk, walkBytes);
    const fs::path dll = fixture("pe32_cursors.dll");
    const auto cli = [](std::vector<QString> args) {
        QStringList list = {QStringLiteral("export"), QStringLiteral("--cursors")};
        for (const QString &a : args)
            list << a;
        return runCliProcess(list);
    };

    // original: groups as the .cur files windres was given, files as stored.
    const ProcessResult original = cli({QStringLiteral("-f"), QStringLiteral("original"), QStringLiteral("-o"), q(out),
                                        QStringLiteral("--all"), q(dll), q(walk), q(source("point.cur"))});
    ASSERT_EQ(original.code, 0) << original.err.toStdString();
    EXPECT_EQ(printedNames(original.out),
              (std::set<std::string>{"pe32_cursors0.cur", "pe32_cursors1.cur", "walk0.ani", "point0.cur"}));
    EXPECT_EQ(ne::readFile(out / "pe32_cursors0.cur"), pointCur());
    EXPECT_EQ(ne::readFile(out / "pe32_cursors1.cur"), busyCur());
    EXPECT_EQ(ne::readFile(out / "walk0.ani"), walkBytes);
    EXPECT_EQ(ne::readFile(out / "point0.cur"), pointCur());

    // xcursor, chosen by name: every size with its hotspot, as libXcursor loads it.
    const ProcessResult xcursor = cli({QStringLiteral("-f"), QStringLiteral("xcursor"), QStringLiteral("-o"), q(out),
                                       QStringLiteral("--name"), QStringLiteral("pointer"), q(dll)});
    ASSERT_EQ(xcursor.code, 0) << xcursor.err.toStdString();
    EXPECT_EQ(printedNames(xcursor.out), std::set<std::string>{"pe32_cursors0.xcursor"});
    const LoadedImages pointer = loadAll(out / "pe32_cursors0.xcursor");
    ASSERT_EQ(pointer.count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(pointer[i].xhot, 3u);
        EXPECT_EQ(pointer[i].yhot, 5u);
    }

    // png of a location FILE,1: every image at its own size, as icotool draws them.
    const fs::path busyPath = root / "busy.cur";
    ne::writeFile(busyPath, busyCur());
    const auto busy = icotoolPictures(busyPath, root / "busy");
    const QString location = q(dll) + QStringLiteral(",1");
    const ProcessResult png =
        cli({QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("-o"), q(out), location});
    ASSERT_EQ(png.code, 0) << png.err.toStdString();
    EXPECT_EQ(printedNames(png.out),
              (std::set<std::string>{"pe32_cursors1-48x48-32.png", "pe32_cursors1-32x32-1.png"}));
    EXPECT_EQ(pixelDifferences(QImage(q(out / "pe32_cursors1-48x48-32.png")), busy.at(1)), 0);
    EXPECT_EQ(pixelDifferences(QImage(q(out / "pe32_cursors1-32x32-1.png")), busy.at(2)), 0);

    // --to: one group to exactly PATH, the format from its extension.
    const fs::path to = root / "chosen.cur";
    const ProcessResult one =
        cli({QStringLiteral("--to"), q(to), QStringLiteral("--index"), QStringLiteral("1"), q(dll)});
    ASSERT_EQ(one.code, 0) << one.err.toStdString();
    EXPECT_EQ(ne::readFile(to), busyCur());

    // What is refused: a format of the icons, cursors past the last, an output
    // that is an input (through a link), a file that asks for far more work
    // than its size holds (64 frames of 1024 by 1024): nothing written.
    const fs::path linkDir = root / "linked";
    fs::create_directories(linkDir);
    ne::writeFile(linkDir / "p.cur", pointCur());
    fs::create_symlink(linkDir / "p.cur", linkDir / "p0.cur");
    std::vector<Bytes> hugeFrames;
    for (std::uint32_t c = 0; c < 64; ++c) {
        RgbaImage flat(1024, 1024);
        std::fill(flat.pixels.begin(), flat.pixels.end(), 0xFF000000u | c);
        const Bytes png1024 = encodePngBytes(flat).value_or(Bytes{});
        Bytes cur = {0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        ne::push32(cur, static_cast<std::uint32_t>(png1024.size()));
        ne::push32(cur, 22);
        cur.insert(cur.end(), png1024.begin(), png1024.end());
        hugeFrames.push_back(std::move(cur));
    }
    Bytes seq;
    for (std::uint32_t i = 0; i < 4096; ++i)
        ne::push32(seq, i % 64);
    const fs::path huge = root / "huge.ani";
    ne::writeFile(huge,
                  ani({anih(64, 4096, 2, kAniFlagIcon | kAniFlagSequence), chunk("seq ", seq), framList(hugeFrames)}));
    ASSERT_LT(fs::file_size(huge), 1u << 20);
    const fs::path empty = root / "empty";
    fs::create_directories(empty);
    struct Refusal {
        const char *what;
        std::vector<QString> args;
        int code;
        const char *says;
    };
    const std::vector<Refusal> refusals = {
        {"an icon format",
         {QStringLiteral("-f"), QStringLiteral("ico"), QStringLiteral("-o"), q(empty), QStringLiteral("--all"), q(dll)},
         2,
         "original, png or xcursor"},
        {"a cursor past the last",
         {QStringLiteral("-f"), QStringLiteral("original"), QStringLiteral("-o"), q(empty), QStringLiteral("-i"),
          QStringLiteral("2"), q(dll)},
         1,
         "no such cursor"},
        {"an input as the output",
         {QStringLiteral("-f"), QStringLiteral("original"), QStringLiteral("-o"), q(linkDir), QStringLiteral("--all"),
          q(linkDir / "p.cur")},
         2,
         "is one of the input files"},
        {"far more work than the file's size",
         {QStringLiteral("-f"), QStringLiteral("xcursor"), QStringLiteral("-o"), q(empty), QStringLiteral("--all"),
          q(huge)},
         1,
         "far more work than its size holds"},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.what);
        const ProcessResult got = cli(r.args);
        EXPECT_EQ(got.code, r.code) << got.err.toStdString();
        EXPECT_TRUE(got.err.contains(r.says)) << got.err.toStdString();
        EXPECT_TRUE(entriesOf(empty).empty());
    }
    EXPECT_EQ(ne::readFile(linkDir / "p.cur"), pointCur());
    // Without --cursors, the cursor formats are refused.
    const ProcessResult icons =
        runCliProcess({QStringLiteral("export"), QStringLiteral("-f"), QStringLiteral("xcursor"), QStringLiteral("-o"),
                       q(empty), QStringLiteral("--all"), q(dll)});
    EXPECT_EQ(icons.code, 2);
}

// Delays are jiffies (1/60 s) rounded to the nearest millisecond, by one
// conversion, in the listing and in the Xcursor file X programs load: 10
// jiffies are 167 ms, not the 166 that cutting the fraction off gives.
TEST(CursorExport, AniDelaysAreRoundedToTheNearestMillisecond) {
    struct Case {
        std::uint32_t jiffies;
        std::uint32_t ms;
    };
    const std::vector<Case> cases = {{10, 167}, {1, 17}, {7, 117}, {2, 33}, {3, 50}, {59, 983}, {0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(jiffiesToMs(c.jiffies), c.ms) << c.jiffies;
    EXPECT_EQ(jiffiesToMs(UINT32_MAX), (std::uint64_t{UINT32_MAX} * 1000 + 30) / 60);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path out = root / "out";
    fs::create_directories(out);
    const fs::path file = root / "rates.ani";
    std::vector<std::uint32_t> rates;
    Bytes seq;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        rates.push_back(cases[i].jiffies);
        ne::push32(seq, static_cast<std::uint32_t>(i % 2));
    }
    const auto steps = static_cast<std::uint32_t>(cases.size());
    ne::writeFile(file, ani({anih(2, steps, 6, kAniFlagIcon | kAniFlagSequence), chunk("rate", words(rates)),
                             chunk("seq ", seq), framList({pointCur(), busyCur()})}));

    const ProcessResult list =
        runCliProcess({QStringLiteral("list"), QStringLiteral("--cursors"), QStringLiteral("--json"), q(file)});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const auto listed = nlohmann::json::parse(list.out.toStdString())[0]["steps"];
    ASSERT_EQ(listed.size(), cases.size());
    const ProcessResult plain = runCliProcess({QStringLiteral("list"), QStringLiteral("--cursors"), q(file)});
    std::string plainSteps = "0\tsteps";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(listed[i]["delay_ms"], cases[i].ms) << cases[i].jiffies;
        plainSteps += "\t" + std::to_string(i % 2) + " " + std::to_string(cases[i].ms) + "ms";
    }
    EXPECT_TRUE(plain.out.contains(QByteArray::fromStdString(plainSteps + "\n"))) << plain.out.toStdString();

    const ProcessResult made =
        runCliProcess({QStringLiteral("export"), QStringLiteral("--cursors"), QStringLiteral("-f"),
                       QStringLiteral("xcursor"), QStringLiteral("-o"), q(out), QStringLiteral("--all"), q(file)});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const std::set<std::string> names = entriesOf(out);
    ASSERT_EQ(names.size(), 1u);
    const LoadedImages at = loadAtSize(out / *names.begin(), 32);
    ASSERT_EQ(at.count(), static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(at[static_cast<int>(i)].delay, cases[i].ms) << cases[i].jiffies;
}

// A packed program's junk in place of a cursor group (windres stored 20 raw
// bytes as group 7, the first two 'MZ'): that group is refused with its
// reason wherever it is asked for, and the sound group beside it still
// comes out; the header checks each have their case.
TEST(CursorExport, AGroupThatIsNotACursorGroupIsRefusedWithItsReason) {
    const fs::path dll = fixture("pe32_junkcursor.dll");
    auto lib = CursorLibrary::load(dll);
    ASSERT_TRUE(lib) << lib.error().message();
    ASSERT_EQ(lib->count(), 2);
    const auto sound = lib->group(0);
    ASSERT_TRUE(sound) << sound.error().message();
    EXPECT_EQ(sound->name.toString(), "POINTER");
    EXPECT_EQ(sound->images.size(), parseCur(pointCur()).size());
    const auto junk = lib->group(1);
    ASSERT_FALSE(junk);
    EXPECT_EQ(junk.error().kind, ErrorKind::Malformed);
    EXPECT_EQ(junk.error().message(), "not a cursor group (its header reads 23117, 144, 3)");
    EXPECT_EQ(lib->group(2).error().kind, ErrorKind::NoSuchGroup);

    // Group headers built here, one fault each, beside a sound group.
    const Bytes pointImage = parseCur(pointCur()).at(0).image;
    Bytes cursorRes = {3, 0, 5, 0};
    cursorRes.insert(cursorRes.end(), pointImage.begin(), pointImage.end());
    const auto group = [](std::uint16_t reserved, std::uint16_t type, std::uint16_t count, std::size_t entries) {
        Bytes g;
        put16(g, 0, reserved);
        put16(g, 2, type);
        put16(g, 4, count);
        for (std::size_t e = 0; e < entries; ++e) {
            const std::size_t at = 6 + 14 * e;
            put16(g, at, 32);
            put16(g, at + 2, 64);
            put16(g, at + 4, 1);
            put16(g, at + 6, 32);
            put32(g, at + 8, 0);
            put16(g, at + 12, 1);
        }
        return g;
    };
    struct Case {
        const char *what;
        Bytes group;
        const char *says; // empty: the group is sound
    };
    const std::vector<Case> cases = {
        {"sound", group(0, 2, 1, 1), ""},
        {"no image", group(0, 2, 0, 0), ""},
        {"reserved not 0", group(1, 2, 1, 1), "not a cursor group (its header reads 1, 2, 1)"},
        {"an icon group's type", group(0, 1, 1, 1), "not a cursor group (its header reads 0, 1, 1)"},
        {"more entries than its bytes hold", group(0, 2, 3, 2),
         "the cursor group names 3 cursors and holds room for 2"},
        {"cut inside its header", Bytes{0, 0, 2, 0}, "the cursor group's header is cut short (4 bytes)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes pe = buildPe({{restype::Cursor, {}, 1, 0x409, cursorRes},
                                  {restype::GroupCursor, {}, 5, 0x409, c.group},
                                  {restype::GroupCursor, {}, 6, 0x409, group(0, 2, 1, 1)}});
        const MemorySource source(pe);
        auto built = CursorLibrary::loadFrom(source);
        ASSERT_TRUE(built) << built.error().message();
        const auto got = built->group(0);
        if (*c.says == '\0') {
            ASSERT_TRUE(got) << got.error().message();
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().kind, ErrorKind::Malformed);
            EXPECT_EQ(got.error().message(), c.says);
        }
        const auto other = built->group(1);
        ASSERT_TRUE(other);
        ASSERT_EQ(other->images.size(), 1u);
        EXPECT_EQ(other->images[0].hotspotX, 3);
    }

    // As a process: the listing tells the group and why, lists the other,
    // and says the file was not listed whole; an export of that group is
    // refused with the same reason, the other one made.
    const ProcessResult json =
        runCliProcess({QStringLiteral("list"), QStringLiteral("--cursors"), QStringLiteral("--json"), q(dll)});
    EXPECT_EQ(json.code, 1);
    EXPECT_TRUE(json.err.contains("cursor 1: not a cursor group")) << json.err.toStdString();
    const auto listed = nlohmann::json::parse(json.out.toStdString());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["name"], "POINTER");
    EXPECT_EQ(listed[1]["index"], 1);
    EXPECT_EQ(listed[1]["error"]["kind"], errorKindName(ErrorKind::Malformed));
    EXPECT_FALSE(listed[1].contains("images"));
    const ProcessResult plain = runCliProcess({QStringLiteral("list"), QStringLiteral("--cursors"), q(dll)});
    EXPECT_FALSE(plain.out.contains("64743")) << plain.out.toStdString();
    EXPECT_TRUE(plain.out.startsWith("0\tPOINTER\t")) << plain.out.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path out = fs::path(dir.path().toStdString());
    const ProcessResult made =
        runCliProcess({QStringLiteral("export"), QStringLiteral("--cursors"), QStringLiteral("-f"),
                       QStringLiteral("xcursor"), QStringLiteral("-o"), q(out), QStringLiteral("--all"), q(dll)});
    EXPECT_NE(made.code, 0);
    EXPECT_TRUE(made.err.contains("not a cursor group")) << made.err.toStdString();
    EXPECT_EQ(entriesOf(out), std::set<std::string>{"pe32_junkcursor0.xcursor"});
}

// Every format over several sources (Wine's user32, the windres library and
// its PE32+ twin under names that collide, an animation, a file that is not
// there, a cursor whose images are missing): on four threads, the same
// files, bytes, printed paths, messages and exit status as on one.
TEST(CursorExport, ExportCursorsOnFourThreadsIsExportOnOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::copy_file(fixture("pe32_cursors.dll"), root / "a" / "cursors.dll");
    fs::copy_file(fixture("pe32plus_cursors.exe"), root / "b" / "CURSORS.dll");
    ne::writeFile(root / "walk.ani", walkAni());
    // Both entries' images moved past the end of the file.
    Bytes broken = pointCur();
    for (const std::size_t offset : {6 + 12, 6 + 16 + 12})
        broken[offset] = broken[offset + 1] = 0xFF;
    ne::writeFile(root / "broken.cur", broken);
    const QStringList inputs = {q(kWineUser32),         q(root / "a" / "cursors.dll"),
                                q(root / "absent.cur"), q(root / "b" / "CURSORS.dll"),
                                q(root / "walk.ani"),   q(root / "broken.cur")};
    const fs::path out = root / "out";
    struct Outcome {
        ProcessResult result;
        std::map<std::string, Bytes> files;
    };
    const auto exportWith = [&](const QStringList &format, const char *jobs) {
        fs::remove_all(out);
        fs::create_directories(out);
        QStringList args = {QStringLiteral("export"),
                            QStringLiteral("--cursors"),
                            QStringLiteral("--all"),
                            QStringLiteral("-o"),
                            q(out),
                            QStringLiteral("--jobs"),
                            QString::fromLatin1(jobs)};
        Outcome o{runCliProcess(args + format + inputs), {}};
        for (const auto &entry : fs::directory_iterator(out))
            o.files[entry.path().filename().string()] = ne::readFile(entry.path());
        return o;
    };
    const std::vector<QStringList> formats = {
        {QStringLiteral("-f"), QStringLiteral("original")},
        {QStringLiteral("-f"), QStringLiteral("png")},
        {QStringLiteral("-f"), QStringLiteral("png"), QStringLiteral("--size"), QStringLiteral("24")},
        {QStringLiteral("-f"), QStringLiteral("xcursor")},
    };
    for (const QStringList &format : formats) {
        SCOPED_TRACE(format.join(' ').toStdString());
        const Outcome one = exportWith(format, "1");
        // The sources reach every kind of outcome.
        EXPECT_EQ(one.result.code, 1);
        EXPECT_TRUE(one.result.err.contains("absent.cur: No such file or directory")) << one.result.err.toStdString();
        EXPECT_TRUE(one.result.err.contains("also the name of a cursor of")) << one.result.err.toStdString();
        if (format[1] != QStringLiteral("original")) { // else copied as it is stored
            EXPECT_TRUE(one.result.err.contains("broken.cur: cursor 0: ")) << one.result.err.toStdString();
        }
        EXPECT_GT(one.files.size(), 28u);
        EXPECT_EQ(printedNames(one.result.out).size(), one.files.size());
        const Outcome four = exportWith(format, "4");
        EXPECT_EQ(four.result.code, one.result.code);
        EXPECT_EQ(four.result.out, one.result.out);
        EXPECT_EQ(four.result.err, one.result.err);
        EXPECT_EQ(four.files.size(), one.files.size());
        EXPECT_TRUE(four.files == one.files) << "the output folders differ";
    }
}

} // namespace
