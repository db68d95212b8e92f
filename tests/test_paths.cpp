// SPDX-License-Identifier: MIT
// The path and string helpers, with the native separator.
#include "liborvanta/ExportPaths.h"
#include "modules/Modulo1.h"
#include "qt_adapter/QtAdapter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>

using namespace orv;

namespace {
// Test paths are written with '|' for the separator.
QString p(const char *s) {
    // Every '|' becomes QDir::separator(), so the same cases hold on any platform; on Unix the
    // text is left as it is.
    return QString::fromUtf8(s).replace(QLatin1Char('|'), QDir::separator());
}
} // namespace

// The folder part keeps everything up to and including the last separator, and the file name is
// what follows it. The base name stops at the file name's first dot, so "foo.bar.dll" gives "foo",
// and a dot in a folder name such as "cartella.nuova" never counts.
TEST(PathHelpers, SplittingPaths) {
    struct Case {
        const char *in, *withSeparator, *folder, *fileName, *baseName;
    } cases[] = {
        {"|", "|", "|", "", ""},
        {"|windows", "|windows|", "|", "windows", "windows"},
        {"|windows|system|shell32.dll", "|windows|system|shell32.dll|", "|windows|system|", "shell32.dll", "shell32"},
        {"|temp|", "|temp|", "|temp|", "", ""},
        {"|cartella.nuova|foo.bar.dll", "|cartella.nuova|foo.bar.dll|", "|cartella.nuova|", "foo.bar.dll", "foo"},
        {"|x|y.bmp", "|x|y.bmp|", "|x|", "y.bmp", "y"},
        {"|x|noext", "|x|noext|", "|x|", "noext", "noext"},
    };
    for (const Case &c : cases) {
        // AggiungiBarra adds a separator only when the path does not already end with one, as
        // "|temp|" shows.
        EXPECT_EQ(AggiungiBarra(p(c.in)), p(c.withSeparator)) << c.in;
        EXPECT_EQ(EstraiPercorso(p(c.in)), p(c.folder)) << c.in;
        EXPECT_EQ(EstraiNomeFile(p(c.in)), p(c.fileName)) << c.in;
        EXPECT_EQ(EstraiNomeBase(p(c.in)), p(c.baseName)) << c.in;
    }
    // An empty input still gets the separator, so the result is never empty.
    EXPECT_EQ(AggiungiBarra(QString()), p("|"));
    // Without any separator there is nothing to find: the empty value.
    EXPECT_TRUE(EstraiNomeFile(QStringLiteral("shell32.dll")).isNull());
    EXPECT_TRUE(EstraiNomeBase(QStringLiteral("shell32.dll")).isNull());
    EXPECT_TRUE(EstraiPercorso(QStringLiteral("shell32.dll")).isNull());
}

// EsisteFile answers true only for something that opens and reads as a regular file. Missing
// paths, missing parent folders, folders and the empty string are all false.
TEST(PathHelpers, EsisteFileIsAReadOpen) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.bmp"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    EXPECT_TRUE(EsisteFile(file));
    EXPECT_FALSE(EsisteFile(dir.filePath(QStringLiteral("missing.bmp"))));
    EXPECT_FALSE(EsisteFile(dir.filePath(QStringLiteral("no-such-folder/a.bmp"))));
    EXPECT_FALSE(EsisteFile(dir.path())) << "a folder is not a file";
    EXPECT_FALSE(EsisteFile(QString()));
    const QString fifo = dir.filePath(QStringLiteral("pipe.bmp"));
    // ASSERT ends the test here if the FIFO cannot be made, so the check below never runs on a
    // missing pipe.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // The FIFO has no writer, so an open that waited for one would hang the test instead of
    // failing it.
    EXPECT_FALSE(EsisteFile(fifo)) << "a FIFO is no saved file, and must not block";
}

// The base name is lowered, the number follows it directly, and the format picks the extension.
// For example, "SHELL32.DLL" with 3 and Bmp gives "shell32" + "3" + ".bmp". A picture tag adds
// -WxH-depth. In these cases a fourth value of 1 adds nothing, while 2 or 3 adds "-2" or "-3".
TEST(ExportNames, EveryExportedFileIsNamedByOneRule) {
    struct Case {
        std::string source;
        int number;
        ExportFormat format;
        std::optional<PictureTag> picture;
        std::string expected;
    } cases[] = {
        {"/w/SHELL32.DLL", 3, ExportFormat::Bmp, std::nullopt, "/out/shell323.bmp"},
        {"/w/foo.bar.dll", 12, ExportFormat::Ico, std::nullopt, "/out/foo12.ico"},
        {"/w/noext", 1, ExportFormat::Png, std::nullopt, "/out/noext1.png"},
        {"/w/ÉTÉ.exe", 2, ExportFormat::Bmp, std::nullopt, "/out/été2.bmp"},
        // Bytes that are not UTF-8 are kept, and only ASCII letters lowered.
        {"/w/Caf\xe9.DLL", 4, ExportFormat::Bmp, std::nullopt,
         "/out/caf\xe9"
         "4.bmp"},
        {"/w/shell32.dll", 3, ExportFormat::Png, PictureTag{48, 48, 32}, "/out/shell323-48x48-32.png"},
        {"/w/shell32.dll", 3, ExportFormat::Png, PictureTag{16, 16, 4, 1}, "/out/shell323-16x16-4.png"},
        {"/w/shell32.dll", 3, ExportFormat::Png, PictureTag{16, 16, 4, 2}, "/out/shell323-16x16-4-2.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(exportTargetPath("/out", c.source, c.number, c.format, c.picture).native(), c.expected) << c.source;
    // The window's names come from the same rule, over its texts.
    EXPECT_EQ(exportFileName(QStringLiteral("/out"), QStringLiteral("/w/Shell32.dll"), 7, ExportFormat::Png,
                             PictureTag{32, 32, 8, 3}),
              QStringLiteral("/out/shell327-32x32-8-3.png"));
}

// Only a trailing ".png" in any case is cut, so "a.b.png" keeps "a.b" and "x.pngs" stays whole.
// The tag follows, and the result always ends in a lowercase ".png".
TEST(ExportNames, TheSizesOfASingleSaveAreNamedFromTheChosenName) {
    struct Case {
        const char *chosen;
        PictureTag picture;
        const char *expected;
    } cases[] = {
        {"/out/shell323.png", {48, 48, 32}, "/out/shell323-48x48-32.png"},
        {"/out/shell323.PNG", {16, 16, 4}, "/out/shell323-16x16-4.png"},
        {"/out/a.b.png", {16, 16, 8, 2}, "/out/a.b-16x16-8-2.png"},
        {"/out/icon", {32, 32, 24}, "/out/icon-32x32-24.png"}, // a name without its extension
        {"/out/x.pngs", {16, 16, 8}, "/out/x.pngs-16x16-8.png"},
        {"/out/Caf\xe9.Png", {16, 16, 8}, "/out/Caf\xe9-16x16-8.png"}, // bytes that are not UTF-8 kept
    };
    for (const Case &c : cases)
        EXPECT_EQ(chosenPicturePath(c.chosen, c.picture).native(), c.expected) << c.chosen;
}
