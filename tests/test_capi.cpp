// SPDX-License-Identifier: MIT
// The C API through liborvanta.so itself: every container kind, every error
// a file or a caller can cause, memory and path giving the same answers, and
// handles used from several threads.
#include <orvanta/orvanta.h>

#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Every fixture name in these tests is joined to this directory, which comes from the
// ORVANTA_FIXTURES_DIR macro given at build time.
const fs::path kFixtures = ORVANTA_FIXTURES_DIR;

// Reads the stream byte by byte until its end, so the whole file, binary included, lands in one
// vector that the tests hand to orvanta_open_memory or alter before writing back.
Bytes readAll(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Everything the API says about a file, in one comparable value.
struct Answers {
    // Filled by orvanta_kind and compared against the ORVANTA_KIND_* constant each case expects.
    int kind = 0;
    std::string description;
    // Each row is built in answers(): a group at index 0 with id 1, language 1033 and one 16x16
    // 8-bit DIB of 1384 bytes becomes "0 #1 1033 16x16-8D1384".
    std::vector<std::string> groups; // index, id or name, language, images
    std::vector<Bytes> icos;
    std::vector<Bytes> pngs;
    // The defaulted comparison checks every field, so handles agree only when kind, description,
    // every listing row and every .ico and PNG byte match.
    bool operator==(const Answers &) const = default;
};

// Walks every group in index order, adding one listing row, the group's .ico copy and its PNG at
// size 0 for each. EXPECT rather than ASSERT keeps the walk going after a failed call, so one bad
// answer still yields a comparable value.
Answers answers(orvanta_file *f) {
    Answers a;
    EXPECT_EQ(orvanta_kind(f, &a.kind), ORVANTA_OK);
    char *text = nullptr;
    EXPECT_EQ(orvanta_description(f, &text), ORVANTA_OK);
    // The description is handed out as a string the caller gives back through orvanta_free, copied
    // into the std::string first.
    a.description = text;
    orvanta_free(text);
    std::uint32_t count = 0;
    EXPECT_EQ(orvanta_group_count(f, &count), ORVANTA_OK);
    for (std::uint32_t i = 0; i < count; ++i) {
        orvanta_group g{};
        EXPECT_EQ(orvanta_group_info(f, i, &g), ORVANTA_OK);
        // The index reported in the group must be the one asked for; the listing row records it as
        // well.
        EXPECT_EQ(g.index, i);
        std::string row = std::to_string(g.index) + " " +
                          (g.has_id ? "#" + std::to_string(g.resource_id) : std::string(g.name)) + " " +
                          std::to_string(g.language);
        for (std::uint32_t k = 0; k < g.image_count; ++k) {
            orvanta_image im{};
            EXPECT_EQ(orvanta_image_info(f, i, k, &im), ORVANTA_OK);
            row += " " + std::to_string(im.width) + "x" + std::to_string(im.height) + "-" +
                   std::to_string(im.bit_count) + (im.is_png ? "P" : "D") + std::to_string(im.byte_size);
        }
        // One past the last image is asked for on purpose: the test expects
        // ORVANTA_E_NO_SUCH_GROUP here, not a separate image code.
        orvanta_image past{};
        EXPECT_EQ(orvanta_image_info(f, i, g.image_count, &past), ORVANTA_E_NO_SUCH_GROUP);
        a.groups.push_back(row);
        std::uint8_t *bytes = nullptr;
        std::size_t size = 0;
        EXPECT_EQ(orvanta_group_ico(f, i, &bytes, &size), ORVANTA_OK);
        a.icos.emplace_back(bytes, bytes + size);
        orvanta_free(bytes);
        // Size 0 is the value used throughout these tests when no particular size is wanted; the
        // PNG bytes become part of the comparison.
        EXPECT_EQ(orvanta_image_png(f, i, 0, &bytes, &size), ORVANTA_OK);
        a.pngs.emplace_back(bytes, bytes + size);
        orvanta_free(bytes);
    }
    return a;
}

// The destructor calls orvanta_close whatever f holds, including nullptr when an open failed, and
// runs even when an ASSERT leaves the test early.
struct Handle {
    orvanta_file *f = nullptr;
    ~Handle() { orvanta_close(f); }
};

} // namespace

