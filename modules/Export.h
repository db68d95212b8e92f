#pragma once
// What an export writes, shared by the window and the command line: file
// names by the batch rule, and the bytes of the .bmp, .ico and .png files.

#include "PictureWriters.h"

#include <QColor>
#include <QString>

#include <filesystem>
#include <optional>

namespace orv {

class IconLibrary;
class WorkBudget;

enum class ExportFormat { Bmp, Ico, Png };

[[nodiscard]] QString exportExtension(ExportFormat format); // ".bmp", ".ico", ".png"
[[nodiscard]] std::optional<ExportFormat> exportFormatFromName(const QString &name);

// The folder (one separator added when it has none), the source's lower-case
// base name, the number and the extension: /tmp/ + shell32.dll + 3 -> /tmp/shell323.bmp
[[nodiscard]] QString exportFileName(const QString &folder, const QString &sourcePath, int number,
                                     ExportFormat format);

// Side in pixels of the export bitmap: 480 twips at the screen's twips per pixel.
constexpr int kPicCopyTwips = 480;
[[nodiscard]] int picCopySide(int twipsPerPixel);
// Twips become pixels by division, rounded to the nearest integer, ties to even.
[[nodiscard]] int twipsToPixels(int twips, int twipsPerPixel);

struct ExportSettings {
    int twipsPerPixel = 15;                  // 96 DPI
    QColor background = QColor(255, 255, 255); // the window background of the standard scheme
};

// The bytes of icon index of the source in the format; nullopt when the file
// has no icon at that index.
[[nodiscard]] std::optional<QByteArray> exportBytes(const std::filesystem::path &source, int index, ExportFormat format,
                                                    const ExportSettings &settings = {});
// The same from a library already open, for a run over many icons of one
// file. With a budget, the decoding and the file are charged to it, and
// nullopt with budget->exhausted() means it ran out.
[[nodiscard]] std::optional<QByteArray> exportBytes(const IconLibrary &lib, int index, ExportFormat format,
                                                    const ExportSettings &settings = {}, WorkBudget *budget = nullptr);

// Writes icon index of the source to target, whole or not at all.
[[nodiscard]] WriteResult exportIcon(const std::filesystem::path &source, int index, ExportFormat format,
                                     const std::filesystem::path &target,
                                     const ExportSettings &settings = {});

} // namespace orv
