// SPDX-License-Identifier: MIT
// orvanta-thumbnailer as file managers run it: its options, where it writes
// (in place for an existing file, never over its input), which image of the
// icon it takes, and what it passes on of a stored PNG.
#include "platform/IconLibrary.h"
#include "platform/PngChunks.h"
#include "support/Fixtures.h"
#include "support/NeBuilder.h"
#include "support/Process.h"
#include "thumbnailer/ThumbnailOutput.h"
#include "thumbnailer/Thumbnailer.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ne = orv::test::ne;
namespace fs = std::filesystem;
using namespace orv::test;

namespace {

// ---------------------------------------------------------------------------
// Small PNG and .ico builders, written from the formats' own definitions.

void put32be(ne::Bytes &b, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>(v >> shift));
}

ne::Bytes chunk(const char *type, const ne::Bytes &data) {
    ne::Bytes c;
    put32be(c, static_cast<std::uint32_t>(data.size()));
    c.insert(c.end(), type, type + 4);
    c.insert(c.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    if (!data.empty()) // crc32 with no buffer answers its initial value instead
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    put32be(c, static_cast<std::uint32_t>(crc));
    return c;
}

ne::Bytes deflate(const ne::Bytes &raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    ne::Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compress2");
    out.resize(size);
    return out;
}

const ne::Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A side by side palette PNG: index 0 transparent through tRNS, index 1 red,
// the left half 0 and the right half 1.
struct PalettePng {
    ne::Bytes ihdr, plte, trns, idat;
    int side = 16;

    // rows: how many rows the compressed stream holds; the picture's own height when 0.
    explicit PalettePng(int s, int rows = 0) : side(s) {
        ne::Bytes h;
        put32be(h, static_cast<std::uint32_t>(side));
        put32be(h, static_cast<std::uint32_t>(side));
        h.insert(h.end(), {8, 3, 0, 0, 0}); // depth 8, palette, deflate, filter 0, not interlaced
        ihdr = chunk("IHDR", h);
        plte = chunk("PLTE", {0, 0, 0, 255, 0, 0});
        trns = chunk("tRNS", {0});
        ne::Bytes raw;
        for (int y = 0; y < (rows > 0 ? rows : side); ++y) {
            raw.push_back(0); // no filter
            for (int x = 0; x < side; ++x)
                raw.push_back(x < side / 2 ? 0 : 1);
        }
        idat = chunk("IDAT", deflate(raw));
    }
    // The picture's own chunks, in order, with extra ones after IHDR.
    [[nodiscard]] ne::Bytes with(const std::vector<ne::Bytes> &afterIhdr,
                                 const std::vector<ne::Bytes> &afterIdat = {}) const {
        ne::Bytes p = kSignature;
        auto add = [&p](const ne::Bytes &b) { p.insert(p.end(), b.begin(), b.end()); };
        add(ihdr);
        for (const auto &c : afterIhdr)
            add(c);
        add(plte);
        add(trns);
        add(idat);
        for (const auto &c : afterIdat)
            add(c);
        add(chunk("IEND", {}));
        return p;
    }
    [[nodiscard]] ne::Bytes clean() const { return with({}); }
};

// The chunk types of a PNG, in order.
std::vector<std::string> chunkTypes(const ne::Bytes &png) {
    std::vector<std::string> types;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::uint32_t len = (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                                  (std::uint32_t{png[at + 2]} << 8) | png[at + 3];
        types.emplace_back(reinterpret_cast<const char *>(png.data() + at + 4), 4);
        at += 12 + len;
    }
    return types;
}

// An .ico file: ICONDIR, one 16-byte entry per image, then the images.
ne::Bytes icoFile(const std::vector<ne::IcoImage> &images) {
    ne::Bytes b = {0, 0, 1, 0, static_cast<std::uint8_t>(images.size()), static_cast<std::uint8_t>(images.size() >> 8)};
    auto put32 = [&b](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (const auto &img : images) {
        b.insert(b.end(), {img.width, img.height, img.colorCount, 0, static_cast<std::uint8_t>(img.planes), 0,
                           static_cast<std::uint8_t>(img.bitCount), 0});
        put32(static_cast<std::uint32_t>(img.data.size()));
        put32(offset);
        offset += static_cast<std::uint32_t>(img.data.size());
    }
    for (const auto &img : images)
        b.insert(b.end(), img.data.begin(), img.data.end());
    return b;
}

ne::IcoImage pngImage(const ne::Bytes &png, int side) {
    ne::IcoImage img;
    img.width = static_cast<std::uint8_t>(side >= 256 ? 0 : side);
    img.height = img.width;
    img.planes = 1;
    img.bitCount = 32;
    img.data = png;
    return img;
}

ne::Bytes thumbnailOf(const QTemporaryDir &dir, const ne::Bytes &ico, int size, int *code = nullptr) {
    const std::string in = dir.filePath(QStringLiteral("in.ico")).toStdString();
    const std::string out = dir.filePath(QStringLiteral("out.png")).toStdString();
    ne::writeFile(in, ico);
    std::error_code ec;
    fs::remove(out, ec);
    std::ostringstream sout, err;
    const int c = orv::thumb::run({"-s", std::to_string(size), in, out}, sout, err);
    if (code)
        *code = c;
    return c == 0 ? ne::readFile(out) : ne::Bytes{};
}

QImage decoded(const ne::Bytes &png) {
    return QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
}

// The 16-pixel thumbnail of an icon file that holds one 16 x 16 stored PNG;
// the thumbnailer must succeed.
void thumbnailOfStoredPng(const ne::Bytes &stored, ne::Bytes &thumb) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int code = -1;
    thumb = thumbnailOf(dir, icoFile({pngImage(stored, 16)}), 16, &code);
    ASSERT_EQ(code, 0);
}

// A PalettePng(16)'s picture: clear on its left half, red on its right.
void expectPalettePicture(const ne::Bytes &png) {
    const QImage img = decoded(png);
    ASSERT_EQ(img.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
    EXPECT_EQ(img.pixel(15, 15), qRgb(255, 0, 0));
}

// The program itself, with no input and a minute at the most.
ProcessRun runThumbnailer(std::vector<std::string> args) {
    args.insert(args.begin(), ORVANTA_THUMBNAILER_BIN);
    return runProgram(args, {.input = "", .timeoutMs = 60000});
}

} // namespace

// ---------------------------------------------------------------------------
// Options

TEST(ThumbnailerOptions, AcceptedForms) {
    struct Case {
        std::vector<std::string> args;
        int size;
        std::string input, output;
    };
    const std::vector<Case> cases = {
        {{"a.exe", "b.png"}, 256, "a.exe", "b.png"},
        {{"-s", "128", "a.exe", "b.png"}, 128, "a.exe", "b.png"},
        {{"-s128", "a.exe", "b.png"}, 128, "a.exe", "b.png"},
        {{"--size", "64", "a.exe", "b.png"}, 64, "a.exe", "b.png"},
        {{"--size=1024", "a.exe", "b.png"}, 1024, "a.exe", "b.png"},
        {{"a.exe", "b.png", "-s", "32"}, 32, "a.exe", "b.png"},
        // After "--" names that look like options are files.
        {{"-s", "48", "--", "-a.exe", "--size=9"}, 48, "-a.exe", "--size=9"},
    };
    for (const Case &c : cases) {
        std::ostringstream out, err;
        const auto parsed = orv::thumb::parseArguments(c.args, out, err);
        ASSERT_TRUE(parsed.options) << c.args.front() << ": " << err.str();
        EXPECT_EQ(parsed.options->size, c.size);
        EXPECT_EQ(parsed.options->input, c.input);
        EXPECT_EQ(parsed.options->output, c.output);
        EXPECT_TRUE(out.str().empty());
        EXPECT_TRUE(err.str().empty());
    }
}

TEST(ThumbnailerOptions, BadUsageExitsTwoWithOneLineOfReason) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.exe"},
        {"a.exe", "b.png", "c.png"},
        {"-s"},
        {"-s", "0", "a", "b"},
        {"-s", "4097", "a", "b"},
        {"-s", "-5", "a", "b"},
        {"-s", "12x", "a", "b"},
        {"--size=", "a", "b"},
        {"-s", "12", "-s", "16", "a", "b"},
        {"--sise", "12", "a", "b"},
        {"-x", "a", "b"},
    };
    for (const auto &args : cases) {
        std::ostringstream out, err;
        std::string shown;
        for (const auto &a : args)
            shown += a + " ";
        EXPECT_EQ(orv::thumb::run(args, out, err), orv::thumb::kExitUsage) << shown;
        const std::string e = err.str();
        EXPECT_EQ(e.rfind("orvanta-thumbnailer: ", 0), 0u) << shown << e;
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 2) << shown << e;
        const std::string hint = "\nTry 'orvanta-thumbnailer --help'.\n";
        EXPECT_TRUE(e.size() > hint.size() && e.compare(e.size() - hint.size(), hint.size(), hint) == 0) << e;
        EXPECT_TRUE(out.str().empty()) << shown;
    }
}

