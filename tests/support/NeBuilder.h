// SPDX-License-Identifier: MIT
#pragma once
// Builds 16-bit NE (New Executable) files in memory. No Debian tool writes
// them, so the tests and the fixture generator (tools/make_ne.cpp) use this;
// its output is checked independently with `wrestool -l` and `wrestool -x`.
//
// Layout written (offsets in the NE header are relative to it unless noted):
//   MZ header (e_lfanew at 0x3C) and a small DOS stub
//   NE header (64 bytes): resource table offset at +0x24, resident names at +0x26
//   resource table: alignment shift, type blocks (type, count, 4 reserved,
//     count x 12-byte name-info), a 0 type that ends them, then the
//     length-prefixed names that string IDs point at, then a 0 byte
//   resident and non-resident name tables, empty module and entry tables
//   resource data, each resource at a multiple of the alignment unit and
//   padded to one, so its stated length is its size rounded up.
//
// Everything is header-only and throws std::length_error when a value does not
// fit its 16-bit field: builders are for tests, where that is a test bug.

#include "support/PeBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orv::test::ne {

using Bytes = std::vector<std::uint8_t>;

// NE type IDs carry the high bit for integer types.
constexpr std::uint16_t kIntegerFlag = 0x8000;
constexpr std::uint16_t kRtIcon = 0x8003;
constexpr std::uint16_t kRtGroupIcon = 0x800E;
constexpr std::uint16_t kRtVersion = 0x8010;
constexpr std::uint16_t kRtString = 0x8006;

constexpr std::size_t kMzHeaderBytes = 0x40;
constexpr std::size_t kNeOffset = 0x80; // e_lfanew: after the MZ header and stub
constexpr std::size_t kNeHeaderBytes = 0x40;
constexpr std::size_t kTypeInfoBytes = 8;
constexpr std::size_t kNameInfoBytes = 12;
// Icons and versions are moveable, pure and discardable in real files.
constexpr std::uint16_t kResourceFlags = 0x1C30;

// A resource name or type: an integer ID (stored with the high bit) or a
// string (stored as an offset to a length-prefixed 8-bit string).
using Name = std::variant<std::uint16_t, std::string>;

// The PE builder's stores, with the NE fields' 16-bit limit checked.
inline void le16(Bytes &b, std::size_t at, std::uint32_t v) {
    if (v > 0xFFFF)
        throw std::length_error("NE field does not fit 16 bits");
    put16(b, at, v);
}
inline void le32(Bytes &b, std::size_t at, std::uint32_t v) {
    put32(b, at, v);
}
inline void push16(Bytes &b, std::uint32_t v) {
    le16(b, b.size(), v);
}
inline void push32(Bytes &b, std::uint32_t v) {
    le32(b, b.size(), v);
}
inline void padTo(Bytes &b, std::size_t unit) {
    while (b.size() % unit != 0)
        b.push_back(0);
}

// ---------------------------------------------------------------------------
// Icon files: the images an NE or PE icon group points at come from them.

struct IcoImage {
    std::uint8_t width = 0; // 0 means 256
    std::uint8_t height = 0;
    std::uint8_t colorCount = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    Bytes data; // a DIB (header, palette, colour rows, AND mask) or a PNG
};

inline Bytes readFile(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The images of an .ico file, in directory order: ICONDIR (0, 1, count), then
// 16-byte entries ending in the size and file offset of each image.
inline std::vector<IcoImage> parseIco(const Bytes &ico) {
    auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(ico.at(at) | (ico.at(at + 1) << 8)); };
    auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at)) | (std::uint32_t{u16(at + 2)} << 16); };
    if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1)
        throw std::runtime_error("not an icon file");
    std::vector<IcoImage> images;
    for (std::size_t i = 0; i < u16(4); ++i) {
        const std::size_t e = 6 + 16 * i;
        IcoImage img;
        img.width = ico.at(e);
        img.height = ico.at(e + 1);
        img.colorCount = ico.at(e + 2);
        img.planes = u16(e + 4);
        img.bitCount = u16(e + 6);
        const std::uint32_t size = u32(e + 8);
        const std::uint32_t offset = u32(e + 12);
        if (offset > ico.size() || size > ico.size() - offset)
            throw std::runtime_error("icon image outside the file");
        img.data.assign(ico.begin() + offset, ico.begin() + offset + size);
        images.push_back(std::move(img));
    }
    return images;
}

inline std::vector<IcoImage> readIco(const std::filesystem::path &path) {
    return parseIco(readFile(path));
}