// One handle per way of opening a file; all three must give the answers of the path handle, byte
// for byte.
TEST(CApi, EveryKindAnswersAlikeByPathDescriptorAndMemory) {
    const struct {
        const char *file;
        int kind;
        const char *description;
        std::uint32_t groups;
    } cases[] = {
        {"pe32_icons.dll", ORVANTA_KIND_PE32, "Libreria di icone \xC3\xA8 prova", 5},
        {"pe32plus_icons.exe", ORVANTA_KIND_PE32_PLUS, "Icon test program", 3},
        {"ne_icons.icl", ORVANTA_KIND_NE, "", 4},
        {"ne_version.exe", ORVANTA_KIND_NE, "Programma a 16 bit: caff\xC3\xA8 da 1 \xE2\x82\xAC", 1},
        {"multi.ico", ORVANTA_KIND_ICO, "", 1},
        {"pe32_noicons.dll", ORVANTA_KIND_PE32, "Library without icons", 0},
    };
    // The group counts below are what later tests rely on: pe32_icons.dll has 5 groups, so index 5
    // there is the first past the end.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = kFixtures / c.file;
        Handle byPath, byFd, byMemory;
        ASSERT_EQ(orvanta_open_path(path.c_str(), &byPath.f), ORVANTA_OK);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(orvanta_open_fd(fd, &byFd.f), ORVANTA_OK);
        ::close(fd); // the library reads its own duplicate
        Bytes bytes = readAll(path);
        ASSERT_EQ(orvanta_open_memory(bytes.data(), bytes.size(), &byMemory.f), ORVANTA_OK);
        std::fill(bytes.begin(), bytes.end(), 0); // the library keeps its own copy

        // Answers by path are the reference; the fd and memory handles are compared against them
        // whole, after the caller's descriptor is closed and its buffer zeroed.
        const Answers expected = answers(byPath.f);
        EXPECT_EQ(expected.kind, c.kind);
        EXPECT_EQ(expected.description, c.description);
        EXPECT_EQ(expected.groups.size(), c.groups);
        // An .ico starts with a 6-byte header whose reserved first field is 0 and whose type is 1
        // for icons; bytes 0 and 2 are the low bytes of those fields.
        for (const Bytes &ico : expected.icos)
            EXPECT_TRUE(ico.size() > 6 && ico[0] == 0 && ico[2] == 1);
        // The first four bytes of the PNG signature; size above 8 means the full signature fits.
        for (const Bytes &png : expected.pngs)
            EXPECT_TRUE(png.size() > 8 && std::memcmp(png.data(), "\x89PNG", 4) == 0);
        EXPECT_EQ(answers(byFd.f), expected);
        EXPECT_EQ(answers(byMemory.f), expected);
    }
}

TEST(CApi, AnNeImageIsListedAsStoredAndCopiedOnlyWhenMeasured) {
    // NE resources are padded to the alignment unit (16 bytes here): an image
    // its header measures is listed and copied at its own length; one it
    // cannot measure is listed at the padded length the file stores, and an
    // .ico copy of it is refused rather than padded.
    namespace ne = orv::test::ne;
    // mono[1] is the 2440-byte DIB and wide[0] the 150-byte PNG named in the case table below.
    const std::vector<ne::IcoImage> mono = ne::readIco(kFixtures / "src/mono.ico");
    const std::vector<ne::IcoImage> wide = ne::readIco(kFixtures / "src/wide.ico");
    // The junk image keeps mono[0]'s other fields and only swaps in 20 bytes that hold no image,
    // so nothing in the data lets the library measure it.
    ne::IcoImage junk = mono[0];
    junk.data = readAll(kFixtures / "src/junk20.bin");
    const struct {
        const char *what;
        ne::IcoImage image;
        std::uint64_t listed;
        int readable;
        // Worked padding with 16-byte units: 2440 would pad to 2448 and 150 to 160, yet both are
        // listed at their own length; the 20 junk bytes pad to 32 and are listed as 32.
        int ico;
    } cases[] = {
        {"DIB of 2440 bytes", mono[1], 2440, 1, ORVANTA_OK},
        {"PNG of 150 bytes", wide[0], 150, 1, ORVANTA_OK},
        {"20 bytes of no image", junk, 32, 0, ORVANTA_E_NO_IMAGE},
    };
    // The argument 4 is the alignment shift of the built NE file: 1 << 4 gives the 16-byte unit
    // the case comment speaks of.
    ne::NeBuilder builder(4);
    std::uint16_t next = 1;
    // Each case becomes one group of one image; the value returned is used as the next group's id
    // and first image id, so groups added in order are numbered from 1 onward.
    for (const auto &c : cases)
        next = builder.addIconGroup(std::uint16_t{next}, {c.image}, next);
    const Bytes file = builder.build();
    Handle h;
    ASSERT_EQ(orvanta_open_memory(file.data(), file.size(), &h.f), ORVANTA_OK);
    // Group i is case i, because groups were added in the order of the table.
    for (std::uint32_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.what);
        orvanta_image im{};
        ASSERT_EQ(orvanta_image_info(h.f, i, 0, &im), ORVANTA_OK);
        EXPECT_EQ(im.byte_size, c.listed);
        EXPECT_EQ(im.is_readable, c.readable);
        std::uint8_t *bytes = nullptr;
        std::size_t size = 0;
        // The junk case must be refused with ORVANTA_E_NO_IMAGE; only accepted copies are parsed
        // back.
        ASSERT_EQ(orvanta_group_ico(h.f, i, &bytes, &size), c.ico);
        if (c.ico != ORVANTA_OK)
            continue;
        // Parsing the copy back shows the image bytes were copied at their measured length, with
        // none of the file's padding after them.
        const std::vector<ne::IcoImage> copied = ne::parseIco(Bytes(bytes, bytes + size));
        orvanta_free(bytes);
        ASSERT_EQ(copied.size(), 1u);
        EXPECT_EQ(copied[0].data, c.image.data);
    }
}

