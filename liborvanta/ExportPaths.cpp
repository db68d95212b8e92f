// SPDX-License-Identifier: MIT
#include "liborvanta/ExportPaths.h"

#include "platform/Text.h"

namespace orv {

// Works on the path's native bytes and cuts at the first dot, not the last: "Shell32.Icons.DLL"
// becomes "shell32", and a name that starts with a dot gives an empty base name.
std::string exportBaseName(const std::filesystem::path &source) {
    std::string name = source.filename().native();
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.resize(dot);
    if (isValidUtf8(name))
        return toLowerUtf8(name);
    for (char &c : name)
        c = asciiLower(c);
    return name;
}

// {48, 48, 32, 1} gives "-48x48-32"; a repeat of 1 or less adds nothing, while {16, 16, 8, 3}
// gives "-16x16-8-3".
std::string pictureSuffix(const PictureTag &picture) {
    // Appended piece by piece: GCC 12 at -O3 reads `"-" + std::string&&` (an insert at the front) as a
    // possibly overlapping copy and warns with -Wrestrict.
    std::string suffix = "-";
    suffix += std::to_string(picture.width);
    suffix += 'x';
    suffix += std::to_string(picture.height);
    suffix += '-';
    suffix += std::to_string(picture.bitCount);
    if (picture.repeat > 1) {
        suffix += '-';
        suffix += std::to_string(picture.repeat);
    }
    return suffix;
}

std::filesystem::path exportTargetPath(const std::filesystem::path &folder, const std::filesystem::path &source,
                                       int number, ExportFormat format, const std::optional<PictureTag> &picture) {
    // The number follows the base name with no separator, so shell32.dll and 12 give "shell3212".
    std::string name = exportBaseName(source) + std::to_string(number);
    if (picture)
        name += pictureSuffix(*picture);
    return folder / (name + exportExtension(format));
}

std::filesystem::path chosenPicturePath(const std::filesystem::path &chosen, const PictureTag &picture) {
    std::string name = chosen.native();
    const std::string ext = exportExtension(ExportFormat::Png);
    // The ending is compared as bytes, ignoring ASCII case, so "Out.PNG" loses it; a name without
    // it, such as "/out/icon", keeps all of it and becomes "/out/icon-48x48-32.png".
    if (name.size() >= ext.size() &&
        equalsIgnoringAsciiCase(std::string_view(name).substr(name.size() - ext.size()), ext))
        name.resize(name.size() - ext.size());
    return name + pictureSuffix(picture) + ext;
}

} // namespace orv
