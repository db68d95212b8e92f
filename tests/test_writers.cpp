// SPDX-License-Identifier: MIT
// The .bmp and .ico writers, the rendered export bitmap and whole-or-nothing
// file writing.
#include "liborvanta/Export.h"
#include "platform/PictureWriters.h"
#include "platform/Twips.h"
#include "qt_adapter/QtAdapter.h"
#include "support/Icotool.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>

#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
using orv::test::icotoolList;
using orv::test::IcotoolListing;

namespace {
// Reads a little-endian 32-bit value. The top byte is cast to uint32 before its 24-bit shift so
// that a byte of 0x80 or more cannot overflow a signed int.
std::uint32_t le32(const QByteArray &b, int at) {
    return static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8) |
           (static_cast<std::uint8_t>(b[at + 2]) << 16) |
           (static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24);
}
std::uint16_t le16(const QByteArray &b, int at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

// A 32 by 32 icon: transparent left half, opaque colours on the right.
QImage sampleIcon() {
    // Right half: rows 0 to 15 are red and rows 16 to 31 are the teal colour. The left half stays
    // fully transparent.
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y)
        for (int x = 16; x < 32; ++x)
            icon.setPixel(x, y, y < 16 ? qRgba(250, 10, 5, 255) : qRgba(0, 120, 130, 255));
    return icon;
}
} // namespace

TEST(BmpWriter, HeaderRowsAndPaddingAsWindowsReadsThem) {
    // Three pixels of three bytes each make 9 bytes. BMP rows are padded to a multiple of 4, so
    // each row takes 12.
    QImage img(3, 2, QImage::Format_RGB32); // 9 bytes a row, padded to 12
    img.setPixel(0, 0, qRgb(1, 2, 3));
    img.setPixel(2, 1, qRgb(200, 100, 50));
    const QByteArray b = encodeBmp24(img);
    // The total is a 14-byte file header, a 40-byte info header and two 12-byte rows, which makes
    // 78.
    ASSERT_EQ(b.size(), 14 + 40 + 12 * 2);
    EXPECT_EQ(b.left(2), QByteArray("BM"));
    // Offset 2 holds the file size. Offset 10 holds the pixel data offset, 54, which is 14 plus
    // 40. Then come the header size, height, planes, bit count and compression (0 means none).
    EXPECT_EQ(le32(b, 2), static_cast<std::uint32_t>(b.size()));
    EXPECT_EQ(le32(b, 10), 54u);
    EXPECT_EQ(le32(b, 14), 40u);
    EXPECT_EQ(static_cast<std::int32_t>(le32(b, 22)), 2) << "positive height: rows bottom-up";
    EXPECT_EQ(le16(b, 26), 1);
    EXPECT_EQ(le16(b, 28), 24);
    EXPECT_EQ(le32(b, 30), 0u);
    // Top row (y 0) is stored last, in blue-green-red order.
    EXPECT_EQ(static_cast<std::uint8_t>(b[54 + 12]), 3);
    EXPECT_EQ(static_cast<std::uint8_t>(b[54 + 12 + 2]), 1);
    // The first stored row is y 1, and pixel 2 starts at byte 6 within it: blue 50, then red 200
    // at byte 8.
    EXPECT_EQ(static_cast<std::uint8_t>(b[54 + 6]), 50);
    EXPECT_EQ(static_cast<std::uint8_t>(b[54 + 8]), 200);
    const QImage back = QImage::fromData(b, "BMP");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(back.pixel(2, 1), qRgb(200, 100, 50));
}

TEST(IcoWriter, NearestStandardColour) {
    struct Case {
        QRgb in;
        int index;
    } cases[] = {
        {qRgb(0, 0, 0), 0},        {qRgb(250, 10, 5), 9},    {qRgb(0, 120, 130), 6}, {qRgb(190, 190, 200), 7},
        {qRgb(255, 255, 255), 15}, {qRgb(100, 100, 100), 8}, {qRgb(64, 0, 0), 0}, // exactly between black and dark red:
                                                                                  // the first wins
    };
    for (const Case &c : cases)
        EXPECT_EQ(nearestStandardColour(c.in), c.index) << std::hex << c.in;
}

