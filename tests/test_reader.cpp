// SPDX-License-Identifier: MIT
// The bounded reader, the PE resource directory and the icon layer, on PE
// files built in memory so every limit can be tested at its edge.
#include "platform/ByteSource.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"
#include "platform/ResourceDirectory.h"
#include "platform/WorkBudget.h"
#include "qt_adapter/QtAdapter.h"
#include "support/Libraries.h"
#include "support/PeBuilder.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>

using namespace orv;
using namespace orv::test;

namespace {

// A file with five groups: two named, three numbered, each naming its own icons.
std::vector<PeResource> sampleResources() {
    // Builds the resources for a file with five groups, each with its own icon images. The groups
    // are added as ZAPP, MAIN, 7, 3, 100, which differs from the MAIN, ZAPP, 3, 7, 100 that
    // GroupsComeInStoredOrderNamedFirst expects, so that test sees the order the builder and
    // library produce rather than the order given here.
    std::vector<PeResource> r;
    // Icon ids are shared across all groups and run from 1 up, so the five groups here use ids 1
    // to 8 (one, three, one, one and two images).
    std::uint16_t iconId = 1;
    // Named groups pass 0 as the id, and numbered ones pass an empty name.
    auto addGroup = [&](std::u16string name, std::uint16_t id, std::vector<std::pair<int, int>> sizesBits) {
        std::vector<GroupImage> images;
        for (auto [size, bits] : sizesBits) {
            Bytes dib = buildDib(size, size, bits);
            // The group entry records the icon id and the DIB's exact byte size, so it agrees with
            // the icon resource pushed next.
            images.push_back({size, size, bits, iconId, static_cast<std::uint32_t>(dib.size())});
            // The post-increment stores the same id the group entry just named, then moves on for
            // the next image.
            r.push_back({restype::Icon, u"", iconId++, 0x409, dib});
        }
        r.push_back({restype::GroupIcon, name, id, 0x409, buildGroup(images)});
    };
    addGroup(u"ZAPP", 0, {{32, 8}});
    addGroup(u"MAIN", 0, {{16, 4}, {32, 32}, {48, 32}});
    addGroup(u"", 7, {{32, 4}});
    addGroup(u"", 3, {{16, 32}});
    addGroup(u"", 100, {{48, 8}, {32, 1}});
    return r;
}

// The reference count of groups, taken from bytes in memory, against which files read from disk
// are checked.
std::size_t countIn(const Bytes &file) {
    MemorySource src(file);
    return static_cast<std::size_t>(test::shownLibrary(src).count());
}

// Group names as text; numbered groups come out as their number, such as "7".
std::vector<std::string> groupNamesIn(const Bytes &file) {
    MemorySource src(file);
    std::vector<std::string> names;
    for (const ResourceName &name : test::shownLibrary(src).groupNames())
        names.push_back(name.toString());
    return names;
}

} // namespace

