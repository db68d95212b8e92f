// SPDX-License-Identifier: MIT
#pragma once
// The window's edge of the toolkit-free core: its pictures as QImages over
// the same pixels, its UTF-8 text as QString, paths as the window shows them,
// and the core's writers for the window's QImage and QByteArray values.

#include "liborvanta/Export.h"
#include "liborvanta/ExportPaths.h"
#include "liborvanta/GroupExport.h"
#include "platform/PictureWriters.h"
#include "platform/RgbaImage.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

#include <filesystem>
#include <optional>
#include <string>

namespace orv {

// A copy in QImage::Format_ARGB32 (the same pixel values); null for a null picture.
[[nodiscard]] QImage toQImage(const RgbaImage &image);
// Any QImage as the core's picture (converted to non-premultiplied ARGB first).
[[nodiscard]] RgbaImage fromQImage(const QImage &image);

[[nodiscard]] inline QString toQString(const std::string &utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
[[nodiscard]] inline QByteArray toQByteArray(const Bytes &b) {
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

// Unix path bytes as text for display; bytes that are not UTF-8 show as U+FFFD.
[[nodiscard]] QString displayPath(const std::filesystem::path &p);
// A name or path as a list or label shows it to a person: its bytes escaped
// as the command line escapes them (escapeText), so a control character or a
// byte that is not UTF-8 is seen, and two different names never look alike.
[[nodiscard]] QString shownName(const std::string &bytes);
[[nodiscard]] QString shownName(const std::filesystem::path &p);
// The path of a text as the file system spells it.
[[nodiscard]] std::filesystem::path nativePath(const QString &s);

// The core's writers over the window's values.
[[nodiscard]] QByteArray encodeBmp24(const QImage &bitmap);
[[nodiscard]] QByteArray encodeIco16(const QImage &icon);
[[nodiscard]] QImage renderIconBitmap(const QImage &icon, int side, const QColor &background);
[[nodiscard]] Expected<void> writeFileAtomically(const std::filesystem::path &target, const QByteArray &bytes,
                                                 bool durable = true);
[[nodiscard]] Expected<void> addToBatch(BatchWriter &batch, const std::filesystem::path &target,
                                        const QByteArray &bytes);
[[nodiscard]] QString exportFileName(const QString &folder, const QString &sourcePath, int number, ExportFormat format,
                                     const std::optional<PictureTag> &picture = std::nullopt);

} // namespace orv
