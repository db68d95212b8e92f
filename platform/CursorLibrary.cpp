// SPDX-License-Identifier: MIT
#include "platform/CursorLibrary.h"

#include "platform/BinaryLayout.h"
#include "platform/IconLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orv {

namespace {

constexpr std::uint64_t kChunkHeaderBytes = 8; // four letters, 32-bit LE length
constexpr std::uint64_t kRiffHeaderBytes = 12; // 'RIFF', length, form type
// The fixed body size of an anih chunk: nine 32-bit words, the first of which (its own size) is
// skipped when the header is read.
constexpr std::uint64_t kAniHeaderBytes = 36;

// A refusal says what the file is not, as a cursor scheme's does: "not a
// valid animated cursor: two animation headers", not a Windows executable's
// words.
constexpr const char *kCursorFile = "cursor file";
constexpr const char *kAnimatedCursor = "animated cursor";
// Both helpers start with the same "not a valid ..." wording and differ only in kind, so a caller
// can tell a cut-short file (Truncated) from a contradictory one (Malformed).
Error malformed(const char *what, const std::string &why) {
    return Error::told(ErrorKind::Malformed, std::string("not a valid ") + what + ": " + why);
}
Error truncated(const char *what, const std::string &why) {
    return Error::told(ErrorKind::Truncated, std::string("not a valid ") + what + ": " + why);
}

// False both when the four bytes at at differ from code and when fewer than four bytes remain
// there, so a short file never matches a tag.
bool fourcc(const ByteReader &r, std::uint64_t at, const char *code) {
    char got[4];
    return r.read(at, got, sizeof got) && std::memcmp(got, code, 4) == 0;
}

// The 32-bit words of a chunk, n of them.
std::optional<std::vector<std::uint32_t>> words(const ByteReader &chunk, std::size_t n) {
    // Reads n words of 4 bytes each. Both callers cap n at kMaxAniSteps and first check that the
    // chunk holds n words, so the request stays within the limit passed.
    const auto raw = chunk.bytes(0, std::uint64_t{n} * 4, kMaxAniSteps * 4);
    if (!raw)
        return std::nullopt;
    std::vector<std::uint32_t> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = loadLe32(raw->data() + 4 * i);
    return out;
}

// A group whose header is not a cursor group's (a packer's junk in its
// place) is refused for what it is, rather than its bytes read as cursors of
// tens of thousands of pixels.
Expected<CursorGroup> parseResourceGroup(const ResourceDirectory &dir, const ResourceItem &item) {
    CursorGroup group;
    group.name = item.name;
    group.language = item.language;
    const ByteReader &g = item.data;
    // An invalid data reader still yields a group with its name and language, listed but holding
    // no images.
    if (!g.valid())
        return group; // the group counts, but has no image
    const auto reserved = g.u16(icondir::kReserved);
    const auto type = g.u16(icondir::kType);
    const auto count = g.u16(icondir::kCount);
    if (!reserved || !type || !count)
        return Error::told(ErrorKind::Malformed,
                           "the cursor group's header is cut short (" + std::to_string(g.size()) + " bytes)");
    if (*reserved != 0 || *type != icondir::kTypeCursor)
        return Error::told(ErrorKind::Malformed, "not a cursor group (its header reads " + std::to_string(*reserved) +
                                                     ", " + std::to_string(*type) + ", " + std::to_string(*count) +
                                                     ")");
    // room is how many whole entries fit after the directory header: with bytes for two and a half
    // entries there, room is 2 and a count of 3 is refused.
    const std::uint64_t room = (g.size() - icondir::kBytes) / grpcursordirentry::kBytes;
    if (*count > room)
        return Error::told(ErrorKind::Malformed, "the cursor group names " + std::to_string(*count) +
                                                     " cursors and holds room for " + std::to_string(room));
    // Counts that fit but exceed kMaxImagesPerGroup are cut rather than refused, unlike
    // readCursorFile, which refuses them.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(*count, kMaxImagesPerGroup));
    const auto table =
        g.bytes(icondir::kBytes, n * grpcursordirentry::kBytes, kMaxImagesPerGroup * grpcursordirentry::kBytes);
    // A table that cannot be read leaves the group with no images rather than failing it.
    if (!table)
        return group;
    group.images.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t *raw = table->data() + i * grpcursordirentry::kBytes;
        CursorImage c;
        c.width = loadLe16(raw + grpcursordirentry::kWidth);
        c.height = loadLe16(raw + grpcursordirentry::kHeight);
        c.bitCount = loadLe16(raw + grpcursordirentry::kBitCount);
        c.bytesInRes = loadLe32(raw + grpcursordirentry::kBytesInRes);
        c.cursorId = loadLe16(raw + grpcursordirentry::kId);
        // Each entry names an RT_CURSOR by ID. If that resource is absent or invalid, the image
        // keeps its directory figures but has hotspot 0 and no data.
        if (const auto res = dir.find(restype::Cursor, c.cursorId); res && res->data.valid()) {
            const auto x = res->data.u16(cursorresource::kHotspotX);
            const auto y = res->data.u16(cursorresource::kHotspotY);
            // The resource begins with the two hotspot words and the image is the remainder, so a
            // resource no longer than those words leaves data unset.
            if (x && y && res->data.size() > cursorresource::kImage) {
                c.hotspotX = *x;
                c.hotspotY = *y;
                c.data = res->data.subClamped(cursorresource::kImage, res->data.size() - cursorresource::kImage);
            }
        }
        group.images.push_back(std::move(c));
    }
    return group;
}

} // namespace

