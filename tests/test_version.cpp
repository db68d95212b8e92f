// SPDX-License-Identifier: MIT
// The version resource: the key from the first translation, the description
// from exactly that block, "" on every failure.
#include "platform/IconLibrary.h"
#include "platform/ResourceDirectory.h"
#include "platform/VersionInfo.h"
#include "qt_adapter/QtAdapter.h"
#include "support/Libraries.h"
#include "support/PeBuilder.h"
#include "support/VersionBuilder.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace orv;
using namespace orv::test;

namespace {

// Runs the same chain the program uses to get a description: parse the bytes, take the first
// translation's key, query FileDescription in exactly that key's block, then decode it. A parse
// failure gives the marker "<no version>", so the tests can tell it apart from the "" that every
// later failure gives.
QString describe(const Bytes &version, bool wide) {
    const auto info = VersionInfo::fromBytes(version, wide);
    if (!info)
        return QStringLiteral("<no version>");
    const auto key = info->firstTranslationKey();
    if (!key)
        return QString();
    const auto v = info->query("\\StringFileInfo\\" + *key + "\\FileDescription");
    if (!v || v->length == 0)
        return QString();
    // The last four hex digits of the key are the code page. For "041004E4", substr(4) is "04E4",
    // and base 16 turns that into 0x4E4, which is 1252.
    return toQString(info->text(*v, static_cast<std::uint16_t>(std::stoul(key->substr(4), nullptr, 16))));
}

} // namespace

// The key is four upper-case hex digits of language followed by four of code page, with leading
// zeros kept. So 0x0c0a with 0 becomes "0C0A0000", and 0 with 0x04b0 becomes "000004B0".
TEST(VersionInfo, KeyIsLanguageThenCodePageInUpperCaseHex) {
    struct Case {
        std::uint16_t lang, cp;
        const char *key;
    } cases[] = {
        {0x0410, 0x04E4, "041004E4"},
        {0x0409, 0x04B0, "040904B0"},
        {0x0c0a, 0x0000, "0C0A0000"},
        {0x0000, 0x04b0, "000004B0"},
    };
    for (const Case &c : cases) {
        // Only a translation is given, with no string tables, so the key comes from the
        // translation list alone and does not need a matching block.
        const auto info = VersionInfo::fromBytes(buildVersion({{c.lang, c.cp}}, {}), true);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->firstTranslationKey(), std::string(c.key));
    }
}

// Each case names the translations and the string blocks by key. Any mismatch between the first
// translation and the blocks must give "", never text from another block.
TEST(VersionInfo, DescriptionComesFromTheFirstTranslationOnly) {
    struct Case {
        const char *what;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> trans;
        std::vector<std::pair<std::string, std::u16string>> tables;
        QString expected;
    } cases[] = {
        {"matching block", {{0x410, 0x4E4}}, {{"041004E4", u"Libreria di icone"}}, "Libreria di icone"},
        {"key compared without case", {{0x410, 0x4E4}}, {{"041004e4", u"Libreria"}}, "Libreria"},
        {"only the first entry counts", {{0x409, 0x4B0}, {0x410, 0x4E4}}, {{"041004E4", u"Libreria"}}, ""},
        {"first entry of several", {{0x410, 0x4E4}, {0x409, 0x4B0}}, {{"040904B0", u"X"}, {"041004E4", u"Y"}}, "Y"},
        {"no block at all", {{0x409, 0x4B0}}, {}, ""},
        {"no fallback to another block", {{0x409, 0x4E4}}, {{"040904B0", u"Other"}}, ""},
        {"no translation", {}, {{"040904B0", u"Text"}}, ""},
        {"empty description", {{0x409, 0x4B0}}, {{"040904B0", u""}}, ""},
    };
    // Every case is checked in both layouts, wide (PE) and narrow (NE), because the parser reads
    // them differently.
    for (const Case &c : cases)
        for (bool wide : {true, false})
            EXPECT_EQ(describe(buildVersion(c.trans, c.tables, wide), wide), c.expected)
                << c.what << (wide ? " (PE)" : " (NE)");
}

