// SPDX-License-Identifier: MIT
#include "modules/IconTransfer.h"

#include "liborvanta/Export.h"
#include "liborvanta/ExportPaths.h"

#include "modules/WindowTexts.h"
#include "platform/BinaryLayout.h"
#include "platform/FileFinder.h"
#include "qt_adapter/QtAdapter.h"

#include <algorithm>
#include <system_error>

namespace orv {

// Gathers each entry's width and height from its own measured header, keeps one of each exact
// size, and orders them by area; a group that cannot be read gives an empty list.
std::vector<QSize> storedSizes(const IconLibrary &lib, int index) {
    std::vector<QSize> sizes;
    const auto group = lib.group(index);
    if (!group)
        return sizes;
    for (const IconEntry &e : group->entries) {
        const StoredImageInfo info = measureStoredImage(e);
        const QSize s(info.width, info.height);
        // A linear search drops repeats, so two 32x32 entries at 4 and 8 bit give one 32x32.
        if (std::find(sizes.begin(), sizes.end(), s) == sizes.end())
            sizes.push_back(s);
    }
    // Areas are multiplied in long long so large sizes cannot overflow int. The sort is stable, so
    // sizes of equal area, such as 16x64 and 32x32 (both 1024), keep the order the entries gave
    // them.
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSize &a, const QSize &b) {
        return static_cast<long long>(a.width()) * a.height() > static_cast<long long>(b.width()) * b.height();
    });
    return sizes;
}

// One item per entry, in the group's order, with duplicates kept; sorting is left to
// storedImagesText.
std::vector<StoredImage> storedImages(const IconGroup &group) {
    std::vector<StoredImage> images;
    for (const IconEntry &e : group.entries) {
        const StoredImageInfo info = measureStoredImage(e);
        images.push_back({info.width, info.height, info.bitCount, info.state == StoredImageState::Png});
    }
    return images;
}

// Sizes of equal area and equal depth compare equal, so a stable sort keeps their order.
bool listedBefore(const StoredImage &a, const StoredImage &b) {
    const long long areaA = static_cast<long long>(a.width) * a.height;
    const long long areaB = static_cast<long long>(b.width) * b.height;
    if (areaA != areaB)
        return areaA > areaB;
    return a.bitCount > b.bitCount;
}

QString storedImageText(const StoredImage &i) {
    if (i.png)
        return texts::kImagePng.arg(i.width).arg(i.height);
    // The PNG test comes first, whatever bitCount says. Depths 1 to 8 also name the palette size,
    // 1 << bitCount; for example, 4 bit gives 16 colours. A bitCount of 0 gives the size alone.
    if (i.bitCount >= 1 && i.bitCount <= 8)
        return texts::kImageColours.arg(i.width).arg(i.height).arg(i.bitCount).arg(1 << i.bitCount);
    if (i.bitCount > 0)
        return texts::kImageDepth.arg(i.width).arg(i.height).arg(i.bitCount);
    return texts::kImageSize.arg(i.width).arg(i.height);
}

QString storedImagesText(std::vector<StoredImage> images) {
    std::stable_sort(images.begin(), images.end(), listedBefore);
    QStringList parts;
    for (const StoredImage &i : images)
        parts << storedImageText(i);
    return parts.join(QStringLiteral(", "));
}

std::vector<QString> storedImagesTexts(const IconLibrary &lib, int first, int count) {
    std::vector<QString> out;
    // A count of zero or less gives an empty vector.
    for (int i = first; i < first + count; ++i) {
        const auto group = lib.group(i);
        // The empty text keeps the output aligned, so slot k belongs to icon first + k.
        out.push_back(group ? storedImagesText(storedImages(*group)) : QString());
    }
    return out;
}

std::optional<DropTarget> openTarget(const std::filesystem::path &given) {
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(given, ec);
    if (ec)
        return std::nullopt;
    if (std::filesystem::is_directory(path, ec))
        return DropTarget{path, std::nullopt};
    if (!std::filesystem::is_regular_file(path, ec))
        return std::nullopt;
    const QString ext = displayPath(path.extension()).toLower();
    // A program of cursors alone is listed by the search for cursors only.
    const auto program = [&](FileType type) {
        // Any cursor count above zero files the program as Cursor, whatever icons it also holds.
        return DropTarget{path, countCursors(path) > 0 ? FileType::Cursor : type};
    };
    if (ext == QLatin1String(".exe"))
        return program(FileType::Exe);
    if (ext == QLatin1String(".dll"))
        return program(FileType::Dll);
    if (ext == QLatin1String(".cur") || ext == QLatin1String(".ani"))
        return DropTarget{path, FileType::Cursor};
    if (ext == QLatin1String(".icl"))
        return DropTarget{path, FileType::Icl};
    return std::nullopt;
}

std::optional<DropTarget> dropTarget(const QList<QUrl> &urls) {
    // URLs are tried in order and the first accepted one wins; non-local URLs and rejected paths
    // are skipped.
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        if (auto target = openTarget(nativePath(url.toLocalFile())))
            return target;
    }
    return std::nullopt;
}

} // namespace orv
