#pragma once
// The two picture files the program writes: a 24-bit .bmp of a rendered
// bitmap, and a 32 by 32, 16-colour .ico of an icon. Files are written whole or
// not at all.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <array>
#include <filesystem>

namespace orv {

struct WriteResult {
    int errorNumber = 0; // 0 on success, else the system's error number
    QString errorMessage;
    [[nodiscard]] bool ok() const { return errorNumber == 0; }
};

// Writes bytes to a temporary file in the destination folder and renames it
// over the target, so a failure never leaves a truncated file behind; an
// existing file is replaced. With durable false the bytes are not flushed to
// the disk before the rename: the file still appears whole or not at all, but
// may not survive a system crash. Only for files that are made again at will
// (thumbnails), where the flush cost more than all the other work.
[[nodiscard]] WriteResult writeFileAtomically(const std::filesystem::path &target, const QByteArray &bytes,
                                              bool durable = true);

// A bitmap as a Windows .bmp file: 24 bits per pixel, rows bottom-up.
[[nodiscard]] QByteArray encodeBmp24(const QImage &bitmap);

// The standard 16 colours, in palette order.
extern const std::array<QRgb, 16> kStandardPalette16;
// Index of the nearest standard colour (least squared distance, first on a tie).
[[nodiscard]] int nearestStandardColour(QRgb colour);

constexpr int kIcoSize = 32;
// An icon as an .ico file with one 32 by 32, 4-bit image and its AND mask; an
// image of another size is scaled to 32 by 32 first. Pixels whose alpha is below
// half are transparent.
[[nodiscard]] QByteArray encodeIco16(const QImage &icon);

// The bitmap the export makes of an icon: a square of side pixels filled with
// the background colour, the icon drawn at (0, 0) at its size through its
// transparency, the rest cut off.
[[nodiscard]] QImage renderIconBitmap(const QImage &icon, int side, QColor background);

} // namespace orv
