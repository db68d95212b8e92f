// SPDX-License-Identifier: MIT
#pragma once
// Where export's files go: one file of --to, a batch put in place, a folder
// that can be written into.

#include "cli/CliOutput.h"
#include "liborvanta/ExportEngine.h"

namespace orv::cli {

// An export's one file of --to: its bytes on standard output ("-"), else
// written at to (writeNamedOutput: replaced whole, or written through a
// descriptor, device, FIFO or socket) and its path printed as a record,
// unless they went to our own standard output. The exit status;
// why it failed, on err.
[[nodiscard]] int writeToTarget(const std::string &to, const Bytes &bytes, std::ostream &out, std::ostream &err,
                                const OutputStyle &style);
// Puts a batch's files in place: each path printed once it is there, each
// failure told on err. False when one failed.
[[nodiscard]] bool commitTargets(ExportTargets &targets, RecordSink &records, std::ostream &err);

// Why a folder cannot be listed or written into, or nullopt when it can be opened.
[[nodiscard]] std::optional<Error> folderProblem(const fs::path &p);

} // namespace orv::cli
