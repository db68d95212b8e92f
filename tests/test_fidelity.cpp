// SPDX-License-Identifier: MIT
// Full-fidelity export, the group list and the thumbnailer, checked against
// what independent tools say about the committed fixtures:
// - `wrestool -l -t14` gives the groups and their order, `wrestool -x -t14`
//   the stored group as an .ico file, `icotool -l` the images' sizes and depths;
// - the .ico files in fixtures/src, written by icotool, are what windres and
//   the NE builder put into the fixtures (make_fixtures.sh), so a group written
//   back as stored must be those files byte for byte;
// - the PNGs ImageMagick drew are the pixels of every image.
#include "cli/CliCommands.h"
#include "liborvanta/GroupExport.h"
#include "platform/IconLibrary.h"
#include "support/CursorFiles.h"
#include "support/Fixtures.h"
#include "support/Icotool.h"
#include "support/Libraries.h"
#include "support/NeBuilder.h"
#include "thumbnailer/Thumbnailer.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ne = orv::test::ne;
using namespace orv::test;

namespace {

using cursors::ProcessResult;
using cursors::runProcess;

QString tool(const char *name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

QString q(const std::filesystem::path &p) {
    return QString::fromStdString(p.string());
}

// Every 32-bit value equal, the colour under full transparency included.
bool sameArgb(const QImage &a, const QImage &b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return false;
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

bool sameArgb(const QImage &a, const orv::RgbaImage &b) {
    return sameArgb(a, orv::toQImage(b));
}

bool isPngBytes(const ne::Bytes &b) {
    static const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return b.size() >= 8 && std::equal(sig, sig + 8, b.begin());
}

// One group as `wrestool -l` lists it: the name as wrestool's --name takes it,
// and the first language stored (the one the reader uses).
struct ListedGroup {
    std::string name;
    bool isId = false;
    std::string language; // empty for NE, which has none
};

std::vector<ListedGroup> wrestoolGroups(const QString &wrestool, const std::filesystem::path &file) {
    const ProcessResult r = runProcess(wrestool, {QStringLiteral("-l"), QStringLiteral("-t14"), q(file)});
    EXPECT_EQ(r.code, 0);
    static const QRegularExpression line(
        QStringLiteral("^--type=14 --name=(?:'([^']*)'|(\\d+))(?: --language=(\\d+))?"));
    std::vector<ListedGroup> groups;
    for (const QByteArray &raw : r.out.split('\n')) {
        const auto m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        ListedGroup g;
        g.isId = m.captured(1).isEmpty();
        g.name = (g.isId ? m.captured(2) : m.captured(1)).toStdString();
        g.language = m.captured(3).toStdString();
        bool seen = false;
        for (const ListedGroup &h : groups)
            seen = seen || (h.name == g.name && h.isId == g.isId);
        if (!seen) // further languages of a name are not further groups
            groups.push_back(g);
    }
    return groups;
}

// The group wrestool extracts, as an .ico file's bytes.
ne::Bytes wrestoolExtract(const QString &wrestool, const std::filesystem::path &file, const ListedGroup &g,
                          const QString &folder) {
    const QString out = folder + QStringLiteral("/wrestool.ico");
    QFile::remove(out);
    QStringList args = {QStringLiteral("-x"), QStringLiteral("-t14"),
                        QStringLiteral("--name=") + QString::fromStdString(g.name)};
    if (!g.language.empty())
        args << QStringLiteral("--language=") + QString::fromStdString(g.language);
    args << QStringLiteral("-o") << out << q(file);
    const ProcessResult r = runProcess(wrestool, args);
    EXPECT_EQ(r.code, 0);
    return ne::readFile(out.toStdString());
}

std::string fileSafe(std::string s) {
    for (char &ch : s)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return s;
}

// The files with icon groups, and the icotool-made .ico behind each group in
// the order wrestool lists them (make_fixtures.sh, tools/make_ne.cpp).
struct GroupSources {
    const char *file;
    std::vector<const char *> icos;
};
const std::vector<GroupSources> kGroupSources = {
    {"pe32_icons.dll", {"mono.ico", "full.ico", "depth.ico", "big.ico", "png.ico"}},
    {"pe32plus_icons.exe", {"full.ico", "depth.ico", "mono.ico"}},
    {"pe32_noversion.exe", {"mono.ico", "png.ico"}},
    {"pe32_wrongblock.dll", {"mono.ico"}},
    {"ne_icons.icl", {"depth.ico", "mono.ico", "full.ico", "png.ico"}},
    {"ne_version.exe", {"mono.ico"}},
};

// The source picture of each image of each .ico (make_fixtures.sh, step 2).
const std::map<std::string, std::vector<const char *>> kIcoPictures = {
    {"full.ico", {"red16_4.png", "sun32_8.png", "glass32_32.png", "big256.png"}},
    {"mono.ico", {"frame32_1.png", "glass24_32.png"}},
    {"depth.ico", {"box32_4.png", "tile32_24.png", "sun32_8.png", "red16_4.png", "blue16_8.png"}},
    {"big.ico", {"glass48_32.png", "big256.png"}},
    {"png.ico", {"big256.png"}},
    {"multi.ico", {"glass24_32.png", "sun32_8.png", "glass32_32.png", "red16_4.png"}},
};

class Fidelity : public ::testing::TestWithParam<GroupSources> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        out = dir.path().toStdString();
    }
    QTemporaryDir dir;
    std::string out;
};

void PrintTo(const GroupSources &s, std::ostream *os) {
    *os << s.file;
}

std::string paramName(const ::testing::TestParamInfo<GroupSources> &info) {
    return fileSafe(info.param.file);
}

} // namespace

