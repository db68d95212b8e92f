// SPDX-License-Identifier: MIT
// The reasons a file does not open.
#include "platform/Error.h"
#include "platform/FileFinder.h"
#include "platform/IconLibrary.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orv;

// ---------------------------------------------------------------------------
// Why a file does not open: the reason is carried from the reader, whichever
// way the file reaches the library.

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the fixture whole, in binary mode, so no bytes are translated.
Bytes fixtureBytes(const std::string &name) {
    std::ifstream in(std::filesystem::path(ORVANTA_FIXTURES_DIR) / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian 32-bit value, so at + 3 must be inside b. The top byte is widened to
// uint32_t before the shift, because a promoted int shifted left by 24 would overflow for bytes of
// 0x80 and above.
std::uint32_t u32At(const Bytes &b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// The reason through every door that takes bytes: a path, a descriptor,
// memory, and an open folder's entry.
std::vector<std::optional<Error>> reasonsEveryWay(const Bytes &bytes, const std::filesystem::path &folder) {
    // Every call rewrites the same probe.bin, truncating whatever the previous case left there.
    const std::filesystem::path path = folder / "probe.bin";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One reason per way of opening, in call order; nullopt means that way opened the file.
    std::vector<std::optional<Error>> reasons;
    auto keep = [&](const Expected<IconLibrary> &lib) {
        reasons.push_back(lib ? std::nullopt : std::optional<Error>(lib.error()));
    };
    keep(IconLibrary::load(path));
    // The descriptor is closed here once loadDescriptor has returned.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    keep(IconLibrary::loadDescriptor(fd));
    ::close(fd);
    keep(IconLibrary::loadBytes(bytes));
    // Only the entry named probe.bin is opened through loadIn. If the listing lacked it, there
    // would be three reasons instead of the four the caller asserts.
    const auto listing = listFolder(folder);
    for (const ListedEntry &e : listing->entries)
        if (e.name == "probe.bin")
            keep(IconLibrary::loadIn(listing->folder, e));
    // The file is removed, so each case starts from its own bytes.
    std::filesystem::remove(path);
    return reasons;
}

} // namespace

// The same bytes go through all four ways of opening, and each way must give the same kind and
// text, or open in all four.
TEST(OpenErrors, TheContentSaysWhyWhicheverWayTheBytesCome) {
    const Bytes dll = fixtureBytes("pe32_icons.dll");
    const Bytes ne = fixtureBytes("ne_icons.icl");
    const Bytes ico = fixtureBytes("multi.ico");
    ASSERT_GT(dll.size(), 0x200u);
    ASSERT_GT(ne.size(), 0x200u);
    // The word at 0x3C of the MZ header is the offset of the PE or NE header.
    const std::size_t peAt = u32At(dll, 0x3C);
    const std::size_t neAt = u32At(ne, 0x3C);
    Bytes badMagic = dll;
    // The optional header starts 24 bytes past peAt: a 4-byte signature followed by the 20-byte
    // file header.
    badMagic[peAt + 24] = 0x99; // the optional header's magic: neither PE32 nor PE32+
    // The 0x3C field points at offset 0x40, but bytes there are all zero, with no PE or NE
    // signature, so the file is just a DOS program.
    Bytes dos(0x80, 0);
    dos[0] = 'M';
    dos[1] = 'Z';
    dos[0x3C] = 0x40; // a new header field that points at no signature

    // With the usual 224-byte PE32 optional header, peAt + 24 + 224 + 20 ends 20 bytes into the
    // first 40-byte section entry. An ICO header of type 1 with a count of 0 is treated as not a
    // library at all, rather than as malformed.
    const struct {
        const char *what;
        Bytes bytes;
        std::optional<ErrorKind> kind; // nullopt: it opens
    } cases[] = {
        {"empty file", {}, ErrorKind::NotAWindowsExecutable},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, ErrorKind::NotAWindowsExecutable},
        {"DOS program", dos, ErrorKind::NotAWindowsExecutable},
        {"MZ cut before its new header field", Bytes(dll.begin(), dll.begin() + 0x20), ErrorKind::Truncated},
        {"PE cut inside its file header", Bytes(dll.begin(), dll.begin() + peAt + 8), ErrorKind::Truncated},
        {"PE with an unknown optional header", badMagic, ErrorKind::Malformed},
        {"NE cut inside its header", Bytes(ne.begin(), ne.begin() + neAt + 8), ErrorKind::Truncated},
        {"icon file cut after its type", Bytes(ico.begin(), ico.begin() + 4), ErrorKind::Truncated},
        // Copies cut short, whatever stays readable before the cut: the MZ
        // stub claims more bytes than 64 or 100, the resource section runs
        // past 4096 bytes and past half the file, and so does an NE resource.
        {"PE cut to 2 bytes", Bytes(dll.begin(), dll.begin() + 2), ErrorKind::Truncated},
        {"PE cut to 63 bytes", Bytes(dll.begin(), dll.begin() + 63), ErrorKind::Truncated},
        {"PE cut to 64 bytes", Bytes(dll.begin(), dll.begin() + 64), ErrorKind::Truncated},
        {"PE cut to 100 bytes", Bytes(dll.begin(), dll.begin() + 100), ErrorKind::Truncated},
        {"PE cut to 4096 bytes", Bytes(dll.begin(), dll.begin() + 4096), ErrorKind::Truncated},
        {"PE cut in half", Bytes(dll.begin(), dll.begin() + dll.size() / 2), ErrorKind::Truncated},
        {"PE cut in its section table", Bytes(dll.begin(), dll.begin() + peAt + 24 + 224 + 20), ErrorKind::Truncated},
        {"NE cut in half", Bytes(ne.begin(), ne.begin() + ne.size() / 2), ErrorKind::Truncated},
        {"icon file of no image", Bytes{0, 0, 1, 0, 0, 0}, ErrorKind::NotAWindowsExecutable},
        {"PE32 library", dll, std::nullopt},
        {"NE library", ne, std::nullopt},
        {"icon file", ico, std::nullopt},
        {"PE without icons", fixtureBytes("pe32_noicons.dll"), std::nullopt},
    };
    // The folder is shared by all cases; create_directories does not fail if it already exists.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvanta_open_errors";
    std::filesystem::create_directories(folder);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto reasons = reasonsEveryWay(c.bytes, folder);
        ASSERT_EQ(reasons.size(), 4u);
        for (const auto &reason : reasons) {
            if (!c.kind) {
                // gtest streams the message only when the expectation fails. At that point reason
                // is set, so dereferencing it is valid.
                EXPECT_EQ(reason, std::nullopt) << reason->message();
                continue;
            }
            ASSERT_TRUE(reason);
            EXPECT_EQ(reason->kind, *c.kind) << reason->message();
            // Content errors carry no errno, and their message is exactly the kind's fixed text,
            // with no system text appended.
            EXPECT_EQ(reason->errnum, 0);
            EXPECT_EQ(reason->message(), errorKindText(*c.kind));
        }
    }
    std::filesystem::remove_all(folder);
}

