// SPDX-License-Identifier: MIT
#pragma once
// The version resource (VS_VERSIONINFO) of PE and NE files, queried the way the
// system's version functions answer: a value found by a path of block keys.

#include "platform/ByteSource.h"
#include "platform/Text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class ResourceDirectory;

class VersionInfo {
public:
    // The root block is at most 64 KiB (its length is 16-bit).
    static constexpr std::uint64_t kMaxVersionBytes = 0x10000;
    static constexpr int kMaxDepth = 8;
    static constexpr int kMaxChildren = 4096;

    // The version resource among an open file's resources (PE or NE; the same
    // index the icons are found through); nullopt when it has none readable.
    [[nodiscard]] static std::optional<VersionInfo> fromResources(const ResourceDirectory &resources);
    // Over the bytes of a version resource; wide for PE (UTF-16), narrow for NE.
    [[nodiscard]] static std::optional<VersionInfo> fromBytes(std::vector<std::uint8_t> bytes, bool wide);

    struct Value {
        std::uint64_t offset = 0; // of the value, in the version block
        std::uint32_t length = 0; // wValueLength as stored
        std::uint64_t end = 0;    // end of the block that holds it
    };
    // VerQueryValue: sub-block names separated by backslashes, compared
    // without regard to case ("\VarFileInfo\Translation").
    [[nodiscard]] std::optional<Value> query(const std::string &subBlock) const;
    // The first Translation entry as its 8-digit key ("041004E4").
    [[nodiscard]] std::optional<std::string> firstTranslationKey() const;
    // The text at a value as UTF-8: up to its NUL, never past its block.
    [[nodiscard]] std::string text(const Value &v, std::uint16_t codePage) const;
    // "FileDescription" in exactly the first translation's string block,
    // decoded in that translation's code page; "" when there is none.
    [[nodiscard]] std::string fileDescription() const;

    [[nodiscard]] bool wide() const { return wide_; }
    [[nodiscard]] const std::vector<std::uint8_t> &bytes() const { return bytes_; }

private:
    struct Block {
        std::uint64_t start = 0;
        std::uint64_t end = 0; // start + wLength, cut to the parent
        std::uint16_t valueLength = 0;
        std::uint16_t type = 0;
        std::string key; // UTF-8
        std::uint64_t valueOffset = 0;
        std::uint64_t childrenOffset = 0;
    };
    [[nodiscard]] std::optional<Block> parseBlock(std::uint64_t start, std::uint64_t limit) const;

    std::vector<std::uint8_t> bytes_;
    bool wide_ = true;
};

// VersionInfo::fileDescription of an open file's version resource, or "".
[[nodiscard]] std::string FileDescription(const ResourceDirectory &resources);

} // namespace orv
