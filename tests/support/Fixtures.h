// SPDX-License-Identifier: MIT
#pragma once
// The committed fixtures, and how the tests compare images and run the
// command line.

#include "cli/CliCommands.h"
#include "platform/RgbaImage.h"
#include "qt_adapter/QtAdapter.h"

#include <QImage>
#include <QString>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace orv::test {

inline const std::filesystem::path kFixtures = ORVANTA_FIXTURES_DIR;

inline std::filesystem::path fixture(const std::string &name) {
    return kFixtures / name;
}
// The pictures and icons the fixtures were built from.
inline std::filesystem::path source(const std::string &name) {
    return kFixtures / "src" / name;
}
inline QImage picture(const std::string &name) {
    return QImage(QString::fromStdString(source(name).string()));
}

// Pixels that differ: alpha anywhere, colour where the pixel is not fully
// transparent (the colour under a set AND-mask bit does not matter). A null
// image never matches, not even another null one.
inline int pixelDifferences(const QImage &a, const QImage &b) {
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return a.width() * a.height() + 1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int diffs = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            if (qAlpha(p[col]) != qAlpha(q[col]) || (qAlpha(p[col]) != 0 && (p[col] & 0xFFFFFF) != (q[col] & 0xFFFFFF)))
                ++diffs;
        }
    }
    return diffs;
}

inline int pixelDifferences(const RgbaImage &a, const QImage &b) {
    return pixelDifferences(toQImage(a), b);
}
inline int pixelDifferences(const QImage &a, const RgbaImage &b) {
    return pixelDifferences(a, toQImage(b));
}
inline int pixelDifferences(const RgbaImage &a, const RgbaImage &b) {
    return pixelDifferences(toQImage(a), toQImage(b));
}

// orvanta-cli through the same entry point as the binary.
struct CliRun {
    int code;
    std::string out, err;
};
inline CliRun runCli(const std::vector<std::string> &args) {
    std::ostringstream out, err;
    const int code = cli::run(args, out, err);
    return {code, out.str(), err.str()};
}

} // namespace orv::test