TEST(ThumbnailerOptions, HelpAndVersionPrintAndSucceed) {
    const ProcessRun version = runThumbnailer({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("orvanta-thumbnailer ") + ORVANTA_VERSION + "\n");
    EXPECT_TRUE(version.err.empty());
    for (const char *flag : {"-h", "--help"}) {
        const ProcessRun help = runThumbnailer({flag});
        EXPECT_EQ(help.code, 0) << flag;
        EXPECT_NE(help.out.find("Usage: orvanta-thumbnailer"), std::string::npos) << flag;
        EXPECT_NE(help.out.find("--size"), std::string::npos) << flag;
        EXPECT_TRUE(help.err.empty()) << flag;
    }
}

// ---------------------------------------------------------------------------
// Where it writes

TEST(ThumbnailerOutput, ExistingFileIsWrittenInPlaceAndReadThroughTheHeldHandle) {
    // As tumbler does: create the output, keep it open, let the program write,
    // read the picture back through the same descriptor.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string out = dir.filePath(QStringLiteral("held.png")).toStdString();
    const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    ASSERT_GE(fd, 0);
    const std::string old = "an older and much longer content than nothing, to be cut away";
    ASSERT_EQ(::write(fd, old.data(), old.size()), static_cast<ssize_t>(old.size()));
    struct stat before {};
    ASSERT_EQ(::fstat(fd, &before), 0);

    const ProcessRun r = runThumbnailer({"-s", "128", fixture("pe32plus_icons.exe").string(), out});
    ASSERT_EQ(r.code, 0) << r.err;

    ne::Bytes read;
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    std::uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        read.insert(read.end(), buf, buf + n);
    struct stat after {};
    ASSERT_EQ(::fstat(fd, &after), 0);
    ::close(fd);
    const QImage img = decoded(read);
    ASSERT_FALSE(img.isNull()) << "the held descriptor reads a whole PNG";
    EXPECT_EQ(img.size(), QSize(128, 128));
    EXPECT_EQ(read, ne::readFile(out)) << "the path and the descriptor name one file";
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u) << "permission bits kept";
}

