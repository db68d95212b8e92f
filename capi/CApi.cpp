// SPDX-License-Identifier: MIT
// The C API of liborvanta (include/orvanta/orvanta.h): a thin shell over the
// core. Nothing C++ crosses it: every exception stops here, every buffer
// handed out comes from malloc and goes back through orvanta_free.

#include "orvanta/orvanta.h"

#include "liborvanta/CursorExport.h"
#include "liborvanta/GroupExport.h"
#include "platform/BinaryLayout.h"
#include "platform/CursorLibrary.h"
#include "platform/Error.h"
#include "platform/IconLibrary.h"
#include "platform/VersionInfo.h"
#include "platform/WorkBudget.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// One open file. Its calls share one budget, as one run of orvanta-cli does:
// made when the file opens, from its size, and charged by every call for
// what it lists and makes. A group is parsed the first time a call asks for
// it, charged then, and kept: listing a file image by image reads it again
// from here, never from the file.
struct orvanta_file {
    orvanta_file(orv::IconLibrary l, std::uint64_t size)
        : lib(std::move(l)), fileSize(size), budget(orv::WorkBudget::forInput(size)) {}
    std::mutex lock;
    orv::IconLibrary lib; // empty for a .cur or .ani file
    // The cursors: lib's resources' for an executable, the file's own for a .cur or .ani.
    std::optional<orv::CursorLibrary> cursors;
    std::uint64_t fileSize;
    orv::WorkBudget budget;
    // What the budget has paid for: a form (Made) of a group at a size. Asked
    // again, the same answer is the caller's repetition, not more of what the
    // file claims, and is paid by a budget of that call alone.
    std::set<std::tuple<int, std::uint32_t, std::uint32_t>> made;
    // The groups parsed, by index (nullopt: counted but unreadable), with the
    // icon groups' languages. Entries are added, never changed or removed, so
    // a name handed out stays where it is while threads read it outside the
    // lock.
    std::map<std::uint32_t, std::optional<std::pair<orv::IconGroup, std::uint16_t>>> iconGroups;
    std::map<std::uint32_t, orv::Expected<orv::CursorGroup>> cursorGroups;
};

