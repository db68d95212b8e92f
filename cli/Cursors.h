// SPDX-License-Identifier: MIT
#pragma once
// The cursors of a named input, for info and list --cursors.

#include "cli/CliInputs.h"
#include "platform/CursorLibrary.h"

namespace orv::cli {

// The cursors of an input that opened as an executable (whose library the
// caller keeps), or of a .cur or .ani file, which does not open as one: then
// opened.failure is replaced by the cursor file's own error, or cleared.
Expected<CursorLibrary> cursorsOf(const NamedInput &input, const OpenedInput &opened);

// list --cursors of one input: false when it gave no full record.
bool listCursorsOne(const NamedInput &input, bool standardInputIsList, bool manyFiles, RecordSink &records,
                    std::ostream &err);

} // namespace orv::cli