TEST(CApi, PicturesAtASizeAsPngAndRgba) {
    Handle h;
    ASSERT_EQ(orvanta_open_path((kFixtures / "pe32plus_icons.exe").c_str(), &h.f), ORVANTA_OK);
    // Sizes run from 1 to 1024, far below and above the icons in the file, so scaling both ways is
    // checked.
    for (const std::uint32_t size : {1u, 16u, 48u, 256u, 1024u}) {
        SCOPED_TRACE(size);
        std::uint8_t *png = nullptr;
        std::size_t length = 0;
        ASSERT_EQ(orvanta_image_png(h.f, 0, size, &png, &length), ORVANTA_OK);
        // A PNG has an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type, then
        // width at bytes 16 to 19 and height at 20 to 23; more than 24 bytes means both fit.
        ASSERT_GT(length, 24u);
        // Width is big-endian: size 256 reads as 00 00 01 00.
        EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], static_cast<int>(size)); // IHDR width
        orvanta_free(png);
        std::uint8_t *pixels = nullptr;
        std::uint32_t w = 0, hgt = 0;
        ASSERT_EQ(orvanta_image_rgba(h.f, 0, size, &pixels, &w, &hgt), ORVANTA_OK);
        EXPECT_EQ(w, size);
        EXPECT_EQ(hgt, size);
        // Only the alpha byte of each RGBA pixel is looked at, indexes 3, 7, 11 and so on; one
        // nonzero alpha proves the picture is not fully transparent.
        bool opaque = false;
        // The product is formed in size_t: 1024 x 1024 x 4 gives 4194304 bytes.
        for (std::size_t i = 3; i < std::size_t{w} * hgt * 4; i += 4)
            opaque = opaque || pixels[i] != 0;
        EXPECT_TRUE(opaque);
        orvanta_free(pixels);
    }
}

