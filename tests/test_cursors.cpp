// SPDX-License-Identifier: MIT
// Cursors: the groups of PE and NE files checked against wrestool's reading
// of the same resources (Wine's user32.dll, windres-made fixtures), .cur files
// icotool wrote, .ani files built here byte by byte, the hostile shapes of an
// animation, and orvanta-cli run as a process.
#include "platform/CursorLibrary.h"
#include "platform/IconLibrary.h"
#include "support/CursorFiles.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ne = orv::test::ne;
namespace fs = std::filesystem;
using namespace orv;
using namespace orv::test;
using namespace orv::test::cursors;
using ne::Bytes;

namespace {

// The fixture holds no state of its own; each parameter is one file path from the instantiation
// below, and the test body runs once for each path.
class CursorResources : public testing::TestWithParam<fs::path> {};

// Group i of the library is paired with the i-th name the wrestool helper lists, so the library
// must give its groups in the same order, not merely the same set.
TEST_P(CursorResources, GroupsHotspotsAndImagesAreWhatWrestoolReads) {
    // A missing tool fails the test instead of skipping it, so the comparison cannot be left out
    // without notice.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("wrestool")).isEmpty()) << "icoutils is missing";
    const fs::path file = GetParam();
    ASSERT_TRUE(fs::exists(file)) << file;
    auto lib = CursorLibrary::load(file);
    // load returns a value that tests true on success and carries error() otherwise; the error's
    // message is printed when it fails.
    ASSERT_TRUE(lib) << lib.error().message();
    EXPECT_EQ(lib->kind(), CursorFileKind::Resources);
    const std::vector<std::string> names = wrestoolCursorGroups(file);
    ASSERT_FALSE(names.empty());
    // The counts must agree before the loop, because the loop asks the library for group(i) for
    // every name wrestool reports.
    ASSERT_EQ(lib->count(), static_cast<int>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE("group " + names[i]);
        const auto group = lib->group(static_cast<int>(i));
        ASSERT_TRUE(group);
        EXPECT_EQ(group->name.toString(), names[i]);
        const std::vector<RawCursor> theirs = wrestoolGroup(file, names[i]);
        // The image counts are asserted equal first, because the inner loop indexes both lists by
        // the same k.
        ASSERT_EQ(group->images.size(), theirs.size());
        for (std::size_t k = 0; k < theirs.size(); ++k) {
            const CursorImage &mine = group->images[k];
            EXPECT_EQ(mine.hotspotX, theirs[k].hotspotX);
            EXPECT_EQ(mine.hotspotY, theirs[k].hotspotY);
            ASSERT_TRUE(mine.data);
            // The bytes the library's reader hands out must equal wrestool's extraction exactly,
            // with no header added or stripped.
            EXPECT_EQ(readerBytes(*mine.data), theirs[k].image);
            // Beyond matching bytes, each image must also be measurable by probeIconImage, with
            // the same width wrestool reports, and decodable to a non-null picture.
            const auto info = probeIconImage(*mine.data);
            ASSERT_TRUE(info);
            EXPECT_EQ(info->width, theirs[k].width);
            EXPECT_FALSE(decodeIconImage(*mine.data).isNull());
        }
    }
}

// Three files are read: Wine's user32.dll and the two windres fixtures, pe32_cursors.dll and
// pe32plus_cursors.exe.
INSTANTIATE_TEST_SUITE_P(Files, CursorResources,
                         testing::Values(kWineUser32, fixture("pe32_cursors.dll"), fixture("pe32plus_cursors.exe")));

// ---------------------------------------------------------------------------
// .cur files icotool wrote, and the same images in an NE file

TEST(CursorFiles, CurFileAndNeGroupGiveIcotoolsHotspotsAndImages) {
    // Each .cur file is checked twice: as read directly, and wrapped as an NE file built from the
    // same bytes.
    for (const char *name : {"point.cur", "busy.cur"}) {
        SCOPED_TRACE(name);
        const Bytes bytes = ne::readFile(source(name));
        const std::vector<CurFileImage> theirs = parseCur(bytes);
        // Offset 2 of an icon or cursor directory is its type word, 1 for an icon and 2 for a
        // cursor, so the source must really be a cursor file.
        ASSERT_EQ(le16(bytes, 2), 2);

        // A .cur file opens as one group of kind Cur, as asserted just below.
        auto lib = CursorLibrary::load(source(name));
        ASSERT_TRUE(lib) << lib.error().message();
        EXPECT_EQ(lib->kind(), CursorFileKind::Cur);
        EXPECT_EQ(lib->count(), 1);
        const auto group = lib->group(0);
        ASSERT_TRUE(group);
        ASSERT_EQ(group->images.size(), theirs.size());

        // The same images as an NE file's RT_CURSOR resources (hotspot words
        // first) under a group of CURSORDIRENTRY records, height doubled.
        const Bytes neFile = neCursorFile(bytes);
        // The NE file is read from memory through loadFrom, so nothing is written to disk.
        const MemorySource neSource(neFile);
        auto neLib = CursorLibrary::loadFrom(neSource);
        ASSERT_TRUE(neLib) << neLib.error().message();
        EXPECT_EQ(neLib->container(), ContainerKind::Ne);
        ASSERT_EQ(neLib->count(), 1);
        const auto neGroup = neLib->group(0);
        ASSERT_TRUE(neGroup);
        // The group's name is the one neCursorFile gives it.
        EXPECT_EQ(neGroup->name.toString(), "ARROW");
        ASSERT_EQ(neGroup->images.size(), theirs.size());

        for (std::size_t k = 0; k < theirs.size(); ++k) {
            // The same checks run over the .cur's image and the NE image at each index, so both
            // readings must agree with parseCur and therefore with each other.
            for (const CursorImage *mine : {&group->images[k], &neGroup->images[k]}) {
                EXPECT_EQ(mine->hotspotX, theirs[k].hotspotX);
                EXPECT_EQ(mine->hotspotY, theirs[k].hotspotY);
                ASSERT_TRUE(mine->data);
                // NE data is padded to the alignment unit: the image's own length cuts it.
                const Bytes got = readerBytes(*mine->data);
                // iconImageLength measures the image from its own header; got is cut to that
                // length before comparing, so for a .cur image whose stored size already equals
                // its length the cut changes nothing.
                const auto length = iconImageLength(*mine->data);
                ASSERT_TRUE(length);
                EXPECT_EQ(Bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(*length)), theirs[k].image);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// .ani files built here

TEST(AnimatedCursors, FramesStepsAndDelaysAsStored) {
    // The icon flag is set in every case here; the hostile test shows a header without it is
    // refused. The sequence flag is set only where a "seq " chunk follows.
    constexpr std::uint32_t kIconAndSequence = kAniFlagIcon | kAniFlagSequence;
    // An odd-length INFO list first: its pad byte must be skipped.
    const Bytes info = chunk("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 3, 0, 0, 0, 'a', 'b', 'c'});
    // Each case gives the frame index each step shows and that step's delay in milliseconds, in
    // step order.
    struct Case {
        const char *what;
        Bytes file;
        std::vector<int> frames;
        std::vector<std::uint64_t> delaysMs;
    };
    // anih takes frames, steps, rate and flags. Rates count sixtieths of a second: 6, 12 and 30
    // give 100, 200 and 500 ms, and a "rate" chunk overrides the header's 10. Without one, the
    // header's 3 gives 50 ms per step, 6 gives 100 and 60 gives 1000. The third case adds one byte
    // to the first frame, giving an odd chunk length, and passes 0x7FFFFFF0 as the RIFF length.
    // Both must still read.
    const std::vector<Case> cases = {
        {"sequence and rates",
         ani({info, anih(2, 3, 10, kIconAndSequence), chunk("rate", words({6, 12, 30})),
              chunk("seq ", words({1, 0, 1})), framList({pointCur(), busyCur()})}),
         {1, 0, 1},
         {100, 200, 500}},
        {"no sequence: frames in order at the header's rate",
         ani({anih(2, 2, 3, kAniFlagIcon), framList({pointCur(), busyCur()})}),
         {0, 1},
         {50, 50}},
        {"an odd frame chunk, a RIFF length past the end",
         ani({anih(2, 2, 6, kAniFlagIcon), framList({concat({pointCur(), Bytes{0x55}}), busyCur()})}, 0x7FFFFFF0),
         {0, 1},
         {100, 100}},
        {"an .ico frame",
         ani({anih(1, 1, 60, kAniFlagIcon), framList({ne::readFile(fixture("multi.ico"))})}),
         {0},
         {1000}},
    };
    // readAni reads the bytes directly, without CursorLibrary, so these cases test the animation
    // reader by itself.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = readAni(c.file);
        ASSERT_TRUE(a) << a.error().message();
        std::vector<int> frames;
        std::vector<std::uint64_t> delays;
        for (const AniStep &s : a->steps) {
            frames.push_back(s.frame);
            delays.push_back(s.delayMs());
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(delays, c.delaysMs);
        // Every case here has at most three steps, so none may be reported as capped.
        EXPECT_FALSE(a->stepsCapped);
        ASSERT_FALSE(a->frames.empty());
        // The first frame's images are the .cur's, hotspots included.
        const CursorGroup &first = a->frames[0];
        // The comparison with point.cur runs only when the image counts match, and never for the
        // .ico case (cases[3]). That case's first frame is multi.ico, not point.cur.
        if (first.images.size() == parseCur(pointCur()).size() && c.file != cases[3].file) {
            const auto theirs = parseCur(pointCur());
            for (std::size_t k = 0; k < theirs.size(); ++k) {
                EXPECT_EQ(first.images[k].hotspotX, theirs[k].hotspotX);
                EXPECT_EQ(first.images[k].hotspotY, theirs[k].hotspotY);
                EXPECT_EQ(readerBytes(*first.images[k].data), theirs[k].image);
            }
        }
    }
    // An icon frame points at the centre of each image.
    const auto icoFrame = readAni(cases[3].file);
    ASSERT_TRUE(icoFrame);
    for (const CursorImage &img : icoFrame->frames[0].images) {
        EXPECT_EQ(img.hotspotX, img.width / 2);
        EXPECT_EQ(img.hotspotY, img.height / 2);
    }
}

// Each malformed file must fail with the expected kind and a message that begins with the
// animated-cursor prefix. The caps on images and steps are checked afterwards.
TEST(AnimatedCursors, HostileShapesAreRefusedOrCapped) {
    const Bytes frames = framList({pointCur(), busyCur()});
    // full is a valid header: 2 frames, 2 steps, rate 6, icon flag. Most cases change one thing
    // against it.
    const Bytes full = anih(2, 2, 6, kAniFlagIcon);
    struct Case {
        const char *what;
        Bytes file;
        ErrorKind kind;
    };
    // The second frame is six bytes of text, not a cursor or icon file.
    const Bytes badIcon = framList({pointCur(), Bytes{'h', 'e', 'l', 'l', 'o', '!'}});
    Bytes cutChunk = ani({full, frames});
    // Dropping the last 10 bytes leaves the final chunk's declared length running past the end of
    // the file, which must report Truncated rather than Malformed.
    cutChunk.resize(cutChunk.size() - 10);
    // Without a sequence, steps index frames directly, so 3 steps over 2 frames reach a frame 2
    // that does not exist. "A short header" gives anih only 12 bytes while its first word says 36.
    // The last case's "icon" sub-chunk declares 0xFFFF bytes, little-endian FF FF 00 00, while
    // only point.cur follows it.
    const std::vector<Case> cases = {
        {"a sequence naming a frame that does not exist",
         ani({anih(2, 3, 6, kAniFlagIcon | kAniFlagSequence), chunk("seq ", words({0, 1, 2})), frames}),
         ErrorKind::Malformed},
        {"steps past the frames without a sequence", ani({anih(2, 3, 6, kAniFlagIcon), frames}), ErrorKind::Malformed},
        {"a sequence shorter than the steps",
         ani({anih(2, 3, 6, kAniFlagIcon | kAniFlagSequence), chunk("seq ", words({0, 1})), frames}),
         ErrorKind::Malformed},
        {"a sequence announced but missing", ani({anih(2, 2, 6, kAniFlagIcon | kAniFlagSequence), frames}),
         ErrorKind::Malformed},
        {"rates shorter than the sequence", ani({full, chunk("rate", words({6})), frames}), ErrorKind::Malformed},
        {"a frame that is not a cursor", ani({full, badIcon}), ErrorKind::Malformed},
        {"fewer frames than the header names", ani({anih(3, 3, 6, kAniFlagIcon), frames}), ErrorKind::Malformed},
        {"no frames and no steps", ani({anih(0, 0, 6, kAniFlagIcon), frames}), ErrorKind::Malformed},
        {"raw bitmap frames", ani({anih(2, 2, 6, 0), frames}), ErrorKind::Malformed},
        {"no header", ani({frames}), ErrorKind::Malformed},
        {"two headers", ani({full, full, frames}), ErrorKind::Malformed},
        {"a short header", ani({chunk("anih", words({36, 2, 2})), frames}), ErrorKind::Malformed},
        {"a chunk past the end of the file", cutChunk, ErrorKind::Truncated},
        {"a frame past the end of its list",
         ani({full,
              chunk("LIST", concat({Bytes{'f', 'r', 'a', 'm', 'i', 'c', 'o', 'n', 0xFF, 0xFF, 0, 0}, pointCur()}))}),
         ErrorKind::Truncated},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto a = readAni(c.file);
        ASSERT_FALSE(a);
        EXPECT_EQ(a.error().kind, c.kind) << a.error().message();
        // Said of what the file is, not in a Windows executable's words.
        EXPECT_EQ(a.error().message().rfind("not a valid animated cursor: ", 0), 0u) << a.error().message();
    }

    // Frames of 512 images each, past the cap on all frames' images together.
    {
        // A cursor directory header whose count bytes 0, 2 read as 512 little-endian, followed by
        // 512 zeroed 16-byte entries.
        Bytes wide = {0, 0, 2, 0, 0, 2};
        wide.resize(6 + 16 * 512, 0);
        // Integer division plus one more frame makes 512 × n exceed kMaxAniImages whatever the cap
        // is, while each frame stays valid on its own.
        const std::size_t n = kMaxAniImages / 512 + 1;
        const auto tooMany = readAni(
            ani({anih(static_cast<std::uint32_t>(n), 1, 6, kAniFlagIcon), framList(std::vector<Bytes>(n, wide))}));
        ASSERT_FALSE(tooMany);
        EXPECT_EQ(tooMany.error().kind, ErrorKind::Malformed);
    }

    // A million steps: read up to the cap, flagged.
    const auto many = readAni(
        ani({anih(2, 1000000, 6, kAniFlagIcon | kAniFlagSequence), chunk("seq ", Bytes(4 * kMaxAniSteps, 0)), frames}));
    ASSERT_TRUE(many) << many.error().message();
    EXPECT_EQ(many->steps.size(), kMaxAniSteps);
    EXPECT_TRUE(many->stepsCapped);
    // The header keeps the claimed count, so a caller can see how much was dropped.
    EXPECT_EQ(many->header.steps, 1000000u);

    // A RIFF that is not an animated cursor is not one of ours at all.
    const Bytes wave = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // A RIFF file whose form type is "WAVE" is rejected as not a Windows executable, not as a
    // malformed animation.
    const MemorySource waveSource(wave);
    const auto notOurs = CursorLibrary::loadFrom(waveSource);
    ASSERT_FALSE(notOurs);
    EXPECT_EQ(notOurs.error().kind, ErrorKind::NotAWindowsExecutable);
}

// ---------------------------------------------------------------------------
// orvanta-cli as a process

TEST(CursorCommands, InfoCountsAndListShowsCursors) {
    // QTemporaryDir removes the folder and both written .ani files when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path root = dir.path().toStdString();
    const fs::path aniPath = root / "walk.ani";
    ne::writeFile(aniPath, walkAni());
    const fs::path badAni = root / "bad.ani";
    // The third "seq " entry names frame 7, while the file has only 2 frames.
    ne::writeFile(badAni, ani({anih(2, 3, 6, kAniFlagIcon | kAniFlagSequence), chunk("seq ", words({0, 1, 7})),
                               framList({pointCur(), busyCur()})}));

    // info: groups counted; a .cur or an .ani counts one.
    const ProcessResult info =
        runCliProcess({QStringLiteral("info"), QStringLiteral("--json"), q(kWineUser32), q(fixture("pe32_cursors.dll")),
                       q(source("point.cur")), q(aniPath), q(fixture("multi.ico"))});
    // The five inputs are reported as a JSON array in argument order, and infoJson is indexed by
    // that order.
    ASSERT_EQ(info.code, 0) << info.err.toStdString();
    const auto infoJson = nlohmann::json::parse(info.out.toStdString());
    ASSERT_EQ(infoJson.size(), 5u);
    // user32.dll's cursor count must equal the number of groups wrestool lists. pe32_cursors.dll
    // has 2 cursor groups and 1 icon group, a .cur file or an .ani file counts as one cursor, and
    // multi.ico has none.
    EXPECT_EQ(infoJson[0]["cursors"], wrestoolCursorGroups(kWineUser32).size());
    EXPECT_EQ(infoJson[1]["cursors"], 2);
    EXPECT_EQ(infoJson[1]["icons"], 1);
    EXPECT_EQ(infoJson[2]["cursors"], 1);
    EXPECT_EQ(infoJson[2]["icons"], 0);
    EXPECT_EQ(infoJson[3]["cursors"], 1);
    EXPECT_EQ(infoJson[4]["cursors"], 0);
    const ProcessResult plain = runCliProcess({QStringLiteral("info"), q(source("point.cur"))});
    EXPECT_EQ(plain.code, 0);
    // The plain line keeps its three fields (path, icons, description) for the scripts that split it.
    EXPECT_EQ(plain.out.toStdString(), source("point.cur").string() + "\t0\t\n");

    // list --cursors --json: every image with its hotspot, format and bytes,
    // against icotool's .cur files that windres put into the fixture.
    const ProcessResult list = runCliProcess({QStringLiteral("list"), QStringLiteral("--cursors"),
                                              QStringLiteral("--json"), q(fixture("pe32_cursors.dll"))});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const auto groups = nlohmann::json::parse(list.out.toStdString());
    ASSERT_EQ(groups.size(), 2u);
    // The first group is identified by its name and the second by its numeric ID 3.
    EXPECT_EQ(groups[0]["name"], "POINTER");
    EXPECT_EQ(groups[1]["id"], 3);
    const char *sources[] = {"point.cur", "busy.cur"};
    for (std::size_t g = 0; g < 2; ++g) {
        // Each group listed from the DLL is compared with the .cur file windres built it from.
        const Bytes cur = ne::readFile(source(sources[g]));
        const auto theirs = parseCur(cur);
        ASSERT_EQ(groups[g]["images"].size(), theirs.size());
        for (std::size_t k = 0; k < theirs.size(); ++k) {
            const auto &img = groups[g]["images"][k];
            EXPECT_EQ(img["hotspot_x"], theirs[k].hotspotX);
            EXPECT_EQ(img["hotspot_y"], theirs[k].hotspotY);
            EXPECT_EQ(img["bytes"], theirs[k].image.size());
            // icotool's own directory gives width and height (0 meaning 256).
            EXPECT_EQ(img["width"], cur[6 + 16 * k] == 0 ? 256 : cur[6 + 16 * k]);
            EXPECT_EQ(img["height"], cur[7 + 16 * k] == 0 ? 256 : cur[7 + 16 * k]);
            // A PNG stream begins with 0x89 'P' 'N' 'G'; only bytes 1 and 2 are checked to tell
            // PNG from DIB.
            const bool png = theirs[k].image.size() > 4 && theirs[k].image[1] == 'P' && theirs[k].image[2] == 'N';
            EXPECT_EQ(img["format"], png ? "PNG" : "DIB");
        }
    }
    // Two spot checks of bit depth: point.cur's first image has 32 bits and busy.cur's second has
    // 1 bit.
    EXPECT_EQ(groups[0]["images"][0]["bits"], 32);
    EXPECT_EQ(groups[1]["images"][1]["bits"], 1);

    // An .ani: its frames, then its steps with their delays.
    const ProcessResult aniList =
        runCliProcess({QStringLiteral("list"), QStringLiteral("--cursors"), QStringLiteral("--json"), q(aniPath)});
    ASSERT_EQ(aniList.code, 0) << aniList.err.toStdString();
    const auto aniJson = nlohmann::json::parse(aniList.out.toStdString());
    ASSERT_EQ(aniJson.size(), 1u);
    ASSERT_EQ(aniJson[0]["frames"].size(), 2u);
    // The second frame's first image must have hotspot x 24.
    EXPECT_EQ(aniJson[0]["frames"][1]["images"][0]["hotspot_x"], 24);
    EXPECT_EQ(aniJson[0]["steps"], nlohmann::json::parse(R"([{"frame":1,"delay_ms":100},{"frame":0,"delay_ms":200},
                                                           {"frame":1,"delay_ms":500}])"));
    const ProcessResult aniPlain = runCliProcess({QStringLiteral("list"), QStringLiteral("--cursors"), q(aniPath)});
    EXPECT_EQ(aniPlain.code, 0);
    // The plain listing gives the steps as one tab-separated line: the group number, "steps", then
    // each step as its frame and its delay.
    EXPECT_TRUE(aniPlain.out.contains("0\tsteps\t1 100ms\t0 200ms\t1 500ms\n")) << aniPlain.out.toStdString();

    // A hostile .ani: a closed error, and the others still listed.
    const ProcessResult bad =
        runCliProcess({QStringLiteral("list"), QStringLiteral("--cursors"), q(badAni), q(source("busy.cur"))});
    // One bad input makes the exit code 1, yet busy.cur is still listed on standard output.
    EXPECT_EQ(bad.code, 1);
    // Steps are counted from zero, so the third entry of the sequence, 7, is reported as step 2.
    EXPECT_TRUE(bad.err.contains("not a valid animated cursor: step 2 names frame 7, which does not exist"))
        << bad.err.toStdString();
    // The fields are the path, the group number, the image number, size-depth, format, and the
    // hotspot after "@".
    EXPECT_TRUE(bad.out.contains("busy.cur\t0\t#0\t48x48-32 PNG @24,20")) << bad.out.toStdString();
    const ProcessResult badInfo = runCliProcess({QStringLiteral("info"), QStringLiteral("--json-lines"), q(badAni)});
    EXPECT_EQ(badInfo.code, 1);
    // With --json-lines, the single failed input gives one JSON object, and its error kind is the
    // name errorKindName gives Malformed.
    EXPECT_EQ(nlohmann::json::parse(badInfo.out.toStdString())["error"]["kind"], errorKindName(ErrorKind::Malformed));
}

} // namespace
