// SPDX-License-Identifier: MIT
#pragma once
// What the cursor tests share: programs run with their output as Qt bytes,
// wrestool's and icotool's readings of cursor resources, .cur files parsed
// here, and .ani files built byte by byte (AniFiles.h).

#include "platform/ByteSource.h"
#include "platform/CursorLibrary.h"
#include "support/AniFiles.h"
#include "support/Fixtures.h"
#include "support/NeBuilder.h"
#include "support/Process.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::test::cursors {

namespace fs = std::filesystem;
using ne::Bytes;

inline const fs::path kWineUser32 = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/user32.dll";

struct ProcessResult {
    int code = -1;
    QByteArray out, err;
};
// program: a path, or a tool's name on PATH.
inline ProcessResult runProcess(const QString &program, const QStringList &args) {
    std::vector<std::string> argv{program.toStdString()};
    for (const QString &a : args)
        argv.push_back(a.toStdString());
    const ProcessRun run = runProgram(argv, {.input = "", .timeoutMs = 60000});
    return {run.code, QByteArray::fromStdString(run.out), QByteArray::fromStdString(run.err)};
}
inline ProcessResult runCliProcess(const QStringList &args) {
    return runProcess(QStringLiteral(ORVANTA_CLI_BIN), args);
}
inline QString q(const fs::path &p) {
    return QString::fromStdString(p.string());
}

