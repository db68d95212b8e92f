// SPDX-License-Identifier: MIT
#pragma once
// libXcursor as the independent reader of the Xcursor files and themes we
// write: every image of a file, or those of one size, as X programs load them.
// What the core's cursor tests and the window's share, without a test
// framework of their own (link libXcursor). Include it after every Qt
// header: Xlib defines None, Bool and more as macros.

#include <X11/Xcursor/Xcursor.h>

#include <filesystem>
#include <memory>

namespace orv::test {

struct LoadedImages {
    std::unique_ptr<XcursorImages, decltype(&XcursorImagesDestroy)> p{nullptr, XcursorImagesDestroy};
    [[nodiscard]] int count() const { return p ? p->nimage : 0; }
    [[nodiscard]] const XcursorImage &operator[](int i) const { return *p->images[i]; }
};
// Every image of the file (none when libXcursor refuses it).
inline LoadedImages loadAll(const std::filesystem::path &file) {
    LoadedImages l;
    l.p.reset(XcursorFilenameLoadAllImages(file.c_str()));
    return l;
}
// The images libXcursor chooses for a program that asks for size.
inline LoadedImages loadAtSize(const std::filesystem::path &file, int size) {
    LoadedImages l;
    l.p.reset(XcursorFilenameLoadImages(file.c_str(), size));
    return l;
}

} // namespace orv::test
