// SPDX-License-Identifier: MIT
// The path and string helpers, with the native separator.
#include "modules/Modulo1.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orv;

namespace {
// Test paths are written with '|' for the separator.
QString p(const char *s) {
    return QString::fromUtf8(s).replace(QLatin1Char('|'), QDir::separator());
}
} // namespace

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
        EXPECT_EQ(AggiungiBarra(p(c.in)), p(c.withSeparator)) << c.in;
        EXPECT_EQ(EstraiPercorso(p(c.in)), p(c.folder)) << c.in;
        EXPECT_EQ(EstraiNomeFile(p(c.in)), p(c.fileName)) << c.in;
        EXPECT_EQ(EstraiNomeBase(p(c.in)), p(c.baseName)) << c.in;
    }
    EXPECT_EQ(AggiungiBarra(QString()), p("|"));
    // Without any separator there is nothing to find: the empty value.
    EXPECT_TRUE(EstraiNomeFile(QStringLiteral("shell32.dll")).isNull());
    EXPECT_TRUE(EstraiNomeBase(QStringLiteral("shell32.dll")).isNull());
    EXPECT_TRUE(EstraiPercorso(QStringLiteral("shell32.dll")).isNull());
}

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
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(EsisteFile(fifo)) << "a FIFO is no saved file, and must not block";
}
