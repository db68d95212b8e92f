// SPDX-License-Identifier: MIT
#pragma once
// Builds small PE32 / PE32+ files in memory for boundary tests: an MZ header, the
// PE headers and one section holding a resource tree made from a list of
// resources. Offsets of every header are exposed so tests can break them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace orv::test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes &b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes &b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void append(Bytes &b, const Bytes &more) {
    b.insert(b.end(), more.begin(), more.end());
}
inline void align(Bytes &b, std::size_t a) {
    while (b.size() % a)
        b.push_back(0);
}

struct PeResource {
    std::uint16_t type = 0;
    std::u16string name; // empty: use id
    std::uint16_t id = 0;
    std::uint16_t language = 0x409;
    Bytes data;
};

struct PeLayout {
    std::size_t peOffset = 0x80;
    std::size_t optionalHeader = 0;
    std::size_t sectionTable = 0;
    std::size_t resourceSection = 0; // file offset of the tree
    std::uint32_t resourceRva = 0x1000;
};

// A 16-byte resource directory header with the given entry counts.
inline void putDirectory(Bytes &b, std::size_t at, std::uint16_t named, std::uint16_t ids) {
    put32(b, at, 0);
    put32(b, at + 4, 0);
    put16(b, at + 8, 0);
    put16(b, at + 10, 0);
    put16(b, at + 12, named);
    put16(b, at + 14, ids);
}

// The resource tree (type, name, language) as the linker lays it out: named
// entries first, then IDs ascending, at each level.
inline Bytes buildResourceTree(std::vector<PeResource> resources, std::uint32_t rva) {
    struct Key {
        bool named;
        std::u16string name;
        std::uint16_t id;
        bool operator<(const Key &o) const {
            if (named != o.named)
                return named;
            return named ? name < o.name : id < o.id;
        }
    };
    std::map<std::uint16_t, std::map<Key, std::vector<const PeResource *>>> tree;
    for (const auto &r : resources)
        tree[r.type][Key{!r.name.empty(), r.name, r.id}].push_back(&r);

    // Sizes first: directories, then strings, then data entries, then data.
    std::size_t dirBytes = 16 + 8 * tree.size();
    std::size_t leaves = 0;
    for (auto &[type, names] : tree) {
        dirBytes += 16 + 8 * names.size();
        for (auto &[key, langs] : names) {
            dirBytes += 16 + 8 * langs.size();
            leaves += langs.size();
        }
    }
    Bytes b(dirBytes, 0);
    std::map<std::u16string, std::uint32_t> stringAt;
    for (auto &[type, names] : tree)
        for (auto &[key, langs] : names)
            if (key.named && !stringAt.count(key.name)) {
                stringAt[key.name] = static_cast<std::uint32_t>(b.size());
                put16(b, b.size(), static_cast<std::uint32_t>(key.name.size()));
                for (char16_t c : key.name)
                    put16(b, b.size(), c);
            }
    align(b, 4);
    const std::size_t dataEntries = b.size();
    b.resize(b.size() + 16 * leaves, 0);

    std::size_t dir = 0, next = 16 + 8 * tree.size(), leaf = 0;
    putDirectory(b, 0, 0, static_cast<std::uint16_t>(tree.size()));
    std::size_t typeSlot = 16;
    for (auto &[type, names] : tree) {
        const std::size_t typeDir = next;
        next += 16 + 8 * names.size();
        put32(b, typeSlot, type);
        put32(b, typeSlot + 4, 0x80000000u | static_cast<std::uint32_t>(typeDir));
        typeSlot += 8;
        std::uint16_t namedCount = 0, idCount = 0;
        for (auto &[key, langs] : names)
            (key.named ? namedCount : idCount)++;
        putDirectory(b, typeDir, namedCount, idCount);
        std::size_t nameSlot = typeDir + 16;
        for (auto &[key, langs] : names) {
            const std::size_t langDir = next;
            next += 16 + 8 * langs.size();
            put32(b, nameSlot, key.named ? 0x80000000u | stringAt[key.name] : key.id);
            put32(b, nameSlot + 4, 0x80000000u | static_cast<std::uint32_t>(langDir));
            nameSlot += 8;
            putDirectory(b, langDir, 0, static_cast<std::uint16_t>(langs.size()));
            std::size_t langSlot = langDir + 16;
            for (const PeResource *r : langs) {
                const std::size_t entry = dataEntries + 16 * leaf++;
                put32(b, langSlot, r->language);
                put32(b, langSlot + 4, static_cast<std::uint32_t>(entry));
                langSlot += 8;
                align(b, 8);
                put32(b, entry, rva + static_cast<std::uint32_t>(b.size()));
                put32(b, entry + 4, static_cast<std::uint32_t>(r->data.size()));
                append(b, r->data);
            }
        }
    }
    (void)dir;
    align(b, 16);
    return b;
}

