// SPDX-License-Identifier: MIT
#include "thumbnailer/ThumbnailerOptions.h"

#include "tools_common/ToolCommon.h"

namespace orv::thumb {

namespace {

// Printed by --help. Its promises match the code: 256 is kDefaultThumbnailSize, in-place and
// whole-or-nothing writes come from writeThumbnailOutput, and INPUT is refused as OUTPUT by the
// sameFile checks.
const char kDescription[] = "Writes the first icon of INPUT (a Windows .exe, .dll or .icl file, or an\n"
                            ".ico file) to OUTPUT as a PNG picture of at most SIZE by SIZE pixels (256\n"
                            "when not given): the smallest image of the icon that is at least SIZE by\n"
                            "SIZE, scaled down to SIZE; when every image is smaller, the largest one as\n"
                            "it is. An existing OUTPUT is written in place; a new one appears whole or\n"
                            "not at all. INPUT is only read, never run or changed, and OUTPUT may not be\n"
                            "INPUT itself or a link to it.";
// Each of these exit statuses is one of the ExitCode values kExitOk, kExitFailure and kExitUsage.
const char kFooter[] = "Exit status: 0 on success, 1 when INPUT has no icon that can be read or\n"
                       "OUTPUT cannot be written, 2 on bad usage.\n";

} // namespace

ParsedArguments parseArguments(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
    Options o;
    CLI::App app{kDescription, "orvanta-thumbnailer"};
    app.footer(kFooter);
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", tools::versionText("orvanta-thumbnailer"), "Print the version and exit");
    // CLI::Range turns a size outside 1 to 4096 into a parse error, and so exit 2. Without -s,
    // o.size keeps its default of 256.
    app.add_option("-s,--size", o.size, "The largest side of the thumbnail")->check(CLI::Range(1, kMaxThumbnailSize));
    // Both positional arguments are required, so a missing one becomes a usage error through
    // parseCommandLine.
    app.add_option("INPUT", o.input, "A Windows .exe, .dll or .icl file, or an .ico file")->required();
    app.add_option("OUTPUT", o.output, "The PNG file to write")->required();
    // A value here means help, version or a usage error has already been printed, and o is thrown
    // away.
    if (const auto exitCode = tools::parseCommandLine(app, args, out, err))
        return {std::nullopt, *exitCode};
    return {o, kExitOk};
}

} // namespace orv::thumb