Expected<CursorGroup> readCursorFile(const ByteReader &file, bool allowIcon) {
    const auto reserved = file.u16(icondir::kReserved);
    const auto type = file.u16(icondir::kType);
    const auto count = file.u16(icondir::kCount);
    if (!reserved || !type || !count)
        return truncated(kCursorFile, "its header is cut short");
    // An icon type is accepted only when allowIcon is set, as it is for an animation's frames;
    // overSource passes false.
    const bool icon = *type == icondir::kTypeIcon;
    if (*reserved != 0 || !(*type == icondir::kTypeCursor || (allowIcon && icon)))
        return malformed(kCursorFile, "its type is not a cursor's");
    // Unlike a resource group, a file whose count is past the cap is refused outright, and so is
    // an empty directory.
    if (*count == 0 || *count > kMaxImagesPerGroup)
        return malformed(kCursorFile, "a cursor of " + std::to_string(*count) + " images");
    const std::uint64_t tableBytes = std::uint64_t{*count} * icondirentry::kBytes;
    // The whole table is read in one bounded piece; if the file ends inside it, the file is
    // refused.
    const auto table = file.bytes(icondir::kBytes, tableBytes, kMaxImagesPerGroup * icondirentry::kBytes);
    if (!table)
        return truncated(kCursorFile, "its directory is cut short");
    CursorGroup group;
    group.images.reserve(*count);
    for (std::size_t i = 0; i < *count; ++i) {
        const std::uint8_t *raw = table->data() + i * icondirentry::kBytes;
        CursorImage c;
        c.width = iconEntrySide(raw[icondirentry::kWidth]);
        c.height = iconEntrySide(raw[icondirentry::kHeight]);
        c.bytesInRes = loadLe32(raw + icondirentry::kBytesInRes);
        if (icon) {
            // An icon used as a cursor points at its centre.
            c.bitCount = loadLe16(raw + icondirentry::kBitCount);
            // A 48-pixel-wide icon gets its hotspot x at 24.
            c.hotspotX = c.width / 2;
            c.hotspotY = c.height / 2;
        } else {
            // A cursor's entry gives its hotspot, and bitCount is left at 0, the value meaning the
            // directory does not say.
            c.hotspotX = loadLe16(raw + curdirentry::kHotspotX);
            c.hotspotY = loadLe16(raw + curdirentry::kHotspotY);
        }
        // An image whose bytes are not all in the file is missing, as a
        // group's image in an executable is when its resource is.
        const std::uint32_t offset = loadLe32(raw + icondirentry::kImageOffset);
        // A stated size of zero leaves data unset without asking the reader for an empty range.
        if (c.bytesInRes != 0)
            c.data = file.sub(offset, c.bytesInRes);
        group.images.push_back(std::move(c));
    }
    return group;
}