TEST(IcoWriter, OneSixteenColourImageWithItsMask) {
    const QByteArray b = encodeIco16(sampleIcon());
    // The size is 6 (directory) + 16 (one entry) + 40 (info header) + 64 (16 palette entries of 4
    // bytes) + 32 rows of 16 bytes (32 pixels at 4 bits) + 32 mask rows of 4 bytes (32 bits). That
    // adds up to 766.
    ASSERT_EQ(b.size(), 6 + 16 + 40 + 64 + 16 * 32 + 4 * 32);
    // Reserved 0, type 1 for an icon, and one image. The entry that follows holds width, height,
    // colour count, planes, bit count, data size and data offset.
    EXPECT_EQ(le16(b, 0), 0);
    EXPECT_EQ(le16(b, 2), 1);
    EXPECT_EQ(le16(b, 4), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(b[6]), 32);
    EXPECT_EQ(static_cast<std::uint8_t>(b[7]), 32);
    EXPECT_EQ(static_cast<std::uint8_t>(b[8]), 16);
    EXPECT_EQ(le16(b, 10), 1);
    EXPECT_EQ(le16(b, 12), 4);
    // The image data starts right after the 22 bytes of directory and entry and runs to the end of
    // the file.
    EXPECT_EQ(le32(b, 14), static_cast<std::uint32_t>(b.size() - 22));
    EXPECT_EQ(le32(b, 18), 22u);
    EXPECT_EQ(static_cast<std::int32_t>(le32(b, 22 + 8)), 64) << "height counts the mask rows";
    EXPECT_EQ(le16(b, 22 + 14), 4);
    // At offset 32 of the info header: 16 palette colours in use.
    EXPECT_EQ(le32(b, 22 + 32), 16u);
    const int palette = 22 + 40, pixels = palette + 64, mask = pixels + 16 * 32;
    // Palette entries are stored blue, green, red, reserved, so +2 is the red byte of entry 9.
    EXPECT_EQ(static_cast<std::uint8_t>(b[palette + 4 * 9 + 2]), 255) << "index 9 is red";
    // Bottom row first: it is y 31, whose right half is dark cyan (6); left half masked and black.
    EXPECT_EQ(static_cast<std::uint8_t>(b[pixels + 0]), 0x00);
    EXPECT_EQ(static_cast<std::uint8_t>(b[pixels + 8]), 0x66);
    EXPECT_EQ(static_cast<std::uint8_t>(b[pixels + 31 * 16 + 8]), 0x99);
    // In the mask a set bit means transparent. The left 16 pixels fill the first two bytes with
    // 0xFF, and x 16 to 23 make the third byte 0. Each row is padded to 4 bytes.
    for (int row = 0; row < 32; ++row) {
        EXPECT_EQ(static_cast<std::uint8_t>(b[mask + 4 * row]), 0xFF);
        EXPECT_EQ(static_cast<std::uint8_t>(b[mask + 4 * row + 1]), 0xFF);
        EXPECT_EQ(static_cast<std::uint8_t>(b[mask + 4 * row + 2]), 0x00);
    }
    const QImage back = QImage::fromData(b, "ICO");
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(back.pixel(3, 3)), 0);
    // Read back, the pixels have the palette's colours, not the source's: (250,10,5) comes out as
    // (255,0,0) and (0,120,130) as (0,128,128).
    EXPECT_EQ(back.pixel(20, 3), qRgb(255, 0, 0));
    EXPECT_EQ(back.pixel(20, 20), qRgb(0, 128, 128));
}

TEST(IcoWriter, IcotoolReadsWhatWeWrite) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.ico"));
    ASSERT_TRUE(writeFileAtomically(path.toStdString(), encodeIco16(sampleIcon())).has_value());
    const IcotoolListing l = icotoolList(path.toStdString());
    EXPECT_EQ(l.code, 0) << l.err;
    ASSERT_EQ(l.entries.size(), 1u);
    // icotool must list exactly one 32 by 32 icon at 4 bits per pixel with a 16-colour palette, so
    // an outside reader agrees with the header fields checked above.
    EXPECT_EQ(l.entries[0].line, "--icon --index=1 --width=32 --height=32 --bit-depth=4 --palette-size=16");
}

TEST(ExportBitmap, IconOverTheBackgroundCutToTheBox) {
    // 15 twips per pixel gives a 32-pixel box and 12 gives 40. The icon is drawn at its own size
    // from the top-left corner. In the 40-pixel box, the corner at 39,39 therefore lies outside it
    // and shows the background.
    for (const auto &[twips, side] : {std::pair{15, 32}, std::pair{12, 40}}) {
        const QImage bmp = renderIconBitmap(sampleIcon(), picCopySide(twips), QColor(255, 255, 255));
        ASSERT_EQ(bmp.size(), QSize(side, side));
        EXPECT_EQ(bmp.pixel(2, 2), qRgb(255, 255, 255)) << "transparent parts show the background";
        EXPECT_EQ(bmp.pixel(20, 2), qRgb(250, 10, 5));
        EXPECT_EQ(bmp.pixel(side - 1, side - 1), side > 32 ? qRgb(255, 255, 255) : qRgb(0, 120, 130));
    }
}

