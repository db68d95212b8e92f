// SPDX-License-Identifier: MIT
#pragma once
// The command line of orvanta-thumbnailer, parsed with CLI11 as orvanta-cli's is:
//   orvanta-thumbnailer [-s SIZE | --size=SIZE] [--] INPUT OUTPUT
// plus --help and --version.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace orv::thumb {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// Larger requests are refused: file managers ask for 128 to 1024.
constexpr int kMaxThumbnailSize = 4096;
constexpr int kDefaultThumbnailSize = 256;

struct Options {
    int size = kDefaultThumbnailSize;
    std::string input; // as given: paths stay bytes
    std::string output;
};

// The options, or, when there is nothing to do (help, version, bad usage),
// the exit code: help and version are printed to out; a bad usage gets its
// reason on one line and a hint to --help on a second on err, and exit code 2,
// as orvanta-cli does (ToolCommon.h).
struct ParsedArguments {
    std::optional<Options> options;
    int exitCode = kExitOk;
};
[[nodiscard]] ParsedArguments parseArguments(const std::vector<std::string> &args, std::ostream &out,
                                             std::ostream &err);

} // namespace orv::thumb