// ---------------------------------------------------------------------------
// ico-original

TEST_P(Fidelity, OriginalIcoEqualsWhatWrestoolExtractsImageForImage) {
    const QString wrestool = tool("wrestool");
    ASSERT_FALSE(wrestool.isEmpty()) << "wrestool (icoutils) is not installed";
    const GroupSources &s = GetParam();
    const std::vector<ListedGroup> groups = wrestoolGroups(wrestool, fixture(s.file));
    ASSERT_EQ(groups.size(), s.icos.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "group " << i << " (" << groups[i].name << ")");
        const CliRun r = runCli({"export", fixture(s.file).string(), "--format", "ico-original", "--out", out,
                                 "--index", std::to_string(i)});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string written =
            out + "/" + std::filesystem::path(s.file).stem().string() + std::to_string(i) + ".ico";
        EXPECT_EQ(r.out, written + "\n");
        const ne::Bytes ours = ne::readFile(written);
        const auto mine = ne::parseIco(ours);
        const auto theirs = ne::parseIco(wrestoolExtract(wrestool, fixture(s.file), groups[i], dir.path()));
        ASSERT_EQ(mine.size(), theirs.size());
        for (std::size_t e = 0; e < mine.size(); ++e) {
            SCOPED_TRACE(testing::Message() << "image " << e);
            EXPECT_EQ(mine[e].width, theirs[e].width);
            EXPECT_EQ(mine[e].height, theirs[e].height);
            EXPECT_EQ(mine[e].colorCount, theirs[e].colorCount);
            EXPECT_EQ(mine[e].planes, theirs[e].planes);
            EXPECT_EQ(mine[e].bitCount, theirs[e].bitCount);
            EXPECT_TRUE(mine[e].data == theirs[e].data) << mine[e].data.size() << " vs " << theirs[e].data.size();
        }
        // The images sit right after the directory, one after the other: no
        // NE padding and nothing else between or after them.
        std::size_t total = 6 + 16 * mine.size();
        for (const auto &img : mine)
            total += img.data.size();
        EXPECT_EQ(ours.size(), total);
    }
}

TEST_P(Fidelity, OriginalIcoIsTheIconFileTheGroupWasBuiltFrom) {
    const GroupSources &s = GetParam();
    const auto lib = orv::test::shownLibrary(fixture(s.file));
    ASSERT_EQ(lib.count(), static_cast<int>(s.icos.size()));
    for (int i = 0; i < lib.count(); ++i) {
        SCOPED_TRACE(testing::Message() << "group " << i << " from " << s.icos[static_cast<std::size_t>(i)]);
        const auto g = lib.group(i);
        ASSERT_TRUE(g);
        const auto ico = orv::encodeOriginalIco(*g, lib.kind());
        ASSERT_TRUE(ico) << ico.error().message();
        const ne::Bytes want = ne::readFile(source(s.icos[static_cast<std::size_t>(i)]));
        EXPECT_TRUE(ne::Bytes(ico->begin(), ico->end()) == want);
    }
}