Expected<AnimatedCursor> readAnimatedCursor(const ByteReader &file) {
    const auto riffLength = file.u32(4);
    // Byte 4 holds the RIFF length, and it is checked together with the tag, so a file shorter
    // than 8 bytes fails here.
    if (!fourcc(file, 0, "RIFF") || !riffLength)
        return malformed(kAnimatedCursor, "not a RIFF file");
    if (!fourcc(file, 8, "ACON"))
        return malformed(kAnimatedCursor, "its RIFF form is not ACON");
    // A RIFF length past the end is cut to the file: the chunks must fit in what is there.
    const std::uint64_t end = std::min<std::uint64_t>(file.size(), kChunkHeaderBytes + *riffLength);
    AnimatedCursor ani;
    bool haveHeader = false;
    std::optional<ByteReader> rate, seq;
    std::vector<ByteReader> frames;
    // Every step moves at least one chunk header on, so the walk is bounded by the file.
    for (std::uint64_t at = kRiffHeaderBytes; at + kChunkHeaderBytes <= end;) {
        const auto length = file.u32(at + 4);
        if (!length)
            return truncated(kAnimatedCursor, "a chunk header is cut short");
        const std::uint64_t body = at + kChunkHeaderBytes;
        // Comparing against end - body instead of adding keeps a length near 4 GiB from wrapping;
        // at + 8 <= end already ensures body <= end.
        if (*length > end - body)
            return truncated(kAnimatedCursor, "a chunk runs past the end of the file");
        const ByteReader chunk = file.subClamped(body, *length);
        if (fourcc(file, at, "anih")) {
            // A second anih is refused, while chunk tags not recognised below fall through and are
            // stepped over.
            if (haveHeader)
                return malformed(kAnimatedCursor, "two animation headers");
            std::uint8_t h[kAniHeaderBytes];
            if (*length < kAniHeaderBytes || !chunk.read(0, h, sizeof h))
                return malformed(kAnimatedCursor, "the animation header is too short");
            haveHeader = true;
            // The header's first word is skipped; the other eight fill AniHeader in declaration
            // order, from frames to flags.
            ani.header = AniHeader{loadLe32(h + 4),  loadLe32(h + 8),  loadLe32(h + 12), loadLe32(h + 16),
                                   loadLe32(h + 20), loadLe32(h + 24), loadLe32(h + 28), loadLe32(h + 32)};
        } else if (fourcc(file, at, "rate")) {
            // If rate or seq appears twice, the later chunk replaces the earlier one.
            rate = chunk;
        } else if (fourcc(file, at, "seq ")) {
            seq = chunk;
        } else if (fourcc(file, at, "LIST") && *length >= 4 && fourcc(chunk, 0, "fram")) {
            for (std::uint64_t f = 4; f + kChunkHeaderBytes <= chunk.size();) {
                const auto frameLength = chunk.u32(f + 4);
                if (!frameLength)
                    return truncated(kAnimatedCursor, "a frame header is cut short");
                // The loop condition keeps f + 8 <= size, so this subtraction cannot wrap.
                if (*frameLength > chunk.size() - f - kChunkHeaderBytes)
                    return truncated(kAnimatedCursor, "a frame runs past the end of its list");
                if (fourcc(chunk, f, "icon")) {
                    // The check comes before the push, so frames never grows past kMaxAniFrames.
                    if (frames.size() == kMaxAniFrames)
                        return malformed(kAnimatedCursor, "more than " + std::to_string(kMaxAniFrames) + " frames");
                    frames.push_back(chunk.subClamped(f + kChunkHeaderBytes, *frameLength));
                }
                // Chunks are padded to an even length.
                f += kChunkHeaderBytes + *frameLength + (*frameLength & 1u);
            }
        }
        // A 5-byte body starting at 20 moves at to 26, past the pad byte.
        at = body + *length + (*length & 1u);
    }
    // Validation waits until the walk ends because anih, seq, rate and the frame list may come in
    // any order.
    if (!haveHeader)
        return malformed(kAnimatedCursor, "no animation header");
    const AniHeader &h = ani.header;
    if ((h.flags & kAniFlagIcon) == 0)
        return malformed(kAnimatedCursor, "frames stored as raw bitmaps");
    if (h.frames == 0 || h.steps == 0)
        return malformed(kAnimatedCursor, "an animation of no frame or no step");
    // More icon frames than the header names are allowed: only the first h.frames are parsed and
    // the rest are ignored.
    if (frames.size() < h.frames)
        return malformed(kAnimatedCursor, "the header names " + std::to_string(h.frames) + " frames, the file holds " +
                                              std::to_string(frames.size()));
    std::size_t images = 0;
    for (std::size_t i = 0; i < h.frames; ++i) {
        // Frames may be .ico images, so icons are allowed here and get centred hotspots.
        auto group = readCursorFile(frames[i], true);
        if (!group)
            return malformed(kAnimatedCursor, "frame " + std::to_string(i) + " is not a cursor");
        images += group->images.size();
        // The image total is summed as each frame is parsed, so refusal comes as soon as the
        // running count passes the cap.
        if (images > kMaxAniImages)
            return malformed(kAnimatedCursor, "more than " + std::to_string(kMaxAniImages) + " images in the frames");
        // Frames carry no resource name, so each is named by its index.
        group->name.id = static_cast<std::uint16_t>(i);
        ani.frames.push_back(std::move(*group));
    }
    // The step count is cut to kMaxAniSteps and the cut is recorded rather than refused.
    const std::size_t steps = std::min<std::uint64_t>(h.steps, kMaxAniSteps);
    ani.stepsCapped = h.steps > kMaxAniSteps;
    std::vector<std::uint32_t> order;
    if (seq) {
        // size / 4 drops trailing bytes, so a 10-byte seq holds 2 words; words() is then asked
        // only for words the chunk holds.
        if (seq->size() / 4 < steps)
            return malformed(kAnimatedCursor, "the sequence is shorter than its steps");
        order = *words(*seq, steps);
    } else {
        if ((h.flags & kAniFlagSequence) != 0)
            return malformed(kAnimatedCursor, "a sequence is announced but missing");
        // Without a seq, steps play the frames in order. With 3 frames and 5 steps, step 3 names
        // frame 3 and is refused below.
        for (std::size_t i = 0; i < steps; ++i)
            order.push_back(static_cast<std::uint32_t>(i));
    }
    std::vector<std::uint32_t> rates;
    if (rate) {
        if (rate->size() / 4 < steps)
            return malformed(kAnimatedCursor, "the rates are fewer than the steps");
        rates = *words(*rate, steps);
    }
    ani.steps.reserve(steps);
    for (std::size_t i = 0; i < steps; ++i) {
        if (order[i] >= h.frames)
            return malformed(kAnimatedCursor, "step " + std::to_string(i) + " names frame " + std::to_string(order[i]) +
                                                  ", which does not exist");
        // A rate chunk gives each step its own delay; without one, every step takes the header's
        // displayRate.
        ani.steps.push_back(AniStep{static_cast<int>(order[i]), rate ? rates[i] : h.displayRate});
    }
    return ani;
}

