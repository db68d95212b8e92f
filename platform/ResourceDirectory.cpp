// SPDX-License-Identifier: MIT
#include "platform/ResourceDirectory.h"

#include "platform/BinaryLayout.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>

namespace orv {

namespace {

constexpr std::uint16_t kMzMagic = 0x5A4D;    // "MZ"
constexpr std::uint64_t kMzLastPageBytes = 2; // e_cblp
constexpr std::uint64_t kMzPageCount = 4;     // e_cp
constexpr std::uint64_t kMzPageBytes = 512;
constexpr std::uint64_t kMzNewHeaderField = 0x3C;  // e_lfanew
constexpr std::uint32_t kPeSignature = 0x00004550; // "PE\0\0"
constexpr std::uint16_t kNeSignature = 0x454E;     // "NE"

constexpr std::uint64_t kCoffHeaderBytes = 20;
constexpr std::uint64_t kCoffSectionCount = 2;
constexpr std::uint64_t kCoffOptionalHeaderSize = 16;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint64_t kPe32RvaCountField = 92;
constexpr std::uint64_t kPe32PlusRvaCountField = 108;
constexpr std::uint64_t kPe32DataDirectories = 96;
constexpr std::uint64_t kPe32PlusDataDirectories = 112;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint64_t kDataDirectoryBytes = 8;
constexpr std::uint64_t kSectionHeaderBytes = 40;

constexpr std::uint64_t kResDirHeaderBytes = 16;
constexpr std::uint64_t kResDirNamedCount = 12;
constexpr std::uint64_t kResDirIdCount = 14;
constexpr std::uint64_t kResDirEntryBytes = 8;
constexpr std::uint32_t kHighBit = 0x80000000u;
// Directory entries decoded per read of a table.
constexpr std::size_t kEntriesPerChunk = 256;

// The read ahead at the resource root: a share of the section, at least a
// few pages, at most kMaxTreeReadAhead. The tables of the libraries measured
// take 0.3 to 1.8 % of their resource section; beyond the cap (shell32.dll's
// icon groups end 68 KiB after its root) copying the bytes between costs more
// than the one more read that fetches the icon groups' table alone.
constexpr std::uint64_t kTreeReadAheadShare = 32;
constexpr std::uint64_t kMinTreeReadAhead = 4096;
constexpr std::uint64_t kMaxTreeReadAhead = 16384;

constexpr std::uint64_t kNeHeaderBytes = 0x40;
constexpr std::uint64_t kNeResourceTableField = 0x24;
constexpr std::uint64_t kNeResidentNamesField = 0x26;
constexpr std::uint64_t kNeTypeInfoBytes = 8;
constexpr std::uint64_t kNeNameInfoBytes = 12;
constexpr std::uint16_t kNeIntegerFlag = 0x8000;

} // namespace

ResourceDirectory ResourceDirectory::open(const ByteReader &file) {
    ResourceDirectory dir;
    dir.file_ = file;
    const auto magic = file.u16(0);
    if (!magic)
        return dir;
    if (*magic == kMzMagic) {
        const auto lfanew = file.u32(kMzNewHeaderField);
        if (!lfanew) {
            dir.failure_ = ErrorKind::Truncated;
            return dir;
        }
        // A DOS program has no new header; its field may point anywhere. A
        // new header past the end is a copy cut short when the DOS header
        // itself claims more bytes than the file holds (the stub of every
        // PE and NE does: a few hundred bytes at least).
        const auto signature = file.u32(*lfanew);
        if (!signature) {
            const auto lastPage = file.u16(kMzLastPageBytes);
            const auto pages = file.u16(kMzPageCount);
            if (lastPage && pages && *pages > 0) {
                const std::uint64_t claimed =
                    (std::uint64_t{*pages} - 1) * kMzPageBytes + (*lastPage == 0 ? kMzPageBytes : *lastPage);
                if (claimed > file.size())
                    dir.failure_ = ErrorKind::Truncated;
            }
            return dir;
        }
        if (*signature == kPeSignature) {
            if (!dir.openPe(*lfanew))
                dir.kind_ = ContainerKind::None;
        } else if (file.u16(*lfanew) == kNeSignature) {
            if (!dir.openNe(*lfanew))
                dir.kind_ = ContainerKind::None;
        }
        return dir;
    }
    // A plain icon file: reserved 0, type 1, at least one image.
    if (*magic == 0 && file.u16(icondir::kType) == icondir::kTypeIcon) {
        const auto n = file.u16(icondir::kCount);
        if (!n)
            dir.failure_ = ErrorKind::Truncated;
        else if (*n > 0)
            dir.kind_ = ContainerKind::Ico;
    }
    return dir;
}

// ---------------------------------------------------------------------------
// PE

bool ResourceDirectory::openPe(std::uint64_t pe) {
    const std::uint64_t coff = pe + 4;
    const auto sectionCount = file_.u16(coff + kCoffSectionCount);
    const auto optSize = file_.u16(coff + kCoffOptionalHeaderSize);
    const std::uint64_t opt = coff + kCoffHeaderBytes;
    const auto optMagic = file_.u16(opt);
    if (!sectionCount || !optSize || !optMagic) {
        failure_ = ErrorKind::Truncated;
        return false;
    }
    std::uint64_t rvaCountField = 0;
    std::uint64_t dataDirs = 0;
    if (*optMagic == kPe32Magic) {
        kind_ = ContainerKind::Pe32;
        rvaCountField = kPe32RvaCountField;
        dataDirs = kPe32DataDirectories;
    } else if (*optMagic == kPe32PlusMagic) {
        kind_ = ContainerKind::Pe32Plus;
        rvaCountField = kPe32PlusRvaCountField;
        dataDirs = kPe32PlusDataDirectories;
    } else {
        failure_ = ErrorKind::Malformed; // neither PE32 nor PE32+
        return false;
    }

    // A valid PE without resources is still a PE; it simply has no icons.
    const auto rvaCount = file_.u32(opt + rvaCountField);
    const std::uint64_t resEntry = dataDirs + kResourceDirectoryIndex * kDataDirectoryBytes;
    if (!rvaCount || *rvaCount <= kResourceDirectoryIndex || resEntry + kDataDirectoryBytes > *optSize)
        return true;
    const auto resRva = file_.u32(opt + resEntry);
    if (!resRva || *resRva == 0)
        return true;

    const std::size_t n = std::min<std::size_t>(*sectionCount, kMaxPeSections);
    const std::uint64_t table = opt + *optSize;
    // On the stack: the table is small, and a search opens thousands of files.
    std::array<std::uint8_t, kMaxPeSections * kSectionHeaderBytes> raw;
    if (!file_.read(table, raw.data(), n * kSectionHeaderBytes)) {
        sectionsCut_ = true;
        return true;
    }
    sections_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t *s = raw.data() + i * kSectionHeaderBytes;
        sections_.push_back(Section{loadLe32(s + 12), loadLe32(s + 8), loadLe32(s + 16), loadLe32(s + 20)});
    }

