// SPDX-License-Identifier: MIT
#pragma once
// The cursors of a named input, for info and list --cursors.

#include "cli/CliShared.h"
#include "platform/CursorLibrary.h"

namespace orv::cli {

// The cursors of an input that opened as an executable (whose library the
// caller keeps), or of a .cur or .ani file, which does not open as one: then
// opened.failure is replaced by the cursor file's own error, or cleared.
std::optional<CursorLibrary> cursorsOf(const NamedInput &input, OpenedInput &opened);

// export --cursors: what the options gave.
struct CursorExportArgs {
    std::vector<std::string> files;
    std::string filesFrom;
    std::string format; // original, png or xcursor
    std::string out;
    std::string to;
    bool all = false;
    std::vector<int> indices;
    std::optional<std::uint16_t> id;
    std::optional<std::string> name;
    std::optional<std::uint16_t> language;
    std::string size; // png: "", "all" or a side
    OutputStyle style;
    unsigned jobs = 0; // threads that make the files; 0: one per core
};
// Every chosen cursor group of each FILE into the folder (or one to --to),
// all files of the call put in place together; the exit status.
int runCursorExport(const CursorExportArgs &a, std::ostream &out, std::ostream &err);

// list --cursors of one input: false when it gave no full record.
bool listCursorsOne(const NamedInput &input, bool standardInputIsList, bool manyFiles, RecordSink &records,
                    std::ostream &err);

} // namespace orv::cli
