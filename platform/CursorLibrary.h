// SPDX-License-Identifier: MIT
#pragma once
// Cursors of an executable or library (cursor groups and their images) and
// of .cur and animated .ani files, read through the bounded reader. The
// images are the icon decoder's (DIB or PNG); a cursor adds its hotspot.

#include "platform/ByteSource.h"
#include "platform/Error.h"
#include "platform/ResourceDirectory.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace orv {

namespace restype {
constexpr std::uint16_t Cursor = 1;
constexpr std::uint16_t GroupCursor = 12;
} // namespace restype

// Caps on what an animation may make us hold.
constexpr std::size_t kMaxAniFrames = 4096;
// Images of all frames together: each frame may hold kMaxImagesPerGroup, and
// what they take in memory must not outgrow the file many times over.
constexpr std::size_t kMaxAniImages = 65536;
// Longer sequences are cut here: real ones have a few dozen steps.
constexpr std::size_t kMaxAniSteps = 16384;

struct CursorImage {
    // The directory's figures: a resource's width and its height (Windows'
    // compilers store it doubled, Wine's not; see the image's own header),
    // a .cur file's bytes (0 meaning 256).
    int width = 0;
    int height = 0;
    int bitCount = 0; // 0 when the directory does not say
    int hotspotX = 0;
    int hotspotY = 0;
    std::uint32_t bytesInRes = 0;   // as the directory states it, hotspot words included for resources
    std::uint16_t cursorId = 0;     // RT_CURSOR ID (resource groups only)
    std::optional<ByteReader> data; // the image (DIB or PNG); nullopt when it is missing from the file
};

struct CursorGroup {
    ResourceName name;
    std::uint16_t language = 0; // the resource's LANGID; 0 for files
    std::vector<CursorImage> images;
};

// The 'anih' chunk.
struct AniHeader {
    std::uint32_t frames = 0;
    std::uint32_t steps = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bitCount = 0;
    std::uint32_t planes = 0;
    std::uint32_t displayRate = 0; // in 1/60 s
    std::uint32_t flags = 0;
};
constexpr std::uint32_t kAniFlagIcon = 1;     // frames are .ico/.cur files
constexpr std::uint32_t kAniFlagSequence = 2; // a 'seq ' chunk orders them

// A delay of an animation, in jiffies (1/60 s), as the nearest whole
// millisecond (10 jiffies: 166.7 ms, 167): what a listing prints and an
// Xcursor file holds.
[[nodiscard]] constexpr std::uint64_t jiffiesToMs(std::uint32_t jiffies) {
    return (std::uint64_t{jiffies} * 1000 + 30) / 60;
}

struct AniStep {
    int frame = 0;
    std::uint32_t jiffies = 0; // 1/60 s
    [[nodiscard]] std::uint64_t delayMs() const { return jiffiesToMs(jiffies); }
};

struct AnimatedCursor {
    AniHeader header;
    std::vector<CursorGroup> frames;
    std::vector<AniStep> steps;
    bool stepsCapped = false; // the file asked for more than kMaxAniSteps
};

enum class CursorFileKind { Resources, Cur, Ani };

// A .cur file (or an .ico, whose hotspots are its centres) as one group.
// Malformed or Truncated when it is not one.
[[nodiscard]] Expected<CursorGroup> readCursorFile(const ByteReader &file, bool allowIcon);
// An .ani file, every hostile shape refused.
[[nodiscard]] Expected<AnimatedCursor> readAnimatedCursor(const ByteReader &file);

class CursorLibrary {
public:
    // A .cur, .ani or Windows executable; the error of an executable's
    // directory, or NotAWindowsExecutable, otherwise.
    [[nodiscard]] static Expected<CursorLibrary> load(const std::filesystem::path &path);
    // Over a source the caller keeps alive longer than the library.
    [[nodiscard]] static Expected<CursorLibrary> loadFrom(const ByteSource &source);
    // Over a source the library keeps alive itself.
    [[nodiscard]] static Expected<CursorLibrary> loadShared(std::shared_ptr<const ByteSource> source);
    // The cursor groups of an opened directory, whose source the caller keeps alive.
    [[nodiscard]] static CursorLibrary fromResources(const ResourceDirectory &dir);

    [[nodiscard]] CursorFileKind kind() const { return kind_; }
    [[nodiscard]] ContainerKind container() const { return dir_.kind(); }
    // An executable's resources (empty for a .cur or .ani file).
    [[nodiscard]] const ResourceDirectory &resources() const { return dir_; }
    // Cursor groups: a .cur or an .ani counts one.
    [[nodiscard]] int count() const;
    // Group index; an .ani's one group is the frame its first step shows.
    // NoSuchGroup past the last; Malformed, told why, for a resource group
    // whose header is not a cursor group's (reserved 0, type 2, its entries
    // within its bytes).
    [[nodiscard]] Expected<CursorGroup> group(int index) const;
    // For an .ani: its frames and steps.
    [[nodiscard]] const std::optional<AnimatedCursor> &animation() const { return ani_; }
    // The size of the file read: what a call's WorkBudget grows with.
    [[nodiscard]] std::uint64_t fileSize() const { return size_; }
    // The whole file, for a .cur or .ani handed on as it is stored.
    [[nodiscard]] const ByteReader &file() const { return whole_; }

private:
    CursorLibrary() = default;
    [[nodiscard]] static Expected<CursorLibrary> overSource(std::shared_ptr<const ByteSource> owned,
                                                            const ByteSource &source);
    std::shared_ptr<const ByteSource> file_; // null when the caller owns the source
    CursorFileKind kind_ = CursorFileKind::Resources;
    ResourceDirectory dir_;
    std::optional<CursorGroup> cur_;
    std::optional<AnimatedCursor> ani_;
    ByteReader whole_;
    std::uint64_t size_ = 0;
};

} // namespace orv