    std::uint32_t room = 0;
    const auto treeOffset = rvaToOffset(*resRva, room);
    if (treeOffset) {
        tree_ = file_.subClamped(*treeOffset, room);
        // The tables come first in the resource section, in type order, and
        // they grow with it: one read ahead brings the root and, nearly
        // always, the icon groups' table with it (the second and last read
        // of a probe).
        tree_.readAhead(0, std::clamp<std::uint64_t>(room / kTreeReadAheadShare, kMinTreeReadAhead, kMaxTreeReadAhead));
    }
    return true;
}

std::optional<std::uint64_t> ResourceDirectory::rvaToOffset(std::uint32_t rva, std::uint32_t &room) const {
    for (const Section &s : sections_) {
        const std::uint32_t span = s.virtualSize != 0 ? s.virtualSize : s.rawSize;
        if (rva < s.virtualAddress || rva - s.virtualAddress >= span)
            continue;
        const std::uint32_t delta = rva - s.virtualAddress;
        // Bytes beyond the raw data are not in the file: absent, not zero.
        if (delta >= s.rawSize)
            return std::nullopt;
        room = s.rawSize - delta;
        return static_cast<std::uint64_t>(s.rawPointer) + delta;
    }
    return std::nullopt;
}

std::vector<ResourceDirectory::RawEntry> ResourceDirectory::peDirectory(std::uint32_t dirOffset,
                                                                        bool subdirectoriesOnly) const {
    std::vector<RawEntry> out;
    ++reads_.directories;
    std::uint8_t header[kResDirHeaderBytes];
    if (!tree_.read(dirOffset, header, sizeof header))
        return out;
    const std::size_t claimed = std::size_t{loadLe16(header + kResDirNamedCount)} + loadLe16(header + kResDirIdCount);
    const std::size_t total = std::min(claimed, kMaxEntriesPerDirectory);
    if (claimed > total)
        capped_ = true;
    const std::uint64_t first = std::uint64_t{dirOffset} + kResDirHeaderBytes;
    // A long table comes in with one read, not one per page.
    if (total * kResDirEntryBytes > FileSource::kPageBytes)
        tree_.readAhead(first, total * kResDirEntryBytes);
    out.reserve(total);
    // In chunks on the stack: nothing is allocated by what the file claims,
    // and the file's size is asked only when a table is cut short.
    std::array<std::uint8_t, kEntriesPerChunk * kResDirEntryBytes> raw;
    for (std::size_t done = 0; done < total;) {
        std::size_t n = std::min(total - done, kEntriesPerChunk);
        const std::uint64_t at = first + done * kResDirEntryBytes;
        if (!tree_.read(at, raw.data(), n * kResDirEntryBytes)) {
            // Entries cut off by the end of the section are dropped, the rest kept.
            const std::uint64_t size = tree_.size();
            n = at < size ? std::min<std::uint64_t>(n, (size - at) / kResDirEntryBytes) : 0;
            if (n == 0 || !tree_.read(at, raw.data(), n * kResDirEntryBytes))
                break;
            done = total; // nothing lies past the cut
        } else {
            done += n;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t *p = raw.data() + i * kResDirEntryBytes;
            const std::uint32_t name = loadLe32(p);
            const std::uint32_t target = loadLe32(p + 4);
            const bool isDirectory = (target & kHighBit) != 0;
            if (subdirectoriesOnly && !isDirectory)
                continue;
            RawEntry &e = out.emplace_back();
            e.nameIsString = (name & kHighBit) != 0;
            e.nameField = name & ~kHighBit;
            e.isDirectory = isDirectory;
            e.target = target & ~kHighBit;
        }
    }
    return out;
}

