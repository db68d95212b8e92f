// libFuzzer target: one input is taken as a whole file (PE32, PE32+, NE or
// .ico) and as a bare version resource, and driven through every query the
// program makes of such files. Any out-of-bounds read, overflow or other
// undefined behaviour the sanitizers see is a finding; the results themselves
// are not checked here (the tests do that on known files).

#include "IconLibrary.h"
#include "ResourceDirectory.h"
#include "VersionInfo.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Enough to reach every parsing path without letting one input with thousands
// of groups take seconds; images are decoded for a few groups only, since the
// image decoders see each group's bytes the same way.
constexpr int kMaxGroupsWalked = 64;
constexpr int kMaxGroupsDrawn = 3;
constexpr std::uint16_t kVsVersionInfoId = 1;

// Keeps results alive so the calls are not optimised away.
volatile std::uint64_t gSink = 0;

void consume(const orv::RgbaImage &img) {
    if (!img.isNull())
        gSink = gSink + static_cast<std::uint64_t>(img.width) + img.pixel(0, 0);
}

void consume(const std::string &s) {
    gSink = gSink + static_cast<std::uint64_t>(s.size());
}

// What the window asks of a version resource: the first translation's key, then
// FileDescription in exactly that block, decoded in the key's code page.
void queryVersion(const std::optional<orv::VersionInfo> &info) {
    if (!info)
        return;
    const auto key = info->firstTranslationKey();
    if (key) {
        consume(*key);
        const auto codePage = static_cast<std::uint16_t>(std::stoul(key->substr(4), nullptr, 16));
        if (const auto v = info->query("\\StringFileInfo\\" + *key + "\\FileDescription"))
            consume(info->text(*v, codePage));
    }
    // Paths the program never asks for, to reach the walk's edge cases.
    if (const auto root = info->query("\\"))
        consume(info->text(*root, 1252));
    if (const auto t = info->query("\\VarFileInfo\\Translation"))
        consume(info->text(*t, 0));
}

void fuzzIcons(const orv::ByteSource &source) {
    const orv::IconLibrary lib = orv::IconLibrary::fromSource(source);
    const int count = lib.count();
    const int walked = std::min(count, kMaxGroupsWalked);
    for (int i = 0; i < walked; ++i) {
        if (const auto g = lib.group(i)) {
            gSink = gSink + g->entries.size();
            for (const orv::IconEntry &e : g->entries) {
                if (e.data) {
                    if (const auto info = orv::probeIconImage(*e.data))
                        gSink = gSink + static_cast<std::uint64_t>(info->bitCount);
                    if (const auto length = orv::iconImageLength(*e.data))
                        gSink = gSink + *length;
                }
            }
        }
    }
    for (int i = 0; i < std::min(count, kMaxGroupsDrawn); ++i) {
        consume(lib.image(i, orv::kLargeIconSize));
        consume(lib.image(i, orv::kSmallIconSize));
    }
    // Out-of-range indices must give nothing, not crash.
    consume(lib.image(-1, orv::kLargeIconSize));
    consume(lib.image(count, orv::kLargeIconSize));
    for (const orv::ResourceName &name : lib.groupNames())
        consume(name.toString());
}

// The version resource as VersionInfo::fromFile finds it in a container.
void fuzzContainerVersion(const orv::ByteSource &source) {
    const orv::ResourceDirectory dir = orv::ResourceDirectory::open(orv::ByteReader(source));
    auto item = dir.find(orv::restype::Version, kVsVersionInfoId);
    if (!item)
        item = dir.itemAt(orv::restype::Version, 0);
    if (!item || !item->data.valid())
        return;
    const auto rootLength = item->data.u16(0);
    if (!rootLength)
        return;
    const std::uint64_t len = std::min<std::uint64_t>(*rootLength, item->data.size());
    auto bytes = item->data.bytes(0, len, orv::VersionInfo::kMaxVersionBytes);
    if (bytes)
        queryVersion(orv::VersionInfo::fromBytes(std::move(*bytes), !dir.isNe()));
}

} // namespace

// Sanitizer reports must stop the run, so that each finding leaves a reproducer.
extern "C" const char *__ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // A copy sized exactly to the input, so any read past its end is caught.
    const std::vector<std::uint8_t> bytes(data, data + size);
    const orv::MemorySource source(bytes);

    fuzzIcons(source);
    fuzzContainerVersion(source);

    // The same bytes as a bare version resource, in both encodings.
    queryVersion(orv::VersionInfo::fromBytes(bytes, true));
    queryVersion(orv::VersionInfo::fromBytes(bytes, false));
    return 0;
}
