// SPDX-License-Identifier: MIT
#include "qt_adapter/QtAdapter.h"

#include "platform/Text.h"

#include <QFile>

#include <cstring>

namespace orv {

// Copies row by row, width times 4 bytes each, so the two images' row strides never have to agree.
QImage toQImage(const RgbaImage &image) {
    if (image.isNull())
        return {};
    QImage out(image.width, image.height, QImage::Format_ARGB32);
    // A QImage that could not be allocated is null, and returning then keeps memcpy off its
    // missing scan lines.
    if (out.isNull())
        return {};
    for (int y = 0; y < image.height; ++y)
        std::memcpy(out.scanLine(y), image.row(y), static_cast<std::size_t>(image.width) * 4);
    return out;
}

RgbaImage fromQImage(const QImage &image) {
    if (image.isNull())
        return {};
    // Whatever the source format, including premultiplied ones, each scan line now holds 4 bytes a
    // pixel in the layout the copy below expects.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    RgbaImage out(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(out.row(y), argb.constScanLine(y), static_cast<std::size_t>(argb.width()) * 4);
    return out;
}

QString shownName(const std::string &bytes) {
    return toQString(escapeText(bytes));
}

QString shownName(const std::filesystem::path &p) {
    return shownName(p.string());
}

// native() hands over the path's bytes unchanged, and decodeName turns them into text with Qt's
// file-name decoding.
QString displayPath(const std::filesystem::path &p) {
    return QFile::decodeName(QByteArray::fromStdString(p.native()));
}

std::filesystem::path nativePath(const QString &s) {
    return std::filesystem::path(QFile::encodeName(s).toStdString());
}

QByteArray encodeBmp24(const QImage &bitmap) {
    return toQByteArray(encodeBmp24(fromQImage(bitmap)));
}

QByteArray encodeIco16(const QImage &icon) {
    return toQByteArray(encodeIco16(fromQImage(icon)));
}

// Masking drops the colour's alpha so only its RGB reaches the core: opaque red gives 0xFF0000.
// Converting to RGB32 then leaves the bitmap opaque.
QImage renderIconBitmap(const QImage &icon, int side, const QColor &background) {
    return toQImage(renderIconBitmap(fromQImage(icon), side, background.rgb() & 0xFFFFFFu))
        .convertToFormat(QImage::Format_RGB32);
}

Expected<void> writeFileAtomically(const std::filesystem::path &target, const QByteArray &bytes, bool durable) {
    return writeFileAtomically(target, reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size()), durable);
}

Expected<void> addToBatch(BatchWriter &batch, const std::filesystem::path &target, const QByteArray &bytes) {
    return batch.add(target, reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                     static_cast<std::size_t>(bytes.size()));
}

// The folder and source go to native paths and back, so the core's exportTargetPath alone decides
// the name shown.
QString exportFileName(const QString &folder, const QString &sourcePath, int number, ExportFormat format,
                       const std::optional<PictureTag> &picture) {
    return displayPath(exportTargetPath(nativePath(folder), nativePath(sourcePath), number, format, picture).native());
}

} // namespace orv