// Cases: 480/15 is 32, and 645/15 is 43. Ties go to the even neighbour: 15/2 = 7.5 gives 8, 5/2 =
// 2.5 gives 2, 7/2 = 3.5 gives 4, 75/10 = 7.5 gives 8, and 85/10 = 8.5 gives 8.
TEST(ExportBitmap, TwipsRoundToNearestTiesToEven) {
    struct Case {
        int twips, per, px;
    } cases[] = {{480, 15, 32}, {480, 12, 40}, {645, 15, 43}, {900, 15, 60}, {15, 2, 8},
                 {5, 2, 2},     {7, 2, 4},     {75, 10, 8},   {85, 10, 8}};
    for (const Case &c : cases)
        EXPECT_EQ(twipsToPixels(c.twips, c.per), c.px) << c.twips << "/" << c.per;
}

TEST(AtomicWrite, ReplacesWholeOrLeavesEverythingAsItWas) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.bmp"));
    ASSERT_TRUE(writeFileAtomically(target.toStdString(), QByteArray(1000, 'a')).has_value());
    // The 3-byte write follows a 1000-byte file. The result must be exactly "new", with none of
    // the old tail left behind.
    ASSERT_TRUE(writeFileAtomically(target.toStdString(), QByteArray("new")).has_value());
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new")) << "an existing file is replaced, not overwritten in place";

    // The parent folder does not exist. The error carries ENOENT, the NotFound kind, and the
    // system's own message for that errno.
    const Expected<void> missing =
        writeFileAtomically(dir.filePath(QStringLiteral("nope/out.bmp")).toStdString(), QByteArray("x"));
    EXPECT_EQ(missing.error().errnum, ENOENT);
    EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);
    EXPECT_EQ(missing.error().message(), std::system_category().message(ENOENT));

    // Renaming over a non-empty folder fails after the data was written: the
    // folder stays and no temporary file is left behind.
    const QString folder = dir.filePath(QStringLiteral("busy.bmp"));
    // The inner folder makes busy.bmp a non-empty folder, which a rename cannot replace.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    const Expected<void> busy = writeFileAtomically(folder.toStdString(), QByteArray("x"));
    EXPECT_FALSE(busy.has_value());
    EXPECT_NE(busy.error().errnum, 0);
    EXPECT_TRUE(isNonRegularRefusal(busy.error())) << busy.error().message();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Listing hidden files too, only out.bmp remains, so no temporary file was left behind,
    // whatever its name.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.bmp")});
}