// contains(off, len) holds only when the whole range ends at or before 16. {16, 0} is an empty
// range at the end and counts as inside. The UINT64_MAX cases would wrap to a small sum if added
// carelessly, so they check that overflow is refused.
TEST(ByteReader, RangeChecksAtTheEdges) {
    Bytes data(16, 0xAB);
    MemorySource src(data);
    ByteReader r(src);
    struct Case {
        std::uint64_t off, len;
        bool inside;
    } cases[] = {
        {0, 16, true},  {16, 0, true},          {15, 1, true},          {16, 1, false},
        {0, 17, false}, {UINT64_MAX, 1, false}, {1, UINT64_MAX, false}, {UINT64_MAX, UINT64_MAX, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(r.contains(c.off, c.len), c.inside) << c.off << "+" << c.len;
    // A u32 at 12 reads bytes 12 to 15, the last four. At 13 it would need byte 16.
    EXPECT_TRUE(r.u32(12).has_value());
    EXPECT_FALSE(r.u32(13).has_value());
    EXPECT_FALSE(r.u16(UINT64_MAX).has_value());
    // The third argument caps the allocation: 16 bytes are in range but over a cap of 15, so they
    // are refused.
    EXPECT_FALSE(r.bytes(0, 16, 15).has_value()) << "the cap bounds every allocation";
    ASSERT_TRUE(r.bytes(0, 16, 16).has_value());

    // The window covers bytes 4 to 11. Its own offset 4 reads bytes 8 to 11, and offset 5 would
    // need the window's ninth byte.
    const auto sub = r.sub(4, 8);
    ASSERT_TRUE(sub.has_value());
    EXPECT_TRUE(sub->u32(4).has_value());
    EXPECT_FALSE(sub->u32(5).has_value()) << "a sub-reader cannot read past its window";
    // sub refuses a window that runs past the end (8 + 9 = 17 > 16). subClamped trims it instead:
    // from 8 there are 8 bytes left, and from 100 there are none.
    EXPECT_FALSE(r.sub(8, 9).has_value());
    EXPECT_EQ(r.subClamped(8, 100).size(), 8u);
    EXPECT_EQ(r.subClamped(100, 4).size(), 0u);
}

TEST(ByteReader, FileSourceReadsAcrossPagesAndRefusesNonFiles) {
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("f.bin")).toStdString();
    // The file is three pages and 123 bytes, so reads cross every page boundary. The i * 7 pattern
    // makes neighbouring bytes differ.
    Bytes data(3 * FileSource::kPageBytes + 123);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data.data()), data.size());
    const auto opened = FileSource::open(path);
    ASSERT_TRUE(opened);
    const auto &file = *opened;
    ASSERT_EQ(file->size(), data.size());
    ByteReader r(*file);
    // Offsets kPageBytes - 2 and 2 * kPageBytes - 1 straddle the first and second page boundaries.
    // size - 4 is the last whole u32.
    for (std::uint64_t off :
         {std::uint64_t{0}, FileSource::kPageBytes - 2, 2 * FileSource::kPageBytes - 1, data.size() - 4}) {
        const auto v = r.u32(off);
        ASSERT_TRUE(v) << off;
        // Little-endian assembly. The top byte is widened to uint32 before the 24-bit shift,
        // because a promoted int shifted that far could overflow.
        EXPECT_EQ(*v, data[off] | (data[off + 1] << 8) | (data[off + 2] << 16) | (std::uint32_t{data[off + 3]} << 24));
    }
    // A u32 at size - 3 would need one byte past the end.
    EXPECT_FALSE(r.u32(data.size() - 3));
    const auto all = r.bytes(0, data.size(), data.size());
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, data);
    // A folder fails as NotRegularFile with EISDIR, and a missing path as NotFound with ENOENT.
    // The third field is empty in both.
    const auto folder = FileSource::open(dir.path().toStdString());
    ASSERT_FALSE(folder) << "a folder is not a file";
    EXPECT_EQ(folder.error(), (Error{ErrorKind::NotRegularFile, EISDIR, {}}));
    const auto missing = FileSource::open(dir.filePath(QStringLiteral("missing")).toStdString());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), (Error{ErrorKind::NotFound, ENOENT, {}}));
}

// A read says why its bytes are missing: past the end is Truncated, a read
// the system failed keeps the system's errno, and a load refused after such a
// read reports the system's reason rather than a malformed file. Our own
// /proc/self/mem is a regular file whose first page is never mapped, so the
// system fails its read with EIO; nothing outside this process is read.
TEST(ByteReader, AReadSaysWhetherTheFileEndedOrTheSystemFailedIt) {
    const Bytes four = {1, 2, 3, 4};
    const MemorySource memory(four);
    std::uint8_t out[8];
    EXPECT_TRUE(memory.readAt(0, out, 4));
    // The read needs bytes 2 to 5 of a four-byte source. That is Truncated, with no errno, unlike
    // the system failure below.
    const auto past = memory.readAt(2, out, 4);
    ASSERT_FALSE(past);
    EXPECT_EQ(past.error(), Error(ErrorKind::Truncated));

    // The filter keeps only the "mem" entry, so the open below goes through a listing as the walk
    // does.
    const auto self = listFolder("/proc/self", [](std::string_view name) { return name == "mem"; });
    ASSERT_TRUE(self) << self.error().message();
    const auto mem =
        std::find_if(self->entries.begin(), self->entries.end(), [](const ListedEntry &e) { return e.name == "mem"; });
    ASSERT_NE(mem, self->entries.end());
    const auto file = FileSource::openIn(self->folder, *mem);
    ASSERT_TRUE(file) << file.error().message();
    // No failure is recorded before the first read. After the failed read, systemFailure() returns
    // the same error, so the source remembers it.
    EXPECT_FALSE((*file)->systemFailure());
    const auto failed = (*file)->readAt(0, out, 2);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), (Error{ErrorKind::ReadFailed, EIO, {}}));
    EXPECT_EQ((*file)->systemFailure(), failed.error());

    // Loading a library from the same entry reports the system's ReadFailed and EIO, not a
    // malformed file.
    const auto lib = IconLibrary::loadIn(self->folder, *mem);
    ASSERT_FALSE(lib);
    EXPECT_EQ(lib.error(), (Error{ErrorKind::ReadFailed, EIO, {}}));
}

