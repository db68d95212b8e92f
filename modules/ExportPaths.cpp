/*
 * Builds lowercase export file names from a source path: the file name is cut at its first dot and
 * lowercased, then a number, optional size and depth fields, and the format's extension are
 * appended. Both target-path functions place the result inside the given folder.
 */
#include "ExportPaths.h"

#include <QString>

namespace orv {

namespace {

// The round trip matches only when every byte sequence decodes, so a name with invalid UTF-8 fails
// the check.
bool isUtf8(const std::string &bytes) {
    // QString::fromUtf8 would replace bad bytes silently; check round-trip instead.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8().toStdString() == bytes;
}

std::string extension(ExportFormat format) {
    return exportExtension(format).toStdString(); // ASCII
}

} // namespace

// Example: "Shell32.DLL" becomes "shell32". A name starting with a dot becomes empty. Valid UTF-8
// gets Unicode lowercasing; other bytes get ASCII-only lowercasing.
std::string exportBaseName(const std::filesystem::path &source) {
    std::string name = source.filename().native();
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    if (isUtf8(name))
        return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toLower().toUtf8().toStdString();
    for (char &c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::filesystem::path exportTargetPath(const std::filesystem::path &folder, const std::filesystem::path &source,
                                       int number, ExportFormat format) {
    return folder / (exportBaseName(source) + std::to_string(number) + extension(format));
}

std::filesystem::path sizedPngTargetPath(const std::filesystem::path &folder, const std::filesystem::path &source,
                                         int number, int width, int height, int bitCount, int repeat) {
    // Example: "Foo.ico", number 3, 32 by 32, 8 bits gives "foo3-32x32-8". A repeat of 2 adds
    // "-2".
    std::string name = exportBaseName(source) + std::to_string(number) + "-" + std::to_string(width) + "x" +
                       std::to_string(height) + "-" + std::to_string(bitCount);
    if (repeat > 1)
        name += "-" + std::to_string(repeat);
    return folder / (name + extension(ExportFormat::Png));
}

} // namespace orv