// RT_GROUP_ICON data: reserved 0, type 1, count, then 14-byte entries naming
// the RT_ICON ID of each image.
inline Bytes groupIconData(const std::vector<IcoImage> &images, const std::vector<std::uint16_t> &iconIds) {
    if (images.size() != iconIds.size())
        throw std::invalid_argument("one icon ID per image");
    Bytes g;
    push16(g, 0);
    push16(g, 1);
    push16(g, static_cast<std::uint32_t>(images.size()));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const IcoImage &img = images[i];
        g.push_back(img.width);
        g.push_back(img.height);
        g.push_back(img.colorCount);
        g.push_back(0);
        push16(g, img.planes);
        push16(g, img.bitCount);
        push32(g, static_cast<std::uint32_t>(img.data.size()));
        push16(g, iconIds[i]);
    }
    return g;
}

// ---------------------------------------------------------------------------
// The 8-bit version resource of NE files. Each block:
//   WORD wLength;       whole block, children included (no trailing padding)
//   WORD wValueLength;  in bytes (text includes its NUL)
//   CHAR szKey[];       NUL-terminated, 8-bit
//   padding to 32 bits, value, padding to 32 bits, child blocks
// No wType: that field exists only in the 32-bit (UTF-16) form.

struct VersionBlock {
    std::string key;
    Bytes value;
    std::vector<VersionBlock> children;
};

inline Bytes encodeVersionBlock(const VersionBlock &blk) {
    Bytes b;
    push16(b, 0); // wLength, filled in below
    push16(b, static_cast<std::uint32_t>(blk.value.size()));
    b.insert(b.end(), blk.key.begin(), blk.key.end());
    b.push_back(0);
    padTo(b, 4);
    b.insert(b.end(), blk.value.begin(), blk.value.end());
    for (const VersionBlock &child : blk.children) {
        padTo(b, 4); // blocks start on 32-bit boundaries of the resource
        const Bytes c = encodeVersionBlock(child);
        b.insert(b.end(), c.begin(), c.end());
    }
    le16(b, 0, static_cast<std::uint32_t>(b.size()));
    return b;
}

// An 8-bit text value: the bytes as given (already in the block's code page) and a NUL.
inline Bytes textValue(const std::string &bytes) {
    Bytes v(bytes.begin(), bytes.end());
    v.push_back(0);
    return v;
}

struct StringTable {
    std::string key; // language and code page in hex, like "041004E4"
    std::vector<std::pair<std::string, std::string>> strings;
};

struct VersionContent {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations; // language, code page
    std::vector<StringTable> tables;
    std::uint32_t fileVersionMs = 0x00010000;
    std::uint32_t fileVersionLs = 0;
    std::uint32_t fileType = 1; // VFT_APP
};

// VS_VERSION_INFO with VS_FIXEDFILEINFO, a StringFileInfo holding the tables
// (when any) and a VarFileInfo holding the Translation (when any).
inline Bytes versionResource(const VersionContent &content) {
    constexpr std::uint32_t kFixedSignature = 0xFEEF04BD;
    constexpr std::uint32_t kFixedStrucVersion = 0x00010000;
    constexpr std::uint32_t kFixedFlagsMask = 0x3F;
    constexpr std::uint32_t kOsDosWindows16 = 0x00010001;
    Bytes fixed;
    push32(fixed, kFixedSignature);
    push32(fixed, kFixedStrucVersion);
    push32(fixed, content.fileVersionMs);
    push32(fixed, content.fileVersionLs);
    push32(fixed, content.fileVersionMs);
    push32(fixed, content.fileVersionLs);
    push32(fixed, kFixedFlagsMask);
    push32(fixed, 0);
    push32(fixed, kOsDosWindows16);
    push32(fixed, content.fileType);
    push32(fixed, 0); // subtype
    push32(fixed, 0); // date
    push32(fixed, 0);

    VersionBlock root{"VS_VERSION_INFO", fixed, {}};
    if (!content.tables.empty()) {
        VersionBlock sfi{"StringFileInfo", {}, {}};
        for (const StringTable &t : content.tables) {
            VersionBlock table{t.key, {}, {}};
            for (const auto &[name, value] : t.strings)
                table.children.push_back(VersionBlock{name, textValue(value), {}});
            sfi.children.push_back(std::move(table));
        }
        root.children.push_back(std::move(sfi));
    }
    if (!content.translations.empty()) {
        Bytes pairs;
        for (const auto &[language, codePage] : content.translations) {
            push16(pairs, language);
            push16(pairs, codePage);
        }
        root.children.push_back(VersionBlock{"VarFileInfo", {}, {VersionBlock{"Translation", pairs, {}}}});
    }
    return encodeVersionBlock(root);
}

// ---------------------------------------------------------------------------
// The NE file.

struct Resource {
    Name type = kRtIcon;
    Name name = std::uint16_t{1};
    Bytes data;
    std::uint16_t flags = kResourceFlags;
    // Overrides of the name-info fields, in alignment units, to build broken files.
    std::optional<std::uint16_t> offsetUnits;
    std::optional<std::uint16_t> lengthUnits;
};