std::optional<std::uint32_t> ResourceDirectory::peTypeDirectory(std::uint16_t type) const {
    if (!tree_.valid())
        return std::nullopt;
    if (!root_)
        root_ = peDirectory(0);
    for (const RawEntry &e : *root_) {
        if (e.nameIsString || e.nameField != type || !e.isDirectory)
            continue;
        // A tree cannot hold itself: a type whose table is the root would list
        // the types as its names, none of which can lead to data.
        if (e.target == 0)
            return std::nullopt;
        // The type's table ends where the next table begins: a table beyond
        // the read ahead comes in with one more read, whatever its length.
        std::uint32_t next = UINT32_MAX;
        for (const RawEntry &other : *root_) {
            if (other.target > e.target && other.target < next)
                next = other.target;
        }
        if (next != UINT32_MAX)
            tree_.readAhead(e.target, next - e.target);
        return e.target;
    }
    return std::nullopt;
}

std::string ResourceDirectory::peName(std::uint32_t offset) const {
    if (const auto known = names_.find(offset); known != names_.end())
        return known->second;
    ++reads_.names;
    std::string name;
    if (const auto len = tree_.u16(offset)) {
        const std::uint64_t units = std::min<std::uint64_t>(*len, kMaxNameUnits);
        if (const auto raw = tree_.bytes(std::uint64_t{offset} + 2, units * 2, kMaxNameUnits * 2)) {
            std::u16string s;
            s.reserve(static_cast<std::size_t>(units));
            for (std::size_t i = 0; i + 1 < raw->size(); i += 2)
                s.push_back(static_cast<char16_t>(loadLe16(raw->data() + i)));
            name = utf16ToUtf8(s);
        }
    }
    names_.emplace(offset, name);
    return name;
}