namespace {

using orv::ErrorKind;

thread_local int tOpenErrno = 0;
thread_local std::string tOpenMessage;
thread_local const char *tOpenFixedMessage = nullptr; // when making tOpenMessage failed

constexpr int kInternal = static_cast<int>(ErrorKind::Internal);
static_assert(kInternal == ORVANTA_E_INTERNAL, "the C API's codes are the kinds' numbers");
const char *const kInternalText = orv::errorKindText(ErrorKind::Internal);

// Records why an open failed; never throws (text that cannot be copied
// gives way to fallback, static).
void setOpenFailure(int errnum, const std::string *text, const char *fallback) noexcept {
    tOpenErrno = errnum;
    tOpenFixedMessage = nullptr;
    try {
        if (text)
            tOpenMessage.assign(*text);
        else
            tOpenMessage.clear();
    } catch (...) {
        tOpenMessage.clear();
        tOpenFixedMessage = fallback;
    }
}

static_assert(ORVANTA_LIBRARY_VERSION_NUMBER == ORVANTA_VERSION_NUMBER, "the header's version is the library's");

// A caller's mistake before any open began: the thread's last failure is this one.
int refused(orvanta_file **out) {
    if (out)
        *out = nullptr;
    setOpenFailure(0, nullptr, nullptr);
    tOpenFixedMessage = orvanta_strerror(ORVANTA_E_INVALID_ARGUMENT);
    return ORVANTA_E_INVALID_ARGUMENT;
}

int code(ErrorKind kind) {
    return static_cast<int>(kind);
}

// Runs body under the handle's lock, turning what C++ may throw into codes.
template <class Body>
int guarded(orvanta_file *file, Body body) {
    if (!file)
        return ORVANTA_E_INVALID_ARGUMENT;
    try {
        const std::lock_guard<std::mutex> hold(file->lock);
        return body(*file);
    } catch (const std::bad_alloc &) {
        return ORVANTA_E_OUT_OF_MEMORY;
    } catch (...) {
        return kInternal; // the library's own fault, not the file's
    }
}

// Bytes of a memory open, held by the cursor library that reads them.
struct HeldBytes final : orv::ByteSource {
    explicit HeldBytes(std::vector<std::uint8_t> b) : bytes(std::move(b)), source(bytes) {}
    std::vector<std::uint8_t> bytes;
    orv::MemorySource source;
    [[nodiscard]] std::uint64_t size() const override { return source.size(); }
    [[nodiscard]] orv::Expected<void> readAt(std::uint64_t off, void *dst, std::size_t len) const override {
        return source.readAt(off, dst, len);
    }
};

// An open file: an executable or icon file with its cursors, or else (when it
// is not one) a .cur or .ani file; cursorFile opens the latter.
template <class CursorFile>
int opened(orv::Expected<orv::IconLibrary> lib, CursorFile cursorFile, orvanta_file **out) {
    if (!lib && lib.error().kind == ErrorKind::NotAWindowsExecutable) {
        auto cursors = cursorFile();
        // Anything but a cursor file keeps the executable's reason.
        if (cursors || cursors.error().kind != ErrorKind::NotAWindowsExecutable) {
            if (!cursors)
                lib = cursors.error();
            else {
                const std::uint64_t size = cursors->fileSize();
                auto file = std::make_unique<orvanta_file>(orv::IconLibrary{}, size);
                file->cursors = std::move(*cursors);
                *out = file.release();
                setOpenFailure(0, nullptr, nullptr);
                return ORVANTA_OK;
            }
        }
    }
    if (!lib) {
        const int status = code(lib.error().kind);
        const std::string message = lib.error().message();
        setOpenFailure(lib.error().errnum, &message, orvanta_strerror(status));
        return status;
    }
    const std::uint64_t size = lib->fileSize();
    auto file = std::make_unique<orvanta_file>(std::move(*lib), size);
    file->cursors = orv::CursorLibrary::fromResources(file->lib.resources());
    *out = file.release();
    setOpenFailure(0, nullptr, nullptr);
    return ORVANTA_OK;
}

template <class Open, class CursorFile>
int openWith(orvanta_file **out, Open open, CursorFile cursorFile) {
    if (!out)
        return refused(out);
    *out = nullptr;
    try {
        return opened(open(), cursorFile, out);
    } catch (const std::bad_alloc &) {
        setOpenFailure(ENOMEM, nullptr, nullptr);
        tOpenFixedMessage = orvanta_strerror(ORVANTA_E_OUT_OF_MEMORY);
        return ORVANTA_E_OUT_OF_MEMORY;
    } catch (...) {
        setOpenFailure(0, nullptr, nullptr);
        tOpenFixedMessage = kInternalText;
        return kInternal;
    }
}

// A copy of bytes the caller frees with orvanta_free.
int handOver(const std::uint8_t *data, std::size_t size, std::uint8_t **bytes, std::size_t *length) {
    auto *copy = static_cast<std::uint8_t *>(std::malloc(size == 0 ? 1 : size));
    if (!copy)
        return ORVANTA_E_OUT_OF_MEMORY;
    if (size != 0)
        std::memcpy(copy, data, size);
    *bytes = copy;
    *length = size;
    return ORVANTA_OK;
}

// An image's pixels as RGBA bytes the caller frees with orvanta_free.
int handOverRgba(const orv::RgbaImage &image, std::uint8_t **pixels, std::uint32_t *width, std::uint32_t *height) {
    const std::size_t count = image.pixels.size();
    auto *out = static_cast<std::uint8_t *>(std::malloc(count * 4));
    if (!out)
        return ORVANTA_E_OUT_OF_MEMORY;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t argb = image.pixels[i];
        out[4 * i] = static_cast<std::uint8_t>(orv::redOf(argb));
        out[4 * i + 1] = static_cast<std::uint8_t>(orv::greenOf(argb));
        out[4 * i + 2] = static_cast<std::uint8_t>(orv::blueOf(argb));
        out[4 * i + 3] = static_cast<std::uint8_t>(orv::alphaOf(argb));
    }
    *pixels = out;
    *width = static_cast<std::uint32_t>(image.width);
    *height = static_cast<std::uint32_t>(image.height);
    return ORVANTA_OK;
}

// Why a kept group could not be parsed: the reader's reason where it gave one.
template <typename T>
int failureCode(const std::optional<T> &) {
    return ORVANTA_E_MALFORMED;
}
template <typename T>
int failureCode(const orv::Expected<T> &group) {
    return code(group.error().kind);
}