TEST(ThumbnailerOutput, NewFileAppearsWholeWithNoTemporaryLeft) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path out = fs::path(dir.path().toStdString()) / "new.png";
    std::ostringstream sout, err;
    ASSERT_EQ(orv::thumb::run({"-s", "48", fixture("pe32_icons.dll").string(), out.string()}, sout, err), 0);
    EXPECT_FALSE(decoded(ne::readFile(out)).isNull());
    int entries = 0;
    for ([[maybe_unused]] const auto &e : fs::directory_iterator(dir.path().toStdString()))
        ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(ThumbnailerOutput, TheInputIsNeverWritten) {
    // The output names the input: the same path, another spelling of it, a
    // hard link, a symbolic link, a link to a link.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path input = root / "prog.exe";
    fs::copy_file(fixture("pe32plus_icons.exe"), input);
    const ne::Bytes original = ne::readFile(input);
    fs::create_directory(root / "sub");
    fs::create_hard_link(input, root / "hard.png");
    fs::create_symlink(input, root / "soft.png");
    fs::create_symlink(root / "soft.png", root / "softer.png");
    const std::vector<fs::path> outputs = {input, root / "sub" / ".." / "prog.exe", root / "hard.png",
                                           root / "soft.png", root / "softer.png"};
    for (const fs::path &out : outputs) {
        std::ostringstream sout, err;
        EXPECT_EQ(orv::thumb::run({"-s", "128", input.string(), out.string()}, sout, err), orv::thumb::kExitUsage)
            << out;
        const std::string e = err.str();
        EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 1) << e;
        EXPECT_EQ(ne::readFile(input), original) << out;
        // Nor when the input is named through the link and the output is the file.
        std::ostringstream sout2, err2;
        EXPECT_EQ(orv::thumb::run({"-s", "128", out.string(), input.string()}, sout2, err2), orv::thumb::kExitUsage)
            << out;
        EXPECT_EQ(ne::readFile(input), original) << out;
    }
    EXPECT_TRUE(fs::is_symlink(root / "soft.png"));
    EXPECT_EQ(fs::hard_link_count(input), 2u);
}