// A whole PE file with one ".rsrc" section at RVA 0x1000.
inline Bytes buildPe(const std::vector<PeResource> &resources, bool plus = false, PeLayout *layout = nullptr) {
    PeLayout l;
    Bytes b(0x80, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put32(b, 0x3C, static_cast<std::uint32_t>(l.peOffset));
    put32(b, l.peOffset, 0x00004550);
    const std::size_t coff = l.peOffset + 4;
    put16(b, coff, plus ? 0x8664 : 0x14C);
    put16(b, coff + 2, 1); // sections
    const std::uint16_t optSize = plus ? 240 : 224;
    put16(b, coff + 16, optSize);
    l.optionalHeader = coff + 20;
    b.resize(l.optionalHeader + optSize, 0);
    put16(b, l.optionalHeader, plus ? 0x20B : 0x10B);
    const std::size_t rvaCount = l.optionalHeader + (plus ? 108 : 92);
    const std::size_t dirs = l.optionalHeader + (plus ? 112 : 96);
    put32(b, rvaCount, 16);
    l.sectionTable = l.optionalHeader + optSize;
    b.resize(l.sectionTable + 40, 0);
    const Bytes tree = buildResourceTree(resources, l.resourceRva);
    align(b, 0x200);
    l.resourceSection = b.size();
    put32(b, dirs + 16, l.resourceRva);
    put32(b, dirs + 20, static_cast<std::uint32_t>(tree.size()));
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        b[l.sectionTable + i] = static_cast<std::uint8_t>(name[i]);
    put32(b, l.sectionTable + 8, static_cast<std::uint32_t>(tree.size()));
    put32(b, l.sectionTable + 12, l.resourceRva);
    put32(b, l.sectionTable + 16, static_cast<std::uint32_t>(tree.size()));
    put32(b, l.sectionTable + 20, static_cast<std::uint32_t>(l.resourceSection));
    append(b, tree);
    if (layout)
        *layout = l;
    return b;
}

// An icon image as a DIB: a w by h image of bits per pixel, every pixel of
// palette index / colour `fill`, with the AND mask bits set on the left half
// when maskLeft is true.
inline Bytes buildDib(int w, int h, int bits, std::uint32_t fill = 0x00FF0000, bool maskLeft = false) {
    Bytes b(40, 0);
    put32(b, 0, 40);
    put32(b, 4, static_cast<std::uint32_t>(w));
    put32(b, 8, static_cast<std::uint32_t>(2 * h));
    put16(b, 12, 1);
    put16(b, 14, static_cast<std::uint32_t>(bits));
    if (bits <= 8) {
        for (int i = 0; i < (1 << bits); ++i)
            put32(b, b.size(), i == 1 ? fill : 0);
    }
    const std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    for (int y = 0; y < h; ++y) {
        Bytes row(stride, 0);
        for (int x = 0; x < w; ++x) {
            switch (bits) {
            case 1:
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                break;
            case 4:
                row[x / 2] |= static_cast<std::uint8_t>(x % 2 ? 1 : 0x10);
                break;
            case 8:
                row[x] = 1;
                break;
            case 24:
                row[3 * x] = fill & 0xFF;
                row[3 * x + 1] = (fill >> 8) & 0xFF;
                row[3 * x + 2] = (fill >> 16) & 0xFF;
                break;
            case 32:
                put32(row, 4 * static_cast<std::size_t>(x), fill);
                break;
            default:
                break;
            }
        }
        append(b, row);
    }
    const std::size_t maskStride = ((static_cast<std::size_t>(w) + 31) / 32) * 4;
    for (int y = 0; y < h; ++y) {
        Bytes row(maskStride, 0);
        if (maskLeft)
            for (int x = 0; x < w / 2; ++x)
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        append(b, row);
    }
    return b;
}

struct GroupImage {
    int w, h, bits;
    std::uint16_t id;
    std::uint32_t bytes = 0;
};
// RT_GROUP_ICON data: header then 14-byte entries.
inline Bytes buildGroup(const std::vector<GroupImage> &images) {
    Bytes b;
    put16(b, 0, 0);
    put16(b, 2, 1);
    put16(b, 4, static_cast<std::uint32_t>(images.size()));
    for (const auto &i : images) {
        const std::size_t at = b.size();
        b.resize(at + 14, 0);
        b[at] = static_cast<std::uint8_t>(i.w == 256 ? 0 : i.w);
        b[at + 1] = static_cast<std::uint8_t>(i.h == 256 ? 0 : i.h);
        put16(b, at + 4, 1);
        put16(b, at + 6, static_cast<std::uint32_t>(i.bits));
        put32(b, at + 8, i.bytes);
        put16(b, at + 12, i.id);
    }
    return b;
}

// A PE file with n icon groups, each naming one 32 by 32, 24-bit image: group
// i (from 0) is filled with colour(i) (0x00RRGGBB), its left half masked
// transparent when maskLeft is true.
inline Bytes buildPeWithIcons(int n, const std::function<std::uint32_t(int)> &colour, bool maskLeft) {
    constexpr std::uint16_t kRtIcon = 3, kRtGroupIcon = 14;
    std::vector<PeResource> r;
    for (int i = 0; i < n; ++i) {
        const auto id = static_cast<std::uint16_t>(i + 1);
        r.push_back({kRtIcon, u"", id, 0x409, buildDib(32, 32, 24, colour(i), maskLeft)});
        r.push_back({kRtGroupIcon, u"", id, 0x409, buildGroup({{32, 32, 24, id}})});
    }
    return buildPe(r);
}

// Writes bytes to a file, making its folders first.
inline void writeBytes(const std::filesystem::path &p, const Bytes &b) {
    if (p.has_parent_path())
        std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

} // namespace orv::test
