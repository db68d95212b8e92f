// SPDX-License-Identifier: MIT
#pragma once
// The formats export writes, a row each: the name --format takes, the groups
// it is for, what the engine makes of a group, the --to extensions that choose
// it and its words in the help. The option's check, the --to guess and the
// help read this table; the completion files and the man page are held to the
// names --help shows by their tests.

#include "liborvanta/CursorExport.h"
#include "liborvanta/ExportEngine.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::cli {

struct ExportFormatRow {
    std::string_view name; // --format NAME
    GroupKind group;
    ExportShape shape;                             // without --size
    ExportFormat format = ExportFormat::Ico;       // Classic: the file's format
    std::array<std::string_view, 2> suffixes = {}; // --to PATH's extensions (lower case) that choose it
    // --size all (every image at its own size) or N (the picture at N by N).
    bool sized = false;
    // --to without --size: the largest image at its own size (else --size N is needed).
    bool toOwnSize = false;
    std::string_view help;
};

inline constexpr auto kExportFormats = std::to_array<ExportFormatRow>({
    {"bmp",
     GroupKind::Icon,
     ExportShape::Classic,
     ExportFormat::Bmp,
     {".bmp"},
     false,
     false,
     "the 32 by 32 bitmap over a white background, 24 bits per pixel"},
    {"ico",
     GroupKind::Icon,
     ExportShape::Classic,
     ExportFormat::Ico,
     {},
     false,
     false,
     "one 32 by 32 image in the standard 16 colours with its mask"},
    {"png",
     GroupKind::Icon,
     ExportShape::Classic,
     ExportFormat::Png,
     {".png"},
     true,
     true,
     "the 32 by 32 image with its alpha"},
    {"ico-original",
     GroupKind::Icon,
     ExportShape::Original,
     ExportFormat::Ico,
     {".ico"},
     false,
     false,
     "the icon exactly as the file stores it, one .ico with every image of it (all sizes and depths, PNG "
     "images kept as PNG), the images byte for byte (an icon with a missing image gives no file)"},
    {"original",
     GroupKind::Cursor,
     ExportShape::Original,
     ExportFormat::Ico,
     {".cur", ".ani"},
     false,
     false,
     "a group as a standard .cur file, a .cur or .ani file as it is stored (.ani files named .ani)"},
    {"png",
     GroupKind::Cursor,
     ExportShape::EverySize,
     ExportFormat::Png,
     {".png"},
     true,
     false,
     "every image at its own size, or with --size N the picture at N by N"},
    {"xcursor",
     GroupKind::Cursor,
     ExportShape::Xcursor,
     ExportFormat::Ico,
     {kXcursorExtension},
     false,
     false,
     "one Xcursor file per group: every stored size with its hotspot, an .ani's steps with their delays"},
});

// The row of name for group, or nullptr.
[[nodiscard]] const ExportFormatRow *exportFormatNamed(std::string_view name, GroupKind group);
// The row of group whose --to extension path has (in any case), or nullptr.
[[nodiscard]] const ExportFormatRow *exportFormatOfPath(const std::filesystem::path &path, GroupKind group);
// Each name --format takes, once, in the table's order.
[[nodiscard]] std::vector<std::string> exportFormatNames();
// The names of group's rows (with only set, those rows alone) as a sentence:
// "bmp, ico, png or ico-original".
[[nodiscard]] std::string exportFormatList(GroupKind group, bool (*only)(const ExportFormatRow &) = nullptr);
// What each format of group writes and the --to extensions that choose it,
// for the help: "bmp (--to .bmp): the 32 by 32 bitmap...", wrapped.
[[nodiscard]] std::string exportFormatHelp(GroupKind group);

} // namespace orv::cli