TEST(FidelityIco, PlainIconFileComesBackUnchanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CliRun r = runCli({"export", fixture("multi.ico").string(), "--format", "ico-original", "--out",
                             dir.path().toStdString(), "--all"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(ne::readFile(dir.filePath(QStringLiteral("multi0.ico")).toStdString()) ==
                ne::readFile(fixture("multi.ico")));
}

// NE lengths are whole alignment units; the image's own header must cut it,
// PNG images at the end of their IEND chunk, at every alignment.
class FidelityNeShift : public ::testing::TestWithParam<unsigned> {};

TEST_P(FidelityNeShift, PaddingIsCutFromEveryImage) {
    ne::NeBuilder b(GetParam());
    std::uint16_t next = b.addIconGroup(std::uint16_t{1}, ne::readIco(source("full.ico")), 1);
    b.addIconGroup(std::string("P"), ne::readIco(source("png.ico")), next);
    const ne::Bytes file = b.build();
    orv::MemorySource src(file);
    const auto lib = orv::test::shownLibrary(src);
    ASSERT_EQ(lib.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto g = lib.group(i);
        ASSERT_TRUE(g);
        const auto ico = orv::encodeOriginalIco(*g, lib.kind());
        ASSERT_TRUE(ico) << i << ": " << ico.error().message();
        EXPECT_TRUE(ne::Bytes(ico->begin(), ico->end()) == ne::readFile(source(i == 0 ? "full.ico" : "png.ico")))
            << "group " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Shifts, FidelityNeShift, ::testing::Values(0u, 4u, 9u, 12u));

TEST(FidelityNe, ImageThatCannotBeMeasuredMakesNoFile) {
    // A PNG cut before its IEND chunk: its real length is unknown, so the
    // group cannot be written as stored.
    std::vector<ne::IcoImage> images = ne::readIco(source("full.ico"));
    ASSERT_TRUE(isPngBytes(images[3].data));
    images[3].data.resize(images[3].data.size() - 12);
    ne::NeBuilder b(4);
    b.addIconGroup(std::uint16_t{1}, images, 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("cut.icl")).toStdString();
    ne::writeFile(path, b.build());
    const std::string out = dir.filePath(QStringLiteral("out")).toStdString();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(out)));

    const CliRun r = runCli({"export", path, "--format", "ico-original", "--out", out, "--all"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("image 3"), std::string::npos) << r.err;
    EXPECT_TRUE(
        QDir(QString::fromStdString(out)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // The other three images still go out as PNGs; the broken one is reported.
    const CliRun p = runCli({"export", path, "--format", "png", "--size", "all", "--out", out, "--all"});
    EXPECT_EQ(p.code, 1);
    EXPECT_EQ(p.out, out + "/cut0-16x16-4.png\n" + out + "/cut0-32x32-8.png\n" + out + "/cut0-32x32-32.png\n");
}

TEST(FidelityLength, PngEndsAtIendAndNotBeforeIt) {
    const ne::Bytes png = ne::readFile(source("big256.png"));
    ne::Bytes padded = png;
    padded.resize(png.size() + 100, 0);
    orv::MemorySource whole(padded);
    EXPECT_EQ(orv::iconImageLength(orv::ByteReader(whole)), png.size());
    // One byte short of IEND's CRC: the chunk runs out of the window.
    orv::MemorySource cut(png.data(), png.size() - 1);
    EXPECT_FALSE(orv::iconImageLength(orv::ByteReader(cut)));
    // A chunk length past the PNG format's limit.
    ne::Bytes huge = png;
    huge[8] = 0xFF;
    orv::MemorySource bad(huge);
    EXPECT_FALSE(orv::iconImageLength(orv::ByteReader(bad)));
}

TEST(FidelityLength, DibLengthIsTheIcoFilesImageSize) {
    // icotool wrote each DIB with exactly its header, palette, colour and
    // mask rows, so its stated size is the truth.
    for (const char *ico : {"full.ico", "mono.ico", "depth.ico"}) {
        for (const ne::IcoImage &img : ne::readIco(source(ico))) {
            if (isPngBytes(img.data))
                continue;
            ne::Bytes padded = img.data;
            padded.resize(img.data.size() + 512, 0);
            orv::MemorySource src(padded);
            EXPECT_EQ(orv::iconImageLength(orv::ByteReader(src)), img.data.size()) << ico;
        }
    }
}

// ---------------------------------------------------------------------------
// PNG by size

TEST_P(Fidelity, NativePngsMatchTheDecodedImagesAndTheirPictures) {
    const GroupSources &s = GetParam();
    const auto lib = orv::test::shownLibrary(fixture(s.file));
    const std::string stem = std::filesystem::path(s.file).stem().string();
    const CliRun r =
        runCli({"export", fixture(s.file).string(), "--format", "png", "--size", "all", "--out", out, "--all"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string expectedOut;
    for (int i = 0; i < lib.count(); ++i) {
        const std::string ico = s.icos[static_cast<std::size_t>(i)];
        const auto g = lib.group(i);
        ASSERT_TRUE(g);
        // The names from what icotool stored: size and depth of each image.
        const auto stored = ne::readIco(source(ico));
        const auto &pictures = kIcoPictures.at(ico);
        ASSERT_EQ(g->entries.size(), stored.size());
        std::map<std::string, int> seen;
        for (std::size_t e = 0; e < stored.size(); ++e) {
            SCOPED_TRACE(testing::Message() << "group " << i << " image " << e << " " << pictures[e]);
            const int w = stored[e].width == 0 ? 256 : stored[e].width;
            const int h = stored[e].height == 0 ? 256 : stored[e].height;
            std::string name = stem + std::to_string(i) + "-" + std::to_string(w) + "x" + std::to_string(h) + "-" +
                               std::to_string(stored[e].bitCount);
            if (const int n = ++seen[name]; n > 1)
                name += "-" + std::to_string(n);
            const std::string path = out + "/" + name + ".png";
            expectedOut += path + "\n";
            const QImage written(QString::fromStdString(path));
            ASSERT_FALSE(written.isNull()) << path;
            EXPECT_TRUE(sameArgb(written, orv::decodeIconImage(*g->entries[e].data)));
            EXPECT_EQ(pixelDifferences(written, picture(pictures[e])), 0);
        }
    }
    EXPECT_EQ(r.out, expectedOut);
}

namespace {
double meanDifference(const QImage &a, const QImage &b);
} // namespace

// At a size, the stored image of that size, else the smallest larger one
// reduced, else the largest enlarged (group 3 at 64: its 256 by 256 PNG
// reduced, not its 48 by 48 image enlarged).
TEST(FidelityPng, SizedPngIsThePictureAtThatSize) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.path().toStdString();
    const auto lib = orv::test::shownLibrary(fixture("pe32_icons.dll"));
    struct Case {
        int group, size;
        const char *name;    // stem, group, size and the chosen image's depth
        const char *picture; // when the chosen image is already that size
    };
    // Choices as test_fixtures.cpp derives them from icotool's listing.
    const std::vector<Case> cases = {
        {0, 32, "pe32_icons0-32x32-1.png", "frame32_1.png"},
        {0, 16, "pe32_icons0-16x16-32.png", nullptr}, // the 24x24 reduced
        {1, 32, "pe32_icons1-32x32-32.png", "glass32_32.png"},
        {1, 256, "pe32_icons1-256x256-32.png", "big256.png"},
        {2, 16, "pe32_icons2-16x16-8.png", "red16_4.png"},
        {3, 48, "pe32_icons3-48x48-32.png", "glass48_32.png"},
        {3, 64, "pe32_icons3-64x64-32.png", nullptr},
        {4, 20, "pe32_icons4-20x20-32.png", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "group " << c.group << " at " << c.size);
        const CliRun r = runCli({"export", fixture("pe32_icons.dll").string(), "--format", "png", "--size",
                                 std::to_string(c.size), "--out", out, "--index", std::to_string(c.group)});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::string path = out + "/" + c.name;
        EXPECT_EQ(r.out, path + "\n");
        const QImage written(QString::fromStdString(path));
        ASSERT_EQ(written.size(), QSize(c.size, c.size));
        const auto made = orv::pictureAt(lib, c.group, c.size, orv::PictureFrame::Square, nullptr);
        ASSERT_TRUE(made);
        EXPECT_TRUE(sameArgb(written, made->image));
        if (c.picture) {
            EXPECT_EQ(pixelDifferences(written, picture(c.picture)), 0);
        }
    }
    // Nearer to Qt's smooth reduction of the 256 by 256 picture than to its
    // smooth enlargement of the 48 by 48 one.
    const QImage at64(QString::fromStdString(out + "/pe32_icons3-64x64-32.png"));
    const QImage reduced = picture("big256.png").scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage enlarged = picture("glass48_32.png").scaled(64, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_LT(meanDifference(at64, reduced), meanDifference(at64, enlarged) / 4);
}

TEST(FidelityPng, OldFormatsKeepTheirNamesAndSizeIsPngOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.path().toStdString();
    const CliRun png =
        runCli({"export", fixture("pe32_icons.dll").string(), "--format", "png", "--out", out, "--index", "1"});
    ASSERT_EQ(png.code, 0) << png.err;
    EXPECT_EQ(png.out, out + "/pe32_icons1.png\n");
    EXPECT_EQ(QImage(QString::fromStdString(out + "/pe32_icons1.png")).size(), QSize(32, 32));
    for (const char *format : {"bmp", "ico", "ico-original"}) {
        const CliRun r = runCli({"export", fixture("pe32_icons.dll").string(), "--format", format, "--size", "all",
                                 "--out", out, "--index", "1"});
        EXPECT_EQ(r.code, 2) << format;
    }
    for (const char *size : {"0", "1025", "x", "-3", ""}) {
        const CliRun r = runCli({"export", fixture("pe32_icons.dll").string(), "--format", "png", "--size", size,
                                 "--out", out, "--index", "1"});
        EXPECT_EQ(r.code, 2) << size;
    }
}

// ---------------------------------------------------------------------------
// list

TEST_P(Fidelity, ListMatchesWrestoolAndIcotool) {
    const QString wrestool = tool("wrestool");
    ASSERT_FALSE(wrestool.isEmpty()) << "icoutils is not installed";
    const GroupSources &s = GetParam();
    const CliRun r = runCli({"list", "--json", fixture(s.file).string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const QJsonArray listed = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    const std::vector<ListedGroup> groups = wrestoolGroups(wrestool, fixture(s.file));
    ASSERT_EQ(listed.size(), static_cast<qsizetype>(groups.size()));
    for (std::size_t i = 0; i < groups.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "group " << i << " (" << groups[i].name << ")");
        const QJsonObject o = listed[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(o[QStringLiteral("index")].toInt(-1), static_cast<int>(i));
        if (groups[i].isId) {
            EXPECT_FALSE(o.contains(QStringLiteral("name")));
            EXPECT_EQ(o[QStringLiteral("id")].toInt(-1), std::stoi(groups[i].name));
        } else {
            EXPECT_FALSE(o.contains(QStringLiteral("id")));
            EXPECT_EQ(o[QStringLiteral("name")].toString().toStdString(), groups[i].name);
        }
        // Each image as icotool lists wrestool's extraction of the group.
        const ne::Bytes ico = wrestoolExtract(wrestool, fixture(s.file), groups[i], dir.path());
        const auto images = ne::parseIco(ico);
        const IcotoolListing l = icotoolList(dir.path().toStdString() + "/wrestool.ico");
        ASSERT_EQ(l.code, 0) << l.err;
        std::vector<std::array<int, 3>> sizes;
        for (const IcotoolEntry &e : l.entries)
            sizes.push_back({e.width, e.height, e.bitDepth});
        const QJsonArray got = o[QStringLiteral("images")].toArray();
        ASSERT_EQ(sizes.size(), images.size());
        ASSERT_EQ(got.size(), static_cast<qsizetype>(images.size()));
        for (std::size_t e = 0; e < images.size(); ++e) {
            const QJsonObject g = got[static_cast<qsizetype>(e)].toObject();
            EXPECT_EQ(g[QStringLiteral("width")].toInt(), sizes[e][0]) << e;
            EXPECT_EQ(g[QStringLiteral("height")].toInt(), sizes[e][1]) << e;
            EXPECT_EQ(g[QStringLiteral("bits")].toInt(), sizes[e][2]) << e;
            EXPECT_EQ(g[QStringLiteral("format")].toString(),
                      isPngBytes(images[e].data) ? QStringLiteral("PNG") : QStringLiteral("DIB"))
                << e;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Fidelity, ::testing::ValuesIn(kGroupSources), paramName);

TEST(FidelityList, PlainLinesOfTheIconLibrary) {
    // The groups and images of pe32_icons.dll as make_fixtures.sh built it.
    const CliRun r = runCli({"list", fixture("pe32_icons.dll").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0\tMAIN\t32x32-1 DIB\t24x24-32 DIB\n"
                     "1\tZAPP\t16x16-4 DIB\t32x32-8 DIB\t32x32-32 DIB\t256x256-32 PNG\n"
                     "2\t#3\t32x32-4 DIB\t32x32-24 DIB\t32x32-8 DIB\t16x16-8 DIB\t16x16-8 DIB\n"
                     "3\t#7\t48x48-32 DIB\t256x256-32 PNG\n"
                     "4\t#100\t256x256-32 PNG\n");
}

TEST(FidelityList, MissingImageIsShownWithTheGroupsFigures) {
    // The group's second entry names an RT_ICON ID that does not exist.
    const std::vector<ne::IcoImage> images = ne::readIco(source("mono.ico"));
    ne::NeBuilder b(4);
    b.addIcon(1, images[0].data);
    b.addGroup(std::uint16_t{1}, ne::groupIconData(images, {1, 99}));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("gap.exe")).toStdString();
    ne::writeFile(path, b.build());
    const CliRun r = runCli({"list", path});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0\t#1\t32x32-1 DIB\t24x24-32 missing\n");
    // As stored it cannot be written: one of its images is not there.
    const CliRun e = runCli({"export", path, "--format", "ico-original", "--out", dir.path().toStdString(), "--all"});
    EXPECT_EQ(e.code, 1);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("gap0.ico"))));
}

TEST(FidelityList, FilesWithoutIconsAndFilesThatAreNotOurs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const CliRun none = runCli({"list", fixture("pe32_noicons.dll").string()});
    EXPECT_EQ(none.code, 0);
    EXPECT_EQ(none.out, "");
    const CliRun json = runCli({"list", "--json", fixture("pe32_noicons.dll").string()});
    EXPECT_EQ(json.code, 0);
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array().isEmpty());
    const std::string text = dir.filePath(QStringLiteral("notes.exe")).toStdString();
    ne::writeFile(text, ne::Bytes{'h', 'e', 'l', 'l', 'o'});
    for (const std::string &bad :
         {text, dir.filePath(QStringLiteral("missing.dll")).toStdString(), dir.path().toStdString()}) {
        const CliRun r = runCli({"list", bad});
        EXPECT_EQ(r.code, 1) << bad;
        EXPECT_EQ(r.out, "") << bad;
        // A script reading --json gets a document whatever happened.
        const CliRun j = runCli({"list", "--json", bad});
        EXPECT_EQ(j.code, 1) << bad;
        QJsonParseError parsed{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(j.out), &parsed);
        EXPECT_EQ(parsed.error, QJsonParseError::NoError) << bad << ": " << j.out;
        EXPECT_TRUE(doc.isArray() && doc.array().isEmpty()) << bad << ": " << j.out;
    }
    EXPECT_EQ(runCli({"list"}).code, 2);
    EXPECT_EQ(runCli({"list", "--bogus", text}).code, 2);
}

// ---------------------------------------------------------------------------
// Thumbnailer

namespace {

// The first group of each file, as icotool stored it, and what the thumbnail
// must be at a size: the smallest image at least that large scaled down to it
// (picture: the source it was scaled from), or, when none is that large, the
// largest at its own size (picture: the source it was drawn from).
struct ThumbCase {
    const char *file;
    int size;
    int side;            // of the thumbnail written
    const char *picture; // its source picture
    bool scaled;
};

const std::vector<ThumbCase> kThumbCases = {
    // mono.ico: 32x32 1-bit, 24x24 32-bit.
    {"pe32_icons.dll", 256, 32, "frame32_1.png", false},
    {"pe32_icons.dll", 128, 32, "frame32_1.png", false},
    {"pe32_icons.dll", 24, 24, "glass24_32.png", false},
    {"pe32_icons.dll", 16, 16, "glass24_32.png", true},
    // full.ico: 16x16 4-bit, 32x32 8-bit, 32x32 32-bit, 256x256 PNG.
    {"pe32plus_icons.exe", 512, 256, "big256.png", false},
    {"pe32plus_icons.exe", 256, 256, "big256.png", false},
    {"pe32plus_icons.exe", 128, 128, "big256.png", true},
    {"pe32plus_icons.exe", 48, 48, "big256.png", true},
    {"pe32plus_icons.exe", 32, 32, "glass32_32.png", false},
    {"pe32plus_icons.exe", 16, 16, "red16_4.png", false},
    {"pe32plus_icons.exe", 8, 8, "red16_4.png", true},
    {"pe32_noversion.exe", 128, 32, "frame32_1.png", false},
    {"pe32_wrongblock.dll", 128, 32, "frame32_1.png", false},
    // depth.ico: 32x32 at 4, 24 and 8 bits, two 16x16 8-bit.
    {"ne_icons.icl", 1024, 32, "tile32_24.png", false},
    {"ne_icons.icl", 20, 20, "tile32_24.png", true},
    {"ne_icons.icl", 16, 16, "red16_4.png", false},
    {"ne_version.exe", 256, 32, "frame32_1.png", false},
    // multi.ico: 24x24 32-bit, 32x32 8-bit, 32x32 32-bit, 16x16 4-bit.
    {"multi.ico", 256, 32, "glass32_32.png", false},
    {"multi.ico", 28, 28, "glass32_32.png", true},
};

// Mean difference per channel of two images of one size (premultiplied, so
// the colour under transparent pixels does not count); 255 when the sizes differ.
double meanDifference(const QImage &a, const QImage &b) {
    if (a.isNull() || a.size() != b.size())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qAlpha(p[col]) - qAlpha(q[col])) + std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) + std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (4.0 * x.width() * x.height());
}

void PrintTo(const ThumbCase &c, std::ostream *os) {
    *os << c.file << " at " << c.size;
}

QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

} // namespace

class Thumbnail : public ::testing::TestWithParam<ThumbCase> {};

TEST_P(Thumbnail, BestNativeSizeOrScaledDown) {
    const ThumbCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.filePath(QStringLiteral("thumb.png")).toStdString();
    std::ostringstream sout, err;
    ASSERT_EQ(orv::thumb::run({"-s", std::to_string(c.size), fixture(c.file).string(), out}, sout, err), 0)
        << err.str();
    EXPECT_EQ(filesIn(dir.path()), QStringList{QStringLiteral("thumb.png")}) << "no temporary file left";
    const QImage thumb(QString::fromStdString(out));
    ASSERT_EQ(thumb.size(), QSize(c.side, c.side));
    EXPECT_TRUE(thumb.hasAlphaChannel());
    EXPECT_EQ(qAlpha(thumb.pixel(0, 0)), 0) << "every source picture has a transparent corner";
    if (!c.scaled) {
        EXPECT_EQ(pixelDifferences(thumb, picture(c.picture)), 0);
    } else {
        // Scaled down from that picture, not up from a smaller one; ImageMagick
        // scales it independently of us.
        const QString reference = dir.filePath(QStringLiteral("reference.png"));
        ASSERT_EQ(runProcess(QStringLiteral("convert"), {q(source(c.picture)), QStringLiteral("-resize"),
                                                         QStringLiteral("%1x%1").arg(c.side), reference})
                      .code,
                  0);
        EXPECT_LT(meanDifference(thumb, QImage(reference)), 12.0);
    }
    EXPECT_TRUE(sameArgb(thumb, orv::thumb::thumbnailImage(orv::test::shownLibrary(fixture(c.file)), c.size)));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Thumbnail, ::testing::ValuesIn(kThumbCases), [](const auto &info) {
    return fileSafe(info.param.file) + "_" + std::to_string(info.param.size);
});

TEST(ThumbnailPng, StoredPngAtItsOwnSizeIsWrittenAsStored) {
    // icotool -r stored big256.png as it was, and windres copied it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.filePath(QStringLiteral("t.png")).toStdString();
    std::ostringstream sout, err;
    // The first group of pe32plus_icons.exe ends in that PNG; ne_icons.icl's has none.
    for (const char *file : {"pe32plus_icons.exe", "ne_icons.icl"}) {
        ASSERT_EQ(orv::thumb::run({"-s", "256", fixture(file).string(), out}, sout, err), 0) << err.str();
        EXPECT_EQ(ne::readFile(out) == ne::readFile(source("big256.png")), std::string(file) == "pe32plus_icons.exe")
            << file;
    }
    // Asked smaller, a PNG alone is scaled: a new picture, not the stored bytes.
    ne::NeBuilder b(9);
    b.addIconGroup(std::uint16_t{1}, ne::readIco(source("png.ico")), 1);
    const ne::Bytes file = b.build();
    orv::MemorySource src(file);
    const auto lib = orv::test::shownLibrary(src);
    const auto stored = orv::thumb::thumbnailPng(lib, 256);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(ne::Bytes(stored->begin(), stored->end()) == ne::readFile(source("big256.png")))
        << "the padding after IEND is left out";
    const auto scaled = orv::thumb::thumbnailPng(lib, 128);
    ASSERT_TRUE(scaled);
    const QImage img = QImage::fromData(orv::toQByteArray(*scaled));
    EXPECT_EQ(img.size(), QSize(128, 128));
    EXPECT_TRUE(sameArgb(img, orv::thumb::thumbnailImage(lib, 128)));
}

TEST(ThumbnailBad, EmptyTruncatedAndForeignFilesGiveNoThumbnail) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outFolder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(outFolder));
    const std::string out = (outFolder + QStringLiteral("/thumb.png")).toStdString();
    const ne::Bytes dll = ne::readFile(fixture("pe32_icons.dll"));
    // The resource directory survives but every image is gone: wrestool -l
    // puts the first RT_ICON data at 0x34a8.
    const std::size_t firstImage = 0x34a8;
    ASSERT_GT(dll.size(), firstImage);
    struct Bad {
        const char *name;
        ne::Bytes bytes;
    };
    const std::vector<Bad> bad = {
        {"empty.exe", {}},
        {"mz.exe", {'M', 'Z'}},
        {"headers.dll", ne::Bytes(dll.begin(), dll.begin() + 0x400)},
        {"noimages.dll", ne::Bytes(dll.begin(), dll.begin() + firstImage)},
        {"noicons.dll", ne::readFile(fixture("pe32_noicons.dll"))},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        const std::string in = dir.filePath(QString::fromLatin1(b.name)).toStdString();
        ne::writeFile(in, b.bytes);
        std::ostringstream sout, err;
        EXPECT_EQ(orv::thumb::run({"-s", "128", in, out}, sout, err), 1);
        EXPECT_FALSE(err.str().empty());
        EXPECT_TRUE(filesIn(outFolder).isEmpty());
    }
    std::ostringstream sout, err;
    EXPECT_EQ(orv::thumb::run({"-s", "128", dir.filePath(QStringLiteral("missing.exe")).toStdString(), out}, sout, err),
              1);
    EXPECT_EQ(orv::thumb::run({"-s", "128", dir.path().toStdString(), out}, sout, err), 1);
    EXPECT_TRUE(filesIn(outFolder).isEmpty());
    // An output folder that does not exist: nothing written anywhere.
    EXPECT_EQ(orv::thumb::run({"-s", "128", fixture("pe32_icons.dll").string(),
                               dir.filePath(QStringLiteral("nowhere/thumb.png")).toStdString()},
                              sout, err),
              1);
}

TEST(ThumbnailBad, EveryTruncationOfEveryFixtureFailsCleanlyOrGivesAThumbnail) {
    // Cut every fixture at many lengths: each run either writes a PNG no
    // larger than asked or fails with nothing written; none crashes (the
    // sanitizer build runs this too).
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string in = dir.filePath(QStringLiteral("cut.bin")).toStdString();
    const QString outFolder = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(outFolder));
    const std::string out = (outFolder + QStringLiteral("/thumb.png")).toStdString();
    for (const auto &s : kGroupSources) {
        const ne::Bytes whole = ne::readFile(fixture(s.file));
        for (std::size_t len = 0; len < whole.size(); len += 251) {
            ne::writeFile(in, ne::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(len)));
            std::ostringstream sout, err;
            const int code = orv::thumb::run({"-s", "48", in, out}, sout, err);
            if (code == 0) {
                const QImage thumb(QString::fromStdString(out));
                EXPECT_FALSE(thumb.isNull()) << s.file << " cut at " << len;
                EXPECT_LE(thumb.width(), 48);
                EXPECT_LE(thumb.height(), 48);
                QFile::remove(QString::fromStdString(out));
            } else {
                EXPECT_EQ(code, 1) << s.file << " cut at " << len;
            }
            EXPECT_TRUE(filesIn(outFolder).isEmpty()) << s.file << " cut at " << len;
        }
    }
}