// Where things ended up in the last file built, for tests that cut or patch it.
struct Layout {
    std::size_t neHeader = 0;            // file offset of "NE"
    std::size_t resourceTable = 0;       // file offset of the alignment shift
    std::size_t resourceTableEnd = 0;    // just past the names that follow the types
    std::size_t residentNames = 0;       // file offset
    std::vector<std::size_t> nameInfo;   // file offset of each resource's 12-byte entry, in add order
    std::vector<std::size_t> dataOffset; // file offset of each resource's data, in add order
};

class NeBuilder {
public:
    explicit NeBuilder(unsigned alignShift = 4) : shift_(alignShift) {}

    NeBuilder &setLibrary(bool library) {
        library_ = library;
        return *this;
    }
    NeBuilder &setModuleName(std::string name) {
        module_ = std::move(name);
        return *this;
    }
    NeBuilder &setDescription(std::string text) {
        description_ = std::move(text);
        return *this;
    }

    NeBuilder &add(Resource r) {
        resources_.push_back(std::move(r));
        return *this;
    }
    NeBuilder &add(Name type, Name name, Bytes data) {
        Resource r;
        r.type = std::move(type);
        r.name = std::move(name);
        r.data = std::move(data);
        return add(std::move(r));
    }
    NeBuilder &addIcon(std::uint16_t id, Bytes image) { return add(kRtIcon, id, std::move(image)); }
    NeBuilder &addGroup(Name name, Bytes groupData) { return add(kRtGroupIcon, std::move(name), std::move(groupData)); }
    NeBuilder &addVersion(Bytes version, std::uint16_t id = 1) { return add(kRtVersion, id, std::move(version)); }
    // The images as RT_ICON resources with IDs firstIconId, firstIconId + 1...,
    // then a group naming them. Returns the next free icon ID.
    std::uint16_t addIconGroup(Name name, const std::vector<IcoImage> &images, std::uint16_t firstIconId) {
        std::vector<std::uint16_t> ids;
        for (const IcoImage &img : images) {
            ids.push_back(static_cast<std::uint16_t>(firstIconId + ids.size()));
            addIcon(ids.back(), img.data);
        }
        addGroup(std::move(name), groupIconData(images, ids));
        return static_cast<std::uint16_t>(firstIconId + ids.size());
    }

