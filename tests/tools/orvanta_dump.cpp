// Prints what Orvanta's platform layer reads from files, as JSON, for the
// cross-check against pefile and icoutils (tests/crosscheck.py).
//
// Usage: orvanta_dump [--images DIR] FILE...
// Output: a JSON array with one object per file:
//   {"path", "kind": "none|pe32|pe32plus|ne|ico", "count",
//    "groups": [{"name", "isId", "entries": [{"w", "h", "bits", "colors", "iconId",
//                "present", "imageW"?, "imageH"?, "imageBits"?, "png"?, "decoded",
//                "file"?}], "large", "small", "largeImage", "smallImage"}],
//    "description"}
// "w"/"h"/"bits" are the group's fields (0 means 256); "present" says whether
// the image the entry names is in the file; "image*" and "png" are what the
// image's own header says; "decoded" whether it decodes. With --images, each
// decoded image is saved at its own size as DIR/f<file>_g<group>_e<entry>.png
// ("file" holds that name) so its pixels can be compared with icotool's.
#include "IconLibrary.h"
#include "ResourceDirectory.h"
#include "VersionInfo.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <filesystem>

namespace {

QString kindName(orv::ContainerKind kind) {
    switch (kind) {
    case orv::ContainerKind::Pe32:
        return QStringLiteral("pe32");
    case orv::ContainerKind::Pe32Plus:
        return QStringLiteral("pe32plus");
    case orv::ContainerKind::Ne:
        return QStringLiteral("ne");
    case orv::ContainerKind::Ico:
        return QStringLiteral("ico");
    case orv::ContainerKind::None:
        break;
    }
    return QStringLiteral("none");
}

QJsonObject dumpFile(const std::filesystem::path &path, int fileIndex, const QString &imageDir) {
    const orv::IconLibrary lib = orv::IconLibrary::open(path);
    QJsonObject out;
    out.insert("path", QString::fromStdString(path.string()));
    out.insert("kind", kindName(lib.kind()));
    out.insert("count", lib.count());
    QJsonArray groups;
    for (int g = 0; g < lib.count(); ++g) {
        QJsonObject group;
        const auto parsed = lib.group(g);
        if (!parsed) {
            group.insert("missing", true);
            groups.append(group);
            continue;
        }
        group.insert("name", parsed->name.toString());
        group.insert("isId", parsed->name.isId);
        QJsonArray entries;
        for (std::size_t e = 0; e < parsed->entries.size(); ++e) {
            const orv::IconEntry &entry = parsed->entries[e];
            QJsonObject o;
            o.insert("w", entry.width);
            o.insert("h", entry.height);
            o.insert("bits", entry.bitCount);
            o.insert("colors", entry.colorCount);
            o.insert("iconId", entry.iconId);
            o.insert("present", entry.data.has_value());
            QImage img;
            if (entry.data) {
                if (const auto info = orv::probeIconImage(*entry.data)) {
                    o.insert("imageW", info->width);
                    o.insert("imageH", info->height);
                    o.insert("imageBits", info->bitCount);
                    o.insert("png", info->encoding == orv::ImageEncoding::Png);
                }
                img = orv::decodeIconImage(*entry.data);
            }
            o.insert("decoded", !img.isNull());
            if (!img.isNull() && !imageDir.isEmpty()) {
                const QString name = QStringLiteral("f%1_g%2_e%3.png").arg(fileIndex).arg(g).arg(e);
                if (img.save(QDir(imageDir).filePath(name), "PNG"))
                    o.insert("file", name);
            }
            entries.append(o);
        }
        group.insert("entries", entries);
        group.insert("large", orv::chooseIconEntry(parsed->entries, orv::kLargeIconSize));
        group.insert("small", orv::chooseIconEntry(parsed->entries, orv::kSmallIconSize));
        group.insert("largeImage", !lib.image(g, orv::kLargeIconSize).isNull());
        group.insert("smallImage", !lib.image(g, orv::kSmallIconSize).isNull());
        groups.append(group);
    }
    out.insert("groups", groups);
    out.insert("description", orv::FileDescription(path));
    return out;
}

} // namespace

int main(int argc, char **argv) {
    QString imageDir;
    QJsonArray files;
    int fileIndex = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--images" && i + 1 < argc) {
            imageDir = QString::fromLocal8Bit(argv[++i]);
            continue;
        }
        // Paths stay in their native bytes: file names need not be UTF-8.
        files.append(dumpFile(std::filesystem::path(argv[i]), fileIndex++, imageDir));
    }
    const QByteArray json = QJsonDocument(files).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, static_cast<std::size_t>(json.size()), stdout);
    return 0;
}
