#pragma once
// orvanta-cli: the search, inspection and export of the window, for scripts.

#include <ostream>
#include <string>
#include <vector>

namespace orv::cli {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// args are the raw arguments without the program name; paths keep their bytes.
[[nodiscard]] int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

} // namespace orv::cli