TEST(ThumbnailBad, BadUsage) {
    std::ostringstream sout, err;
    EXPECT_EQ(orv::thumb::run({}, sout, err), 2);
    EXPECT_EQ(orv::thumb::run({"-s"}, sout, err), 2);
    EXPECT_EQ(orv::thumb::run({"-s", "0", "a", "b"}, sout, err), 2);
    EXPECT_EQ(orv::thumb::run({"-s", "12x", "a", "b"}, sout, err), 2);
    EXPECT_EQ(orv::thumb::run({"-s", "128", "a"}, sout, err), 2);
    EXPECT_EQ(orv::thumb::run({"-s", "128", "a", "b", "c"}, sout, err), 2);
    EXPECT_EQ(orv::thumb::run({"--help"}, sout, err), 0);
}

#ifdef ORVANTA_THUMBNAILER_BIN
// The installed program, run the way a file manager runs it.
TEST(ThumbnailProgram, RunsAsTheThumbnailerFileSays) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = QStringLiteral(ORVANTA_THUMBNAILER_BIN);
    const QString out = dir.filePath(QStringLiteral("ok.png"));
    for (const auto &s : kGroupSources) {
        QFile::remove(out);
        const ProcessResult r =
            runProcess(program, {QStringLiteral("-s"), QStringLiteral("128"), q(fixture(s.file)), out});
        EXPECT_EQ(r.code, 0) << s.file;
        EXPECT_FALSE(QImage(out).isNull()) << s.file;
    }
    const QString empty = dir.filePath(QStringLiteral("empty.exe"));
    ne::writeFile(empty.toStdString(), {});
    const QString cut = dir.filePath(QStringLiteral("cut.dll"));
    const ne::Bytes dll = ne::readFile(fixture("pe32_icons.dll"));
    ne::writeFile(cut.toStdString(), ne::Bytes(dll.begin(), dll.begin() + 0x34a8));
    for (const QString &bad : {empty, cut}) {
        const QString target = dir.filePath(QStringLiteral("bad.png"));
        const ProcessResult r = runProcess(program, {QStringLiteral("-s"), QStringLiteral("128"), bad, target});
        EXPECT_EQ(r.code, 1) << bad.toStdString();
        EXPECT_FALSE(QFile::exists(target)) << bad.toStdString();
    }
}
#endif

TEST(FidelityPng, StoredPngIsCopiedByteForByteWhenNotScaled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.path().toStdString();
    const ne::Bytes stored = ne::readFile(source("big256.png")); // as icotool -r stored it
    struct Case {
        const char *file;
        std::vector<std::string> args;
        const char *written;
    };
    const std::vector<Case> cases = {
        {"pe32_icons.dll", {"--size", "all", "--index", "4"}, "pe32_icons4-256x256-32.png"},
        {"pe32_icons.dll", {"--size", "256", "--index", "1"}, "pe32_icons1-256x256-32.png"},
        // NE pads each resource: the copy ends at IEND.
        {"ne_icons.icl", {"--size", "all", "--index", "3"}, "ne_icons3-256x256-32.png"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"export", fixture(c.file).string(), "--format", "png", "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliRun r = runCli(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(ne::readFile(out + "/" + c.written) == stored) << c.written;
    }
    // Scaled, it is a new picture.
    const CliRun r = runCli({"export", fixture("pe32_icons.dll").string(), "--format", "png", "--out", out, "--size",
                             "128", "--index", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage img(QString::fromStdString(out + "/pe32_icons1-128x128-32.png"));
    EXPECT_EQ(img.size(), QSize(128, 128));
}
