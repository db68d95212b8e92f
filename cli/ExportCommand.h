// SPDX-License-Identifier: MIT
#pragma once
// export's one front end: its options, checked once for icon and cursor
// groups alike, and what each kind's run takes from it.

#include "cli/CliInputs.h"
#include "cli/ExportFormats.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::cli {

// What the options gave.
struct ExportArgs {
    std::vector<std::string> files;
    std::string filesFrom;
    std::string format;
    std::string out;
    std::string to; // --to: the one file to write ("-": standard output)
    bool all = false;
    std::vector<int> indices;
    std::optional<std::uint16_t> id;
    std::optional<std::string> name;
    std::optional<std::uint16_t> language;
    std::string size;  // "", "all" or a side
    unsigned jobs = 0; // threads that make the files; 0: one per core
    bool cursors = false;
    OutputStyle style;
};

// The options once found consistent: the groups, the format and what the
// engine makes of each group.
struct ExportRequest {
    GroupKind group = GroupKind::Icon;
    const ExportFormatRow *format = nullptr;
    ExportRecipe recipe;
    bool to = false;      // one group of one file to --to
    GroupChoice chosenBy; // --id, --name, --lang
    [[nodiscard]] const char *noun() const { return group == GroupKind::Cursor ? "cursor" : "icon"; }
};

// An output that is one of the inputs (or a link to one) is never written:
// each said on err; true when one was. One output (--to) is "the input file".
[[nodiscard]] bool refusesInputs(const ExportTargets &targets, const std::vector<fs::path> &outputs, bool one,
                                 std::ostream &err);

// The runs of each kind of group, after the front end's checks.
int runIconExport(const ExportArgs &a, const ExportRequest &r, std::ostream &out, std::ostream &err, bool showProgress);
int runIconExportTo(const ExportArgs &a, const ExportRequest &r, std::ostream &out, std::ostream &err);
int runCursorExport(const ExportArgs &a, const ExportRequest &r, std::ostream &out, std::ostream &err);

} // namespace orv::cli