// Group index of kept: parsed (by parse) and charged to the handle's budget
// (by cost) the first time a call asks for it, read from kept afterwards.
// Once the budget has run out, a group not yet kept is not parsed.
template <class Kept, class Parse, class Cost>
int keptGroup(orvanta_file &f, Kept &kept, std::uint32_t index, Parse parse, Cost cost,
              const typename Kept::mapped_type **out) {
    auto it = kept.find(index);
    if (it == kept.end()) {
        if (f.budget.exhausted())
            return ORVANTA_E_BUDGET_EXHAUSTED;
        typename Kept::mapped_type group = parse();
        if (!f.budget.spendOutput(cost(group)))
            return ORVANTA_E_BUDGET_EXHAUSTED;
        it = kept.emplace(index, std::move(group)).first;
    }
    if (!it->second)
        return failureCode(it->second);
    *out = &it->second;
    return ORVANTA_OK;
}

// Icon group index with its language, or the reason there is none.
int iconGroupAt(orvanta_file &f, std::uint32_t index, const orv::IconGroup **group, std::uint16_t *language) {
    const int count = f.lib.count();
    if (count == 0)
        return ORVANTA_E_NO_ICON_RESOURCES;
    if (index >= static_cast<std::uint32_t>(count))
        return ORVANTA_E_NO_SUCH_GROUP;
    const std::optional<std::pair<orv::IconGroup, std::uint16_t>> *kept = nullptr;
    const int status = keptGroup(
        f, f.iconGroups, index,
        [&]() -> std::optional<std::pair<orv::IconGroup, std::uint16_t>> {
            auto g = f.lib.group(static_cast<int>(index));
            if (!g)
                return std::nullopt;
            const auto item = f.lib.resources().itemAt(orv::restype::GroupIcon, index);
            return std::make_pair(std::move(*g), item ? item->language : std::uint16_t{0});
        },
        [](const auto &g) { return g ? orv::listedGroupBytes(g->first) : orv::kListedGroupBytes; }, &kept);
    if (status != ORVANTA_OK)
        return status;
    *group = &(*kept)->first;
    if (language)
        *language = (*kept)->second;
    return ORVANTA_OK;
}

// Runs body on the group at index, under the handle's lock: what every call
// about one group begins with. outputsGiven: the caller's out pointers are set.
template <class Body>
int withGroup(orvanta_file *file, std::uint32_t index, bool outputsGiven, Body body) {
    if (!outputsGiven)
        return ORVANTA_E_INVALID_ARGUMENT;
    return guarded(file, [&](orvanta_file &f) -> int {
        const orv::IconGroup *group = nullptr;
        if (const int status = iconGroupAt(f, index, &group, nullptr); status != ORVANTA_OK)
            return status;
        return body(f, *group);
    });
}

// The forms a call makes of a group.
enum class Made { Ico, Png, Rgba, Cur, Xcursor };

// Runs make(budget) for form what of group index at size. The first time, the
// handle's budget pays (none once it has run out); a form made before is made
// again under a budget of its own, as large as the handle's was.
template <class Make>
int paid(orvanta_file &f, Made what, std::uint32_t index, std::uint32_t size, Make make) {
    const auto key = std::make_tuple(static_cast<int>(what), index, size);
    if (f.made.count(key) != 0) {
        orv::WorkBudget own = orv::WorkBudget::forInput(f.fileSize);
        return make(own);
    }
    if (f.budget.exhausted())
        return ORVANTA_E_BUDGET_EXHAUSTED;
    const int status = make(f.budget);
    if (status == ORVANTA_OK)
        f.made.insert(key);
    return status;
}

// Why there can be no picture of the group at size (the size is refused, the
// group has no image); ORVANTA_OK otherwise.
int pictureRefused(const orv::IconGroup &group, std::uint32_t size) {
    if (size > ORVANTA_MAX_SIZE)
        return ORVANTA_E_INVALID_ARGUMENT;
    return group.entries.empty() ? ORVANTA_E_NO_IMAGE : ORVANTA_OK;
}