TEST(CApi, EveryErrorHasItsCodeAndText) {
    // The directory is cleared first so files left from an earlier run cannot change what an open
    // finds.
    const fs::path dir = fs::temp_directory_path() / "orvanta_capi_errors";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Bytes dll = readAll(kFixtures / "pe32_icons.dll");
    // Writes the bytes under the temporary directory and returns the path, so each case below
    // makes its own file inline.
    const auto put = [&](const char *name, const Bytes &b) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
        return (dir / name).string();
    };
    Bytes badMagic = dll;
    // Bytes 0x3C and 0x3D are the low half of the little-endian offset of the PE header; 24
    // further on, past the 4-byte signature and 20-byte file header, sits the optional header's
    // magic. With an offset of 0x80 the byte at 0x98 becomes 0x99, a magic of neither PE32 nor
    // PE32+.
    badMagic[dll[0x3C] + (dll[0x3D] << 8) + 24] = 0x99;
    const struct {
        std::string path;
        int error;
        int errnum;
    } opens[] = {
        {(dir / "missing.dll").string(), ORVANTA_E_NOT_FOUND, ENOENT},
        {dir.string(), ORVANTA_E_NOT_REGULAR_FILE, EISDIR},
        {put("text.exe", Bytes{'h', 'i', '\n'}), ORVANTA_E_NOT_A_WINDOWS_EXECUTABLE, 0},
        {put("cut.dll", Bytes(dll.begin(), dll.begin() + 0x20)), ORVANTA_E_TRUNCATED, 0},
        {put("odd.dll", badMagic), ORVANTA_E_MALFORMED, 0},
    };
    // Each failing open must report its code, leave no handle, and give an errno only when the
    // system refused; format errors have errno 0.
    for (const auto &c : opens) {
        SCOPED_TRACE(c.path);
        // f starts as a non-null value so the check below proves a failed open writes nullptr
        // rather than leaving f untouched.
        orvanta_file *f = reinterpret_cast<orvanta_file *>(1);
        EXPECT_EQ(orvanta_open_path(c.path.c_str(), &f), c.error);
        EXPECT_EQ(f, nullptr);
        EXPECT_EQ(orvanta_open_errno(), c.errnum);
        // With an errno the message is the system's text for it; otherwise it is the library's
        // text for the code.
        EXPECT_STREQ(orvanta_open_message(), c.errnum != 0 ? std::strerror(c.errnum) : orvanta_strerror(c.error));
    }
    // The directory is removed here, before the caller errors below, which need no files of their
    // own.
    fs::remove_all(dir);

    // What a caller can get wrong, and what a file without icons says.
    orvanta_file *f = nullptr;
    // A null path and a null buffer with a nonzero length are both caller errors.
    EXPECT_EQ(orvanta_open_path(nullptr, &f), ORVANTA_E_INVALID_ARGUMENT);
    EXPECT_EQ(orvanta_open_memory(nullptr, 3, &f), ORVANTA_E_INVALID_ARGUMENT);
    // Sizes no object can have: a code, not an exception through the C boundary.
    const std::uint8_t byte = 'M';
    // SIZE_MAX and PTRDIFF_MAX + 1 are lengths no object can have, so the call must refuse them
    // before touching the single byte behind the pointer.
    for (const std::size_t size : {SIZE_MAX, static_cast<std::size_t>(PTRDIFF_MAX) + 1}) {
        // f is reset to a non-null value each round so each size proves its own nullptr.
        f = reinterpret_cast<orvanta_file *>(1);
        EXPECT_EQ(orvanta_open_memory(&byte, size, &f), ORVANTA_E_INVALID_ARGUMENT) << size;
        EXPECT_EQ(f, nullptr);
        EXPECT_STREQ(orvanta_open_message(), orvanta_strerror(ORVANTA_E_INVALID_ARGUMENT)); // not an earlier open's
        EXPECT_EQ(orvanta_open_errno(), 0);
    }
    // A descriptor of -1 fails as a read with EBADF, unlike a bad path, which fails as not found.
    EXPECT_EQ(orvanta_open_fd(-1, &f), ORVANTA_E_READ_FAILED);
    EXPECT_EQ(orvanta_open_errno(), EBADF);
    Handle none;
    ASSERT_EQ(orvanta_open_path((kFixtures / "pe32_noicons.dll").c_str(), &none.f), ORVANTA_OK);
    std::uint8_t *bytes = nullptr;
    std::size_t size = 0;
    // A file without icons answers index 0 with ORVANTA_E_NO_ICON_RESOURCES, not with the
    // past-the-end code.
    EXPECT_EQ(orvanta_group_ico(none.f, 0, &bytes, &size), ORVANTA_E_NO_ICON_RESOURCES);
    Handle some;
    ASSERT_EQ(orvanta_open_path((kFixtures / "pe32_icons.dll").c_str(), &some.f), ORVANTA_OK);
    // pe32_icons.dll has 5 groups, so index 5 is the first past the end.
    EXPECT_EQ(orvanta_group_ico(some.f, 5, &bytes, &size), ORVANTA_E_NO_SUCH_GROUP);
    // One above ORVANTA_MAX_SIZE is refused as an argument, whatever the file holds.
    EXPECT_EQ(orvanta_image_png(some.f, 0, ORVANTA_MAX_SIZE + 1, &bytes, &size), ORVANTA_E_INVALID_ARGUMENT);
    // A null output pointer and a null handle are both caller errors.
    EXPECT_EQ(orvanta_group_ico(some.f, 0, nullptr, &size), ORVANTA_E_INVALID_ARGUMENT);
    EXPECT_EQ(orvanta_group_count(nullptr, nullptr), ORVANTA_E_INVALID_ARGUMENT);

    // Every code has its own text (the library's own fault apart from the
    // file's); unknown ones say so.
    std::vector<std::string> texts;
    // The codes from ORVANTA_E_NOT_FOUND to ORVANTA_E_INTERNAL are walked as consecutive integers;
    // 15 texts means 15 codes in that range.
    for (int code = ORVANTA_E_NOT_FOUND; code <= ORVANTA_E_INTERNAL; ++code)
        texts.emplace_back(orvanta_strerror(code));
    EXPECT_EQ(texts.size(), 15u);
    // After sorting, std::unique returns the end only when no two texts are equal, so every code
    // has a text of its own.
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end());
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "unknown error"), 0);
    // The first value past ORVANTA_E_INTERNAL stands for any code the library does not know.
    EXPECT_STREQ(orvanta_strerror(ORVANTA_E_INTERNAL + 1), "unknown error");
    EXPECT_STREQ(orvanta_strerror(ORVANTA_E_NOT_A_WINDOWS_EXECUTABLE), "not a Windows executable");
}

