// SPDX-License-Identifier: MIT
#pragma once
// orvanta-cli: the search, inspection and export of the window, for scripts.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace orv::cli {

// args are the raw arguments without the program name; paths keep their bytes.
// Progress goes to err only when showProgress is set (err is a terminal) and
// -q was not given. Returns the exit status (tools::ExitCode).
[[nodiscard]] int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
                      bool showProgress = false);
// The same with in for standard input (a list of names, an executable's bytes);
// the other form reads std::cin.
[[nodiscard]] int run(const std::vector<std::string> &args, std::istream &in, std::ostream &out, std::ostream &err,
                      bool showProgress = false);

} // namespace orv::cli