namespace {

// Lists files, hidden ones included, sorted by name, so the lists compare in a stable order.
QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

QByteArray contentOf(const QString &path) {
    QFile f(path);
    // An unreadable or missing file gives a marker that never equals real content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Copies the text without its terminating NUL.
Bytes bytesOf(const char *text) {
    return Bytes(text, text + std::strlen(text));
}

} // namespace

TEST(BatchWrite, TargetsAppearOnlyAtCommitAndTemporariesNeverStay) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.png"));
    const QString b = dir.filePath(QStringLiteral("b.png"));
    ASSERT_TRUE(writeFileAtomically(a.toStdString(), QByteArray("old")).has_value());
    {
        BatchWriter batch;
        ASSERT_TRUE(batch.add(a.toStdString(), bytesOf("new a")).has_value());
        ASSERT_TRUE(batch.add(b.toStdString(), bytesOf("new b")).has_value());
        // add() only stages. Nothing at a target changes until commit(), which returns one result
        // for each staged file.
        EXPECT_EQ(batch.pending(), 2u);
        EXPECT_EQ(contentOf(a), QByteArray("old")) << "nothing is replaced before the commit";
        EXPECT_FALSE(QFileInfo::exists(b));
        const std::vector<Expected<void>> results = batch.commit();
        ASSERT_EQ(results.size(), 2u);
        EXPECT_TRUE(results[0].has_value() && results[1].has_value());
    }
    EXPECT_EQ(contentOf(a), QByteArray("new a"));
    EXPECT_EQ(contentOf(b), QByteArray("new b"));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));

    // A batch dropped without a commit leaves the targets as they were.
    {
        BatchWriter batch;
        ASSERT_TRUE(batch.add(a.toStdString(), bytesOf("lost")).has_value());
        ASSERT_TRUE(batch.add(dir.filePath(QStringLiteral("c.png")).toStdString(), bytesOf("lost")).has_value());
    }
    // Dropping the batch discards its staged data. a keeps its old content and c.png never
    // appears.
    EXPECT_EQ(contentOf(a), QByteArray("new a"));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));

    // A target that cannot be replaced (a folder) is refused when it is added
    // and fails alone; the others are put in place.
    const QString folder = dir.filePath(QStringLiteral("busy.png"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/inner")));
    BatchWriter batch;
    // A folder at the target is refused while being added, with EEXIST and the NotRegularFile
    // kind. It is never staged.
    const Expected<void> refused = batch.add(folder.toStdString(), bytesOf("x"));
    EXPECT_EQ(refused.error().message(), kNotRegularMessage);
    EXPECT_EQ(refused.error().kind, ErrorKind::NotRegularFile);
    EXPECT_EQ(refused.error().errnum, EEXIST);
    EXPECT_TRUE(isNonRegularRefusal(refused.error()));
    ASSERT_TRUE(batch.add(b.toStdString(), bytesOf("b again")).has_value());
    const Expected<void> missing = batch.add(dir.filePath(QStringLiteral("nope/d.png")).toStdString(), bytesOf("x"));
    EXPECT_EQ(missing.error().errnum, ENOENT);
    const std::vector<Expected<void>> results = batch.commit();
    // Only b was staged: both refused adds were left out, so commit gives a single result.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].has_value());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(contentOf(b), QByteArray("b again"));
    EXPECT_EQ(entriesOf(dir.path()), (QStringList{QStringLiteral("a.png"), QStringLiteral("b.png")}));
}

// The one loop every writer goes through: a pipe takes a large write in
// short pieces, and the reasons a write fails come back as they are.
TEST(WriteAll, PipesTakeEverythingInPiecesAndFailuresKeepTheirErrno) {
    // Success maps to 0, so each check can compare errno values directly.
    const auto errnoOf = [](const Expected<void> &written) { return written ? 0 : written.error().errnum; };
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // One MiB is more than a pipe usually holds at once, so writeAll must loop over partial writes
    // while the reader drains the pipe.
    std::vector<std::uint8_t> sent(1 << 20);
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    std::vector<std::uint8_t> received;
    // The reader stops at end of file, which only comes once the write end is closed. Without it
    // running alongside, writeAll would block on a full pipe.
    std::thread reader([&] {
        std::uint8_t buffer[4096];
        ssize_t n;
        while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0)
            received.insert(received.end(), buffer, buffer + n);
    });
    EXPECT_EQ(errnoOf(writeAll(ends[1], sent.data(), sent.size())), 0);
    ::close(ends[1]);
    reader.join();
    ::close(ends[0]);
    EXPECT_TRUE(received == sent);

    // The read end is closed before writing. Ignoring SIGPIPE turns the signal into a failed write
    // with EPIPE, and the old handler is restored afterwards.
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(errnoOf(writeAll(ends[1], sent.data(), 16)), EPIPE);
    std::signal(SIGPIPE, previous);
    ::close(ends[1]);
    // An invalid descriptor fails with EBADF. A zero-length write succeeds without calling write
    // at all.
    EXPECT_EQ(errnoOf(writeAll(-1, sent.data(), 16)), EBADF);
    EXPECT_EQ(errnoOf(writeAll(-1, sent.data(), 0)), 0); // nothing to write asks nothing of the descriptor
    // /dev/full accepts the open but refuses every write with ENOSPC. The check is skipped where
    // the device cannot be opened.
    if (const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC); full >= 0) {
        const auto refused = writeAll(full, sent.data(), 16);
        EXPECT_EQ(errnoOf(refused), ENOSPC);
        EXPECT_TRUE(!refused && refused.error().kind == ErrorKind::WriteFailed);
        ::close(full);
    }
}

