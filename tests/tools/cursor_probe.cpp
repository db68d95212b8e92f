// SPDX-License-Identifier: MIT
// An X program using a cursor theme as any other does: for each name given it
// loads the theme's cursor (XcursorLibraryLoadCursor, so XCURSOR_THEME,
// XCURSOR_PATH and XCURSOR_SIZE choose it), defines it on a window, moves the
// pointer there, and reads back what the server shows (XFixesGetCursorImage).
// One line per name: "NAME WIDTH HEIGHT XHOT YHOT MATCH", MATCH being 1 when
// the server's picture is one of the theme's images of that name (an
// animation shows any of its steps). With --sheet FILE.png, the server's
// cursors side by side on a light background, each hotspot marked in red.
#include "platform/PngCodec.h"
#include "platform/RgbaImage.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kCell = 80;
constexpr std::uint32_t kBackground = 0xFFE8E8E8;
constexpr std::uint32_t kHotspotMark = 0xFFFF0000;

struct Shown {
    int width = 0, height = 0, xhot = 0, yhot = 0;
    std::vector<std::uint32_t> pixels; // premultiplied ARGB, as the server keeps them
};

// What the server shows once it shows a cursor other than `previous`.
Shown waitForCursor(Display *dpy, unsigned long &previous) {
    Shown s;
    for (int tries = 0; tries < 500; ++tries) {
        XSync(dpy, False);
        std::unique_ptr<XFixesCursorImage, int (*)(void *)> img(XFixesGetCursorImage(dpy), XFree);
        if (img && img->cursor_serial != previous) {
            previous = img->cursor_serial;
            s.width = img->width;
            s.height = img->height;
            s.xhot = img->xhot;
            s.yhot = img->yhot;
            for (int i = 0; i < img->width * img->height; ++i)
                s.pixels.push_back(static_cast<std::uint32_t>(img->pixels[i]));
            return s;
        }
        usleep(10000);
    }
    return s;
}

bool sameAsOneOf(const Shown &s, const XcursorImages *images) {
    for (int i = 0; images && i < images->nimage; ++i) {
        const XcursorImage *x = images->images[i];
        if (static_cast<int>(x->width) == s.width && static_cast<int>(x->height) == s.height &&
            static_cast<int>(x->xhot) == s.xhot && static_cast<int>(x->yhot) == s.yhot &&
            std::memcmp(x->pixels, s.pixels.data(), s.pixels.size() * 4) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    std::string sheetPath;
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--sheet") == 0 && i + 1 < argc)
            sheetPath = argv[++i];
        else
            names.push_back(argv[i]);
    }
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fputs("cursor_probe: cannot open the display\n", stderr);
        return 2;
    }
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(dpy, &eventBase, &errorBase)) {
        std::fputs("cursor_probe: the server has no XFixes\n", stderr);
        return 2;
    }
    const int screen = DefaultScreen(dpy);
    const Window window =
        XCreateSimpleWindow(dpy, RootWindow(dpy, screen), 0, 0, 200, 200, 0, 0, WhitePixel(dpy, screen));
    XMapRaised(dpy, window);
    XSync(dpy, False);
    const char *theme = XcursorGetTheme(dpy);
    const int size = XcursorGetDefaultSize(dpy);

    orv::RgbaImage sheet(kCell * static_cast<int>(std::max<std::size_t>(names.size(), 1)), kCell);
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), kBackground);
    unsigned long serial = 0;
    int status = 0;
    for (std::size_t n = 0; n < names.size(); ++n) {
        const Cursor cursor = XcursorLibraryLoadCursor(dpy, names[n].c_str());
        if (cursor == None) {
            std::printf("%s missing\n", names[n].c_str());
            status = 1;
            continue;
        }
        XDefineCursor(dpy, window, cursor);
        XWarpPointer(dpy, None, window, 0, 0, 0, 0, 100, 100);
        const Shown s = waitForCursor(dpy, serial);
        std::unique_ptr<XcursorImages, void (*)(XcursorImages *)> images(
            XcursorLibraryLoadImages(names[n].c_str(), theme, size), XcursorImagesDestroy);
        const bool match = sameAsOneOf(s, images.get());
        std::printf("%s %d %d %d %d %d\n", names[n].c_str(), s.width, s.height, s.xhot, s.yhot, match ? 1 : 0);
        if (!match)
            status = 1;
        // The cursor over the background, its hotspot a red pixel.
        const int left = static_cast<int>(n) * kCell + (kCell - s.width) / 2, top = (kCell - s.height) / 2;
        for (int y = 0; y < s.height; ++y) {
            for (int x = 0; x < s.width; ++x) {
                const int sx = left + x, sy = top + y;
                if (sx < 0 || sy < 0 || sx >= sheet.width || sy >= sheet.height)
                    continue;
                const std::uint32_t p = s.pixels[static_cast<std::size_t>(y * s.width + x)];
                const std::uint32_t a = orv::alphaOf(p), b = sheet.pixel(sx, sy);
                const auto over = [&](std::uint32_t src, std::uint32_t dst) { return src + dst * (255 - a) / 255; };
                sheet.row(sy)[sx] =
                    orv::makeArgb(255, over(orv::redOf(p), orv::redOf(b)), over(orv::greenOf(p), orv::greenOf(b)),
                                  over(orv::blueOf(p), orv::blueOf(b)));
            }
        }
        if (left + s.xhot >= 0 && top + s.yhot >= 0 && left + s.xhot < sheet.width && top + s.yhot < sheet.height)
            sheet.row(top + s.yhot)[left + s.xhot] = kHotspotMark;
        XFreeCursor(dpy, cursor);
    }
    XCloseDisplay(dpy);
    if (!sheetPath.empty()) {
        const auto png = orv::encodePngBytes(sheet);
        std::ofstream out(sheetPath, std::ios::binary);
        if (!png || !out.write(reinterpret_cast<const char *>(png->data()), static_cast<std::streamsize>(png->size())))
            return 2;
    }
    return status;
}