const ResourceDirectory::Leaf &ResourceDirectory::peLeaf(std::uint32_t languageDirectory) const {
    if (const auto known = leaves_.find(languageDirectory); known != leaves_.end())
        return known->second;
    // Type, name, language: the language level must hold a data entry. Only
    // its first entry is read, however many languages the folder claims, and
    // going no deeper bounds the walk even when offsets point back up the tree.
    ++reads_.directories;
    Leaf leaf;
    const auto named = tree_.u16(languageDirectory + kResDirNamedCount);
    const auto ids = tree_.u16(languageDirectory + kResDirIdCount);
    const std::uint64_t first = std::uint64_t{languageDirectory} + kResDirHeaderBytes;
    const auto name = tree_.u32(first);
    const auto target = tree_.u32(first + 4);
    if (named && ids && std::uint32_t{*named} + *ids > 0 && name && target && (*target & kHighBit) == 0) {
        leaf.language = static_cast<std::uint16_t>(*name & ~kHighBit);
        const auto rva = tree_.u32(*target);
        const auto size = tree_.u32(std::uint64_t{*target} + 4);
        std::uint32_t room = 0;
        if (rva && size) {
            if (const auto off = rvaToOffset(*rva, room))
                leaf.data = file_.subClamped(*off, std::min(*size, room));
        }
    }
    return leaves_.emplace(languageDirectory, leaf).first->second;
}

std::optional<ResourceItem> ResourceDirectory::peResolve(const RawEntry &nameEntry, bool withName) const {
    ResourceItem item;
    if (nameEntry.nameIsString) {
        item.name.isId = false;
        if (withName)
            item.name.text = peName(nameEntry.nameField);
    } else {
        item.name.id = static_cast<std::uint16_t>(nameEntry.nameField);
    }
    const Leaf &leaf = peLeaf(nameEntry.target);
    item.language = leaf.language;
    item.data = leaf.data;
    return item;
}

// ---------------------------------------------------------------------------
// NE

bool ResourceDirectory::openNe(std::uint64_t ne) {
    kind_ = ContainerKind::Ne;
    failure_ = ErrorKind::Truncated;
    // The whole header read at once: a read past the end fails without the
    // file's size being asked.
    std::uint8_t header[kNeHeaderBytes];
    if (!file_.read(ne, header, sizeof header))
        return false;
    const std::uint16_t table = loadLe16(header + kNeResourceTableField);
    const std::uint16_t resident = loadLe16(header + kNeResidentNamesField);
    // An empty resource table is written as resource offset == resident names offset.
    if (table == resident)
        return true;
    const auto shift = file_.u16(ne + table);
    if (!shift || *shift > kMaxNeAlignShift)
        return true;
    neTable_ = ne + table;
    neShift_ = *shift;
    return true;
}

