// SPDX-License-Identifier: MIT
#include "platform/VersionInfo.h"

#include "platform/BinaryLayout.h"
#include "platform/ResourceDirectory.h"
#include "platform/Text.h"

#include <cstdio>

namespace orv {

namespace {

// The resource ID that fromResources tries before falling back to the first version resource.
constexpr std::uint16_t kVsVersionInfoId = 1;
constexpr std::uint64_t kWideHeaderBytes = 6;   // wLength, wValueLength, wType
constexpr std::uint64_t kNarrowHeaderBytes = 4; // wLength, wValueLength
// The wType value that makes wValueLength count 16-bit units rather than bytes; it is read only in
// wide blocks.
constexpr std::uint16_t kTextType = 1;
// One Translation entry: a 16-bit language followed by a 16-bit code page.
constexpr std::uint64_t kTranslationEntryBytes = 4;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
std::uint64_t align4(std::uint64_t v) {
    return (v + 3) & ~std::uint64_t{3};
}

} // namespace

std::optional<VersionInfo> VersionInfo::fromBytes(std::vector<std::uint8_t> bytes, bool wide) {
    // Bytes past 64 KiB lie beyond what a 16-bit root length can cover, so they are dropped.
    if (bytes.size() > kMaxVersionBytes)
        bytes.resize(kMaxVersionBytes);
    VersionInfo v;
    v.bytes_ = std::move(bytes);
    v.wide_ = wide;
    // Only checks that the root header and its NUL-ended key parse. The result is discarded, and
    // each query parses again from bytes_.
    if (!v.parseBlock(0, v.bytes_.size()))
        return std::nullopt;
    return v;
}

std::optional<VersionInfo> VersionInfo::fromResources(const ResourceDirectory &dir) {
    if (dir.kind() != ContainerKind::Pe32 && dir.kind() != ContainerKind::Pe32Plus && dir.kind() != ContainerKind::Ne)
        return std::nullopt;
    // The system loads VS_VERSION_INFO (ID 1); a file without it still has its first one.
    auto item = dir.find(restype::Version, kVsVersionInfoId);
    if (!item)
        item = dir.itemAt(restype::Version, 0);
    if (!item || !item->data.valid())
        return std::nullopt;
    const ByteReader &data = item->data;
    // The root block's own length says how much to read (NE lengths are padded).
    const auto rootLength = data.u16(0);
    if (!rootLength)
        return std::nullopt;
    // The stored length can exceed the resource, so the smaller of the two is read.
    const std::uint64_t len = std::min<std::uint64_t>(*rootLength, data.size());
    auto bytes = data.bytes(0, len, kMaxVersionBytes);
    if (!bytes)
        return std::nullopt;
    // NE resources hold 8-bit keys and text, PE ones UTF-16.
    return fromBytes(std::move(*bytes), !dir.isNe());
}

// PE (wide):                           NE (narrow):
//   WORD  wLength;                       WORD wLength;
//   WORD  wValueLength;                  WORD wValueLength;   (bytes)
//   WORD  wType;       (1 text, 0 binary) CHAR szKey[];
//   WCHAR szKey[];                       padding to 32 bits
//   padding to 32 bits                   value, padding, children
//   value (wValueLength: 16-bit units for text, bytes for binary)
//   padding to 32 bits
//   children, up to wLength
std::optional<VersionInfo::Block> VersionInfo::parseBlock(std::uint64_t start, std::uint64_t limit) const {
    const std::uint64_t header = wide_ ? kWideHeaderBytes : kNarrowHeaderBytes;
    // start > limit is tested first, so limit - start cannot wrap, and limit is kept within bytes_
    // for the reads below.
    if (start > limit || limit - start < header || limit > bytes_.size())
        return std::nullopt;
    const std::uint8_t *p = bytes_.data();
    const std::uint16_t length = loadLe16(p + start);
    // A block shorter than its header ends the walk.
    if (length < header)
        return std::nullopt;
    Block b;
    b.start = start;
    // A child's end is cut to its parent's, so a bad wLength cannot carry the walk outside the
    // parent.
    b.end = std::min<std::uint64_t>(start + length, limit);
    b.valueLength = loadLe16(p + start + 2);
    b.type = wide_ ? loadLe16(p + start + 4) : 0;
    std::uint64_t at = start + header;
    bool terminated = false;
    std::u16string key;
    if (wide_) {
        // The key is read up to its NUL but never past the block end; a key with no NUL there
        // makes the block invalid.
        while (at + 2 <= b.end) {
            const char16_t c = static_cast<char16_t>(loadLe16(p + at));
            at += 2;
            if (c == 0) {
                terminated = true;
                break;
            }
            key.push_back(c);
        }
    } else {
        while (at < b.end) {
            const std::uint8_t c = p[at++];
            if (c == 0) {
                terminated = true;
                break;
            }
            // Narrow key bytes widen one for one, so keys are taken as Latin-1 whatever the code
            // page.
            key.push_back(char16_t{c});
        }
    }
    b.key = utf16ToUtf8(key);
    if (!terminated)
        return std::nullopt;
    // For a wide block at 0 with key "Translation" (11 units and a NUL, 24 bytes), the key ends at
    // 30, so the value starts at 32.
    b.valueOffset = std::min(align4(at), b.end);
    std::uint64_t valueBytes = b.valueLength;
    // Text values in wide blocks count 16-bit units, so 10 units take 20 bytes; binary values and
    // every narrow value count bytes.
    if (wide_ && b.type == kTextType)
        valueBytes *= 2;
    b.childrenOffset = std::min(align4(b.valueOffset + valueBytes), b.end);
    return b;
}

std::optional<VersionInfo::Value> VersionInfo::query(const std::string &subBlock) const {
    auto block = parseBlock(0, bytes_.size());
    if (!block)
        return std::nullopt;
    std::vector<std::string> parts;
    // Empty parts from a leading, trailing or doubled backslash are skipped. "" or "\" yields no
    // parts and returns the root's own value.
    for (std::size_t at = 0; at <= subBlock.size();) {
        std::size_t end = subBlock.find('\\', at);
        if (end == std::string::npos)
            end = subBlock.size();
        if (end > at)
            parts.push_back(toLowerUtf8(subBlock.substr(at, end - at)));
        at = end + 1;
    }
    if (parts.size() > static_cast<std::size_t>(kMaxDepth))
        return std::nullopt;
    for (const std::string &part : parts) {
        std::optional<Block> found;
        std::uint64_t at = block->childrenOffset;
        // Siblings are scanned in order, and the first case-insensitive key match wins. A child
        // that fails to parse, or kMaxChildren tries, ends the search for this part.
        for (int i = 0; i < kMaxChildren && at < block->end; ++i) {
            const auto child = parseBlock(at, block->end);
            if (!child)
                break;
            if (toLowerUtf8(child->key) == part) {
                found = child;
                break;
            }
            const std::uint64_t next = align4(child->end);
            // Stops if the next sibling would not start past the current one, so the walk always
            // moves forward.
            if (next <= at)
                break;
            at = next;
        }
        if (!found)
            return std::nullopt;
        block = found;
    }
    // length is wValueLength as stored, in units or bytes according to the block's type; end lets
    // readers stop at the block boundary.
    return Value{block->valueOffset, block->valueLength, block->end};
}

std::optional<std::string> VersionInfo::firstTranslationKey() const {
    const auto v = query("\\VarFileInfo\\Translation");
    if (!v || v->length == 0)
        return std::nullopt;
    // The value must hold a whole 4-byte entry inside its block.
    if (v->offset + kTranslationEntryBytes > v->end)
        return std::nullopt;
    const std::uint8_t *b = bytes_.data() + v->offset;
    // Language (b1 b2 little-endian) then code page (b3 b4): hex2(b2) hex2(b1) hex2(b4) hex2(b3).
    char key[9];
    // Bytes 10 04 E4 04 give "041004E4"; key holds the 8 digits and a NUL.
    std::snprintf(key, sizeof key, "%02X%02X%02X%02X", b[1], b[0], b[3], b[2]);
    return std::string(key);
}

std::string VersionInfo::text(const Value &v, std::uint16_t codePage) const {
    const std::uint8_t *p = bytes_.data();
    if (wide_) {
        std::u16string s;
        // at + 2 <= v.end keeps each 16-bit read inside the block. The text stops at a NUL or the
        // block end, whatever v.length says.
        for (std::uint64_t at = v.offset; at + 2 <= v.end; at += 2) {
            const char16_t c = static_cast<char16_t>(loadLe16(p + at));
            if (c == 0)
                break;
            s.push_back(c);
        }
        return utf16ToUtf8(s);
    }
    std::uint64_t at = v.offset;
    // Narrow text runs to its NUL or the block end, then is decoded in the given code page.
    while (at < v.end && p[at] != 0)
        ++at;
    return decodeCodePage(p + v.offset, static_cast<std::size_t>(at - v.offset), codePage);
}

std::string VersionInfo::fileDescription() const {
    const auto key = firstTranslationKey();
    if (!key)
        return {};
    // Only the first translation's string table is searched. The case of its hex digits does not
    // matter, since keys are compared lowercased.
    const auto value = query("\\StringFileInfo\\" + *key + "\\FileDescription");
    if (!value || value->length == 0)
        return {};
    // The last four hex digits are the code page: "041004E4" gives 0x04E4 = 1252. The key always
    // holds hex digits from firstTranslationKey, so stoul succeeds.
    const auto codePage = static_cast<std::uint16_t>(std::stoul(key->substr(4), nullptr, 16));
    return text(*value, codePage);
}

std::string FileDescription(const ResourceDirectory &resources) {
    const auto info = VersionInfo::fromResources(resources);
    // A nullopt from fromResources becomes "".
    return info ? info->fileDescription() : std::string();
}

} // namespace orv