TEST(CApi, HandlesAcrossThreads) {
    // Each thread its own handle, and all of them one shared handle.
    const fs::path path = kFixtures / "ne_icons.icl";
    Handle shared;
    ASSERT_EQ(orvanta_open_path(path.c_str(), &shared.f), ORVANTA_OK);
    const Answers expected = answers(shared.f);
    // Each thread adds only to its own slot, so the counters need no lock; only the library's
    // handles are shared.
    std::vector<int> agreed(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 10; ++round) {
                Handle own;
                // A failed open ends the thread early, leaving its slot below 20, so the final
                // comparison fails.
                if (orvanta_open_path(path.c_str(), &own.f) != ORVANTA_OK)
                    return;
                // A bool adds 0 or 1; 10 rounds with two comparisons each gives 20 when every
                // answer matched.
                agreed[t] += answers(own.f) == expected;
                agreed[t] += answers(shared.f) == expected;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    // All 8 slots at 20 means every answer from every handle, private or shared, matched the one
    // taken before the threads started.
    EXPECT_EQ(agreed, std::vector<int>(8, 20));
}

TEST(CApi, ThreadsReadTheSameNamedGroupOfASharedHandle) {
    // The name handed out is made once and never written again: one thread
    // reads it while the other asks for the same group.
    Handle shared;
    ASSERT_EQ(orvanta_open_path((kFixtures / "pe32_icons.dll").c_str(), &shared.f), ORVANTA_OK);
    // Group 0 of pe32_icons.dll is named, not numbered, so its name pointer is what the threads
    // compare.
    orvanta_group first{};
    ASSERT_EQ(orvanta_group_info(shared.f, 0, &first), ORVANTA_OK);
    ASSERT_EQ(first.has_id, 0);
    ASSERT_STREQ(first.name, "MAIN");
    std::atomic<int> wrong{0};
    const auto reader = [&] {
        for (int round = 0; round < 2000; ++round) {
            orvanta_group g{};
            // g.name != first.name compares pointers: each call must hand out the very string
            // handed out first, not only equal text.
            if (orvanta_group_info(shared.f, 0, &g) != ORVANTA_OK || g.name != first.name ||
                std::strcmp(g.name, "MAIN") != 0)
                ++wrong;
        }
    };
    std::thread one(reader), other(reader);
    one.join();
    other.join();
    EXPECT_EQ(wrong.load(), 0);
    // The string taken before the threads still reads MAIN after both are done.
    EXPECT_STREQ(first.name, "MAIN");
}

TEST(CApi, VersionAsTextAndNumber) {
    EXPECT_EQ(orvanta_version_number(), static_cast<std::uint32_t>(ORVANTA_VERSION_NUMBER));
    // The expected text is built from the header's three version macros, joined with dots.
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", ORVANTA_VERSION_MAJOR, ORVANTA_VERSION_MINOR, ORVANTA_VERSION_PATCH);
    EXPECT_STREQ(orvanta_version(), text);
}

TEST(CApi, HostileFilesStopAtTheirBudgetOrHaveNoImage) {
    namespace hostile = orv::test::hostile;
    // Every hostile sample opens; its harm shows only when groups or images are asked for.
    for (const hostile::Sample &s : hostile::samples()) {
        SCOPED_TRACE(s.name);
        Handle h;
        ASSERT_EQ(orvanta_open_memory(s.bytes.data(), s.bytes.size(), &h.f), ORVANTA_OK);
        std::uint8_t *bytes = nullptr;
        std::size_t size = 0;
        const int ico = orvanta_group_ico(h.f, 0, &bytes, &size);
        // The bytes are given back only on success, the one case where the test knows they were
        // filled.
        if (ico == ORVANTA_OK)
            orvanta_free(bytes);
        // Names pick the two samples whose codes are known; the rest are only held to the list of
        // codes below.
        if (std::string(s.name) == "one-big-png-512-times") { // 512 copies of a PNG: more than its size may ask
            EXPECT_EQ(ico, ORVANTA_E_BUDGET_EXHAUSTED);
        }
        if (std::string(s.name) == "shared-group-absent-ids") { // the group names icons the file lacks
            EXPECT_EQ(ico, ORVANTA_E_NO_IMAGE);
            EXPECT_EQ(orvanta_image_png(h.f, 0, 32, &bytes, &size), ORVANTA_E_NO_IMAGE);
        }
        // Whatever the file claims, every call returns, with an answer or a reason.
        std::uint32_t count = 0;
        ASSERT_EQ(orvanta_group_count(h.f, &count), ORVANTA_OK);
        // At most 4 groups are asked, keeping the run short for samples that claim thousands.
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 4); ++i) {
            const int png = orvanta_image_png(h.f, i, 0, &bytes, &size);
            if (png == ORVANTA_OK)
                orvanta_free(bytes);
            // Any of these four codes is an acceptable answer; anything else, or a crash or hang,
            // fails the test.
            EXPECT_TRUE(png == ORVANTA_OK || png == ORVANTA_E_NO_IMAGE || png == ORVANTA_E_BUDGET_EXHAUSTED ||
                        png == ORVANTA_E_MALFORMED)
                << png;
        }
    }
}

