// SPDX-License-Identifier: MIT
#include "liborvanta/ExportPaths.h"

#include "platform/Text.h"

namespace orv {

namespace {

std::string extension(ExportFormat format) {
    return exportExtension(format);
}

} // namespace

std::string exportBaseName(const std::filesystem::path &source) {
    std::string name = source.filename().native();
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    if (isValidUtf8(name))
        return toLowerUtf8(name);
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
    std::string name = exportBaseName(source) + std::to_string(number) + "-" + std::to_string(width) + "x" +
                       std::to_string(height) + "-" + std::to_string(bitCount);
    if (repeat > 1)
        name += "-" + std::to_string(repeat);
    return folder / (name + extension(ExportFormat::Png));
}

} // namespace orv