TEST(ByteReader, AFileOpenedFromItsListingLearnsItsEndFromShortReads) {
    // A walk opens files it listed without asking their size: reads must stop
    // at the end all the same, and size() and the windows must be exact.
    QTemporaryDir dir;
    const std::size_t page = FileSource::kPageBytes;
    // Sizes sit around the page edges, plus 0, 3 and 5 bytes, so the end can fall anywhere in a
    // page. The i * 13 + size pattern makes files of different sizes differ at the same offset.
    const std::vector<std::size_t> sizes = {0, 3, 5, page - 1, page, page + 1, 2 * page, 3 * page + 123};
    std::map<std::string, Bytes> contents;
    for (const std::size_t size : sizes) {
        Bytes data(size);
        for (std::size_t i = 0; i < size; ++i)
            data[i] = static_cast<std::uint8_t>(i * 13 + size);
        const std::string name = "f" + std::to_string(size);
        std::ofstream(dir.filePath(QString::fromStdString(name)).toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char *>(data.data()), static_cast<std::streamsize>(data.size()));
        contents[name] = data;
    }
    const auto listing = listFolder(dir.path().toStdString());
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->entries.size(), sizes.size());
    for (const ListedEntry &e : listing->entries) {
        const Bytes &data = contents.at(e.name);
        const std::uint64_t size = data.size();
        // Reads first, so the end is found by reading; then the figures.
        for (const bool sizeFirst : {false, true}) {
            const auto opened = FileSource::openIn(listing->folder, e);
            ASSERT_TRUE(opened) << e.name;
            const auto &file = *opened;
            ByteReader r(*file);
            if (sizeFirst) {
                EXPECT_EQ(file->size(), size) << e.name;
            }
            // The stride of page / 2 + 1 lands offsets at shifting places within pages, some
            // straddling a boundary. For sizes under 4 the loop does not run.
            for (std::uint64_t off = 0; off + 4 <= size; off += page / 2 + 1)
                EXPECT_EQ(r.u32(off), data[off] | (data[off + 1] << 8) | (data[off + 2] << 16) |
                                          (std::uint32_t{data[off + 3]} << 24))
                    << e.name << " at " << off;
            if (size >= 4) {
                EXPECT_TRUE(r.u32(size - 4)) << e.name;
            }
            // For size 5 this reads at 2 and needs byte 5. For sizes 0 to 3 it reads at 0 and
            // needs four bytes that are not there.
            EXPECT_FALSE(r.u32(size - std::min<std::uint64_t>(size, 3))) << e.name << ": past the end";
            EXPECT_FALSE(r.u8(size)) << e.name;
            // The offset lies a whole page past the end, so it must fail even though no read has
            // reached that page.
            EXPECT_FALSE(r.u8(size + page)) << e.name << ": a page wholly past the end";
            EXPECT_EQ(r.size(), size) << e.name;
            EXPECT_TRUE(r.contains(size, 0)) << e.name;
            EXPECT_FALSE(r.contains(size, 1)) << e.name;
            // Clamped to what is left after the middle. For size 5 that is 5 - 2 = 3 bytes.
            EXPECT_EQ(r.subClamped(size / 2, 10 * page).size(), size - size / 2) << e.name;
            EXPECT_EQ(r.subClamped(size + 1, 4).size(), 0u) << e.name;
            const auto all = r.bytes(0, size, size);
            ASSERT_TRUE(all) << e.name;
            EXPECT_EQ(*all, data) << e.name;
            // One byte more than the file is refused, even with a cap that allows it.
            EXPECT_FALSE(r.bytes(0, size + 1, size + 1)) << e.name;
        }
    }
}

