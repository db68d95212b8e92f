// SPDX-License-Identifier: MIT
#pragma once
// Animated cursors (.ani) built byte by byte, from the committed .cur
// sources: what the core's cursor tests and the window's share, without a
// test framework of their own.

#include "platform/CursorLibrary.h"
#include "support/NeBuilder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace orv::test::cursors {

using ne::Bytes;

inline Bytes chunk(const char *id, const Bytes &body) {
    Bytes c(id, id + 4);
    ne::push32(c, static_cast<std::uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() % 2 != 0)
        c.push_back(0); // RIFF pads every chunk to an even length
    return c;
}
inline Bytes concat(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes words(const std::vector<std::uint32_t> &values) {
    Bytes b;
    for (std::uint32_t v : values)
        ne::push32(b, v);
    return b;
}
inline Bytes anih(std::uint32_t frames, std::uint32_t steps, std::uint32_t rate, std::uint32_t flags) {
    return chunk("anih", words({36, frames, steps, 0, 0, 0, 0, rate, flags}));
}
inline Bytes framList(const std::vector<Bytes> &frames) {
    Bytes body = {'f', 'r', 'a', 'm'};
    for (const Bytes &f : frames)
        body = concat({body, chunk("icon", f)});
    return chunk("LIST", body);
}
// RIFF 'ACON' around the chunks; riffLength overrides the stated length.
inline Bytes ani(const std::vector<Bytes> &chunks, std::optional<std::uint32_t> riffLength = std::nullopt) {
    const Bytes body = concat(chunks);
    Bytes f = {'R', 'I', 'F', 'F'};
    ne::push32(f, riffLength.value_or(static_cast<std::uint32_t>(body.size() + 4)));
    f.insert(f.end(), {'A', 'C', 'O', 'N'});
    return concat({f, body});
}

// The .cur files the fixtures were built from.
inline const Bytes &pointCur() {
    static const Bytes b = ne::readFile(std::filesystem::path(ORVANTA_FIXTURES_DIR) / "src" / "point.cur");
    return b;
}
inline const Bytes &busyCur() {
    static const Bytes b = ne::readFile(std::filesystem::path(ORVANTA_FIXTURES_DIR) / "src" / "busy.cur");
    return b;
}

// A .cur of one 32 by 32 image of 24 bits, every pixel fill (0x00RRGGBB), opaque.
inline Bytes solidCur(std::uint32_t fill, int hotspotX, int hotspotY) {
    const Bytes image = buildDib(32, 32, 24, fill);
    Bytes cur = {0, 0, 2, 0, 1, 0, 32, 32, 0, 0};
    ne::push16(cur, static_cast<std::uint32_t>(hotspotX));
    ne::push16(cur, static_cast<std::uint32_t>(hotspotY));
    ne::push32(cur, static_cast<std::uint32_t>(image.size()));
    ne::push32(cur, static_cast<std::uint32_t>(cur.size() + 4));
    return concat({cur, image});
}

// Two frames (point.cur, busy.cur) in three steps, 1, 0, 1, of 100, 200 and 500 ms.
inline Bytes walkAni() {
    return ani({anih(2, 3, 10, kAniFlagIcon | kAniFlagSequence), chunk("rate", words({6, 12, 30})),
                chunk("seq ", words({1, 0, 1})), framList({pointCur(), busyCur()})});
}

} // namespace orv::test::cursors