Expected<CursorLibrary> CursorLibrary::overSource(std::shared_ptr<const ByteSource> owned, const ByteSource &source) {
    CursorLibrary lib;
    lib.file_ = std::move(owned);
    const ByteReader file(source);
    lib.whole_ = file;
    lib.size_ = file.size();
    // An ACON RIFF is taken as an animation and its error is returned as it is; a RIFF of another
    // form falls through to the checks below.
    if (fourcc(file, 0, "RIFF") && fourcc(file, 8, "ACON")) {
        auto ani = readAnimatedCursor(file);
        if (!ani)
            return ani.error();
        lib.kind_ = CursorFileKind::Ani;
        lib.ani_ = std::move(*ani);
        return lib;
    }
    // Only the cursor type is taken here, so an .ico goes on to the resource directory. A file too
    // short for these words fails both comparisons and falls through.
    if (file.u16(icondir::kReserved) == 0 && file.u16(icondir::kType) == icondir::kTypeCursor) {
        auto cur = readCursorFile(file, false);
        if (!cur)
            return cur.error();
        lib.kind_ = CursorFileKind::Cur;
        lib.cur_ = std::move(*cur);
        return lib;
    }
    lib.dir_ = ResourceDirectory::open(file);
    // A file that is neither an .ani, a .cur nor a recognised container fails with the kind the
    // directory reports.
    if (lib.dir_.kind() == ContainerKind::None)
        return Error{lib.dir_.failure(), 0, {}};
    return lib;
}