TEST(PeBounds, AFileOpenedFromItsListingCountsAsAFileOpenedByPath) {
    // The walk's probe learns a file's end from its reads: on every cut of a
    // file, and on headers that point past the end, it must count what a
    // file opened by path (whose size is asked first) counts.
    PeLayout l;
    // l receives the offsets of the built file's headers and resource section, which are used
    // below to patch it.
    const Bytes good = buildPe(sampleResources(), false, &l);
    std::vector<Bytes> files;
    // Cuts at every fifth byte, from empty up to one short of the whole file.
    for (std::size_t len = 0; len < good.size(); len += 5)
        files.emplace_back(good.begin(), good.begin() + static_cast<long>(len));
    Bytes rootPastTheEnd = good;
    // Sets the root directory's named count to 0xFFFF, so its entries claim to run past the
    // section.
    put16(rootPastTheEnd, l.resourceSection + 12, 0xFFFF);
    files.push_back(rootPastTheEnd);
    // The same damaged file cut 40 bytes into the resource section.
    files.emplace_back(rootPastTheEnd.begin(), rootPastTheEnd.begin() + static_cast<long>(l.resourceSection + 40));
    files.push_back(good);
    QTemporaryDir dir;
    for (std::size_t i = 0; i < files.size(); ++i)
        std::ofstream(dir.filePath(QStringLiteral("f%1.exe").arg(i)).toStdString(), std::ios::binary)
            .write(reinterpret_cast<const char *>(files[i].data()), static_cast<std::streamsize>(files[i].size()));
    const auto listing = listFolder(dir.path().toStdString());
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->entries.size(), files.size());
    int withIcons = 0;
    for (const ListedEntry &e : listing->entries) {
        // stoul reads the digits after "f" and stops at ".exe", giving the index into files.
        const Bytes &bytes = files.at(std::stoul(e.name.substr(1)));
        const auto probed = IconLibrary::loadIn(listing->folder, e, CutCopy::ShowHeld);
        const auto opened = IconLibrary::load(dir.path().toStdString() + "/" + e.name, CutCopy::ShowHeld);
        ASSERT_EQ(probed.has_value(), opened.has_value()) << e.name << ", " << bytes.size() << " bytes";
        // When both fail, they must fail with the same error, and the bytes in memory must show no
        // groups either.
        if (!probed) {
            EXPECT_EQ(probed.error(), opened.error()) << e.name;
            EXPECT_EQ(countIn(bytes), 0u) << e.name;
            continue;
        }
        // Counts, kind and size must match between the two ways of opening and the in-memory
        // reference. fileSize must be the real length even though the listing never gave it.
        EXPECT_EQ(probed->count(), opened->count()) << e.name << ", " << bytes.size() << " bytes";
        EXPECT_EQ(static_cast<std::size_t>(probed->count()), countIn(bytes)) << e.name;
        EXPECT_EQ(probed->kind(), opened->kind()) << e.name;
        EXPECT_EQ(probed->fileSize(), bytes.size()) << e.name;
        withIcons += probed->count() > 0;
    }
    EXPECT_GE(withIcons, 3) << "the whole file, the root cut by the section's end, and late cuts hold icons";
}

TEST(PeResources, GroupsComeInStoredOrderNamedFirst) {
    // Each check runs on both a PE32 and a PE32+ build.
    for (bool plus : {false, true}) {
        const Bytes file = buildPe(sampleResources(), plus);
        MemorySource src(file);
        const IconLibrary lib = test::shownLibrary(src);
        EXPECT_EQ(lib.kind(), plus ? ContainerKind::Pe32Plus : ContainerKind::Pe32);
        ASSERT_EQ(lib.count(), 5);
        std::vector<std::string> names;
        for (const auto &n : lib.groupNames())
            names.push_back(n.toString());
        // Named groups come first (MAIN before ZAPP), then numbered ones in ascending order (3, 7,
        // 100).
        EXPECT_EQ(names, (std::vector<std::string>{"MAIN", "ZAPP", "3", "7", "100"}));
        for (int i = 0; i < 5; ++i) {
            const auto img = lib.image(i);
            EXPECT_TRUE(img) << i << ": " << img.error().message();
        }
    }
}

// Group 1 appears under two languages, with 0x407 naming icon 1 and 0x409 naming icon 2. It must
// count once, and the pixel checked is icon 1's colour.
TEST(PeResources, SeveralLanguagesOfOneGroupCountOnceAndUseTheFirst) {
    std::vector<PeResource> r;
    r.push_back({restype::Icon, u"", 1, 0x409, buildDib(32, 32, 24, 0x000000FF)});
    r.push_back({restype::Icon, u"", 2, 0x409, buildDib(32, 32, 24, 0x0000FF00)});
    r.push_back({restype::GroupIcon, u"", 1, 0x407, buildGroup({{32, 32, 24, 1}})});
    r.push_back({restype::GroupIcon, u"", 1, 0x409, buildGroup({{32, 32, 24, 2}})});
    const Bytes file = buildPe(r);
    MemorySource src(file);
    const IconLibrary lib = test::shownLibrary(src);
    ASSERT_EQ(lib.count(), 1);
    const auto img = lib.image(0);
    ASSERT_TRUE(img) << img.error().message();
    EXPECT_EQ(toQImage(*img).pixel(5, 5), qRgb(0, 0, 255)) << "the first language (0x407) names icon 1";
}