    [[nodiscard]] Bytes build(Layout *layoutOut = nullptr) const {
        Layout layout;
        Bytes f = mzStub();
        layout.neHeader = f.size();
        f.resize(f.size() + kNeHeaderBytes, 0);

        // Resource table: type blocks in the order each type first appears,
        // the resources of a type in the order they were added.
        std::vector<Name> types;
        for (const Resource &r : resources_)
            if (std::find(types.begin(), types.end(), r.type) == types.end())
                types.push_back(r.type);
        layout.resourceTable = f.size();
        layout.nameInfo.assign(resources_.size(), 0);
        layout.dataOffset.assign(resources_.size(), 0);
        push16(f, shift_);
        struct StringRef {
            std::size_t field; // file offset of the 16-bit field that points at the string
            std::string text;
        };
        std::vector<StringRef> strings;
        auto nameField = [&](const Name &n, std::size_t at) {
            if (const auto *id = std::get_if<std::uint16_t>(&n)) {
                le16(f, at, static_cast<std::uint32_t>(*id | kIntegerFlag)); // type IDs already carry it
            } else {
                strings.push_back({at, std::get<std::string>(n)});
                le16(f, at, 0);
            }
        };
        for (const Name &type : types) {
            const std::size_t block = f.size();
            std::size_t count = 0;
            for (const Resource &r : resources_)
                count += r.type == type ? 1 : 0;
            f.resize(block + kTypeInfoBytes + count * kNameInfoBytes, 0);
            nameField(type, block);
            le16(f, block + 2, static_cast<std::uint32_t>(count));
            std::size_t slot = block + kTypeInfoBytes;
            for (std::size_t i = 0; i < resources_.size(); ++i) {
                if (!(resources_[i].type == type))
                    continue;
                layout.nameInfo[i] = slot;
                le16(f, slot + 4, resources_[i].flags);
                nameField(resources_[i].name, slot + 6);
                slot += kNameInfoBytes;
            }
        }
        push16(f, 0); // end of the type blocks
        for (const StringRef &s : strings) {
            if (s.text.size() > 255)
                throw std::length_error("NE names are at most 255 bytes");
            le16(f, s.field, static_cast<std::uint32_t>(f.size() - layout.resourceTable));
            f.push_back(static_cast<std::uint8_t>(s.text.size()));
            f.insert(f.end(), s.text.begin(), s.text.end());
        }
        f.push_back(0); // end of the names
        layout.resourceTableEnd = f.size();

        // Resident names: the module name with ordinal 0; then the empty module
        // reference, imported names and entry tables.
        layout.residentNames = f.size();
        pushName(f, module_, 0);
        f.push_back(0);
        const std::size_t moduleRefs = f.size();
        const std::size_t importedNames = f.size();
        f.push_back(0);
        const std::size_t entryTable = f.size();
        f.push_back(0);
        f.push_back(0);
        const std::size_t entryTableBytes = f.size() - entryTable;
        const std::size_t nonResident = f.size();
        pushName(f, description_, 0);
        f.push_back(0);
        const std::size_t nonResidentBytes = f.size() - nonResident;

        // Resource data, each piece on a unit boundary and padded to a whole unit.
        const std::size_t unit = std::size_t{1} << shift_;
        for (std::size_t i = 0; i < resources_.size(); ++i) {
            const Resource &r = resources_[i];
            padTo(f, unit);
            layout.dataOffset[i] = f.size();
            const std::size_t units = (r.data.size() + unit - 1) / unit;
            f.insert(f.end(), r.data.begin(), r.data.end());
            padTo(f, unit);
            le16(f, layout.nameInfo[i],
                 r.offsetUnits.value_or(static_cast<std::uint32_t>(layout.dataOffset[i] >> shift_)));
            le16(f, layout.nameInfo[i] + 2, r.lengthUnits.value_or(static_cast<std::uint32_t>(units)));
        }

        // The NE header; table offsets relative to it, the non-resident table absolute.
        const std::size_t ne = layout.neHeader;
        auto rel = [&](std::size_t at) { return static_cast<std::uint32_t>(at - ne); };
        f[ne] = 'N';
        f[ne + 1] = 'E';
        f[ne + 2] = 5;  // linker version
        f[ne + 3] = 10; // linker revision
        le16(f, ne + 0x04, rel(entryTable));
        le16(f, ne + 0x06, static_cast<std::uint32_t>(entryTableBytes));
        le16(f, ne + 0x0C, library_ ? 0x8001u : 0x0002u); // library + single data, or multiple data
        le16(f, ne + 0x20, static_cast<std::uint32_t>(nonResidentBytes));
        le16(f, ne + 0x22, rel(layout.resourceTable)); // no segments: the table is empty
        le16(f, ne + 0x24, rel(layout.resourceTable));
        le16(f, ne + 0x26, rel(layout.residentNames));
        le16(f, ne + 0x28, rel(moduleRefs));
        le16(f, ne + 0x2A, rel(importedNames));
        le32(f, ne + 0x2C, static_cast<std::uint32_t>(nonResident));
        le16(f, ne + 0x32, shift_);
        le16(f, ne + 0x34, static_cast<std::uint32_t>(resources_.size()));
        f[ne + 0x36] = 2;           // target OS: Windows
        le16(f, ne + 0x3E, 0x030A); // expected Windows version 3.10

        if (layoutOut)
            *layoutOut = std::move(layout);
        return f;
    }

private:
    static void pushName(Bytes &f, const std::string &text, std::uint16_t ordinal) {
        if (text.size() > 255)
            throw std::length_error("NE names are at most 255 bytes");
        f.push_back(static_cast<std::uint8_t>(text.size()));
        f.insert(f.end(), text.begin(), text.end());
        push16(f, ordinal);
    }

    // An MZ header whose program prints a message and exits, as linkers write.
    static Bytes mzStub() {
        Bytes f(kNeOffset, 0);
        f[0] = 'M';
        f[1] = 'Z';
        le16(f, 0x02, kNeOffset % 512); // bytes on the last page
        le16(f, 0x04, 1);               // pages
        le16(f, 0x08, kMzHeaderBytes / 16);
        le16(f, 0x0C, 0xFFFF);         // max extra paragraphs
        le16(f, 0x10, 0xB8);           // SP
        le16(f, 0x18, kMzHeaderBytes); // relocations at the header's end: the NE marker
        le32(f, 0x3C, kNeOffset);
        // push cs; pop ds; mov dx, msg; mov ah, 9; int 21h; mov ax, 4C01h; int 21h
        const std::uint8_t code[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                     0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
        std::memcpy(f.data() + kMzHeaderBytes, code, sizeof code);
        const char msg[] = "This program requires Windows.\r\n$";
        std::memcpy(f.data() + kMzHeaderBytes + sizeof code, msg, sizeof msg - 1);
        return f;
    }

    unsigned shift_;
    bool library_ = true;
    std::string module_ = "ICONS";
    std::string description_ = "Orvanta test file";
    std::vector<Resource> resources_;
};

} // namespace orv::test::ne
