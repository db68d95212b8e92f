/*
 * Describes an icon library's groups and turns them into export data: a listing of each stored
 * image's size, depth and state; a rebuilt .ico file holding the images exactly as stored; and PNG
 * encodings of decoded images, either of every image or of the one chosen for a size. Every path
 * can take an optional WorkBudget. It is charged before allocating or decoding, and a refusal
 * stops the work, returns a shortened result, or marks the remaining entries as broken.
 * storedImage chooses the byte window that both the raw copy and encodeOriginalIco use.
 */
#include "GroupExport.h"

#include "Export.h"
#include "Modulo1.h"

#include <QBuffer>

#include <algorithm>

namespace orv {

namespace {

// The .ico header is reserved, type and count, 16 bits each. Each directory entry is 16 bytes.
constexpr int kIcoHeaderBytes = 6;
constexpr int kIcoEntryBytes = 16;
constexpr std::uint16_t kIcoTypeIcon = 1;

// Little-endian. Only the low 16 bits of v are written.
void put16(QByteArray &b, qsizetype at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(QByteArray &b, qsizetype at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The size and depth an image gives in its own header; the group's hints when
// it has none we can read.
StoredImageInfo imageInfo(const IconEntry &e) {
    StoredImageInfo info;
    // A zero size in the group means 256, as in .ico directories. These hints survive only when
    // the image itself cannot be probed.
    info.width = e.width == 0 ? 256 : e.width;
    info.height = e.height == 0 ? 256 : e.height;
    info.bitCount = e.bitCount;
    if (!e.data) {
        info.state = StoredImageState::Missing;
        return info;
    }
    const auto probed = probeIconImage(*e.data);
    if (!probed) {
        info.state = StoredImageState::Unreadable;
        return info;
    }
    info.width = probed->width;
    info.height = probed->height;
    info.bitCount = probed->bitCount;
    info.state = probed->encoding == ImageEncoding::Png ? StoredImageState::Png : StoredImageState::Dib;
    return info;
}

} // namespace

// Each listed group is charged before it is described. A group that does not read is skipped
// without charge. When the budget refuses, the groups described so far are returned. Example: a
// 10-unit name adds 60 bytes to the charge.
std::vector<GroupInfo> describeGroups(const IconLibrary &lib, WorkBudget *budget) {
    std::vector<GroupInfo> groups;
    const int n = lib.count();
    for (int i = 0; i < n; ++i) {
        const auto g = lib.group(i);
        if (!g)
            continue; // counted but unreadable: nothing to describe
        // A name unit may take up to 6 bytes once escaped for printing.
        const std::uint64_t listed = kListedGroupBytes + 6 * static_cast<std::uint64_t>(g->name.text.size()) +
                                     kListedImageBytes * g->entries.size();
        if (budget && !budget->spendOutput(listed))
            break;
        GroupInfo info;
        info.index = i;
        info.name = g->name;
        for (const IconEntry &e : g->entries)
            info.images.push_back(imageInfo(e));
        groups.push_back(std::move(info));
    }
    return groups;
}

QString storedImageStateName(StoredImageState state) {
    switch (state) {
    case StoredImageState::Dib:
        return QStringLiteral("DIB");
    case StoredImageState::Png:
        return QStringLiteral("PNG");
    case StoredImageState::Missing:
        return QStringLiteral("missing");
    case StoredImageState::Unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

namespace {

// The window of the file holding an image exactly as stored (see storedImageBytes).
std::optional<ByteReader> storedImage(const IconEntry &entry, ContainerKind kind) {
    if (!entry.data)
        return std::nullopt;
    std::uint64_t length = entry.data->size();
    if (kind == ContainerKind::Ne) {
        const auto real = iconImageLength(*entry.data);
        if (!real)
            return std::nullopt;
        // A DIB whose mask is cut short measures more than is there: keep what is.
        length = std::min(*real, length);
    }
    if (length == 0 || length > kMaxIconImageBytes)
        return std::nullopt;
    return entry.data->sub(0, length);
}

} // namespace

// Copies the window into a QByteArray. Yields nullopt when there is no window or the read fails.
std::optional<QByteArray> storedImageBytes(const IconEntry &entry, ContainerKind kind) {
    const auto image = storedImage(entry, kind);
    if (!image)
        return std::nullopt;
    const auto bytes = image->bytes(0, image->size(), kMaxIconImageBytes);
    if (!bytes)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char *>(bytes->data()), static_cast<qsizetype>(bytes->size()));
}

// Two passes: the first measures every image and checks the size cap and the budget; the second
// writes the header, the directory and the images. Example: two images of 1000 and 2000 bytes give
// 6 + 32 + 3000 = 3038 bytes, with offsets 38 and 1038.
OriginalIco encodeOriginalIco(const IconGroup &group, ContainerKind kind, WorkBudget *budget) {
    OriginalIco result;
    if (group.entries.empty()) {
        result.error = OriginalIcoError::NoImages;
        return result;
    }
    // The group cap (kMaxImagesPerGroup) keeps the count within 16 bits and the
    // directory small. Every image is measured before any is copied, so the
    // caps are checked and the file allocated once, with no second copy of the
    // images.
    std::vector<ByteReader> images;
    images.reserve(group.entries.size());
    std::uint64_t total = kIcoHeaderBytes + kIcoEntryBytes * static_cast<std::uint64_t>(group.entries.size());
    for (std::size_t i = 0; i < group.entries.size(); ++i) {
        const auto image = storedImage(group.entries[i], kind);
        if (!image) {
            result.error = OriginalIcoError::MissingImage;
            result.badEntry = static_cast<int>(i);
            return result;
        }
        total += image->size();
        if (total > kMaxOriginalIcoBytes) {
            result.error = OriginalIcoError::TooLarge;
            return result;
        }
        images.push_back(*image);
    }
    if (budget && !budget->spendFile(total)) {
        result.error = OriginalIcoError::TooLarge;
        return result;
    }

    QByteArray out(static_cast<qsizetype>(total), '\0');
    put16(out, 0, 0);
    put16(out, 2, kIcoTypeIcon);
    // The count is written from the group's entries, and each entry's fields are copied from the
    // group, not from probing.
    put16(out, 4, static_cast<std::uint32_t>(group.entries.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(kIcoHeaderBytes + kIcoEntryBytes * group.entries.size());
    for (std::size_t i = 0; i < group.entries.size(); ++i) {
        const IconEntry &e = group.entries[i];
        const qsizetype at = kIcoHeaderBytes + kIcoEntryBytes * static_cast<qsizetype>(i);
        const auto length = static_cast<std::uint32_t>(images[i].size());
        // Only the low byte is stored, so a stored value of 0 stays 0.
        out[at] = static_cast<char>(e.width);
        out[at + 1] = static_cast<char>(e.height);
        out[at + 2] = static_cast<char>(e.colorCount);
        out[at + 3] = 0; // reserved: readers of .ico files expect 0
        put16(out, at + 4, static_cast<std::uint32_t>(e.planes));
        put16(out, at + 6, static_cast<std::uint32_t>(e.bitCount));
        put32(out, at + 8, length);
        put32(out, at + 12, offset);
        // Copies straight into the output after the directory, so there is no intermediate buffer.
        if (!images[i].read(0, out.data() + offset, length)) {
            // Measured inside the file a moment ago; a file cut short since then.
            result.error = OriginalIcoError::MissingImage;
            result.badEntry = static_cast<int>(i);
            return result;
        }
        offset += length;
    }
    result.bytes = std::move(out);
    return result;
}

// Yields nullopt for a null image or a failed save.
std::optional<QByteArray> encodePng(const QImage &image) {
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

// Calls sink once per entry, in order. An unreadable group yields true with no calls. Returns
// false as soon as the budget refuses; sink has then seen only the entries before the refused one.
// Pixels are charged before decoding and the PNG size after encoding.
bool nativePictures(const IconLibrary &lib, int index, const std::function<void(const SizedPicture &)> &sink,
                    WorkBudget *budget) {
    const auto g = lib.group(index);
    if (!g)
        return true;
    for (std::size_t i = 0; i < g->entries.size(); ++i) {
        const IconEntry &e = g->entries[i];
        SizedPicture picture;
        picture.entry = static_cast<int>(i);
        if (e.data) {
            if (budget && !budget->spendPixels(decodedPixels(*e.data)))
                return false;
            const QImage img = decodeIconImage(*e.data);
            if (auto png = encodePng(img)) {
                if (budget && !budget->spendFile(static_cast<std::uint64_t>(png->size())))
                    return false;
                // decodeIconImage succeeded, so the header probes.
                const auto info = probeIconImage(*e.data);
                picture.width = img.width();
                picture.height = img.height();
                picture.bitCount = info ? info->bitCount : e.bitCount;
                picture.png = std::move(*png);
            }
        }
        // An entry with no data or a failed decode or encode still reaches sink with an empty png
        // and is charged as a report line.
        if (picture.png.isEmpty() && budget && !budget->spendOutput(kReportedImageBytes))
            return false;
        sink(picture);
    }
    return true;
}

SizedPictures nativePictures(const IconLibrary &lib, int index) {
    SizedPictures result;
    WorkBudget budget = WorkBudget::forInput(lib.fileSize());
    std::size_t next = 0;
    // Uses its own budget sized from the file.
    const bool complete = nativePictures(
        lib, index,
        [&](const SizedPicture &p) {
            // next ends one past the last entry sink received. Example: five entries with a
            // refusal at entry 3: entries 0 to 2 arrive, next is 3, and entries 3 and 4 are added
            // as broken.
            next = static_cast<std::size_t>(p.entry) + 1;
            if (p.png.isEmpty())
                result.brokenEntries.push_back(p.entry);
            else
                result.pictures.push_back(p);
        },
        &budget);
    if (!complete) {
        const auto g = lib.group(index);
        for (std::size_t k = next; g && k < g->entries.size(); ++k)
            result.brokenEntries.push_back(static_cast<int>(k));
    }
    return result;
}

// chooseIconEntry picks the entry whose index and depth are reported. lib.image renders at the
// requested size, so width and height are those of the rendered image and can differ from the
// stored entry's.
std::optional<SizedPicture> pictureAtSize(const IconLibrary &lib, int index, int size, WorkBudget *budget) {
    const auto g = lib.group(index);
    if (!g)
        return std::nullopt;
    const int chosen = chooseIconEntry(g->entries, size);
    if (chosen < 0)
        return std::nullopt;
    const IconEntry &e = g->entries[static_cast<std::size_t>(chosen)];
    if (!e.data)
        return std::nullopt;
    // The same choice and scaling as the window's drawing at that size.
    const QImage img = lib.image(index, size, budget);
    const auto png = encodePng(img);
    if (!png || (budget && !budget->spendFile(static_cast<std::uint64_t>(png->size()))))
        return std::nullopt;
    const auto info = probeIconImage(*e.data);
    return SizedPicture{chosen, img.width(), img.height(), info ? info->bitCount : e.bitCount, *png};
}

// Example: number 2, 48 by 48, 32 bits, repeat 1 gives the folder, the lowercased base name,
// "2-48x48-32", then the PNG extension. Repeats above 1 add "-repeat".
QString sizedPngFileName(const QString &folder, const QString &sourcePath, int number, int width, int height,
                         int bitCount, int repeat) {
    QString name = AggiungiBarra(folder) + EstraiNomeBase(sourcePath).toLower() + QString::number(number) +
                   QStringLiteral("-%1x%2-%3").arg(width).arg(height).arg(bitCount);
    if (repeat > 1)
        name += QLatin1Char('-') + QString::number(repeat);
    return name + exportExtension(ExportFormat::Png);
}

} // namespace orv
