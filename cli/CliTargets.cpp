// SPDX-License-Identifier: MIT
#include "cli/CliTargets.h"

#include "platform/PictureWriters.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace orv::cli {

int writeToTarget(const std::string &to, const Bytes &bytes, std::ostream &out, std::ostream &err,
                  const OutputStyle &style) {
    if (to == "-") {
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            report(err, "-", "standard output could not be written");
            return kExitFailure;
        }
        return kExitOk;
    }
    // What is already said goes before bytes that may go to the same place.
    out.flush();
    const Expected<WriteTarget> written = writeNamedOutput(to, bytes);
    if (!written) {
        report(err, to, written.error().message());
        return kExitFailure;
    }
    // Bytes sent to our own standard output (/dev/stdout) are all it holds, as with "-".
    if (written->descriptor != STDOUT_FILENO)
        RecordSink(out, style).addPath(to);
    return kExitOk;
}

bool commitTargets(ExportTargets &targets, RecordSink &records, std::ostream &err) {
    bool all = true;
    for (const auto &[target, result] : targets.commit()) {
        if (!result) {
            report(err, target, result.error().message());
            all = false;
            continue;
        }
        records.addPath(target);
    }
    return all;
}

std::optional<Error> folderProblem(const fs::path &p) {
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno(errno);
    ::close(fd);
    return std::nullopt;
}

} // namespace orv::cli
