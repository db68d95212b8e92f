// SPDX-License-Identifier: MIT
#pragma once
// Files whose claims multiply the work far beyond their size: directory
// entries that share one language folder or one icon group, language folders
// of thousands of entries, string names that overlap, huge stated counts and
// sizes, groups of truncated PNG images. The tests, the benchmark
// (bench/bench_hostile) and the fuzz seeds (tests/tools/make_hostile) all take
// them from here, so the three see the same shapes.

#include "support/NeBuilder.h"
#include "support/PeBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orv::test::hostile {

// s, n times over: the text shapes (cursor schemes) are built of it.
inline std::string repeated(const std::string &s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

constexpr std::uint16_t kRtIcon = 3;
constexpr std::uint16_t kRtGroupIcon = 14;
constexpr std::uint16_t kRtCursor = 1;
constexpr std::uint16_t kRtGroupCursor = 12;
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr std::uint32_t kStringName = 0x80000000u;
constexpr std::uint16_t kLanguage = 0x409;
constexpr std::uint32_t kTreeRva = 0x1000;

// A PE resource tree written node by node, so that any node can be pointed at
// from as many entries as a test wants. Offsets are from the tree's start.
class Tree {
public:
    Bytes bytes;

    // A directory header and room for named + ids entries; returns its offset.
    std::size_t directory(std::size_t named, std::size_t ids) {
        if (named > 0xFFFF || ids > 0xFFFF)
            throw std::length_error("a directory counts at most 65535 entries of each kind");
        align(bytes, 4);
        const std::size_t at = bytes.size();
        putDirectory(bytes, at, static_cast<std::uint16_t>(named), static_cast<std::uint16_t>(ids));
        bytes.resize(at + 16 + 8 * (named + ids), 0);
        return at;
    }
    // Entry i of a directory, raw: the name field and the target field.
    void entry(std::size_t dir, std::size_t i, std::uint32_t name, std::uint32_t target) {
        put32(bytes, dir + 16 + 8 * i, name);
        put32(bytes, dir + 16 + 8 * i + 4, target);
    }
    void subdirectory(std::size_t dir, std::size_t i, std::uint32_t name, std::size_t sub) {
        entry(dir, i, name, kSubdirectory | static_cast<std::uint32_t>(sub));
    }
    // A 16-byte data entry for size bytes at tree offset data.
    std::size_t dataEntry(std::size_t data, std::uint32_t size) {
        align(bytes, 4);
        const std::size_t at = bytes.size();
        put32(bytes, at, kTreeRva + static_cast<std::uint32_t>(data));
        put32(bytes, at + 4, size);
        put32(bytes, at + 8, 0);
        put32(bytes, at + 12, 0);
        return at;
    }
    std::size_t blob(const Bytes &data) {
        align(bytes, 8);
        const std::size_t at = bytes.size();
        append(bytes, data);
        return at;
    }
    // A string name: 16-bit length, then UTF-16 units.
    std::size_t name(const std::u16string &text) {
        align(bytes, 2);
        const std::size_t at = bytes.size();
        put16(bytes, at, static_cast<std::uint32_t>(text.size()));
        for (char16_t c : text)
            put16(bytes, bytes.size(), c);
        return at;
    }
};

// A PE32 file around a tree, at kTreeRva.
inline Bytes peAround(const Bytes &tree) {
    PeLayout l;
    Bytes b = buildPe({}, false, &l);
    b.resize(l.resourceSection);
    append(b, tree);
    const std::size_t dirs = l.optionalHeader + 96;
    put32(b, dirs + 20, static_cast<std::uint32_t>(tree.size()));
    put32(b, l.sectionTable + 8, static_cast<std::uint32_t>(tree.size()));
    put32(b, l.sectionTable + 16, static_cast<std::uint32_t>(tree.size()));
    return b;
}

// Group data: header then one 14-byte entry per image, naming RT_ICON IDs
// firstId, firstId + 1... (or firstId every time when sameId).
inline Bytes groupData(std::size_t entries, std::uint16_t firstId, int side, int bits, std::uint32_t bytesInRes,
                       bool sameId = false, std::uint16_t statedCount = 0) {
    Bytes g;
    put16(g, 0, 0);
    put16(g, 2, 1);
    put16(g, 4, statedCount != 0 ? statedCount : static_cast<std::uint32_t>(entries));
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = g.size();
        g.resize(at + 14, 0);
        g[at] = static_cast<std::uint8_t>(side >= 256 ? 0 : side);
        g[at + 1] = static_cast<std::uint8_t>(side >= 256 ? 0 : side);
        put16(g, at + 4, 1);
        put16(g, at + 6, static_cast<std::uint32_t>(bits));
        put32(g, at + 8, bytesInRes);
        put16(g, at + 12, static_cast<std::uint16_t>(sameId ? firstId : firstId + i));
    }
    return g;
}