namespace {

// Every call about every group of a file (listing, the group's .ico, its
// pictures at a few sizes as PNG and RGBA, and the same for its cursors),
// each as its status and what it handed out: asked twice over on one handle,
// or each on a handle of its own.
std::vector<std::pair<int, Bytes>> everyAnswer(const fs::path &path, bool handleEach) {
    using Call = std::function<std::pair<int, Bytes>(orvanta_file *)>;
    // Wraps a call of the form (file, bytes out, size out) into a Call that copies the bytes on
    // success, hands them back with orvanta_free and returns the status with the copy, empty on
    // failure.
    const auto bytesOf = [](auto call) {
        return [call](orvanta_file *f) {
            std::uint8_t *bytes = nullptr;
            std::size_t size = 0;
            const int status = call(f, &bytes, &size);
            Bytes out = status == ORVANTA_OK ? Bytes(bytes, bytes + size) : Bytes{};
            orvanta_free(bytes);
            return std::make_pair(status, out);
        };
    };
    // Listing results are turned into bytes so every call, listing or data, fits one comparable
    // pair type.
    const auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    std::vector<Call> calls;
    Handle first;
    // An unopenable file gives an empty answer, which the caller's ASSERT_FALSE catches.
    if (orvanta_open_path(path.c_str(), &first.f) != ORVANTA_OK)
        return {};
    std::uint32_t icons = 0, cursors = 0;
    EXPECT_EQ(orvanta_group_count(first.f, &icons), ORVANTA_OK);
    EXPECT_EQ(orvanta_cursor_count(first.f, &cursors), ORVANTA_OK);
    // Calls are planned from the first handle's counts, then run later on whichever handle the
    // mode asks for.
    for (std::uint32_t i = 0; i < icons; ++i) {
        orvanta_group g{};
        // The status is not checked here: on failure g stays zeroed, image_count is 0 and no image
        // calls are planned for that group.
        orvanta_group_info(first.f, i, &g);
        // Captured by value, so each Call keeps its own i (and k below) after the loops end.
        calls.push_back([=](orvanta_file *f) {
            orvanta_group got{};
            const int status = orvanta_group_info(f, i, &got);
            return std::make_pair(status, text(std::to_string(got.resource_id) + (got.name ? got.name : "") + "/" +
                                               std::to_string(got.language) + "/" + std::to_string(got.image_count)));
        });
        for (std::uint32_t k = 0; k < g.image_count; ++k)
            calls.push_back([=](orvanta_file *f) {
                orvanta_image im{};
                const int status = orvanta_image_info(f, i, k, &im);
                return std::make_pair(status, text(std::to_string(im.width) + "x" + std::to_string(im.height) + "-" +
                                                   std::to_string(im.bit_count) + "/" + std::to_string(im.byte_size)));
            });
        calls.push_back(
            bytesOf([=](orvanta_file *f, std::uint8_t **b, std::size_t *n) { return orvanta_group_ico(f, i, b, n); }));
        // Size 0 and six fixed sizes, each asked as PNG and as RGBA.
        for (const std::uint32_t size : {0u, 16u, 24u, 32u, 48u, 64u, 256u}) {
            calls.push_back(bytesOf([=](orvanta_file *f, std::uint8_t **b, std::size_t *n) {
                return orvanta_image_png(f, i, size, b, n);
            }));
            calls.push_back([=](orvanta_file *f) {
                std::uint8_t *pixels = nullptr;
                std::uint32_t w = 0, h = 0;
                const int status = orvanta_image_rgba(f, i, size, &pixels, &w, &h);
                // The RGBA buffer holds w x h pixels of 4 bytes: a 48 x 48 picture is 9216 bytes.
                Bytes out = status == ORVANTA_OK ? Bytes(pixels, pixels + std::size_t{w} * h * 4) : Bytes{};
                orvanta_free(pixels);
                return std::make_pair(status, out);
            });
        }
    }
    // Cursor groups get image info with hotspots and both .cur and Xcursor copies, but no PNG or
    // RGBA calls.
    for (std::uint32_t i = 0; i < cursors; ++i) {
        orvanta_group g{};
        orvanta_cursor_info(first.f, i, &g);
        for (std::uint32_t k = 0; k < g.image_count; ++k)
            calls.push_back([=](orvanta_file *f) {
                orvanta_image im{};
                std::uint32_t x = 0, y = 0;
                // The hotspot is asked only after the image info succeeded, so the first failing
                // status is the one recorded.
                int status = orvanta_cursor_image_info(f, i, k, &im);
                if (status == ORVANTA_OK)
                    status = orvanta_cursor_hotspot(f, i, k, &x, &y);
                return std::make_pair(status, text(std::to_string(im.width) + "@" + std::to_string(x) + "," +
                                                   std::to_string(y) + "/" + std::to_string(im.byte_size)));
            });
        calls.push_back(
            bytesOf([=](orvanta_file *f, std::uint8_t **b, std::size_t *n) { return orvanta_cursor_cur(f, i, b, n); }));
        calls.push_back(bytesOf(
            [=](orvanta_file *f, std::uint8_t **b, std::size_t *n) { return orvanta_cursor_xcursor(f, i, b, n); }));
    }
    std::vector<std::pair<int, Bytes>> out;
    // Every call runs twice: on one handle, the second round meets whatever the first round left
    // kept in it.
    for (int round = 0; round < 2; ++round) {
        for (const Call &call : calls) {
            // Shared mode puts every call on the first handle; otherwise each call gets a freshly
            // opened handle that starts with nothing kept and a whole budget.
            if (!handleEach) {
                out.push_back(call(first.f));
                continue;
            }
            Handle own;
            EXPECT_EQ(orvanta_open_path(path.c_str(), &own.f), ORVANTA_OK);
            out.push_back(call(own.f));
        }
    }
    return out;
}

// What a program listing a file group by group, then image by image, gets:
// the first failure, and how many groups it listed before.
struct Listing {
    // The first status other than OK, or OK when every group up to the limit listed.
    int status = ORVANTA_OK;
    std::uint32_t listed = 0;
    std::uint32_t count = 0;
};
// The ternaries pick the cursor or icon function of the same signature, so one walk serves both
// kinds.
Listing listGroups(orvanta_file *f, bool cursors, std::uint32_t most) {
    Listing l;
    EXPECT_EQ((cursors ? orvanta_cursor_count : orvanta_group_count)(f, &l.count), ORVANTA_OK);
    // At most `most` groups are walked; the limit bounds a hostile file claiming thousands.
    for (std::uint32_t i = 0; i < std::min(l.count, most); ++i) {
        orvanta_group g{};
        l.status = (cursors ? orvanta_cursor_info : orvanta_group_info)(f, i, &g);
        // The image walk stops at the first failing image, keeping that status.
        for (std::uint32_t k = 0; l.status == ORVANTA_OK && k < g.image_count; ++k) {
            orvanta_image im{};
            l.status = (cursors ? orvanta_cursor_image_info : orvanta_image_info)(f, i, k, &im);
        }
        // A group counts as listed only when its info and every image's info succeeded.
        if (l.status != ORVANTA_OK)
            break;
        ++l.listed;
    }
    return l;
}

// The table of both sample sets is built once, on the first call, and kept for later lookups.
const orv::test::hostile::Sample &hostileSample(const std::string &name) {
    static const auto all = [] {
        auto table = orv::test::hostile::samples();
        for (auto &s : orv::test::hostile::cursorGroupSamples())
            table.push_back(std::move(s));
        return table;
    }();
    for (const auto &s : all)
        if (s.name == name)
            return s;
    // An unknown name throws, which gtest reports as a failure of the calling test.
    throw std::out_of_range(name);
}

} // namespace