Expected<CursorLibrary> CursorLibrary::load(const std::filesystem::path &path) {
    auto file = FileSource::open(path);
    if (!file)
        return file.error();
    // Kept here too: a refused file's library, and its source with it, is gone
    // before the reason for a failed read is asked.
    const std::shared_ptr<const FileSource> source(std::move(*file));
    auto lib = overSource(source, *source);
    if (!lib) {
        // A system read error outranks the parse error, which may only reflect bytes the failed
        // read never delivered.
        if (auto failed = source->systemFailure())
            return *std::move(failed);
    }
    return lib;
}

Expected<CursorLibrary> CursorLibrary::loadFrom(const ByteSource &source) {
    // No owner is kept, so the library must not outlive source.
    return overSource(nullptr, source);
}

Expected<CursorLibrary> CursorLibrary::loadShared(std::shared_ptr<const ByteSource> source) {
    // The reference is taken before source is moved into the argument, because the order in which
    // a call's arguments are evaluated is unspecified and *source could otherwise meet an emptied
    // pointer.
    const ByteSource &s = *source;
    return overSource(std::move(source), s);
}

CursorLibrary CursorLibrary::fromResources(const ResourceDirectory &dir) {
    CursorLibrary lib;
    // kind_ stays Resources and no owner is held, so the caller's source must outlive the library.
    lib.dir_ = dir;
    lib.whole_ = dir.file();
    lib.size_ = dir.file().size();
    return lib;
}

int CursorLibrary::count() const {
    // A .cur or .ani always counts as a single group.
    if (kind_ != CursorFileKind::Resources)
        return 1;
    return static_cast<int>(dir_.count(restype::GroupCursor));
}

Expected<CursorGroup> CursorLibrary::group(int index) const {
    const Error none{ErrorKind::NoSuchGroup, 0, {}};
    if (index < 0)
        return none;
    if (kind_ == CursorFileKind::Cur) {
        if (index != 0 || !cur_)
            return none;
        return *cur_;
    }
    if (kind_ == CursorFileKind::Ani) {
        if (index != 0 || ani_->steps.empty())
            return none;
        // Returns the first step's frame, not frame 0: a seq starting with 2 gives frame 2's
        // group.
        return ani_->frames.at(static_cast<std::size_t>(ani_->steps.front().frame));
    }
    // Resource groups are parsed afresh on every call, so a malformed one fails only when it is
    // asked for, not at load.
    const auto item = dir_.itemAt(restype::GroupCursor, static_cast<std::size_t>(index));
    if (!item)
        return none;
    return parseResourceGroup(dir_, *item);
}

} // namespace orv