// Runs body on cursor group index, under the handle's lock.
template <class Body>
int withCursor(orvanta_file *file, std::uint32_t index, bool outputsGiven, Body body) {
    if (!outputsGiven)
        return ORVANTA_E_INVALID_ARGUMENT;
    return guarded(file, [&](orvanta_file &f) -> int {
        if (!f.cursors || index >= static_cast<std::uint32_t>(f.cursors->count()))
            return ORVANTA_E_NO_SUCH_GROUP;
        const orv::Expected<orv::CursorGroup> *kept = nullptr;
        const int status = keptGroup(
            f, f.cursorGroups, index, [&] { return f.cursors->group(static_cast<int>(index)); },
            [](const auto &g) { return g ? orv::listedCursorGroupBytes(*g) : orv::kListedCursorImageBytes; }, &kept);
        if (status != ORVANTA_OK)
            return status;
        return body(f, **kept);
    });
}

// An image as listed: its own header's figures, the directory's (width,
// height, bitCount) when it has none.
orvanta_image storedImageInfo(int width, int height, int bitCount, const std::optional<orv::ByteReader> &data,
                              orv::ContainerKind container) {
    const orv::StoredImageInfo measured = orv::measureStoredImage(data, width, height, bitCount);
    orvanta_image out{};
    out.width = static_cast<std::uint32_t>(measured.width);
    out.height = static_cast<std::uint32_t>(measured.height);
    out.bit_count = static_cast<std::uint32_t>(measured.bitCount);
    out.is_png = measured.state == orv::StoredImageState::Png ? 1 : 0;
    out.is_readable = measured.fromHeader() ? 1 : 0;
    if (data)
        out.byte_size = orv::storedImageLength(*data, container).bytes;
    return out;
}

} // namespace