TEST(AtomicWrite, AReplacedFileKeepsItsPermissionBits) {
    QTemporaryDir dir;
    for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0640), std::filesystem::perms(0755)}) {
        const std::filesystem::path single = dir.filePath(QStringLiteral("single.ico")).toStdString();
        const std::filesystem::path batched = dir.filePath(QStringLiteral("batched.ico")).toStdString();
        for (const auto &p : {single, batched}) {
            ASSERT_TRUE(writeFileAtomically(p, bytesOf("first")).has_value());
            // The mode is set after the first write, so the second write, single or batched, must
            // carry these bits over to the file that replaces it.
            std::filesystem::permissions(p, mode);
        }
        ASSERT_TRUE(writeFileAtomically(single, bytesOf("second")).has_value());
        BatchWriter batch;
        ASSERT_TRUE(batch.add(batched, bytesOf("second")).has_value());
        ASSERT_TRUE(batch.commit().front().has_value());
        for (const auto &p : {single, batched}) {
            // Masking with perms::all compares only the permission bits, leaving out file type and
            // other flags.
            EXPECT_EQ(std::filesystem::status(p).permissions() & std::filesystem::perms::all, mode) << p;
            EXPECT_EQ(contentOf(QString::fromStdString(p.string())), QByteArray("second"));
        }
    }
}

TEST(BatchWrite, InterruptedExportRemovesItsTemporaryFiles) {
    for (const int sig : {SIGINT, SIGTERM}) {
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        // Flushing before fork keeps buffered output from being printed by both processes.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            installInterruptCleanup();
            BatchWriter batch;
            for (int i = 0; i < 20; ++i)
                if (!batch.add(folder + "/f" + std::to_string(i) + ".png", Bytes(4096, 1)).has_value())
                    ::_exit(3);
            ::raise(sig);
            ::_exit(4); // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        // After cleaning up, the child must still end by the same signal, not by a normal exit.
        EXPECT_EQ(WTERMSIG(status), sig) << "the usual status of the signal";
        EXPECT_TRUE(entriesOf(dir.path()).isEmpty()) << entriesOf(dir.path()).join(QLatin1Char(' ')).toStdString();
    }
}

// A folder being built goes with all it holds when the program is
// interrupted: more entries than one read of the folder gives, a folder in
// it, links that are removed and not followed; a folder released stays.
TEST(TemporaryFolders, AnInterruptionRemovesAFolderBeingBuiltWithAllItHolds) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::filesystem::path root = dir.path().toStdString();
        const std::filesystem::path outside = root / "outside";
        std::filesystem::create_directories(outside / "kept");
        const auto put = [](const std::filesystem::path &p) {
            const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            return fd >= 0 && ::close(fd) == 0;
        };
        ASSERT_TRUE(put(outside / "kept" / "file"));
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            installInterruptCleanup();
            // The XXXXXX in each template is replaced to make a unique folder name.
            auto building = TemporaryFolder::make(root / ".build.XXXXXX");
            auto released = TemporaryFolder::make(root / ".done.XXXXXX");
            if (!building || !released)
                ::_exit(3);
            // Once released, that folder must stay after the interruption, even though it was made
            // in the same way.
            released->release();
            const std::filesystem::path b = building->path();
            std::error_code ec;
            std::filesystem::create_directories(b / "cursors" / "deeper", ec);
            bool made = true;
            // Three hundred long names, so the folder holds more entries than one read of it
            // returns.
            for (int i = 0; i < 300; ++i)
                made = put(b / "cursors" / ("a-rather-long-name-for-an-entry-" + std::to_string(i))) && made;
            made = put(b / "cursors" / "deeper" / "file") && put(b / "index.theme") && made;
            // Both links point outside the folder being built. Cleanup must remove the links
            // themselves and leave their targets.
            std::filesystem::create_directory_symlink(outside / "kept", b / "cursors" / "to-a-folder", ec);
            std::filesystem::create_symlink(outside / "kept" / "file", b / "to-a-file", ec);
            // Exit 5 marks a setup step that failed, so it is not mistaken for a cleanup result.
            if (ec || !made)
                ::_exit(5);
            ::raise(sig);
            ::_exit(4); // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        EXPECT_EQ(WTERMSIG(status), sig);
        std::vector<std::string> left;
        for (const auto &entry : std::filesystem::directory_iterator(root))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        ASSERT_EQ(left.size(), 2u);
        // rfind with position 0 checks only the start, acting as a starts-with test for the
        // released folder's prefix.
        EXPECT_EQ(left[0].rfind(".done.", 0), 0u) << left[0];
        EXPECT_EQ(left[1], "outside");
        EXPECT_TRUE(std::filesystem::exists(outside / "kept" / "file")) << "a link was followed";
    }
}
