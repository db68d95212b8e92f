// SPDX-License-Identifier: MIT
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
#include "platform/IconLibrary.h"
#include "platform/PictureWriters.h"
#include "platform/PngCodec.h"
#include "platform/ResourceDirectory.h"
#include "platform/VersionInfo.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using Json = nlohmann::json;

std::string kindName(orv::ContainerKind kind) {
    switch (kind) {
    case orv::ContainerKind::Pe32:
        return "pe32";
    case orv::ContainerKind::Pe32Plus:
        return "pe32plus";
    case orv::ContainerKind::Ne:
        return "ne";
    case orv::ContainerKind::Ico:
        return "ico";
    case orv::ContainerKind::None:
        break;
    }
    return "none";
}

Json dumpFile(const std::filesystem::path &path, int fileIndex, const std::string &imageDir) {
    const orv::IconLibrary lib = orv::IconLibrary::load(path, orv::CutCopy::ShowHeld).value_or(orv::IconLibrary{});
    Json out;
    out["path"] = path.string();
    out["kind"] = kindName(lib.kind());
    out["count"] = lib.count();
    Json groups = Json::array();
    for (int g = 0; g < lib.count(); ++g) {
        Json group;
        const auto parsed = lib.group(g);
        if (!parsed) {
            group["missing"] = true;
            groups.push_back(group);
            continue;
        }
        group["name"] = parsed->name.toString();
        group["isId"] = parsed->name.isId;
        Json entries = Json::array();
        for (std::size_t e = 0; e < parsed->entries.size(); ++e) {
            const orv::IconEntry &entry = parsed->entries[e];
            Json o;
            o["w"] = entry.width;
            o["h"] = entry.height;
            o["bits"] = entry.bitCount;
            o["colors"] = entry.colorCount;
            o["iconId"] = entry.iconId;
            o["present"] = entry.data.has_value();
            orv::RgbaImage img;
            if (entry.data) {
                if (const auto info = orv::probeIconImage(*entry.data)) {
                    o["imageW"] = info->width;
                    o["imageH"] = info->height;
                    o["imageBits"] = info->bitCount;
                    o["png"] = info->encoding == orv::ImageEncoding::Png;
                }
                img = orv::decodeIconImage(*entry.data);
            }
            o["decoded"] = !img.isNull();
            if (!img.isNull() && !imageDir.empty()) {
                const std::string name =
                    "f" + std::to_string(fileIndex) + "_g" + std::to_string(g) + "_e" + std::to_string(e) + ".png";
                const auto png = orv::encodePngBytes(img);
                if (png && orv::writeFileAtomically(std::filesystem::path(imageDir) / name, *png, false))
                    o["file"] = name;
            }
            entries.push_back(o);
        }
        group["entries"] = entries;
        group["large"] = orv::chooseIconEntry(parsed->entries, orv::kLargeIconSize);
        group["small"] = orv::chooseIconEntry(parsed->entries, orv::kSmallIconSize);
        group["largeImage"] = lib.image(g, orv::kLargeIconSize).has_value();
        group["smallImage"] = lib.image(g, orv::kSmallIconSize).has_value();
        groups.push_back(group);
    }
    out["groups"] = groups;
    out["description"] = orv::FileDescription(lib.resources());
    return out;
}

} // namespace

int main(int argc, char **argv) {
    std::string imageDir;
    Json files = Json::array();
    int fileIndex = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--images" && i + 1 < argc) {
            imageDir = argv[++i];
            continue;
        }
        // Paths stay in their native bytes: file names need not be UTF-8.
        files.push_back(dumpFile(std::filesystem::path(argv[i]), fileIndex++, imageDir));
    }
    const std::string json = files.dump(4, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fwrite(json.data(), 1, json.size(), stdout);
    return 0;
}