// Group 1 names icon 99, which does not exist. It still counts, so count() is 2, but its image
// fails with NoImage while group 2 draws.
TEST(PeResources, AGroupWhoseIconIsMissingStillCounts) {
    std::vector<PeResource> r;
    r.push_back({restype::Icon, u"", 1, 0x409, buildDib(32, 32, 8)});
    r.push_back({restype::GroupIcon, u"", 1, 0x409, buildGroup({{32, 32, 8, 99}})});
    r.push_back({restype::GroupIcon, u"", 2, 0x409, buildGroup({{32, 32, 8, 1}})});
    const Bytes file = buildPe(r);
    MemorySource src(file);
    const IconLibrary lib = test::shownLibrary(src);
    ASSERT_EQ(lib.count(), 2);
    const auto missing = lib.image(0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, ErrorKind::NoImage);
    const auto present = lib.image(1);
    EXPECT_TRUE(present) << present.error().message();
}

// Why a group gives no picture: past either end, no image that can be drawn,
// or a budget that cannot pay for decoding the image or for scaling it.
TEST(PeResources, AnImageThatCannotBeDrawnSaysWhy) {
    // The decode charge is 48 × 48 = 2304. Scaling to 32 adds 2304 + 1024 = 3328, so the scaled
    // case needs 5632, and one less than each total fails.
    constexpr std::uint64_t kDecode48 = 48 * 48; // what decoding the 48 by 48 image is charged
    constexpr std::uint64_t kScaleTo32 = 48 * 48 + 32 * 32;
    constexpr std::uint64_t kUnlimited = UINT64_MAX;
    std::vector<PeResource> r;
    r.push_back({restype::Icon, u"", 1, 0x409, buildDib(48, 48, 32)});
    // Sixty-four bytes of 0xAB that do not decode as an image.
    r.push_back({restype::Icon, u"", 2, 0x409, Bytes(64, 0xAB)});
    r.push_back({restype::GroupIcon, u"", 1, 0x409, buildGroup({{48, 48, 32, 1}})});
    r.push_back({restype::GroupIcon, u"", 2, 0x409, buildGroup({{32, 32, 8, 2}})}); // junk that does not decode
    r.push_back({restype::GroupIcon, u"", 3, 0x409, buildGroup({})});               // no image at all
    const Bytes file = buildPe(r);
    MemorySource src(file);
    const IconLibrary lib = test::shownLibrary(src);
    // All three groups count, including the two that cannot draw, so count() counts groups, not
    // drawable pictures.
    ASSERT_EQ(lib.count(), 3);
    struct Case {
        const char *what;
        int index;
        int size;
        std::uint64_t pixels; // the budget's; kUnlimited for none
        std::optional<ErrorKind> expected;
    } cases[] = {
        {"drawn at its own size", 0, 48, kDecode48, std::nullopt},
        {"scaled", 0, 32, kDecode48 + kScaleTo32, std::nullopt},
        {"before the first", -1, 32, kUnlimited, ErrorKind::NoSuchGroup},
        {"past the last", 3, 32, kUnlimited, ErrorKind::NoSuchGroup},
        {"an image that does not decode", 1, 32, kUnlimited, ErrorKind::NoImage},
        {"a group without images", 2, 32, kUnlimited, ErrorKind::NoImage},
        {"no budget for decoding", 0, 48, kDecode48 - 1, ErrorKind::BudgetExhausted},
        {"no budget for scaling", 0, 32, kDecode48 + kScaleTo32 - 1, ErrorKind::BudgetExhausted},
    };
    for (const Case &c : cases) {
        WorkBudget budget(c.pixels, 0);
        // With kUnlimited no budget is passed at all, so those cases fail only for their own
        // reasons.
        const auto img = lib.image(c.index, c.size, c.pixels == kUnlimited ? nullptr : &budget);
        if (!c.expected) {
            ASSERT_TRUE(img) << c.what << ": " << img.error().message();
            EXPECT_EQ(img->width, c.size) << c.what;
            EXPECT_EQ(img->height, c.size) << c.what;
        } else {
            ASSERT_FALSE(img) << c.what;
            EXPECT_EQ(img.error().kind, *c.expected) << c.what << ": " << img.error().message();
        }
    }
}