inline std::uint16_t le16(const Bytes &b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline std::uint32_t le32(const Bytes &b, std::size_t at) {
    return le16(b, at) | (std::uint32_t{le16(b, at + 2)} << 16);
}
inline Bytes toBytes(const QByteArray &a) {
    return Bytes(a.begin(), a.end());
}
inline Bytes readerBytes(const ByteReader &r) {
    return r.bytes(0, r.size(), r.size()).value_or(Bytes{});
}

// ---------------------------------------------------------------------------
// wrestool's reading

// The cursor groups' names, in the order wrestool lists them (first language).
inline std::vector<std::string> wrestoolCursorGroups(const fs::path &file) {
    const ProcessResult r =
        runProcess(QStringLiteral("wrestool"), {QStringLiteral("-l"), QStringLiteral("--type=12"), q(file)});
    EXPECT_EQ(r.code, 0);
    static const QRegularExpression line(QStringLiteral("^--type=12 --name=(?:'([^']*)'|(\\d+))"));
    std::vector<std::string> names;
    for (const QByteArray &raw : r.out.split('\n')) {
        const auto m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        const std::string name = (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toStdString();
        if (names.empty() || names.back() != name)
            names.push_back(name);
    }
    return names;
}

inline Bytes wrestoolRaw(const fs::path &file, int type, const std::string &name) {
    const ProcessResult r =
        runProcess(QStringLiteral("wrestool"),
                   {QStringLiteral("-x"), QStringLiteral("--raw"), QStringLiteral("--type=%1").arg(type),
                    QStringLiteral("--name=") + QString::fromStdString(name), q(file)});
    EXPECT_EQ(r.code, 0);
    return toBytes(r.out);
}

// One image as wrestool extracts it: hotspot words, then the image.
struct RawCursor {
    int width = 0; // the group's wWidth
    int hotspotX = 0, hotspotY = 0;
    Bytes image;
};

inline std::vector<RawCursor> wrestoolGroup(const fs::path &file, const std::string &name) {
    const Bytes g = wrestoolRaw(file, 12, name);
    std::vector<RawCursor> images;
    if (g.size() < 6 || le16(g, 2) != 2) {
        ADD_FAILURE() << "group " << name << " is no cursor group";
        return images;
    }
    for (std::size_t i = 0; i < le16(g, 4); ++i) {
        const std::size_t e = 6 + 14 * i;
        const Bytes c = wrestoolRaw(file, 1, std::to_string(le16(g, e + 12)));
        if (c.size() < 4) {
            ADD_FAILURE() << "cursor " << le16(g, e + 12) << " too short";
            continue;
        }
        images.push_back({le16(g, e), le16(c, 0), le16(c, 2), Bytes(c.begin() + 4, c.end())});
    }
    return images;
}

struct CurFileImage {
    int hotspotX = 0, hotspotY = 0;
    Bytes image;
};
// The entries of a .cur file, read here: ICONDIR (0, 2, count), 16-byte entries.
inline std::vector<CurFileImage> parseCur(const Bytes &cur) {
    std::vector<CurFileImage> images;
    for (std::size_t i = 0; i < le16(cur, 4); ++i) {
        const std::size_t e = 6 + 16 * i;
        const std::size_t size = le32(cur, e + 8), offset = le32(cur, e + 12);
        images.push_back(
            {le16(cur, e + 4), le16(cur, e + 6), Bytes(cur.begin() + offset, cur.begin() + offset + size)});
    }
    return images;
}

// An image's width, height and depth as its own header gives them: a PNG's
// IHDR (8 bits a channel), else a DIB's BITMAPINFOHEADER (whose height counts
// the mask too, so is halved).
struct ImageHeader {
    int width = 0, height = 0, bitCount = 0;
};
inline ImageHeader imageHeader(const Bytes &image) {
    static const Bytes pngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto be32 = [&](std::size_t at) {
        return static_cast<int>((std::uint32_t{image.at(at)} << 24) | (std::uint32_t{image.at(at + 1)} << 16) |
                                (std::uint32_t{image.at(at + 2)} << 8) | image.at(at + 3));
    };
    if (image.size() > 26 && std::equal(pngSignature.begin(), pngSignature.end(), image.begin())) {
        // Colour type 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA.
        static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
        return {be32(16), be32(20), image.at(24) * channels[std::min<std::size_t>(image.at(25), 6)]};
    }
    return {static_cast<int>(le32(image, 4)), static_cast<int>(le32(image, 8)) / 2, le16(image, 14)};
}

// The images of a .cur file as an NE file's RT_CURSOR resources (the hotspot
// words, then the image) under one cursor group named ARROW, whose entries
// give each image's size and depth from its own header, the height doubled
// as Windows' compilers store it. alignShift: the NE file's alignment unit,
// which its resources are padded to.
inline Bytes neCursorFile(const Bytes &cur, unsigned alignShift = 4) {
    const std::vector<CurFileImage> images = parseCur(cur);
    ne::NeBuilder builder(alignShift);
    Bytes group = {0, 0, 2, 0, static_cast<std::uint8_t>(images.size()), 0};
    for (std::size_t k = 0; k < images.size(); ++k) {
        const ImageHeader header = imageHeader(images[k].image);
        Bytes res;
        ne::push16(res, static_cast<std::uint32_t>(images[k].hotspotX));
        ne::push16(res, static_cast<std::uint32_t>(images[k].hotspotY));
        res.insert(res.end(), images[k].image.begin(), images[k].image.end());
        ne::push16(group, static_cast<std::uint32_t>(header.width));
        ne::push16(group, static_cast<std::uint32_t>(2 * header.height));
        ne::push16(group, 1);
        ne::push16(group, static_cast<std::uint32_t>(header.bitCount));
        ne::push32(group, static_cast<std::uint32_t>(res.size()));
        ne::push16(group, static_cast<std::uint32_t>(k + 1));
        builder.add(static_cast<std::uint16_t>(0x8001), static_cast<std::uint16_t>(k + 1), std::move(res));
    }
    builder.add(static_cast<std::uint16_t>(0x800C), std::string("ARROW"), group);
    return builder.build();
}

// The animation read from bytes the caller keeps (its frames read them).
inline Expected<AnimatedCursor> readAni(const Bytes &bytes) {
    static std::vector<std::unique_ptr<MemorySource>> sources;
    sources.push_back(std::make_unique<MemorySource>(bytes));
    return readAnimatedCursor(ByteReader(*sources.back()));
}

} // namespace orv::test::cursors