TEST(ThumbnailerOutput, LinksAndSpecialFilesAreNotWrittenThrough) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    // A link to some other file, a folder or a FIFO in the output's place:
    // refused, left as it is (the link a link, the file it names unchanged),
    // and no wait on the FIFO.
    const fs::path other = root / "other.txt";
    ne::writeFile(other, {'k', 'e', 'e', 'p'});
    fs::create_symlink(other, root / "link.png");
    fs::create_directory(root / "folder.png");
    ASSERT_EQ(::mkfifo((root / "fifo.png").c_str(), 0600), 0);
    for (const char *name : {"link.png", "folder.png", "fifo.png"}) {
        std::ostringstream o, e;
        EXPECT_EQ(orv::thumb::run({"-s", "32", fixture("pe32_icons.dll").string(), (root / name).string()}, o, e),
                  orv::thumb::kExitFailure)
            << name;
        EXPECT_FALSE(e.str().empty());
    }
    EXPECT_TRUE(fs::is_symlink(root / "link.png"));
    EXPECT_EQ(ne::readFile(other), (ne::Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_TRUE(fs::is_directory(root / "folder.png"));
    EXPECT_TRUE(fs::is_fifo(root / "fifo.png"));
}

// ---------------------------------------------------------------------------
// Which image

TEST(ThumbnailerSize, SmallestAtLeastTheSizeScaledDownElseTheLargest) {
    // 16, 48 and 256 px images, each a different colour, stored in an order
    // that is neither ascending nor descending.
    auto solid = [](int side, QRgb colour) {
        QImage img(side, side, QImage::Format_ARGB32);
        img.fill(colour);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "PNG");
        return pngImage(ne::Bytes(png.begin(), png.end()), side);
    };
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    const ne::Bytes ico = icoFile({solid(48, green), solid(256, blue), solid(16, red)});
    struct Case {
        int size;
        int side;
        QRgb colour;
    };
    const std::vector<Case> cases = {
        {512, 256, blue}, {256, 256, blue}, {128, 128, blue}, {49, 49, blue}, {48, 48, green},
        {32, 32, green},  {17, 17, green},  {16, 16, red},    {8, 8, red},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case &c : cases) {
        int code = -1;
        const QImage img = decoded(thumbnailOf(dir, ico, c.size, &code));
        ASSERT_EQ(code, 0) << c.size;
        EXPECT_EQ(img.size(), QSize(c.side, c.side)) << c.size;
        EXPECT_EQ(img.pixel(c.side / 2, c.side / 2), c.colour | 0xFF000000u) << c.size;
    }
}

