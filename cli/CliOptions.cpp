// SPDX-License-Identifier: MIT
#include "cli/CliOptions.h"

namespace orv::cli {

// Registers -0 in every case, --json only when json is set and --json-lines only when jsonLines is
// set. The parser itself makes -0 exclude --json only for commands without lists, and makes
// --json-lines exclude --json whenever both exist.
void addOutputOptions(CLI::App *cmd, OutputStyle &style, bool json, bool jsonLines, bool lists) {
    CLI::Option *null = cmd->add_flag("-0,--null", style.null,
                                      lists ? "End each record with a NUL byte; raw paths; --files-from's "
                                              "names are NUL-separated"
                                            : "End each record with a NUL byte; raw paths");
    CLI::Option *whole = nullptr;
    // With a list, -0 may only say how the list's names are separated
    // (checked once the list is known: usageOfNull).
    if (json)
        whole = cmd->add_flag("--json", style.json, "Print JSON");
    // For list commands the -0 and --json clash is left to usageOfNull, because only the parsed
    // --files-from value tells whether -0 means the list's separator.
    if (whole && !lists)
        whole->excludes(null);
    if (jsonLines) {
        CLI::Option *lines =
            cmd->add_flag("--json-lines", style.jsonLines, "Print one JSON object per line and file, as each is done");
        if (whole)
            lines->excludes(whole);
    }
}

std::optional<int> usageOfNull(const OutputStyle &style, const std::string &listFile, std::ostream &err,
                               const std::string &command) {
    // Refuses only when no list was given. For example, "-0 --json --files-from names" passes and
    // reads NUL-separated names, while "-0 --json" alone returns the usage error's exit code.
    if (style.null && style.json && listFile.empty())
        return tools::usageError(err, kProgram,
                                 "--null excludes --json (with --files-from it says how the list is separated)",
                                 std::string(kProgram) + " " + command);
    return std::nullopt;
}

void addFilesFromOption(CLI::App *cmd, std::string &listFile) {
    cmd->add_option("--files-from", listFile,
                    "Also read the files' names from LIST (a file, a pipe, or - for standard "
                    "input), one per line, or NUL-separated with -0; each names a file, never a location")
        ->type_name("LIST");
}

} // namespace orv::cli
