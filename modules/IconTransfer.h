// SPDX-License-Identifier: MIT
#pragma once
// Icons handed to other programs whole: the stored sizes a PNG save offers,
// the stored images a cell's tip lists, and what a drop onto the window opens.

#include "liborvanta/GroupExport.h"
#include "liborvanta/IconFileSearch.h"

#include <QList>
#include <QUrl>

#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace orv {

// The distinct sizes of the group's images (from their own headers, the
// group's hints where a header cannot be read), largest first.
[[nodiscard]] std::vector<QSize> storedSizes(const IconLibrary &lib, int index);

// One stored image of an icon as its own header describes it (the group's
// hints where the header cannot be read); no pixel is decoded.
struct StoredImage {
    int width = 0;
    int height = 0;
    int bitCount = 0; // 0 when neither the header nor the group says
    bool png = false;
    friend bool operator==(const StoredImage &, const StoredImage &) = default;
};
[[nodiscard]] std::vector<StoredImage> storedImages(const IconGroup &group);
// The order a tip lists images in: a before b when a is larger, or as large and deeper.
[[nodiscard]] bool listedBefore(const StoredImage &a, const StoredImage &b);
// One image as a tip names it: "32x32 8 bit (256 colori)".
[[nodiscard]] QString storedImageText(const StoredImage &image);
// The images as a cell's tip lists them, largest first, then the deepest:
// "256x256 PNG, 48x48 32 bit, 32x32 8 bit (256 colori), 16x16 4 bit (16 colori)".
[[nodiscard]] QString storedImagesText(std::vector<StoredImage> images);
// That text for each of count icons of the open library from first (empty
// for an icon whose group cannot be read).
[[nodiscard]] std::vector<QString> storedImagesTexts(const IconLibrary &lib, int first, int count);

// What a drop onto the window opens: a folder, or a file of one of the kinds
// searched for (by its extension, in any case): a program or library of
// cursors alone is of the cursors' kind, as a .cur or .ani file is.
struct DropTarget {
    std::filesystem::path path;
    std::optional<FileType> fileType; // nullopt: path is a folder
};
// A path (made absolute) when it is a folder or an .exe, .dll, .icl, .cur or .ani file.
[[nodiscard]] std::optional<DropTarget> openTarget(const std::filesystem::path &path);
// The first local URL that is a folder or an .exe, .dll, .icl, .cur or .ani file.
[[nodiscard]] std::optional<DropTarget> dropTarget(const QList<QUrl> &urls);

} // namespace orv