TEST(OpenErrors, TheSystemsReasonWithItsErrno) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvanta_open_system_errors";
    // Leftovers from an earlier run are removed first; otherwise mkfifo would fail on an existing
    // pipe.exe.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "pipe.exe").c_str(), 0600), 0);
    const struct {
        const char *what;
        std::filesystem::path path;
        Error reason;
        const char *message;
    } cases[] = {
        {"missing", folder / "missing.dll", {ErrorKind::NotFound, ENOENT, {}}, "No such file or directory"},
        {"under a file", folder / "pipe.exe" / "x", {ErrorKind::NotFound, ENOTDIR, {}}, "Not a directory"},
        {"folder", folder / "sub", {ErrorKind::NotRegularFile, EISDIR, {}}, "Is a directory"},
        {"FIFO, never waited on", folder / "pipe.exe", {ErrorKind::NotRegularFile, 0, {}}, "not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto lib = IconLibrary::load(c.path);
        ASSERT_FALSE(lib);
        // The whole Error is compared at once: kind, errno and the brace-initialised third field.
        EXPECT_EQ(lib.error(), c.reason);
        EXPECT_EQ(lib.error().message(), c.message);
    }
    // A descriptor the caller does not have.
    const auto bad = IconLibrary::loadDescriptor(-1);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().errnum, EBADF);
    // A folder listed as a file and swapped for one: its first read says so.
    const auto listing = listFolder(folder);
    ASSERT_TRUE(listing);
    // The entry claims "sub" is a file. loadIn still opens it, and the first read's EISDIR turns
    // into NotRegularFile.
    const auto swapped = IconLibrary::loadIn(listing->folder, ListedEntry{"sub", EntryType::File});
    ASSERT_FALSE(swapped);
    EXPECT_EQ(swapped.error(), (Error{ErrorKind::NotRegularFile, EISDIR, {}}));
    std::filesystem::remove_all(folder);
}