// Cursor group data: header (type 2) then one 14-byte entry per image, the
// width and the doubled height as words, naming RT_CURSOR IDs firstId,
// firstId + 1...
inline Bytes cursorGroupData(std::size_t entries, std::uint16_t firstId, int side, int bits, std::uint32_t bytesInRes) {
    Bytes g;
    put16(g, 0, 0);
    put16(g, 2, 2);
    put16(g, 4, static_cast<std::uint32_t>(entries));
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = g.size();
        g.resize(at + 14, 0);
        put16(g, at, static_cast<std::uint32_t>(side));
        put16(g, at + 2, static_cast<std::uint32_t>(2 * side));
        put16(g, at + 4, 1);
        put16(g, at + 6, static_cast<std::uint32_t>(bits));
        put32(g, at + 8, bytesInRes);
        put16(g, at + 12, static_cast<std::uint16_t>(firstId + i));
    }
    return g;
}

// A w by h RGBA PNG of a smooth gradient (small once compressed). When
// truncatedTo is non-zero the image data stops after that many compressed
// bytes: a well-formed chunk list whose pixels run out.
inline Bytes pngImage(std::uint32_t w, std::uint32_t h, std::size_t truncatedTo = 0) {
    auto be = [](Bytes &b, std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto chunk = [&](Bytes &out, const char *type, const Bytes &data) {
        be(out, static_cast<std::uint32_t>(data.size()));
        Bytes typed(type, type + 4);
        append(typed, data);
        append(out, typed);
        be(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    Bytes raw;
    raw.reserve(static_cast<std::size_t>(h) * (1 + 4 * w));
    for (std::uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < w; ++x) {
            raw.push_back(static_cast<std::uint8_t>(x));
            raw.push_back(static_cast<std::uint8_t>(x >> 2));
            raw.push_back(0x80);
            raw.push_back(0xFF);
        }
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib");
    packed.resize(packedSize);
    if (truncatedTo != 0 && truncatedTo < packed.size())
        packed.resize(truncatedTo);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    be(ihdr, w);
    be(ihdr, h);
    append(ihdr, Bytes{8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

// A PNG put together chunk by chunk: an RGBA w by h header, the extra chunks
// (type, data) before the image data, and image data that is raw compressed
// with zlib at level 9. Chunk CRCs are right unless a test breaks them.
struct PngChunk {
    std::string type;
    Bytes data;
};
inline Bytes pngFrom(std::uint32_t w, std::uint32_t h, const Bytes &raw, const std::vector<PngChunk> &extra = {}) {
    auto be = [](Bytes &b, std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto chunk = [&](Bytes &out, const std::string &type, const Bytes &data) {
        be(out, static_cast<std::uint32_t>(data.size()));
        Bytes typed(type.begin(), type.end());
        append(typed, data);
        append(out, typed);
        be(out, static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
    };
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    Bytes packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib");
    packed.resize(packedSize);
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    be(ihdr, w);
    be(ihdr, h);
    append(ihdr, Bytes{8, 6, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    for (const PngChunk &c : extra)
        chunk(out, c.type, c.data);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

// The rows a w by h RGBA PNG needs (filter byte 0), of pixels from next().
template <typename Next>
Bytes pngRows(std::uint32_t w, std::uint32_t h, Next next) {
    Bytes raw;
    raw.reserve(static_cast<std::size_t>(h) * (1 + 4 * w));
    for (std::uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < 4 * w; ++x)
            raw.push_back(next());
    }
    return raw;
}

// A decompression bomb: a header of w by h pixels whose image data inflates
// to inflatedBytes (its rows, then zeros), a thousand times what it takes.
inline Bytes pngBomb(std::uint32_t w, std::uint32_t h, std::size_t inflatedBytes) {
    Bytes raw = pngRows(w, h, [] { return std::uint8_t{0x7F}; });
    raw.resize(std::max(raw.size(), inflatedBytes), 0);
    return pngFrom(w, h, raw);
}

// A sound w by h PNG with one broken ancillary chunk: a gAMA of 0.
inline Bytes pngZeroGamma(std::uint32_t w, std::uint32_t h) {
    return pngFrom(w, h, pngRows(w, h, [] { return std::uint8_t{0x55}; }), {{"gAMA", Bytes{0, 0, 0, 0}}});
}

// The rows of a w by h picture of noise, from a fixed seed: what compresses least.
inline Bytes noiseRows(std::uint32_t w, std::uint32_t h, std::uint32_t seed = 1) {
    return pngRows(w, h, [state = seed]() mutable {
        state = state * 1664525u + 1013904223u;
        return static_cast<std::uint8_t>(state >> 24);
    });
}

// The shape most hostile files share: many group entries that all resolve to
// one language folder and one group; many RT_ICON entries that all resolve to
// one language folder and one image.
struct SharedSpec {
    std::size_t groupNames = 1;          // entries under RT_GROUP_ICON
    bool stringNames = false;            // named by strings instead of IDs 1, 2...
    bool overlappingNames = false;       // each string name starts one unit after the previous
    std::uint16_t nameUnits = 8;         // length of each string name
    std::size_t groupEntries = 1;        // images the one group names
    std::uint16_t firstIconId = 1;       // the group names IDs firstIconId, firstIconId + 1...
    bool sameIconId = false;             // ...or firstIconId every time
    std::size_t iconNames = 0;           // entries under RT_ICON: IDs 1..iconNames
    std::size_t languages = 1;           // entries in each shared language folder
    Bytes image;                         // what every RT_ICON entry resolves to
    std::uint32_t claimedImageBytes = 0; // its data entry's size; 0 for the real one
    int groupSide = 32;                  // the group's hints
    int groupBits = 32;
    bool cursors = false; // cursor groups and cursors (each image after its hotspot) instead of icons
};

inline Bytes sharedPe(const SharedSpec &s) {
    Tree t;
    const std::size_t root = t.directory(0, 2);
    const std::size_t iconType = t.directory(0, s.iconNames);
    const std::size_t named = s.stringNames ? s.groupNames : 0;
    const std::size_t groupType = t.directory(named, s.groupNames - named);
    const std::size_t iconLang = t.directory(0, s.languages);
    const std::size_t groupLang = t.directory(0, s.languages);
    t.subdirectory(root, 0, s.cursors ? kRtCursor : kRtIcon, iconType);
    t.subdirectory(root, 1, s.cursors ? kRtGroupCursor : kRtGroupIcon, groupType);

    Bytes image = s.image;
    if (s.cursors)
        image.insert(image.begin(), {1, 0, 2, 0}); // the hotspot (1, 2)
    const Bytes group = s.cursors ? cursorGroupData(s.groupEntries, s.firstIconId, s.groupSide, s.groupBits,
                                                    static_cast<std::uint32_t>(image.size()))
                                  : groupData(s.groupEntries, s.firstIconId, s.groupSide, s.groupBits,
                                              static_cast<std::uint32_t>(image.size()), s.sameIconId);
    const std::size_t groupAt = t.blob(group);
    const std::size_t groupEntry = t.dataEntry(groupAt, static_cast<std::uint32_t>(group.size()));
    const std::size_t imageAt = t.blob(image);
    const std::size_t imageEntry =
        t.dataEntry(imageAt, s.claimedImageBytes != 0 ? s.claimedImageBytes : static_cast<std::uint32_t>(image.size()));
    for (std::size_t i = 0; i < s.languages; ++i) {
        t.entry(iconLang, i, kLanguage + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(imageEntry));
        t.entry(groupLang, i, kLanguage + static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(groupEntry));
    }
    for (std::size_t i = 0; i < s.iconNames; ++i)
        t.subdirectory(iconType, i, static_cast<std::uint32_t>(i + 1), iconLang);

    std::vector<std::size_t> names;
    if (s.stringNames) {
        if (s.overlappingNames) {
            // Units that all read as the length nameUnits: name i starts at unit i.
            align(t.bytes, 2);
            const std::size_t at = t.bytes.size();
            for (std::size_t u = 0; u < s.groupNames + s.nameUnits + 1; ++u)
                put16(t.bytes, at + 2 * u, s.nameUnits);
            for (std::size_t i = 0; i < s.groupNames; ++i)
                names.push_back(at + 2 * i);
        } else {
            const std::size_t at = t.name(std::u16string(s.nameUnits, u'N'));
            names.assign(s.groupNames, at);
        }
    }
    for (std::size_t i = 0; i < s.groupNames; ++i) {
        const std::uint32_t name =
            i < named ? kStringName | static_cast<std::uint32_t>(names[i]) : static_cast<std::uint32_t>(i - named + 1);
        t.subdirectory(groupType, i, name, groupLang);
    }
    return peAround(t.bytes);
}

// Counts and sizes as large as their fields allow, over a file that holds
// almost nothing: a root claiming 65535 + 65535 entries, a group claiming
// 65535 images of 4 GiB each, data entries of 4 GiB, an image header
// claiming 1024 by 1024 pixels with no pixels behind it.
inline Bytes hugeClaimsPe() {
    Tree t;
    const std::size_t root = t.directory(0, 2);
    const std::size_t iconType = t.directory(0, 64);
    const std::size_t groupType = t.directory(0, 64);
    const std::size_t lang = t.directory(0, 1);
    t.subdirectory(root, 0, kRtIcon, iconType);
    t.subdirectory(root, 1, kRtGroupIcon, groupType);
    Bytes dib(40, 0);
    put32(dib, 0, 40);
    put32(dib, 4, 1024);
    put32(dib, 8, 2048);
    put16(dib, 12, 1);
    put16(dib, 14, 32);
    const std::size_t imageAt = t.blob(dib);
    const std::size_t imageEntry = t.dataEntry(imageAt, 0xFFFFFFFFu);
    const std::size_t iconLang = t.directory(0, 1);
    t.entry(iconLang, 0, kLanguage, static_cast<std::uint32_t>(imageEntry));
    for (std::size_t i = 0; i < 64; ++i)
        t.subdirectory(iconType, i, static_cast<std::uint32_t>(i + 1), iconLang);
    const Bytes group = groupData(64, 1, 256, 32, 0xFFFFFFFFu, false, 0xFFFF);
    const std::size_t groupAt = t.blob(group);
    t.entry(lang, 0, kLanguage, static_cast<std::uint32_t>(t.dataEntry(groupAt, 0xFFFFFFFFu)));
    for (std::size_t i = 0; i < 64; ++i)
        t.subdirectory(groupType, i, static_cast<std::uint32_t>(i + 1), lang);
    // The root's counts are patched last: they claim far more than is written.
    put16(t.bytes, root + 12, 0xFFFF);
    put16(t.bytes, root + 14, 0xFFFF);
    Bytes pe = peAround(t.bytes);
    return pe;
}

// NE: groupNames entries under RT_GROUP_ICON and iconNames under RT_ICON, each
// kind all pointing at the data of its first entry.
struct NeSharedSpec {
    std::size_t groupNames = 1;
    std::size_t groupEntries = 1;
    std::uint16_t firstIconId = 1;
    std::size_t iconNames = 0;
    Bytes image;
    unsigned shift = 4;
};

inline Bytes sharedNe(const NeSharedSpec &s) {
    auto make = [&](std::uint16_t iconUnits, std::uint16_t iconLength, std::uint16_t groupUnits,
                    std::uint16_t groupLength, ne::Layout *layout) {
        ne::NeBuilder b(s.shift);
        for (std::size_t i = 0; i < s.iconNames; ++i) {
            ne::Resource r;
            r.type = ne::kRtIcon;
            r.name = static_cast<std::uint16_t>(i + 1);
            if (i == 0) {
                r.data = s.image;
            } else {
                r.offsetUnits = iconUnits;
                r.lengthUnits = iconLength;
            }
            b.add(std::move(r));
        }
        for (std::size_t i = 0; i < s.groupNames; ++i) {
            ne::Resource r;
            r.type = ne::kRtGroupIcon;
            r.name = static_cast<std::uint16_t>(i + 1);
            if (i == 0) {
                r.data = groupData(s.groupEntries, s.firstIconId, 32, 32, static_cast<std::uint32_t>(s.image.size()));
            } else {
                r.offsetUnits = groupUnits;
                r.lengthUnits = groupLength;
            }
            b.add(std::move(r));
        }
        return b.build(layout);
    };
    // Built twice: the first build says where the shared data landed.
    ne::Layout l;
    (void)make(0, 0, 0, 0, &l);
    const std::size_t unit = std::size_t{1} << s.shift;
    const auto units = [&](std::size_t bytes) { return static_cast<std::uint16_t>((bytes + unit - 1) / unit); };
    const std::size_t firstGroup = s.iconNames;
    const std::uint16_t iconAt = s.iconNames ? static_cast<std::uint16_t>(l.dataOffset[0] >> s.shift) : 0;
    const std::uint16_t groupAt = static_cast<std::uint16_t>(l.dataOffset[firstGroup] >> s.shift);
    const std::size_t groupBytes = 6 + 14 * s.groupEntries;
    return make(iconAt, units(s.image.size()), groupAt, units(groupBytes), nullptr);
}

// groups groups, each naming a PNG of its own, side by side pixels of one
// opaque grey: a few KiB each, and each a full decode (and, for the grid, a
// full scaling) that no other group shares.
inline Bytes distinctPngsPe(int groups, std::uint32_t side) {
    std::vector<PeResource> resources;
    for (int i = 0; i < groups; ++i) {
        const auto id = static_cast<std::uint16_t>(i + 1);
        const auto grey = static_cast<std::uint8_t>(0x20 + 8 * i);
        int channel = 0;
        const Bytes png =
            pngFrom(side, side, pngRows(side, side, [&] { return ++channel % 4 == 0 ? std::uint8_t{0xFF} : grey; }));
        resources.push_back({kRtIcon, u"", id, kLanguage, png});
        resources.push_back({kRtGroupIcon, u"", id, kLanguage,
                             groupData(1, id, static_cast<int>(side), 32, static_cast<std::uint32_t>(png.size()))});
    }
    return buildPe(resources);
}

// A small real image: 32 by 32, 32 bits with alpha.
inline Bytes smallDib() {
    return buildDib(32, 32, 32, 0xFF3080C0);
}

struct Sample {
    std::string name;
    std::string shape; // what it claims, in a few words
    Bytes bytes;
};

// The table the benchmark runs and the fuzzer is seeded with. Every file is
// under 1 MiB.
inline std::vector<Sample> samples() {
    std::vector<Sample> out;
    // Fields not named keep their defaults. In the first file no icon has
    // the group's IDs (1000 and up).
    out.push_back({"shared-group-absent-ids", "16384 group IDs -> 1 group of 512 absent icon IDs",
                   sharedPe({.groupNames = 16384, .groupEntries = 512, .firstIconId = 1000, .image = smallDib()})});
    out.push_back(
        {"deep-shared-languages", "16384 groups and 16384 icons, each -> one 16384-entry language folder",
         sharedPe(
             {.groupNames = 16384, .groupEntries = 512, .iconNames = 16384, .languages = 16384, .image = smallDib()})});
    out.push_back({"many-groups-one-image", "16384 groups -> 1 group -> 1 valid 32x32 image",
                   sharedPe({.groupNames = 16384, .groupEntries = 1, .iconNames = 1, .image = smallDib()})});
    out.push_back({"overlapping-long-names", "16384 string names of 65535 units, each 1 unit after the last",
                   sharedPe({.groupNames = 16384,
                             .stringNames = true,
                             .overlappingNames = true,
                             .nameUnits = 0xFFFF,
                             .groupEntries = 1,
                             .iconNames = 1,
                             .image = smallDib()})});
    out.push_back({"one-big-png-512-times", "1 group of 512 entries -> one 1024x1024 PNG",
                   sharedPe({.groupNames = 1,
                             .groupEntries = 512,
                             .iconNames = 512,
                             .image = pngImage(1024, 1024),
                             .groupSide = 256})});
    out.push_back({"many-groups-big-png", "4096 groups -> 1 group -> one 1024x1024 PNG",
                   sharedPe({.groupNames = 4096,
                             .groupEntries = 1,
                             .iconNames = 1,
                             .image = pngImage(1024, 1024),
                             .groupSide = 256})});
    out.push_back({"truncated-png-list", "512 groups of 512 entries -> one truncated 1024x1024 PNG",
                   sharedPe({.groupNames = 512,
                             .groupEntries = 512,
                             .iconNames = 512,
                             .image = pngImage(1024, 1024, 200),
                             .groupSide = 256})});
    out.push_back({"huge-claims", "counts of 65535 and sizes of 4 GiB over a few KiB", hugeClaimsPe()});
    // NE tables are addressed with 16 bits: about 5400 entries in all.
    out.push_back({"ne-shared-entries", "NE: 2600 groups -> 1 group of 512 absent IDs, 2600 icons -> 1 image",
                   sharedNe({.groupNames = 2600,
                             .groupEntries = 512,
                             .firstIconId = 3000, // none of them exists
                             .iconNames = 2600,
                             .image = smallDib()})});
    out.push_back(
        {"ne-truncated-png-list", "NE: 1024 groups of 512 entries -> one truncated 1024x1024 PNG",
         sharedNe({.groupNames = 1024, .groupEntries = 512, .iconNames = 512, .image = pngImage(1024, 1024, 200)})});
    // This round: pictures whose work is not in their size.
    out.push_back({"png-bomb", "1 group -> a 1x1 PNG whose data inflates to 64 MiB",
                   sharedPe({.groupNames = 1, .iconNames = 1, .image = pngBomb(1, 1, 64u << 20)})});
    out.push_back({"shared-png-bomb", "512 groups -> 1 group -> one 1x1 PNG inflating to 64 MiB",
                   sharedPe({.groupNames = 512, .iconNames = 1, .image = pngBomb(1, 1, 64u << 20)})});
    out.push_back(
        {"upscaled-pixels", "2000 groups -> 1 group -> one 1x1 PNG (asked at 1024)",
         sharedPe({.groupNames = 2000, .iconNames = 1, .image = pngFrom(1, 1, Bytes{0, 1, 2, 3, 4}), .groupSide = 1})});
    out.push_back({"distinct-big-pngs", "24 groups, each its own 1024x1024 PNG: a page of 20 full decodes",
                   distinctPngsPe(24, 1024)});
    out.push_back({"unsound-png-512-times", "1 group of 512 entries -> one 1024x1024 PNG with a gAMA of 0",
                   sharedPe({.groupNames = 1,
                             .groupEntries = 512,
                             .iconNames = 512,
                             .image = pngZeroGamma(1024, 1024),
                             .groupSide = 256})});
    return out;
}

// The shapes of the first table that multiply work through the listing, with
// cursor groups and cursors in place of icons: what reading every cursor
// group of a file meets. Every file is under 1 MiB.
inline std::vector<Sample> cursorGroupSamples() {
    std::vector<Sample> out;
    out.push_back(
        {"cursor-groups-shared", "16384 cursor groups -> 1 group of 512 of 16384 cursors -> 1 32x32 image",
         sharedPe(
             {.groupNames = 16384, .groupEntries = 512, .iconNames = 16384, .image = smallDib(), .cursors = true})});
    out.push_back(
        {"cursor-groups-absent-ids", "16384 cursor groups -> 1 group of 512 absent cursor IDs",
         sharedPe(
             {.groupNames = 16384, .groupEntries = 512, .firstIconId = 1000, .image = smallDib(), .cursors = true})});
    out.push_back({"cursor-overlapping-long-names",
                   "16384 cursor groups named by strings of 65535 units, each 1 unit after the last",
                   sharedPe({.groupNames = 16384,
                             .stringNames = true,
                             .overlappingNames = true,
                             .nameUnits = 0xFFFF,
                             .groupEntries = 1,
                             .iconNames = 1,
                             .image = smallDib(),
                             .cursors = true})});
    return out;
}

} // namespace orv::test::hostile