TEST(ThumbnailerSize, BrokenImagesArePassedOverWithoutDecodingThemAll) {
    // As many broken 256 px PNGs as a group may hold but one, then one sound
    // 32 px picture: the thumbnail is that picture. Cut PNGs are known broken
    // from their chunk lengths alone; whole ones with garbage for image data
    // only by decoding, and only two of one size are tried.
    const ne::Bytes whole = ne::readFile(source("big256.png"));
    const ne::Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    PalettePng garbage(256);
    garbage.idat = chunk("IDAT", ne::Bytes(300, 0x5A));
    const auto mono = ne::readIco(source("mono.ico"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const ne::Bytes &broken : {cut, garbage.clean()}) {
        std::vector<ne::IcoImage> images(orv::kMaxImagesPerGroup - 1, pngImage(broken, 256));
        images.push_back(mono.at(0)); // frame32_1.png at 1 bit
        int code = -1;
        const QImage img = decoded(thumbnailOf(dir, icoFile(images), 128, &code));
        ASSERT_EQ(code, 0);
        EXPECT_EQ(pixelDifferences(img, picture("frame32_1.png")), 0);
    }
    // A sound image of the best size after a broken one is still taken.
    int code = -1;
    const QImage img = decoded(
        thumbnailOf(dir, icoFile({pngImage(garbage.clean(), 256), pngImage(whole, 256), mono.at(0)}), 256, &code));
    ASSERT_EQ(code, 0);
    EXPECT_EQ(pixelDifferences(img, picture("big256.png")), 0);
}

// ---------------------------------------------------------------------------
// What is passed on of a stored PNG

TEST(ThumbnailerPng, OnlyThePicturesChunksArePassedOn) {
    const PalettePng p(16);
    // A text chunk that inflates to 16 MB, a colour profile, plain text, and
    // the start of an animation whose frame data is cut.
    const ne::Bytes bomb = [] {
        ne::Bytes d = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
        const ne::Bytes z = deflate(ne::Bytes(16u << 20, 'A'));
        d.insert(d.end(), z.begin(), z.end());
        return d;
    }();
    const ne::Bytes iccp = [] {
        ne::Bytes d = {'p', 0, 0};
        const ne::Bytes z = deflate(ne::Bytes(4096, 0));
        d.insert(d.end(), z.begin(), z.end());
        return d;
    }();
    const std::vector<ne::Bytes> extras = {
        chunk("zTXt", bomb),
        chunk("iCCP", iccp),
        chunk("tEXt", {'T', 'i', 't', 'l', 'e', 0, 'x'}),
        chunk("acTL", {0, 0, 0, 2, 0, 0, 0, 0}),
        chunk("fcTL", ne::Bytes(26, 0)),
    };
    const ne::Bytes stored = p.with(extras, {chunk("fdAT", {0, 0, 0, 1, 0x78})});
    ne::Bytes thumb;
    ASSERT_NO_FATAL_FAILURE(thumbnailOfStoredPng(stored, thumb));
    EXPECT_EQ(thumb, p.clean()) << "the stored chunks of the picture, byte for byte, nothing else";
    EXPECT_EQ(chunkTypes(thumb), (std::vector<std::string>{"IHDR", "PLTE", "tRNS", "IDAT", "IEND"}));
    expectPalettePicture(thumb);
}

TEST(ThumbnailerPng, StoredPngThatDoesNotDecodeCleanlyIsEncodedAfresh) {
    // More rows in the compressed stream than the picture has: other readers
    // warn or refuse; the picture itself is whole.
    const ne::Bytes trailing = PalettePng(16, 20).clean();
    ASSERT_FALSE(orv::cleanStoredPng(trailing, 1024));
    ne::Bytes thumb;
    ASSERT_NO_FATAL_FAILURE(thumbnailOfStoredPng(trailing, thumb));
    EXPECT_NE(thumb, trailing);
    ASSERT_TRUE(orv::cleanStoredPng(thumb, 1024)) << "what is written decodes cleanly itself";
    expectPalettePicture(thumb);
}

TEST(ThumbnailerPng, CleanStoredPngRefusesWhatIsNotWhole) {
    const PalettePng p(16);
    const ne::Bytes good = p.clean();
    ASSERT_TRUE(orv::cleanStoredPng(good, 16));
    ne::Bytes badCrc = good;
    badCrc[8 + 25 + 18 + 13 + 10] ^= 0xFF; // a byte inside IDAT's data
    ne::Bytes unknownCritical = p.with({chunk("ZZZZ", {1, 2, 3})});
    ne::Bytes rowsMissing = [] {
        PalettePng short16(16);
        ne::Bytes raw(1 + 16, 0); // one row of sixteen
        short16.idat = chunk("IDAT", deflate(raw));
        return short16.clean();
    }();
    const std::map<std::string, std::pair<ne::Bytes, int>> cases = {
        {"empty", {{}, 1024}},
        {"signature only", {kSignature, 1024}},
        {"no IEND", {ne::Bytes(good.begin(), good.end() - 12), 1024}},
        {"cut inside IDAT", {ne::Bytes(good.begin(), good.begin() + 8 + 25 + 18 + 13 + 12), 1024}},
        {"IDAT checksum wrong", {badCrc, 1024}},
        {"unknown critical chunk", {unknownCritical, 1024}},
        {"rows missing", {rowsMissing, 1024}},
        {"larger than allowed", {good, 15}},
    };
    for (const auto &[name, c] : cases)
        EXPECT_FALSE(orv::cleanStoredPng(c.first, c.second)) << name;
}

TEST(ThumbnailerErrors, AnInputThatIsNotOursSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    ne::writeFile(root / "notes.exe", {'t', 'e', 'x', 't', '\n'});
    const struct {
        fs::path input;
        std::string reason;
    } cases[] = {
        {root / "missing.exe", "No such file or directory"},
        {root / "notes.exe", "not a Windows executable"},
        {root, "Is a directory"},
    };
    for (const auto &c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(orv::thumb::run({"-s", "32", c.input.string(), (root / "out.png").string()}, out, err),
                  orv::thumb::kExitFailure);
        EXPECT_EQ(err.str(), "orvanta-thumbnailer: " + c.input.string() + ": " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(root / "out.png"));
    }
}
