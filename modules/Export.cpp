/*
 * Produces the bytes of an exported icon and the names of batch files, for both the window and the
 * command line. Every format starts from the icon drawn at kLargeIconSize: BMP paints it on a
 * square bitmap whose side comes from twips, while ICO and PNG encode it as it is. The path
 * overload of exportBytes opens the library and sizes a work budget from the file before calling
 * the overload that works on an open library. exportIcon then writes those bytes in one step, or
 * reports ENODATA when there are none.
 */
#include "Export.h"

#include "FileFinder.h"
#include "IconLibrary.h"
#include "Modulo1.h"

#include <QBuffer>

#include <cerrno>
#include <cstring>

namespace orv {

// Reached only for a value outside the enum, which gives an empty extension.
QString exportExtension(ExportFormat format) {
    switch (format) {
    case ExportFormat::Bmp:
        return QStringLiteral(".bmp");
    case ExportFormat::Ico:
        return QStringLiteral(".ico");
    case ExportFormat::Png:
        return QStringLiteral(".png");
    }
    return {};
}

// Only the exact lower-case names match, so "BMP" gives nullopt.
std::optional<ExportFormat> exportFormatFromName(const QString &name) {
    if (name == QLatin1String("bmp"))
        return ExportFormat::Bmp;
    if (name == QLatin1String("ico"))
        return ExportFormat::Ico;
    if (name == QLatin1String("png"))
        return ExportFormat::Png;
    return std::nullopt;
}

QString exportFileName(const QString &folder, const QString &sourcePath, int number, ExportFormat format) {
    return AggiungiBarra(folder) + EstraiNomeBase(sourcePath).toLower() + QString::number(number) +
           exportExtension(format);
}

// A non-positive divisor gives 0 rather than dividing by zero. Rounding examples at 10 twips per
// pixel: 45 gives q = 4, r = 5, a tie with even q, so 4; 55 gives q = 5, odd, so 6; 47 gives 5.
int twipsToPixels(int twips, int twipsPerPixel) {
    if (twipsPerPixel <= 0)
        return 0;
    const int q = twips / twipsPerPixel;
    const int r = twips % twipsPerPixel;
    if (2 * r > twipsPerPixel || (2 * r == twipsPerPixel && q % 2 != 0))
        return q + 1;
    return q;
}

// At the default 15 twips per pixel, 480 / 15 gives a 32-pixel side.
int picCopySide(int twipsPerPixel) {
    return twipsToPixels(kPicCopyTwips, twipsPerPixel);
}

std::optional<QByteArray> exportBytes(const std::filesystem::path &source, int index, ExportFormat format,
                                      const ExportSettings &settings) {
    // The budget is sized from the input file, which bounds the decoding and the output charged to
    // it.
    const IconLibrary lib = IconLibrary::open(source);
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    return exportBytes(lib, index, format, settings, &budget);
}

std::optional<QByteArray> exportBytes(const IconLibrary &lib, int index, ExportFormat format,
                                      const ExportSettings &settings, WorkBudget *budget) {
    // A null image means the file has no icon at that index, or decoding stopped.
    const QImage icon = lib.image(index, kLargeIconSize, budget);
    if (icon.isNull())
        return std::nullopt;
    std::optional<QByteArray> bytes;
    switch (format) {
    case ExportFormat::Bmp:
        bytes = encodeBmp24(renderIconBitmap(icon, picCopySide(settings.twipsPerPixel), settings.background));
        break;
    case ExportFormat::Ico:
        bytes = encodeIco16(icon);
        break;
    case ExportFormat::Png: {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A failed PNG encoding leaves bytes empty, so the call returns nullopt.
        if (icon.save(&buffer, "PNG"))
            bytes = std::move(png);
        break;
    }
    }
    // The written size is charged too; running out turns even good bytes into nullopt.
    if (bytes && budget && !budget->spendFile(static_cast<std::uint64_t>(bytes->size())))
        return std::nullopt;
    return bytes;
}

WriteResult exportIcon(const std::filesystem::path &source, int index, ExportFormat format,
                       const std::filesystem::path &target, const ExportSettings &settings) {
    const auto bytes = exportBytes(source, index, format, settings);
    // Every failure to produce bytes is reported as ENODATA with the system's text for it.
    if (!bytes) // no picture to write
        return WriteResult{ENODATA, QString::fromLocal8Bit(std::strerror(ENODATA))};
    return writeFileAtomically(target, *bytes);
}

} // namespace orv