std::vector<ResourceDirectory::RawEntry> ResourceDirectory::neEntries(std::uint16_t type) const {
    std::vector<RawEntry> out;
    if (neTable_ == 0)
        return out;
    const std::uint16_t wanted = static_cast<std::uint16_t>(type | kNeIntegerFlag);
    std::uint64_t at = neTable_ + 2;
    std::size_t seen = 0;
    for (std::size_t t = 0; t < kMaxNeTypes; ++t) {
        const auto typeId = file_.u16(at);
        const auto count = file_.u16(at + 2);
        if (!typeId || *typeId == 0 || !count)
            break;
        ++reads_.directories;
        const std::uint64_t entries = at + kNeTypeInfoBytes;
        if (*typeId == wanted) {
            const std::size_t n = std::min<std::size_t>(*count, kMaxEntriesPerDirectory - out.size());
            if (n < *count)
                capped_ = true;
            const auto raw = file_.bytes(entries, n * kNeNameInfoBytes, kMaxEntriesPerDirectory * kNeNameInfoBytes);
            if (!raw)
                break; // a table cut short by the end of the file ends here
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t *p = raw->data() + i * kNeNameInfoBytes;
                const std::uint16_t offset = loadLe16(p);
                const std::uint16_t length = loadLe16(p + 2);
                const std::uint16_t id = loadLe16(p + 6);
                RawEntry e;
                e.nameIsString = (id & kNeIntegerFlag) == 0;
                e.nameField = e.nameIsString ? id : (id & ~kNeIntegerFlag);
                // The shift is capped at open, so these cannot overflow 64 bits.
                e.neOffset = std::uint64_t{offset} << neShift_;
                e.neLength = std::uint64_t{length} << neShift_;
                out.push_back(e);
            }
        }
        seen += *count;
        if (seen > kMaxEntriesPerDirectory * 4 || out.size() >= kMaxEntriesPerDirectory)
            break;
        at = entries + std::uint64_t{*count} * kNeNameInfoBytes;
    }
    return out;
}

ResourceItem ResourceDirectory::neItem(const RawEntry &e, bool withName) const {
    ResourceItem item;
    if (e.nameIsString) {
        item.name.isId = false;
        if (withName) {
            const std::uint64_t at = neTable_ + e.nameField;
            const auto len = file_.u8(at);
            if (len) {
                if (const auto raw = file_.bytes(at + 1, *len, 255))
                    item.name.text = decodeCodePage(raw->data(), raw->size(), 0); // Latin-1
            }
        }
    } else {
        item.name.id = static_cast<std::uint16_t>(e.nameField);
    }
    if (e.neOffset > 0 && e.neOffset < file_.size())
        item.data = file_.subClamped(e.neOffset, e.neLength);
    return item;
}

// ---------------------------------------------------------------------------

bool ResourceDirectory::endsEarly() const {
    if (kind_ == ContainerKind::Pe32 || kind_ == ContainerKind::Pe32Plus) {
        if (sectionsCut_)
            return true;
        const std::uint64_t size = file_.size();
        return std::any_of(sections_.begin(), sections_.end(), [size](const Section &s) {
            return s.rawSize > 0 && std::uint64_t{s.rawPointer} + s.rawSize > size;
        });
    }
    if (kind_ == ContainerKind::Ne)
        return neEndsEarly();
    return false;
}

bool ResourceDirectory::neEndsEarly() const {
    if (neTable_ == 0)
        return false;
    const std::uint64_t size = file_.size();
    // Lengths are rounded up to the alignment unit: only a resource that
    // starts past the end, or ends a whole unit past it, is cut.
    const std::uint64_t unit = std::uint64_t{1} << neShift_;
    std::uint64_t at = neTable_ + 2;
    std::size_t seen = 0;
    for (std::size_t t = 0; t < kMaxNeTypes; ++t) {
        const auto typeId = file_.u16(at);
        if (!typeId)
            return true; // the table runs past the end
        if (*typeId == 0)
            return false;
        const auto count = file_.u16(at + 2);
        if (!count)
            return true;
        const std::size_t n = std::min<std::size_t>(*count, kMaxEntriesPerDirectory);
        const std::uint64_t entries = at + kNeTypeInfoBytes;
        const auto raw = file_.bytes(entries, n * kNeNameInfoBytes, kMaxEntriesPerDirectory * kNeNameInfoBytes);
        if (!raw)
            return true;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t *p = raw->data() + i * kNeNameInfoBytes;
            const std::uint64_t offset = std::uint64_t{loadLe16(p)} << neShift_;
            const std::uint64_t length = std::uint64_t{loadLe16(p + 2)} << neShift_;
            if (offset != 0 && (offset >= size || offset + length >= size + unit))
                return true;
        }
        seen += *count;
        if (seen > kMaxEntriesPerDirectory * 4)
            return false;
        at = entries + std::uint64_t{*count} * kNeNameInfoBytes;
    }
    return false;
}