// Real files, icons and cursors alike, must give the same answers whether a handle is asked once
// per call or for everything twice.
TEST(CApi, OneHandleAnswersAsAHandleForEachCall) {
    // The handle's one budget and the groups it keeps change nothing a real
    // file answers, asked once or again.
    for (const char *name : {"pe32_icons.dll", "pe32plus_icons.exe", "ne_icons.icl", "ne_version.exe", "multi.ico",
                             "pe32_nonsquare.dll", "pe32_cursors.dll", "pe32plus_cursors.exe", "src/point.cur"}) {
        SCOPED_TRACE(name);
        const auto shared = everyAnswer(kFixtures / name, false);
        ASSERT_FALSE(shared.empty());
        // On a real file even the shared handle, asked everything twice, never runs out of budget.
        EXPECT_TRUE(std::none_of(shared.begin(), shared.end(),
                                 [](const auto &a) { return a.first == ORVANTA_E_BUDGET_EXHAUSTED; }));
        // Equal vectors mean the same status and the same bytes for every call, in the same order.
        EXPECT_TRUE(shared == everyAnswer(kFixtures / name, true));
    }
}

TEST(CApi, HostileListingsStopAtTheHandlesBudget) {
    // Thousands of groups in a few hundred KiB, each naming 512 images (or
    // named by a string of 65535 units): a program listing them meets the
    // end of the handle's budget within the first 512 groups, where the
    // command line stops too.
    const struct {
        const char *sample;
        bool cursors;
    } cases[] = {
        {"shared-group-absent-ids", false},      {"deep-shared-languages", false},
        {"overlapping-long-names", false},       {"ne-shared-entries", false},
        {"cursor-groups-shared", true},          {"cursor-groups-absent-ids", true},
        {"cursor-overlapping-long-names", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample);
        const Bytes &bytes = hostileSample(c.sample).bytes;
        Handle h;
        ASSERT_EQ(orvanta_open_memory(bytes.data(), bytes.size(), &h.f), ORVANTA_OK);
        // The walk is capped at 512 groups, the point where the comment says the command line
        // stops too.
        const Listing first = listGroups(h.f, c.cursors, 512);
        EXPECT_EQ(first.status, ORVANTA_E_BUDGET_EXHAUSTED);
        // Some groups list before the budget ends, and fewer than the file claims.
        EXPECT_GT(first.listed, 0u);
        EXPECT_LT(first.listed, first.count);
        // What was listed is kept and still answers; nothing past it is read.
        const Listing again = listGroups(h.f, c.cursors, 512);
        EXPECT_EQ(again.status, ORVANTA_E_BUDGET_EXHAUSTED);
        EXPECT_EQ(again.listed, first.listed);
        std::uint8_t *out = nullptr;
        std::size_t size = 0;
        // The data of the first group that did not list is refused for the same reason.
        EXPECT_EQ((c.cursors ? orvanta_cursor_cur : orvanta_group_ico)(h.f, first.listed, &out, &size),
                  ORVANTA_E_BUDGET_EXHAUSTED);
    }
}