extern "C" {

const char *orvanta_strerror(int error) {
    if (error == ORVANTA_OK)
        return "success";
    if (error < 1 || error > orv::kLastErrorKind)
        return "unknown error";
    return orv::errorKindText(static_cast<ErrorKind>(error));
}

const char *orvanta_version(void) {
    return ORVANTA_LIBRARY_VERSION;
}

uint32_t orvanta_version_number(void) {
    return ORVANTA_VERSION_NUMBER;
}

int orvanta_open_path(const char *path, orvanta_file **out) {
    if (!path)
        return refused(out);
    return openWith(
        out, [&] { return orv::IconLibrary::load(path); }, [&] { return orv::CursorLibrary::load(path); });
}

int orvanta_open_fd(int fd, orvanta_file **out) {
    return openWith(
        out, [&] { return orv::IconLibrary::loadDescriptor(fd); },
        [&]() -> orv::Expected<orv::CursorLibrary> {
            auto source = orv::FileSource::openDescriptor(fd);
            if (!source)
                return source.error();
            return orv::CursorLibrary::loadShared(std::shared_ptr<const orv::ByteSource>(std::move(*source)));
        });
}

int orvanta_open_memory(const void *data, size_t size, orvanta_file **out) {
    // No object is larger than PTRDIFF_MAX bytes: such a size is the caller's mistake.
    if ((!data && size != 0) || size > static_cast<std::size_t>(PTRDIFF_MAX))
        return refused(out);
    const auto *begin = static_cast<const std::uint8_t *>(data);
    return openWith(
        out, [&] { return orv::IconLibrary::loadBytes(std::vector<std::uint8_t>(begin, begin + size)); },
        [&] {
            return orv::CursorLibrary::loadShared(
                std::make_shared<const HeldBytes>(std::vector<std::uint8_t>(begin, begin + size)));
        });
}

int orvanta_open_errno(void) {
    return tOpenErrno;
}

const char *orvanta_open_message(void) {
    return tOpenFixedMessage ? tOpenFixedMessage : tOpenMessage.c_str();
}

void orvanta_close(orvanta_file *file) {
    delete file;
}

void orvanta_free(void *buffer) {
    std::free(buffer);
}

int orvanta_kind(orvanta_file *file, int *kind) {
    if (!kind)
        return ORVANTA_E_INVALID_ARGUMENT;
    return guarded(file, [&](orvanta_file &f) -> int {
        switch (f.lib.kind()) {
        case orv::ContainerKind::Pe32:
            *kind = ORVANTA_KIND_PE32;
            break;
        case orv::ContainerKind::Pe32Plus:
            *kind = ORVANTA_KIND_PE32_PLUS;
            break;
        case orv::ContainerKind::Ne:
            *kind = ORVANTA_KIND_NE;
            break;
        case orv::ContainerKind::Ico:
            *kind = ORVANTA_KIND_ICO;
            break;
        case orv::ContainerKind::None:
            if (f.cursors && f.cursors->kind() == orv::CursorFileKind::Cur)
                *kind = ORVANTA_KIND_CUR;
            else if (f.cursors && f.cursors->kind() == orv::CursorFileKind::Ani)
                *kind = ORVANTA_KIND_ANI;
            else
                return ORVANTA_E_NOT_A_WINDOWS_EXECUTABLE;
            break;
        }
        return ORVANTA_OK;
    });
}

int orvanta_description(orvanta_file *file, char **text) {
    if (!text)
        return ORVANTA_E_INVALID_ARGUMENT;
    return guarded(file, [&](orvanta_file &f) -> int {
        const std::string description = orv::FileDescription(f.lib.resources());
        std::uint8_t *bytes = nullptr;
        std::size_t length = 0;
        const int status = handOver(reinterpret_cast<const std::uint8_t *>(description.c_str()), description.size() + 1,
                                    &bytes, &length);
        if (status == ORVANTA_OK)
            *text = reinterpret_cast<char *>(bytes);
        return status;
    });
}

int orvanta_group_count(orvanta_file *file, uint32_t *count) {
    if (!count)
        return ORVANTA_E_INVALID_ARGUMENT;
    return guarded(file, [&](orvanta_file &f) -> int {
        *count = static_cast<std::uint32_t>(f.lib.count());
        return ORVANTA_OK;
    });
}

int orvanta_group_info(orvanta_file *file, uint32_t index, orvanta_group *group) {
    if (!group)
        return ORVANTA_E_INVALID_ARGUMENT;
    return guarded(file, [&](orvanta_file &f) -> int {
        const orv::IconGroup *g = nullptr;
        std::uint16_t language = 0;
        if (const int status = iconGroupAt(f, index, &g, &language); status != ORVANTA_OK)
            return status;
        orvanta_group out{};
        out.index = index;
        out.has_id = g->name.isId ? 1 : 0;
        out.resource_id = g->name.isId ? g->name.id : 0;
        out.name = g->name.isId ? nullptr : g->name.text.c_str();
        out.language = language;
        out.image_count = static_cast<std::uint32_t>(g->entries.size());
        *group = out;
        return ORVANTA_OK;
    });
}

int orvanta_image_info(orvanta_file *file, uint32_t index, uint32_t image, orvanta_image *info) {
    return withGroup(file, index, info != nullptr, [&](orvanta_file &f, const orv::IconGroup &g) -> int {
        if (image >= g.entries.size())
            return ORVANTA_E_NO_SUCH_GROUP;
        const orv::IconEntry &e = g.entries[image];
        const orvanta_image out = storedImageInfo(orv::iconEntrySide(e.width), orv::iconEntrySide(e.height), e.bitCount,
                                                  e.data, f.lib.kind());
        *info = out;
        return ORVANTA_OK;
    });
}

int orvanta_group_ico(orvanta_file *file, uint32_t index, uint8_t **bytes, size_t *size) {
    return withGroup(file, index, bytes && size, [&](orvanta_file &f, const orv::IconGroup &g) -> int {
        return paid(f, Made::Ico, index, 0, [&](orv::WorkBudget &budget) -> int {
            const auto ico = orv::encodeOriginalIco(g, f.lib.kind(), &budget);
            if (!ico)
                return code(ico.error().kind);
            return handOver(ico->data(), ico->size(), bytes, size);
        });
    });
}

int orvanta_image_png(orvanta_file *file, uint32_t index, uint32_t size, uint8_t **bytes, size_t *length) {
    return withGroup(file, index, bytes && length, [&](orvanta_file &f, const orv::IconGroup &g) -> int {
        if (const int status = pictureRefused(g, size); status != ORVANTA_OK)
            return status;
        return paid(f, Made::Png, index, size, [&](orv::WorkBudget &budget) -> int {
            const auto picture = orv::pictureAtSize(f.lib, static_cast<int>(index), static_cast<int>(size), &budget);
            if (!picture)
                return code(picture.error().kind);
            if (picture->png.empty())
                return ORVANTA_E_NO_IMAGE;
            return handOver(picture->png.data(), picture->png.size(), bytes, length);
        });
    });
}

int orvanta_image_rgba(orvanta_file *file, uint32_t index, uint32_t size, uint8_t **pixels, uint32_t *width,
                       uint32_t *height) {
    return withGroup(file, index, pixels && width && height, [&](orvanta_file &f, const orv::IconGroup &g) -> int {
        if (const int status = pictureRefused(g, size); status != ORVANTA_OK)
            return status;
        return paid(f, Made::Rgba, index, size, [&](orv::WorkBudget &budget) -> int {
            const auto picture = orv::pictureAt(f.lib, static_cast<int>(index), static_cast<int>(size),
                                                orv::PictureFrame::Square, &budget);
            if (!picture)
                return code(picture.error().kind);
            return handOverRgba(picture->image, pixels, width, height);
        });
    });
}

// ---------------------------------------------------------------------------
// Cursors (1.2)

int orvanta_cursor_count(orvanta_file *file, uint32_t *count) {
    if (!count)
        return ORVANTA_E_INVALID_ARGUMENT;
    return guarded(file, [&](orvanta_file &f) -> int {
        *count = f.cursors ? static_cast<std::uint32_t>(f.cursors->count()) : 0;
        return ORVANTA_OK;
    });
}

int orvanta_cursor_info(orvanta_file *file, uint32_t index, orvanta_group *group) {
    return withCursor(file, index, group != nullptr, [&](orvanta_file &, const orv::CursorGroup &g) -> int {
        orvanta_group out{};
        out.index = index;
        out.has_id = g.name.isId ? 1 : 0;
        out.resource_id = g.name.isId ? g.name.id : 0;
        out.name = g.name.isId ? nullptr : g.name.text.c_str();
        out.language = g.language;
        out.image_count = static_cast<std::uint32_t>(g.images.size());
        *group = out;
        return ORVANTA_OK;
    });
}

int orvanta_cursor_image_info(orvanta_file *file, uint32_t index, uint32_t image, orvanta_image *info) {
    return withCursor(file, index, info != nullptr, [&](orvanta_file &f, const orv::CursorGroup &g) -> int {
        if (image >= g.images.size())
            return ORVANTA_E_NO_SUCH_GROUP;
        const orv::CursorImage &c = g.images[image];
        *info = storedImageInfo(c.width, c.height, c.bitCount, c.data, f.cursors->container());
        return ORVANTA_OK;
    });
}

int orvanta_cursor_hotspot(orvanta_file *file, uint32_t index, uint32_t image, uint32_t *x, uint32_t *y) {
    return withCursor(file, index, x && y, [&](orvanta_file &, const orv::CursorGroup &g) -> int {
        if (image >= g.images.size())
            return ORVANTA_E_NO_SUCH_GROUP;
        *x = static_cast<std::uint32_t>(g.images[image].hotspotX);
        *y = static_cast<std::uint32_t>(g.images[image].hotspotY);
        return ORVANTA_OK;
    });
}

int orvanta_cursor_cur(orvanta_file *file, uint32_t index, uint8_t **bytes, size_t *size) {
    return withCursor(file, index, bytes && size, [&](orvanta_file &f, const orv::CursorGroup &g) -> int {
        return paid(f, Made::Cur, index, 0, [&](orv::WorkBudget &budget) -> int {
            // A .cur file as it is stored; an .ani's first step is a frame, made a .cur.
            const auto cur = f.cursors->kind() == orv::CursorFileKind::Cur
                                 ? orv::originalCursorFileOf(*f.cursors, static_cast<int>(index), &budget)
                                 : orv::encodeCurFile(g, f.cursors->container(), &budget);
            if (!cur)
                return code(cur.error().kind);
            return handOver(cur->data(), cur->size(), bytes, size);
        });
    });
}

int orvanta_cursor_xcursor(orvanta_file *file, uint32_t index, uint8_t **bytes, size_t *size) {
    return withCursor(file, index, bytes && size, [&](orvanta_file &f, const orv::CursorGroup &) -> int {
        return paid(f, Made::Xcursor, index, 0, [&](orv::WorkBudget &budget) -> int {
            const auto xcursor = orv::xcursorFileOf(*f.cursors, static_cast<int>(index), &budget);
            if (!xcursor)
                return code(xcursor.error().kind);
            return handOver(xcursor->data(), xcursor->size(), bytes, size);
        });
    });
}

} // extern "C"
