// SPDX-License-Identifier: MIT
#pragma once
// One model for the resources of PE32, PE32+ and NE files: for a resource type,
// the named resources in the order the file stores them, each with the data of
// its first language. Icon and version decoders never see the container format.

#include "platform/ByteSource.h"
#include "platform/Error.h"

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv {

enum class ContainerKind { None, Pe32, Pe32Plus, Ne, Ico };

// Integer resource types, as PE stores them (NE sets the high bit on top).
namespace restype {
constexpr std::uint16_t Icon = 3;
constexpr std::uint16_t GroupIcon = 14;
constexpr std::uint16_t Version = 16;
} // namespace restype

struct ResourceName {
    bool isId = true;
    std::uint16_t id = 0;
    std::string text; // when !isId, UTF-8
    [[nodiscard]] std::string toString() const { return isId ? std::to_string(id) : text; }
};

struct ResourceItem {
    ResourceName name;
    std::uint16_t language = 0;
    // The resource's bytes. For NE the stated length is rounded up to the
    // alignment unit, so this is an upper bound; decoders trust their own headers.
    // Invalid when the data lies outside the file.
    ByteReader data;
};

// How often the tree was read, for tests that check shared nodes are read once.
struct ResourceReadCounts {
    std::size_t directories = 0; // PE directories (type, name and language levels) and NE type blocks
    std::size_t names = 0;       // string names
};

// Built once per file and then indexed: each type's entries are read once, a
// lookup by ID is a binary search, and a PE language folder or string name is
// read once however many entries point at it (a hostile file can point
// thousands of entries at one node), so the work stays bounded by the file's
// size rather than by what its entries claim.
class ResourceDirectory {
public:
    // Caps on what a file may make us walk or hold.
    static constexpr std::size_t kMaxEntriesPerDirectory = 16384;
    // Longer names are cut: real ones are identifiers of a few dozen letters,
    // and many entries can share or overlap one name of 65535 units.
    static constexpr std::size_t kMaxNameUnits = 1024;
    static constexpr std::size_t kMaxPeSections = 96;
    static constexpr std::size_t kMaxNeTypes = 256;
    static constexpr unsigned kMaxNeAlignShift = 20;

    // Reads only the headers needed to find the resources; kind() is None for
    // anything that is not an MZ/PE, MZ/NE or .ico file.
    [[nodiscard]] static ResourceDirectory open(const ByteReader &file);

    [[nodiscard]] ContainerKind kind() const { return kind_; }
    // Why kind() is None: not a Windows executable, or one cut short
    // (Truncated) or contradicting itself (Malformed) in the headers read.
    [[nodiscard]] ErrorKind failure() const { return failure_; }
    [[nodiscard]] bool isNe() const { return kind_ == ContainerKind::Ne; }
    // Whether the file ends before what its headers place in it: the section
    // table, a section's raw data, the NE resource table or a resource's data.
    // What lies before the cut can still be read; a caller that reports on
    // the file (rather than shows what it can) calls it a truncated copy.
    // Asks for the file's size, which a walk's probe does not need.
    [[nodiscard]] bool endsEarly() const;

    // How many named resources of this type there are (languages count once).
    [[nodiscard]] std::size_t count(std::uint16_t type) const;
    // The resources of a type in stored order, each with its first language.
    // When withNames is false, string names are not read (they cost extra reads).
    [[nodiscard]] std::vector<ResourceItem> items(std::uint16_t type, bool withNames = true) const;
    // The resource at position index of the type's stored order.
    [[nodiscard]] std::optional<ResourceItem> itemAt(std::uint16_t type, std::size_t index) const;
    // The resource of the type with integer ID id (first language).
    [[nodiscard]] std::optional<ResourceItem> find(std::uint16_t type, std::uint16_t id) const;

    // For .ico files: the whole file.
    [[nodiscard]] const ByteReader &file() const { return file_; }

    [[nodiscard]] const ResourceReadCounts &readCounts() const { return reads_; }
    // True once a directory read so far held more than kMaxEntriesPerDirectory
    // entries: the rest were not read, and counts stop at the cap.
    [[nodiscard]] bool entriesCapped() const { return capped_; }

private:
    struct Section {
        std::uint32_t virtualAddress = 0;
        std::uint32_t virtualSize = 0;
        std::uint32_t rawSize = 0;
        std::uint32_t rawPointer = 0;
    };
    // A PE directory entry or NE table entry, before its name is read.
    struct RawEntry {
        bool nameIsString = false;
        std::uint32_t nameField = 0; // id, or offset of the string name
        std::uint32_t target = 0;    // PE: offset of subdirectory / data entry
        bool isDirectory = false;
        std::uint64_t neOffset = 0; // NE: absolute data offset and stated length
        std::uint64_t neLength = 0;
    };

    bool openPe(std::uint64_t peOffset);
    [[nodiscard]] bool neEndsEarly() const;
    bool openNe(std::uint64_t neOffset);

    // The first language of a PE name entry: its language and data.
    struct Leaf {
        std::uint16_t language = 0;
        ByteReader data; // invalid when there is no data entry or it lies outside the file
    };
    // The entries of one type (PE: name level, subdirectories only) and, once
    // a lookup by ID asks for it, their integer IDs in order with their
    // positions (the first of equal IDs in stored order first).
    struct TypeIndex {
        std::uint16_t type = 0;
        std::vector<RawEntry> entries;
        bool idsSorted = false;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> ids;
    };

    // PE helpers.
    [[nodiscard]] std::optional<std::uint64_t> rvaToOffset(std::uint32_t rva, std::uint32_t &room) const;
    // The entries of a directory table; with subdirectoriesOnly, those that
    // point at a deeper directory.
    [[nodiscard]] std::vector<RawEntry> peDirectory(std::uint32_t dirOffset, bool subdirectoriesOnly = false) const;
    [[nodiscard]] std::optional<std::uint32_t> peTypeDirectory(std::uint16_t type) const;
    [[nodiscard]] const Leaf &peLeaf(std::uint32_t languageDirectory) const;
    [[nodiscard]] std::optional<ResourceItem> peResolve(const RawEntry &nameEntry, bool withName) const;
    [[nodiscard]] std::string peName(std::uint32_t offset) const;

    // The entries of a type, read once.
    [[nodiscard]] TypeIndex &typeIndex(std::uint16_t type) const;
    [[nodiscard]] const std::vector<RawEntry> &rawEntries(std::uint16_t type) const;
    [[nodiscard]] std::optional<ResourceItem> resolve(const RawEntry &e, bool withName) const;

    // NE helpers.
    [[nodiscard]] std::vector<RawEntry> neEntries(std::uint16_t type) const;
    [[nodiscard]] ResourceItem neItem(const RawEntry &e, bool withName) const;

    ContainerKind kind_ = ContainerKind::None;
    ErrorKind failure_ = ErrorKind::NotAWindowsExecutable;
    ByteReader file_;
    // PE: the resource tree, from the resource directory's start to the end of
    // its section's raw data (offsets inside the tree are relative to it).
    ByteReader tree_;
    std::vector<Section> sections_;
    // NE: the resource table's absolute offset and alignment shift.
    std::uint64_t neTable_ = 0;
    unsigned neShift_ = 0;
    // Filled as queries come; a few types at most. A list, so the entries of
    // one type stay put while another is indexed, and an empty one costs
    // nothing to make (a walk makes one per candidate file).
    mutable std::list<TypeIndex> types_;
    mutable std::optional<std::vector<RawEntry>> root_;
    mutable std::unordered_map<std::uint32_t, Leaf> leaves_;       // by language folder offset
    mutable std::unordered_map<std::uint32_t, std::string> names_; // by string name offset
    mutable ResourceReadCounts reads_;
    mutable bool capped_ = false;
    // The section table runs past the end of the file.
    bool sectionsCut_ = false;
};

} // namespace orv