ResourceDirectory::TypeIndex &ResourceDirectory::typeIndex(std::uint16_t type) const {
    for (TypeIndex &known : types_) {
        if (known.type == type)
            return known;
    }
    TypeIndex index;
    index.type = type;
    if (kind_ == ContainerKind::Pe32 || kind_ == ContainerKind::Pe32Plus) {
        if (const auto dir = peTypeDirectory(type))
            index.entries = peDirectory(*dir, true);
    } else if (kind_ == ContainerKind::Ne) {
        index.entries = neEntries(type);
    }
    types_.push_back(std::move(index));
    return types_.back();
}

const std::vector<ResourceDirectory::RawEntry> &ResourceDirectory::rawEntries(std::uint16_t type) const {
    return typeIndex(type).entries;
}

std::optional<ResourceItem> ResourceDirectory::resolve(const RawEntry &e, bool withName) const {
    if (kind_ == ContainerKind::Ne)
        return neItem(e, withName);
    return peResolve(e, withName);
}

std::size_t ResourceDirectory::count(std::uint16_t type) const {
    if (kind_ == ContainerKind::Ico)
        return type == restype::GroupIcon ? 1 : 0;
    return rawEntries(type).size();
}

std::vector<ResourceItem> ResourceDirectory::items(std::uint16_t type, bool withNames) const {
    std::vector<ResourceItem> out;
    if (kind_ == ContainerKind::Ico) {
        if (type == restype::GroupIcon) {
            ResourceItem item;
            item.data = file_;
            out.push_back(item);
        }
        return out;
    }
    for (const RawEntry &e : rawEntries(type)) {
        if (auto item = resolve(e, withNames))
            out.push_back(std::move(*item));
    }
    return out;
}

std::optional<ResourceItem> ResourceDirectory::itemAt(std::uint16_t type, std::size_t index) const {
    if (kind_ == ContainerKind::Ico) {
        if (type != restype::GroupIcon || index != 0)
            return std::nullopt;
        ResourceItem item;
        item.data = file_;
        return item;
    }
    const auto &entries = rawEntries(type);
    if (index >= entries.size())
        return std::nullopt;
    return resolve(entries[index], true);
}

std::optional<ResourceItem> ResourceDirectory::find(std::uint16_t type, std::uint16_t id) const {
    if (kind_ == ContainerKind::Ico)
        return std::nullopt;
    TypeIndex &index = typeIndex(type);
    if (!index.idsSorted) {
        for (std::size_t i = 0; i < index.entries.size(); ++i) {
            const RawEntry &e = index.entries[i];
            // A PE ID field holds 31 bits; one above 0xFFFF names no 16-bit ID.
            if (!e.nameIsString && e.nameField <= 0xFFFF)
                index.ids.emplace_back(static_cast<std::uint16_t>(e.nameField), static_cast<std::uint32_t>(i));
        }
        // Positions break ties, so the first of equal IDs in stored order wins.
        std::sort(index.ids.begin(), index.ids.end());
        index.idsSorted = true;
    }
    const auto at = std::lower_bound(index.ids.begin(), index.ids.end(), std::make_pair(id, std::uint32_t{0}));
    if (at == index.ids.end() || at->first != id)
        return std::nullopt;
    return resolve(index.entries[at->second], false);
}

} // namespace orv