TEST(CApi, HostilePicturesStopAtTheHandlesBudget) {
    // Thousands of groups naming one small image: a picture of each, asked of
    // one handle, is far more than the file's size holds.
    const struct {
        const char *sample;
        std::uint32_t size;
    } cases[] = {{"many-groups-one-image", 48}, {"upscaled-pixels", 1024}, {"many-groups-big-png", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sample);
        const Bytes &bytes = hostileSample(c.sample).bytes;
        Handle h;
        ASSERT_EQ(orvanta_open_memory(bytes.data(), bytes.size(), &h.f), ORVANTA_OK);
        std::uint32_t count = 0;
        ASSERT_EQ(orvanta_group_count(h.f, &count), ORVANTA_OK);
        std::uint32_t made = 0;
        int status = ORVANTA_OK;
        Bytes firstPng;
        // made counts pictures produced before the first refusal; it is the index where the budget
        // stopped.
        for (; made < count; ++made) {
            std::uint8_t *png = nullptr;
            std::size_t length = 0;
            status = orvanta_image_png(h.f, made, c.size, &png, &length);
            if (status != ORVANTA_OK)
                break;
            // The first picture is kept to show that asking for it again gives identical bytes.
            if (made == 0)
                firstPng.assign(png, png + length);
            orvanta_free(png);
        }
        // The loop must have ended by refusal, after at least one picture and before the last.
        EXPECT_EQ(status, ORVANTA_E_BUDGET_EXHAUSTED);
        EXPECT_GT(made, 0u);
        EXPECT_LT(made, count);
        // A picture made before is made again, the same; a handle of its own
        // makes the one the budget stopped at.
        std::uint8_t *png = nullptr;
        std::size_t length = 0;
        // Group 0, made before, is made again after the budget ran out.
        ASSERT_EQ(orvanta_image_png(h.f, 0, c.size, &png, &length), ORVANTA_OK);
        EXPECT_TRUE(Bytes(png, png + length) == firstPng);
        orvanta_free(png);
        Handle fresh;
        ASSERT_EQ(orvanta_open_memory(bytes.data(), bytes.size(), &fresh.f), ORVANTA_OK);
        // A handle of its own, with a whole budget, makes the picture the shared handle refused.
        ASSERT_EQ(orvanta_image_png(fresh.f, made, c.size, &png, &length), ORVANTA_OK);
        orvanta_free(png);
    }
}

TEST(CApi, ThreadsListingAHostileFileOfOneHandleStopAlike) {
    // The groups a handle keeps are a first part of the file's, whichever
    // thread parsed them: every thread lists the same ones and then stops.
    const Bytes &bytes = hostileSample("cursor-groups-shared").bytes;
    Handle shared;
    ASSERT_EQ(orvanta_open_memory(bytes.data(), bytes.size(), &shared.f), ORVANTA_OK);
    // Each thread writes only its own slot, so the results need no lock.
    std::vector<Listing> found(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < found.size(); ++t)
        threads.emplace_back([&, t] { found[t] = listGroups(shared.f, true, 512); });
    for (std::thread &t : threads)
        t.join();
    Handle alone;
    ASSERT_EQ(orvanta_open_memory(bytes.data(), bytes.size(), &alone.f), ORVANTA_OK);
    // A handle used by one thread alone gives the listing every thread must match.
    const Listing expected = listGroups(alone.f, true, 512);
    ASSERT_EQ(expected.status, ORVANTA_E_BUDGET_EXHAUSTED);
    for (const Listing &l : found) {
        EXPECT_EQ(l.status, expected.status);
        // Threads sharing a handle stop at the same group and status as a handle used alone.
        EXPECT_EQ(l.listed, expected.listed);
    }
}

TEST(CApi, PermissionRefusedBySystem) {
    // Rights do not stop root: the open is tried in a child that is nobody.
    const fs::path dir = fs::temp_directory_path() / "orvanta_capi_permission";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "shut.dll";
    const Bytes dll = readAll(kFixtures / "pe32_icons.dll");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(dll.data()), dll.size());
    // The directory lets anyone through, while the file is readable only by its owner, so only the
    // file's rights refuse the open.
    fs::permissions(dir, fs::perms::all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    // The open is tried in a forked child so the parent's ids stay unchanged.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only root drops its ids: the group goes first, because once setuid gives up root a later
        // setgid would be refused. Exit 100 marks a child that could not drop them.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(100);
        orvanta_file *f = nullptr;
        // The child ends with _exit, so no destructors or test framework code run twice; 0 means
        // the expected permission code, EACCES and no handle.
        const int status = orvanta_open_path(file.c_str(), &f);
        ::_exit(status == ORVANTA_E_PERMISSION && orvanta_open_errno() == EACCES && f == nullptr ? 0 : 1 + status);
    }
    int status = 0;
    // The parent waits for this child in particular and reads its exit code.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that crashed, rather than exited, fails here before its code is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 + the code the child got; 100: it could not become nobody";
    // The directory and file are removed after the child is done with them.
    fs::remove_all(dir);
}
