// orvanta-cli's commands, driven through the same entry point as the binary.
#include "CliCommands.h"
#include "Export.h"
#include "IconLibrary.h"
#include "ResourceDirectory.h"
#include "support/Fixtures.h"
#include "support/PeBuilder.h"
#include "support/VersionBuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace orv;
using namespace orv::test;

namespace {


class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        std::vector<PeResource> r;
        for (std::uint16_t i = 1; i <= 3; ++i) {
            r.push_back({restype::Icon, u"", i, 0x409, buildDib(32, 32, 24, 0x00FF0000u >> (8 * (i - 1)), true)});
            r.push_back({restype::GroupIcon, u"", i, 0x409, buildGroup({{32, 32, 24, i}})});
        }
        r.push_back({restype::Version, u"", 1, 0x409, buildVersion({{0x409, 0x4B0}}, {{"040904B0", u"Three icons"}})});
        dll = write("Shell3.DLL", buildPe(r));
        out = dir.filePath(QStringLiteral("out")).toStdString();
        QDir().mkpath(QString::fromStdString(out));
    }
    std::string write(const char *name, const Bytes &b) {
        const std::string p = dir.filePath(QString::fromLatin1(name)).toStdString();
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(b.data()), b.size());
        return p;
    }
    QTemporaryDir dir;
    std::string dll, out;
};

} // namespace

TEST_F(CliTest, InfoJsonKeepsArgumentOrderAndToleratesUnreadableFiles) {
    const std::string missing = dir.filePath(QStringLiteral("missing.exe")).toStdString();
    const CliRun r = runCli({"info", "--json", missing, dll});
    ASSERT_EQ(r.code, 0) << r.err;
    const QJsonArray a = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).array();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].toObject()[QStringLiteral("path")].toString().toStdString(), missing);
    EXPECT_EQ(a[0].toObject()[QStringLiteral("icons")].toInt(), 0);
    EXPECT_EQ(a[0].toObject()[QStringLiteral("description")].toString(), QString());
    EXPECT_EQ(a[1].toObject()[QStringLiteral("icons")].toInt(), 3);
    EXPECT_EQ(a[1].toObject()[QStringLiteral("description")].toString(), QStringLiteral("Three icons"));

    const CliRun plain = runCli({"info", dll});
    EXPECT_EQ(plain.out, dll + "\t3\tThree icons\n");
}

TEST_F(CliTest, ExportWritesByTheBatchRuleWhatTheWindowWrites) {
    for (const char *format : {"bmp", "ico", "png"}) {
        const CliRun r = runCli({"export", dll, "--format", format, "--out", out, "--all"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::string expected;
        for (int i = 0; i < 3; ++i) {
            const std::string path = out + "/shell3" + std::to_string(i) + "." + format;
            expected += path + "\n";
            QFile f(QString::fromStdString(path));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path;
            const auto bytes = exportBytes(dll, i, *exportFormatFromName(format));
            ASSERT_TRUE(bytes);
            EXPECT_EQ(f.readAll(), toQByteArray(*bytes)) << path;
        }
        EXPECT_EQ(r.out, expected);
    }
    // The png keeps the icon's alpha; the bmp shows white where the icon is transparent.
    const QImage png(QString::fromStdString(out + "/shell31.png"));
    EXPECT_EQ(qAlpha(png.pixel(2, 2)), 0);
    EXPECT_EQ(png.pixel(20, 2), qRgb(0, 255, 0));
    const QImage bmp(QString::fromStdString(out + "/shell31.bmp"));
    EXPECT_EQ(bmp.pixel(2, 2), qRgb(255, 255, 255));
}

TEST_F(CliTest, ExportOfChosenIndicesAndItsFailures) {
    CliRun r = runCli({"export", dll, "--format", "ico", "--out", out, "--index", "2", "--index", "0"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, out + "/shell32.ico\n" + out + "/shell30.ico\n");

    r = runCli({"export", dll, "--format", "ico", "--out", out, "--index", "7"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("no icon 7"), std::string::npos) << r.err;

    r = runCli({"export", dll, "--format", "bmp", "--out", out + "/missing", "--all"});
    EXPECT_EQ(r.code, 1);

    r = runCli({"export", write("text.exe", {'h', 'i'}), "--format", "bmp", "--out", out, "--all"});
    EXPECT_EQ(r.code, 1);
}

TEST(Cli, BadUsageExitsTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"info", "--bogus", "x"},
        {"export", "x.dll", "--format", "gif", "--out", "/tmp", "--all"},
        {"export", "x.dll", "--out", "/tmp", "--all"},
        {"export", "x.dll", "--format", "bmp", "--all"},
        {"export", "x.dll", "--format", "bmp", "--out", "/tmp"},
        {"export", "x.dll", "--format", "bmp", "--out", "/tmp", "--all", "--index", "1"},
        {"export", "x.dll", "--format", "bmp", "--out", "/tmp", "--index", "-1"},
        {"export", "x.dll", "--format", "bmp", "--out", "/tmp", "--index", "1x"},
        {"export", "x.dll", "--format"},
    };
    for (const auto &args : cases) {
        const CliRun r = runCli(args);
        EXPECT_EQ(r.code, 2) << (args.empty() ? "" : args.front()) << " " << args.size();
        EXPECT_FALSE(r.err.empty());
        EXPECT_TRUE(r.out.empty());
    }
    const CliRun help = runCli({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("export FILE --format bmp|ico|png"), std::string::npos);
}
