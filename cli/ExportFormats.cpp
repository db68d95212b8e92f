// SPDX-License-Identifier: MIT
#include "cli/ExportFormats.h"

#include "platform/Text.h"

#include <algorithm>

namespace orv::cli {

// Finds rows of kExportFormats for one group, either by the name --format takes or by a path's
// extension, and turns a group's rows into a sentence of names or into wrapped help entries. Each
// function scans the table in its order and returns the first match. A name used by two groups,
// such as png, therefore resolves by the group passed in. The returned pointers point into the
// inline constexpr table, so they stay valid for the whole run.
const ExportFormatRow *exportFormatNamed(std::string_view name, GroupKind group) {
    for (const ExportFormatRow &row : kExportFormats) {
        if (row.group == group && row.name == name)
            return &row;
    }
    return nullptr;
}

const ExportFormatRow *exportFormatOfPath(const std::filesystem::path &path, GroupKind group) {
    // path::extension keeps the dot, as the table's suffixes do (".bmp"). Lowering it lets
    // "ICON.PNG" match ".png".
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), asciiLower);
    // This return must come before the scan. A row's unused suffix slots are empty string_views,
    // and an empty extension would match them.
    if (ext.empty())
        return nullptr;
    for (const ExportFormatRow &row : kExportFormats) {
        if (row.group == group && std::find(row.suffixes.begin(), row.suffixes.end(), ext) != row.suffixes.end())
            return &row;
    }
    return nullptr;
}

std::vector<std::string> exportFormatNames() {
    std::vector<std::string> names;
    for (const ExportFormatRow &row : kExportFormats) {
        // A linear check for duplicates: png is in both groups but is listed once, at the place of
        // its first row.
        if (std::find(names.begin(), names.end(), row.name) == names.end())
            names.emplace_back(row.name);
    }
    return names;
}

std::string exportFormatList(GroupKind group, bool (*only)(const ExportFormatRow &)) {
    std::vector<std::string_view> names;
    for (const ExportFormatRow &row : kExportFormats) {
        // With only null every row of the group counts; otherwise only rows the predicate accepts.
        if (row.group == group && (!only || only(row)))
            names.push_back(row.name);
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            list += i + 1 == names.size() ? " or " : ", ";
        list += names[i];
    }
    return list;
}

namespace {

// text in lines of at most kWidth columns, the lines after the first indented.
std::string wrapped(const std::string &text) {
    constexpr std::size_t kWidth = 78;
    std::string out;
    std::size_t column = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Words are split at single spaces. A word longer than kWidth still goes on one line,
        // unbroken.
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t length = end - at;
        // Example: at column 75, a 5-letter word needs 75+1+5 = 81 > 78 columns, so it starts a
        // new line after a two-space indent, at column 2. The first word (column 0) never moves.
        if (column > 0 && column + 1 + length > kWidth) {
            out += "\n  ";
            column = 2;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out.append(text, at, length);
        column += length;
        // Skips the space just found. At the text's end this moves past size() and ends the loop.
        at = end + 1;
    }
    return out + '\n';
}

} // namespace

std::string exportFormatHelp(GroupKind group) {
    std::string help;
    for (const ExportFormatRow &row : kExportFormats) {
        if (row.group != group)
            continue;
        std::string line(row.name);
        // separator begins as " (--to " and becomes ", " after the first non-empty suffix. Its
        // first character then tells whether any suffix was written.
        const char *separator = " (--to ";
        for (const std::string_view suffix : row.suffixes) {
            if (!suffix.empty()) {
                line += separator;
                line += suffix;
                separator = ", ";
            }
        }
        // Only a row that printed a suffix gets the closing parenthesis. Example: ico has no
        // suffixes and shows "ico: one 32 by 32 …", while original shows "original (--to .cur,
        // .ani): …".
        if (separator[0] == ',')
            line += ')';
        // Each row ends with a period and, through wrapped, a newline.
        help += wrapped(line + ": " + std::string(row.help) + ".");
    }
    return help;
}

} // namespace orv::cli
