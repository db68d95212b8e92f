// SPDX-License-Identifier: MIT
#pragma once
// Builds VS_VERSIONINFO blocks in memory, wide (PE) or narrow (NE).

#include "PeBuilder.h"

#include <string>
#include <type_traits>
#include <vector>

namespace orv::test {

struct VBlock {
    std::string key;
    Bytes value;
    bool text = false; // wType 1: wValueLength counts 16-bit units
    std::vector<VBlock> children;
};

// Text as 16-bit units (wide) or as bytes, then a NUL of the same width.
template <class Text>
void appendText(Bytes &b, const Text &text, bool wide) {
    for (const auto c : text) {
        const auto unit = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<decltype(c)>>(c));
        if (wide)
            put16(b, b.size(), unit);
        else
            b.push_back(static_cast<std::uint8_t>(unit));
    }
    if (wide)
        put16(b, b.size(), 0);
    else
        b.push_back(0);
}

inline Bytes encodeVersion(const VBlock &blk, bool wide) {
    Bytes b(wide ? 6 : 4, 0);
    appendText(b, blk.key, wide);
    align(b, 4);
    append(b, blk.value);
    for (const VBlock &child : blk.children) {
        align(b, 4);
        append(b, encodeVersion(child, wide));
    }
    put16(b, 0, static_cast<std::uint32_t>(b.size()));
    const std::size_t valueLength = (wide && blk.text) ? blk.value.size() / 2 : blk.value.size();
    put16(b, 2, static_cast<std::uint32_t>(valueLength));
    if (wide)
        put16(b, 4, blk.text ? 1 : 0);
    return b;
}

// A text value: UTF-16 with its NUL (wide), or 8-bit bytes with their NUL.
inline Bytes textValue(const std::u16string &s, bool wide) {
    Bytes b;
    appendText(b, s, wide);
    return b;
}

inline Bytes translations(const std::vector<std::pair<std::uint16_t, std::uint16_t>> &pairs) {
    Bytes b;
    for (auto [lang, cp] : pairs) {
        put16(b, b.size(), lang);
        put16(b, b.size(), cp);
    }
    return b;
}

// A typical version resource: the given translations, and one string block per
// (key, description) pair.
inline Bytes buildVersion(const std::vector<std::pair<std::uint16_t, std::uint16_t>> &trans,
                          const std::vector<std::pair<std::string, std::u16string>> &tables, bool wide = true) {
    VBlock root{"VS_VERSION_INFO", Bytes(52, 0), false, {}};
    put32(root.value, 0, 0xFEEF04BD);
    VBlock sfi{"StringFileInfo", {}, true, {}};
    for (const auto &[key, desc] : tables) {
        VBlock table{key, {}, true, {}};
        table.children.push_back(VBlock{"CompanyName", textValue(u"Orvanta test", wide), true, {}});
        table.children.push_back(VBlock{"FileDescription", textValue(desc, wide), true, {}});
        sfi.children.push_back(table);
    }
    VBlock vfi{"VarFileInfo", {}, true, {}};
    vfi.children.push_back(VBlock{"Translation", translations(trans), false, {}});
    root.children.push_back(sfi);
    root.children.push_back(vfi);
    return encodeVersion(root, wide);
}

} // namespace orv::test
