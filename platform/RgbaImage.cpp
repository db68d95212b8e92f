// SPDX-License-Identifier: MIT
#include "platform/RgbaImage.h"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {

// One axis of a separable resampling: for each output position, the source
// positions it reads and their weights (summing to 1).
struct Tap {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Tap> axisTaps(int from, int to) {
    std::vector<Tap> taps(static_cast<std::size_t>(to));
    const double ratio = static_cast<double>(from) / to;
    for (int o = 0; o < to; ++o) {
        Tap &t = taps[static_cast<std::size_t>(o)];
        if (to < from) {
            // Area: the source span [o * ratio, (o + 1) * ratio), partial pixels by their share.
            const double start = o * ratio;
            const double end = (o + 1) * ratio;
            t.first = static_cast<int>(std::floor(start));
            const int last = std::min(from - 1, static_cast<int>(std::ceil(end)) - 1);
            for (int s = t.first; s <= last; ++s) {
                const double lo = std::max<double>(s, start);
                const double hi = std::min<double>(s + 1, end);
                t.weights.push_back((hi - lo) / ratio);
            }
        } else if (to > from) {
            // Bilinear: pixel centres line up, edges repeat.
            double pos = (o + 0.5) * ratio - 0.5;
            pos = std::clamp(pos, 0.0, static_cast<double>(from - 1));
            t.first = static_cast<int>(std::floor(pos));
            const double frac = pos - t.first;
            if (t.first + 1 < from && frac > 0) {
                t.weights = {1.0 - frac, frac};
            } else {
                t.weights = {1.0};
            }
        } else {
            t.first = o;
            t.weights = {1.0};
        }
    }
    return taps;
}

struct Premultiplied {
    double a = 0, r = 0, g = 0, b = 0;
};

} // namespace

RgbaImage scaleImage(const RgbaImage &src, int width, int height) {
    if (src.isNull() || width < 1 || height < 1)
        return {};
    if (width == src.width && height == src.height)
        return src;
    const std::vector<Tap> xs = axisTaps(src.width, width);
    const std::vector<Tap> ys = axisTaps(src.height, height);

    // Columns first, into width by src.height, each source row premultiplied
    // (so that the colour of a transparent pixel weighs nothing) as it is
    // read: one row at a time, not a copy of the whole picture eight times
    // its size, which for a large picture drawn small cost more than the
    // scaling itself.
    std::vector<Premultiplied> mid(static_cast<std::size_t>(width) * static_cast<std::size_t>(src.height));
    std::vector<Premultiplied> pre(static_cast<std::size_t>(src.width));
    for (int y = 0; y < src.height; ++y) {
        const std::uint32_t *row = src.row(y);
        for (int x = 0; x < src.width; ++x) {
            const std::uint32_t p = row[x];
            const double a = alphaOf(p) / 255.0;
            pre[static_cast<std::size_t>(x)] = {static_cast<double>(alphaOf(p)), redOf(p) * a, greenOf(p) * a,
                                                blueOf(p) * a};
        }
        const Premultiplied *in = pre.data();
        Premultiplied *out = mid.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = 0; x < width; ++x) {
            const Tap &t = xs[static_cast<std::size_t>(x)];
            Premultiplied acc;
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const Premultiplied &p = in[t.first + static_cast<int>(k)];
                const double w = t.weights[k];
                acc.a += p.a * w;
                acc.r += p.r * w;
                acc.g += p.g * w;
                acc.b += p.b * w;
            }
            out[x] = acc;
        }
    }
    RgbaImage dst(width, height);
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (int y = 0; y < height; ++y) {
        const Tap &t = ys[static_cast<std::size_t>(y)];
        std::uint32_t *out = dst.row(y);
        for (int x = 0; x < width; ++x) {
            Premultiplied acc;
            for (std::size_t k = 0; k < t.weights.size(); ++k) {
                const Premultiplied &p =
                    mid[static_cast<std::size_t>(t.first + static_cast<int>(k)) * static_cast<std::size_t>(width) +
                        static_cast<std::size_t>(x)];
                const double w = t.weights[k];
                acc.a += p.a * w;
                acc.r += p.r * w;
                acc.g += p.g * w;
                acc.b += p.b * w;
            }
            const std::uint32_t a = channel(acc.a);
            if (a == 0) {
                out[x] = 0;
                continue;
            }
            const double unmul = 255.0 / acc.a;
            out[x] = makeArgb(a, channel(acc.r * unmul), channel(acc.g * unmul), channel(acc.b * unmul));
        }
    }
    return dst;
}

FitSize fitInBox(int w, int h, int box) {
    if (w <= 0 || h <= 0)
        return {box, box};
    // Height first, as the toolkit's scaling to a box does.
    const long long rw = static_cast<long long>(box) * w / h;
    if (rw <= box)
        return {std::max(1, static_cast<int>(rw)), box};
    return {box, std::max(1, static_cast<int>(static_cast<long long>(box) * h / w))};
}

RgbaImage fitCentred(const RgbaImage &src, int box) {
    if (src.isNull() || box < 1)
        return {};
    if (src.width == box && src.height == box)
        return src;
    const FitSize fit = fitInBox(src.width, src.height, box);
    const RgbaImage scaled =
        fit.width == src.width && fit.height == src.height ? src : scaleImage(src, fit.width, fit.height);
    if (scaled.isNull())
        return {};
    if (fit.width == box && fit.height == box)
        return scaled;
    RgbaImage canvas(box, box);
    const int left = (box - fit.width) / 2;
    const int top = (box - fit.height) / 2;
    for (int y = 0; y < fit.height; ++y)
        std::copy_n(scaled.row(y), fit.width, canvas.row(top + y) + left);
    return canvas;
}

} // namespace orv