TEST(IconChoice, ExactSizeThenDeepestThenNearest) {
    // Converts size and bit pairs into entries the way a file stores them: 256 becomes 0 in the
    // width and height fields.
    auto entries = [](std::vector<std::pair<int, int>> sizeBits) {
        std::vector<IconEntry> out;
        for (auto [s, b] : sizeBits) {
            IconEntry e;
            e.width = e.height = (s == 256 ? 0 : s);
            e.bitCount = b;
            out.push_back(e);
        }
        return out;
    };
    struct Case {
        std::vector<std::pair<int, int>> group;
        int size;
        int expected;
    } cases[] = {
        {{{16, 4}, {32, 8}, {32, 32}, {48, 32}}, 32, 2},
        {{{16, 4}, {32, 8}, {32, 32}, {48, 32}}, 16, 0},
        {{{48, 8}, {16, 32}}, 32, 1},  // equal distance: the deeper wins
        {{{48, 32}, {16, 32}}, 32, 0}, // full tie: the first wins
        {{{256, 32}, {64, 4}}, 32, 1}, // 0 in the file means 256
        {{{32, 4}, {32, 24}, {32, 8}}, 32, 1},
        {{}, 32, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chooseIconEntry(entries(c.group), c.size), c.expected);
}

// An image the file does not hold, or whose header is not one we read, is
// measured by its directory's hints (0 meaning 256) and says which it was.
TEST(IconChoice, AnImageWithoutAReadableHeaderIsMeasuredByItsHints) {
    // missing has no data, and unreadable points at 64 junk bytes. Both take their size from
    // hints, where width 0 reads as 256 and height 48 stays 48.
    const std::vector<std::uint8_t> junk(64, 0xAB);
    const MemorySource source(junk);
    IconEntry missing;
    missing.width = 0;
    missing.height = 48;
    missing.bitCount = 8;
    IconEntry unreadable = missing;
    unreadable.data = ByteReader(source);
    const StoredImageInfo a = measureStoredImage(missing);
    EXPECT_EQ(a.state, StoredImageState::Missing);
    EXPECT_EQ(a.width, 256);
    EXPECT_EQ(a.height, 48);
    EXPECT_EQ(a.bitCount, 8);
    EXPECT_FALSE(a.fromHeader());
    const StoredImageInfo b = measureStoredImage(unreadable);
    EXPECT_EQ(b.state, StoredImageState::Unreadable);
    EXPECT_EQ(b.width, 256);
    EXPECT_EQ(b.bitCount, 8);
    EXPECT_EQ(storedImageStateName(b.state), "unreadable");
    // Neither is ever tried for a picture at a size: it would not decode.
    EXPECT_TRUE(chooseIconImages({missing, unreadable}, 32, ImageUse::Picture).empty());
    EXPECT_EQ(chooseIconImages({missing, unreadable}, 32, ImageUse::Drawn), std::vector<int>{0});
}

TEST(IconChoice, ABitCountOfZeroIsReadFromTheImage) {
    std::vector<PeResource> r;
    r.push_back({restype::Icon, u"", 1, 0x409, buildDib(32, 32, 4, 0x000000FF)});
    r.push_back({restype::Icon, u"", 2, 0x409, buildDib(32, 32, 32, 0x0000FF00)});
    // Both entries claim 0 bits; the images say 4 and 32.
    r.push_back({restype::GroupIcon, u"", 1, 0x409, buildGroup({{32, 32, 0, 1}, {32, 32, 0, 2}})});
    const Bytes file = buildPe(r);
    MemorySource src(file);
    const auto img = test::shownLibrary(src).image(0);
    ASSERT_TRUE(img) << img.error().message();
    EXPECT_EQ(qGreen(toQImage(*img).pixel(3, 3)), 255);
}

TEST(IconDecode, EveryDepthWithItsMask) {
    // maskLeft masks the left half. Pixel (2, 10) must come out transparent and (20, 10) opaque
    // red, for each depth.
    for (int bits : {1, 4, 8, 24, 32}) {
        const Bytes dib = buildDib(32, 32, bits, 0x00FF0000, /*maskLeft=*/true);
        MemorySource src(dib);
        const QImage img = toQImage(decodeIconImage(ByteReader(src)));
        ASSERT_FALSE(img.isNull()) << bits;
        ASSERT_EQ(img.size(), QSize(32, 32));
        EXPECT_EQ(qAlpha(img.pixel(2, 10)), 0) << bits << ": masked half transparent";
        EXPECT_EQ(img.pixel(20, 10), qRgba(255, 0, 0, 255)) << bits << ": colour half opaque red";
    }
}

TEST(IconDecode, ThirtyTwoBitAlphaWinsUnlessItIsAllZero) {
    // Alpha 0x80 in every pixel overrides the mask on both halves. In noAlpha the alpha bytes are
    // all zero, so the mask decides: 0 on the left, 255 on the right.
    Bytes withAlpha = buildDib(16, 16, 32, 0x80FF0000, true);
    MemorySource a(withAlpha);
    const QImage ai = toQImage(decodeIconImage(ByteReader(a)));
    ASSERT_FALSE(ai.isNull());
    EXPECT_EQ(qAlpha(ai.pixel(1, 1)), 0x80) << "alpha wins over the mask";
    EXPECT_EQ(qAlpha(ai.pixel(12, 1)), 0x80);

    Bytes noAlpha = buildDib(16, 16, 32, 0x00FF0000, true);
    MemorySource b(noAlpha);
    const QImage bi = toQImage(decodeIconImage(ByteReader(b)));
    EXPECT_EQ(qAlpha(bi.pixel(1, 1)), 0);
    EXPECT_EQ(qAlpha(bi.pixel(12, 1)), 255);
}

TEST(IconDecode, CutShortMaskIsOpaqueCutShortColoursAreBroken) {
    Bytes dib = buildDib(32, 32, 8, 0x00FF0000, true);
    // The mask of a 32-wide image is 1 bit a pixel: 4 bytes a row (already aligned) × 32 rows =
    // 128 bytes.
    const std::size_t maskBytes = 4 * 32;
    // Dropping the whole mask leaves the colours intact, so the picture is opaque. Dropping one
    // byte more cuts the colours, and decoding gives nothing.
    Bytes noMask(dib.begin(), dib.end() - static_cast<long>(maskBytes));
    MemorySource a(noMask);
    const QImage img = toQImage(decodeIconImage(ByteReader(a)));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(qAlpha(img.pixel(2, 2)), 255);

    Bytes noColours(dib.begin(), dib.end() - static_cast<long>(maskBytes) - 1);
    MemorySource b(noColours);
    EXPECT_TRUE(decodeIconImage(ByteReader(b)).isNull());
}

TEST(IconDecode, RejectsImpossibleHeaders) {
    struct Case {
        const char *what;
        std::size_t field;
        std::uint32_t value;
    } cases[] = {
        {"negative height", 8, static_cast<std::uint32_t>(-64)},
        {"INT32_MIN height", 8, 0x80000000u},
        {"zero width", 4, 0},
        {"huge width", 4, 100000},
        {"header size too small", 0, 12},
        {"unknown depth", 14, 7},
        {"palette larger than the depth allows", 32, 300},
    };
    // Each case patches a fresh 32 × 32, 8-bit DIB. Offset 14 is a 16-bit field, so it is written
    // with put16.
    for (const Case &c : cases) {
        Bytes dib = buildDib(32, 32, 8);
        if (c.field == 14)
            put16(dib, c.field, c.value);
        else
            put32(dib, c.field, c.value);
        MemorySource src(dib);
        EXPECT_TRUE(decodeIconImage(ByteReader(src)).isNull()) << c.what;
    }
}

TEST(PeBounds, BrokenHeadersGiveNoIconsNeverACrash) {
    PeLayout l;
    const Bytes good = buildPe(sampleResources(), false, &l);
    // The unbroken file holds five groups, so a count of 0 below means the damage was refused.
    ASSERT_EQ(countIn(good), 5u);
    struct Case {
        const char *what;
        std::size_t at;
        std::uint32_t value;
        int width;
        std::size_t expected;
    } cases[] = {
        {"e_lfanew past the end", 0x3C, static_cast<std::uint32_t>(good.size()), 4, 0},
        {"e_lfanew at the last 4 bytes", 0x3C, static_cast<std::uint32_t>(good.size() - 4), 4, 0},
        {"e_lfanew UINT32_MAX", 0x3C, UINT32_MAX, 4, 0},
        {"unknown optional magic", l.optionalHeader, 0x107, 2, 0},
        {"two data directories only", l.optionalHeader + 92, 2, 4, 0},
        {"resource RVA in no section", l.optionalHeader + 96 + 16, 0x90000, 4, 0},
        {"section raw data past the end", l.sectionTable + 20, static_cast<std::uint32_t>(good.size()), 4, 0},
        {"section count 0xFFFF", l.peOffset + 6, 0xFFFF, 2, 5},
        {"root named count 0xFFFF: entries past the section are dropped", l.resourceSection + 12, 0xFFFF, 2, 5},
        {"optional header size past the end", l.peOffset + 20, 0xFFFF, 2, 0},
    };
    for (const Case &c : cases) {
        Bytes bad = good;
        if (c.width == 2)
            put16(bad, c.at, c.value);
        else
            put32(bad, c.at, c.value);
        EXPECT_EQ(countIn(bad), c.expected) << c.what;
        MemorySource src(bad);
        const IconLibrary lib = test::shownLibrary(src);
        // Every group that remains is drawn and the result ignored, only to show that drawing
        // damaged input ends without a crash.
        for (int i = 0; i < lib.count(); ++i)
            (void)lib.image(i);
    }
}

TEST(PeBounds, AnOffsetPointingBackUpTheTreeEndsQuickly) {
    PeLayout l;
    const Bytes good = buildPe(sampleResources(), false, &l);
    const std::vector<std::string> names = groupNamesIn(good);
    ASSERT_EQ(names.size(), 5u);
    // The first type (the images) made the root itself: the group directory
    // is whole, so every group is still listed, and no image can be found.
    Bytes bad = good;
    // Past the 16-byte root directory header, the first entry's offset field gets only the
    // subdirectory bit, which points it at offset 0, the root itself.
    put32(bad, l.resourceSection + 16 + 4, 0x80000000u);
    MemorySource src(bad);
    const IconLibrary lib = test::shownLibrary(src);
    EXPECT_EQ(groupNamesIn(bad), names);
    for (int i = 0; i < lib.count(); ++i)
        EXPECT_FALSE(lib.image(i)) << i;
    // Every type entry pointing at the root: the root is no type's table, so
    // the types are never listed as groups that cannot draw; the file holds
    // no icons.
    Bytes loop = good;
    // Both type entries, 8 bytes apart, are made to point at the root.
    for (int i = 0; i < 2; ++i)
        put32(loop, l.resourceSection + 16 + 8 * i + 4, 0x80000000u);
    EXPECT_EQ(groupNamesIn(loop), std::vector<std::string>{});
}

TEST(PeBounds, EveryTruncationIsHandled) {
    const Bytes good = buildPe(sampleResources());
    MemorySource wholeSource(good);
    const IconLibrary whole = test::shownLibrary(wholeSource);
    const std::vector<std::string> names = groupNamesIn(good);
    ASSERT_EQ(names.size(), 5u);
    // A copy cut anywhere shows the first of the file's own groups, in their
    // order, and of those only pictures the whole file has: a cut never
    // invents one.
    for (std::size_t len = 0; len < good.size(); len += 7) {
        Bytes cut(good.begin(), good.begin() + static_cast<long>(len));
        const std::vector<std::string> shown = groupNamesIn(cut);
        ASSERT_LE(shown.size(), names.size()) << len;
        // A name cut off is shown empty, never as another's.
        for (std::size_t k = 0; k < shown.size(); ++k)
            EXPECT_TRUE(shown[k] == names[k] || shown[k].empty()) << len << ": " << shown[k];
        MemorySource src(cut);
        const IconLibrary lib = test::shownLibrary(src);
        // Any picture a cut copy draws must equal, pixel for pixel, what the whole file draws for
        // that group.
        for (int i = 0; i < lib.count(); ++i) {
            const auto picture = lib.image(i);
            if (picture) {
                const auto original = whole.image(i);
                ASSERT_TRUE(original) << original.error().message();
                EXPECT_EQ(picture->pixels, original->pixels) << len << " group " << i;
            }
        }
    }
}

TEST(IconFiles, ThingsThatAreNotIconFilesCountZero) {
    QTemporaryDir dir;
    // Writes the bytes under the given name and returns the path. The extensions alone must not
    // make a file count.
    auto write = [&](const char *name, const Bytes &b) {
        const std::string p = dir.filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
        return p;
    };
    // The first four are not PE at all: an ELF header, plain text, an empty file and a bare "MZ".
    const Bytes elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes text = {'h', 'e', 'l', 'l', 'o', '\n'};
    const Bytes mzOnly = {'M', 'Z'};
    // A 64-byte DOS header whose e_lfanew field is zero. It points back at the "MZ" start, where
    // no PE signature is found.
    Bytes dosProgram(0x40, 0);
    dosProgram[0] = 'M';
    dosProgram[1] = 'Z';
    EXPECT_EQ(test::shownLibrary(write("elf.exe", elf)).count(), 0);
    EXPECT_EQ(test::shownLibrary(write("text.dll", text)).count(), 0);
    EXPECT_EQ(test::shownLibrary(write("empty.exe", {})).count(), 0);
    EXPECT_EQ(test::shownLibrary(write("mz.exe", mzOnly)).count(), 0);
    EXPECT_EQ(test::shownLibrary(write("dos.exe", dosProgram)).count(), 0);
    // A folder given as a path counts zero.
    EXPECT_EQ(test::shownLibrary(dir.path().toStdString()).count(), 0);
    // A real PE through the same write counts five, showing that the zeros above come from the
    // content.
    EXPECT_EQ(test::shownLibrary(write("ok.dll", buildPe(sampleResources()))).count(), 5);
}
