// SPDX-License-Identifier: MIT
#include "cli/CliCommands.h"
#include "platform/PictureWriters.h"
#include "tools_common/ToolCommon.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char **argv) {
    // An interrupted export leaves none of its temporary files behind.
    orv::installInterruptCleanup();
    // Standard input through a buffer of its own, not character by
    // character through stdio: a list of names is taken as much as a read
    // gives at a time.
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Standard output through a buffer that keeps why a write failed (a full
    // disk, a closed pipe when SIGPIPE is ignored): that is a failure too.
    orv::tools::FdOutputBuffer buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    int code = orv::cli::run(args, out, std::cerr, orv::tools::isTerminal(STDERR_FILENO));
    out.flush();
    if (const auto &failed = buffer.failure()) {
        std::cerr << "orvanta-cli: standard output: " << failed->message() << "\n";
        // Records were lost: whatever else happened, the run is incomplete.
        code = orv::tools::kExitIncomplete;
    }
    return code;
}
