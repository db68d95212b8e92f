// SPDX-License-Identifier: MIT
#pragma once
// The options orvanta-cli's commands share, and what a command is: its
// subcommand and what runs it once the command line is parsed.

#include "cli/CliOutput.h"
#include "tools_common/ToolCommon.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace orv::cli {

// The most threads --jobs gives a command: more only wait on one another.
inline constexpr unsigned kMaxJobs = 256;

void addOutputOptions(CLI::App *cmd, OutputStyle &style, bool json, bool jsonLines = false, bool lists = false);
// --files-from FILE, read with -0 as NUL-separated names.
void addFilesFromOption(CLI::App *cmd, std::string &listFile);
// -0 with --json is a usage error unless there is a list, whose separator it
// then gives: the exit code of that error, or nullopt.
[[nodiscard]] std::optional<int> usageOfNull(const OutputStyle &style, const std::string &listFile, std::ostream &err,
                                             const std::string &command);
// What runs a command once the command line is parsed: out, err, and whether
// progress may be shown. It holds the options it was given.
using CommandRun = std::function<int(std::ostream &out, std::ostream &err, bool showProgress)>;

} // namespace orv::cli