TEST(VersionInfo, NarrowTextUsesTheCodePageOfItsKey) {
    // The two high values are stored as single bytes in the narrow layout. Under 1252 they decode
    // to "è" and "€", as the expected string shows. Under Latin-1, 0x80 stays U+0080, which is C2
    // 80 in UTF-8.
    const std::u16string text = {u'P', u'r', u'o', u'v', u'a', 0xE8, 0x80};
    EXPECT_EQ(describe(buildVersion({{0x410, 1252}}, {{"041004E4", text}}, false), false),
              QString::fromUtf8("Provaè€"));
    // A code page with no decoder falls back to Latin-1.
    EXPECT_EQ(describe(buildVersion({{0x410, 0xFFFF}}, {{"0410FFFF", text}}, false), false),
              QString::fromUtf8("Provaè\xC2\x80"));
}

TEST(VersionInfo, TheStringEndsAtItsNulAndNeverPastItsBlock) {
    Bytes v = buildVersion({{0x409, 0x4B0}}, {{"040904B0", u"Abc"}});
    auto info = VersionInfo::fromBytes(v, true);
    ASSERT_TRUE(info);
    const auto value = info->query("\\StringFileInfo\\040904B0\\FileDescription");
    ASSERT_TRUE(value);
    // The value's length counts characters, not bytes, and includes the terminating NUL. text()
    // with code page 1200 then returns only the three characters.
    EXPECT_EQ(value->length, 4u) << "three characters and the NUL";
    EXPECT_EQ(info->text(*value, 1200), "Abc");
}

TEST(VersionInfo, BrokenBlocksGiveNoDescription) {
    const Bytes good = buildVersion({{0x409, 0x4B0}}, {{"040904B0", u"Good"}});
    ASSERT_EQ(describe(good, true), QStringLiteral("Good"));
    // Every truncation and every bad length must end in "" or a shorter walk, never a crash.
    for (std::size_t len = 0; len < good.size(); ++len) {
        // Each prefix of the valid resource, from zero bytes up to one byte short of the whole, is
        // parsed on its own.
        Bytes cut(good.begin(), good.begin() + static_cast<long>(len));
        const QString d = describe(cut, true);
        // "Good" is allowed because some cuts still leave the whole string inside the data that
        // remains.
        EXPECT_TRUE(d.isEmpty() || d == QStringLiteral("<no version>") || d == QStringLiteral("Good")) << len;
    }
    Bytes tiny = good;
    // Sets the first 16-bit field, the block's total length, to 3. That is less than its header,
    // so fromBytes must refuse the block.
    put16(tiny, 0, 3); // shorter than its own header
    EXPECT_FALSE(VersionInfo::fromBytes(tiny, true).has_value());
    Bytes huge = good;
    // A total length of 0xFFFF is far past the end of the data. It is clamped to the data's size,
    // so the description is still found.
    put16(huge, 0, 0xFFFF); // longer than the data: cut to it
    EXPECT_EQ(describe(huge, true), QStringLiteral("Good"));
    EXPECT_FALSE(VersionInfo::fromBytes({}, true).has_value());
}

TEST(VersionInfo, FileDescriptionReadsThePeFile) {
    QTemporaryDir dir;
    auto write = [&](const char *name, const Bytes &b) {
        const QString p = dir.filePath(QString::fromLatin1(name));
        std::ofstream(p.toStdString(), std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
        return p;
    };
    // As the window shows it: from the file it opens for the icons, as text.
    auto description = [](const QString &path) {
        // Goes through the same path as the window: open the file as an icon library, take its
        // resources, and read FileDescription from them.
        return toQString(FileDescription(test::shownLibrary(nativePath(path)).resources()));
    };
    std::vector<PeResource> r;
    // A version resource with id 1 and language 0x410, whose first translation is 0x410 with code
    // page 0x4E4.
    r.push_back({restype::Version, u"", 1, 0x410,
                 buildVersion({{0x410, 0x4E4}}, {{"041004E4", u"Programma di prova \u00e8"}})});
    EXPECT_EQ(description(write("a.exe", buildPe(r))), QString::fromUtf8("Programma di prova è"));
    // A PE with no resources, a text file holding only "MZ", an empty path and a missing file all
    // give "", not an error.
    EXPECT_EQ(description(write("b.exe", buildPe({}))), QString());
    EXPECT_EQ(description(write("c.txt", {'M', 'Z'})), QString());
    EXPECT_EQ(description(QString()), QString());
    EXPECT_EQ(description(dir.filePath(QStringLiteral("missing.exe"))), QString());
}
